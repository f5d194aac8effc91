// The operation record: one JSON object a line (JSON Lines) for every operation that changes
// or checks the board, appended to the file --record or QUENDAR_RECORD names. Each line goes
// out whole or not at all, under the file's lock on a descriptor opened with O_APPEND, so the
// quendar processes of many boards can share one file without mixing their lines, and a full
// disk leaves no half line behind.
#pragma once

#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/records.h"

// The record file of the run. While it lives and is open it is the one every
// OperationRecord is written to; the one installed before it is back after.
class RecordFile {
  public:
    // Opens `path` for appending, created with mode 0644 less the umask, for the records of
    // the operations on `line` (the device or URL as given); only a regular file is taken.
    RecordFile(const char* path, const char* line);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // 0 when the file is open; the errno of the failed open otherwise (as openWritable sets
    // it: EINVAL for a FIFO or a device, EISDIR for a directory).
    int openError() const { return openError_; }
    // The line the records name.
    const std::string& line() const { return line_; }
    // The file's path as given.
    const std::string& path() const { return path_; }
    // The descriptor the records are appended to.
    int descriptor() const { return fd_; }
    // Appends `text` and a line end, whole or not at all (a part written is taken back); when
    // it is not written, a warning naming `operation` and why on standard error, and false.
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

// How far a burn got when a signal ended it.
struct BurnPackets {
    std::uint64_t acknowledged;  // packets the board acknowledged
    std::uint64_t total;         // packets of the whole burn
};

// The record line of an operation under way, ready for a signal that ends the program
// before the operation does: everything but its result and its seconds.
struct InterruptedLine {
    std::vector<char> text;     // the record up to the result's text, then room for the rest
    std::size_t prefix = 0;     // bytes of `text` made beforehand
    std::vector<char> warning;  // the warning when it cannot be written, then room for why
    std::size_t warningPrefix = 0;
    int fd = -1;          // the record file's descriptor
    timespec start = {};  // the operation's beginning on CLOCK_MONOTONIC
};

// From a handler that ends the program: writes the record of the operation under way with
// the result "interrupted by `signalName`" (and how far the burn got when `burn` is not null)
// and its seconds so far, with one write(); a warning on standard error when it cannot be
// written. Nothing when no operation is under way or its line was written already.
// Async-signal-safe.
void recordInterrupted(const char* signalName, const BurnPackets* burn);

// At a fatal end (setFatalRecord): writes the record of the operation under way with
// `result`, the message the operator was shown, and its seconds so far; a warning on standard
// error when it cannot be written. Nothing when no operation is under way.
void recordFatalEnd(const char* result);

// One operation's record: taken from its beginning, written when it ends. Without a record
// file installed it writes nothing, and its caller need not ask the board for anything.
// While it lives unfinished, a signal that ends the program still writes its line
// (recordInterrupted).
class OperationRecord {
  public:
    // Begins the record of `operation` ("burn", "verify", ...) now: its time and its clock.
    explicit OperationRecord(const char* operation);
    ~OperationRecord();
    OperationRecord(const OperationRecord&) = delete;
    OperationRecord& operator=(const OperationRecord&) = delete;

    // The operation begins only now: its time and clock are taken afresh, so that the wait
    // before it (the board's wake-up) is not counted as its own.
    void restart();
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
    // The record's JSON object as known so far, open after its last field: no result and
    // seconds yet, nor the closing brace.
    std::string openRecord() const;
    // Makes the interrupted line afresh from the fields known now and hands it to the handler.
    void prepareInterrupted();
    // The handler no longer finds this record's interrupted line.
    void withdrawInterrupted();

    RecordFile* file_;
    const char* operation_;
    std::string time_;
    double start_;
    timespec monotonicStart_ = {};  // the same beginning, as the handlers can read it
    std::string given_, path_, sha256_;
    bool hasFile_ = false;
    bool hasWords_ = false;
    std::uint64_t words_ = 0;
    BoardState before_;
    bool hasAfter_ = false;
    BoardState after_;
    bool finished_ = false;
    // Two, so that the handler always finds a whole one while the next is made.
    InterruptedLine interrupted_[2];
    int nextInterrupted_ = 0;
};
