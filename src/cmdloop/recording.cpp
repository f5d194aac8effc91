#include "cmdloop/recording.h"

#include <optional>

#include "board/ofpfile.h"
#include "board/packet.h"
#include "board/query.h"
#include "cmdloop/commands.h"
#include "cmdloop/loopstate.h"
#include "cmdloop/tally.h"

namespace {

// The file the operation's record names: SS's is the one it made up, every other the one
// typed.
const char* fileOf(const LOOP_STATE& st, RecordedFile file) {
    return file == RecordedFile::WritesOwnName ? st.blockFile : st.fileName;
}

bool writes(RecordedFile file) {
    return file == RecordedFile::Writes || file == RecordedFile::WritesOwnName;
}

// The count of words the record gives the operation; none when it has none (or an image
// that cannot be read whole).
std::optional<std::uint64_t> wordsOf(const LOOP_STATE& st, RecordedWords words) {
    switch (words) {
        case RecordedWords::Image: {
            std::uint32_t program = 0;
            OfpFault fault;
            if (inspectOfpFile(st.fileName, OfpUse::Burn, &program, &fault) != 0)
                return std::nullopt;
            return program;
        }
        case RecordedWords::Block:
            return static_cast<std::uint64_t>(st.eepBlkPtr->size);
        case RecordedWords::Moved:
            return st.wordsMoved;
        case RecordedWords::None:
            break;
    }
    return std::nullopt;
}

// A recorded operation while it runs: its record, finished once its result is known.
class RunningRecord {
  public:
    // Begins the record of the operation about to run, kept as `how` says, and makes it the
    // one operationResultKnown() finishes.
    RunningRecord(LOOP_STATE& st, const CommandTally& tally, const RecordedAs& how);
    ~RunningRecord();
    RunningRecord(const RunningRecord&) = delete;
    RunningRecord& operator=(const RunningRecord&) = delete;

    // Writes the record with what the operation came to; only the first call does.
    void finish();

  private:
    LOOP_STATE& st_;
    const CommandTally& tally_;
    RecordedAs how_;
    OperationRecord record_;
    RunningRecord* before_;
    bool finished_ = false;
};

// The recorded operation running now, for its message's key wait.
RunningRecord* gRunning = nullptr;

RunningRecord::RunningRecord(LOOP_STATE& st, const CommandTally& tally, const RecordedAs& how)
    : st_(st), tally_(tally), how_(how), record_(how.name), before_(gRunning) {
    // An image's or a block's words are known before the operation, a failed or an
    // interrupted one's too.
    std::optional<std::uint64_t> words;
    if (how.words != RecordedWords::Moved) words = wordsOf(st, how.words);
    if (words) record_.setWords(*words);
    if (how.file == RecordedFile::Reads) record_.setFile(fileOf(st, how.file));
    record_.setBefore(readBoardState(st.diagLevel));
    st.wordsMoved = 0;
    gRunning = this;
}

RunningRecord::~RunningRecord() {
    gRunning = before_;
}

void RunningRecord::finish() {
    if (finished_) return;
    finished_ = true;
    const char* failure = tally_.runningFailure();
    if (how_.changesProgram) record_.setAfter(readBoardState(st_.diagLevel));
    if (writes(how_.file)) record_.setFile(fileOf(st_, how_.file));
    if (how_.words == RecordedWords::Moved) record_.setWords(st_.wordsMoved);
    record_.finish(failure);
}

}  // namespace

BoardState readBoardState(std::int16_t debug) {
    BoardState board;
    board.answered = GetStatus(&board.status, sizeof board.status, debug) != 0;
    return board;
}

void recordedOperation(const COMMAND& row, LOOP_STATE& st, const CommandTally& tally) {
    if (row.recorded.name == nullptr || installedRecordFile() == nullptr) {
        row.operation(st);
        return;
    }
    RunningRecord running(st, tally, row.recorded);
    row.operation(st);
    running.finish();  // an operation that ends without a message
}

void operationResultKnown() {
    if (gRunning != nullptr) gRunning->finish();
}
