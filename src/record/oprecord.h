// The operation record: one JSON object a line (JSON Lines) for every operation that changes
// or checks the board, appended to the file --record or QUENDAR_RECORD names. Each line goes
// out with one write() on a descriptor opened with O_APPEND, so the quendar processes of many
// boards can share one file without mixing their lines.
#pragma once

#include <cstdint>
#include <string>

#include "frame/records.h"

// The record file of the run. While it lives and is open it is the one every
// OperationRecord is written to; the one installed before it is back after.
class RecordFile {
  public:
    // Opens `path` for appending, created with mode 0644 less the umask, for the records of
    // the operations on `line` (the device or URL as given).
    RecordFile(const char* path, const char* line);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // 0 when the file is open; the errno of the failed open otherwise.
    int openError() const { return openError_; }
    // The line the records name.
    const std::string& line() const { return line_; }
    // Appends `text` and a line end with one write(); when it is not written whole, a warning
    // naming `operation` and why on standard error, and false.
    bool append(const std::string& text, const char* operation);

  private:
    RecordFile* before_ = nullptr;
    std::string path_;
    std::string line_;
    int fd_ = -1;
    int openError_ = 0;
};

// The record file installed now; null when the run keeps no record.
RecordFile* installedRecordFile();

// What the record keeps of the board's status record.
struct BoardState {
    bool answered = false;   // false: the board did not answer the status query
    OFP_STATUS status = {};  // what it answered
};

// One operation's record: taken from its beginning, written when it ends. Without a record
// file installed it writes nothing, and its caller need not ask the board for anything.
class OperationRecord {
  public:
    // Begins the record of `operation` ("burn", "verify", ...) now: its time and its clock.
    explicit OperationRecord(const char* operation);
    OperationRecord(const OperationRecord&) = delete;
    OperationRecord& operator=(const OperationRecord&) = delete;

    // Whether a record file takes the record.
    bool recording() const { return file_ != nullptr; }
    // The file the operation reads or writes, as given; its absolute path and its SHA-256 are
    // taken now (the digest is null when the file cannot be read).
    void setFile(const char* given);
    // The words the operation moves or compares.
    void setWords(std::uint64_t words);
    // The board before the operation.
    void setBefore(const BoardState& board);
    // The board after an operation that changes its program.
    void setAfter(const BoardState& board);
    // Writes the record once: `failure` is the message the operator was shown, null when the
    // operation went well. False when it was not written (a warning said why).
    bool finish(const char* failure);

  private:
    RecordFile* file_;
    const char* operation_;
    std::string time_;
    double start_;
    std::string given_, path_, sha256_;
    bool hasFile_ = false;
    bool hasWords_ = false;
    std::uint64_t words_ = 0;
    BoardState before_;
    bool hasAfter_ = false;
    BoardState after_;
    bool finished_ = false;
};
