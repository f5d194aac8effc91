#include "cmdloop/recording.h"

#include <optional>

#include "board/ofpfile.h"
#include "board/packet.h"
#include "board/query.h"
#include "cmdloop/commands.h"
#include "cmdloop/loopstate.h"
#include "cmdloop/tally.h"

namespace {

enum class FileUse { None, Reads, Writes };
enum class WordsOf { None, Image, Block, Moved };

// How the record keeps one operation of the loop.
struct Recorded {
    const char* operation;  // its name in the record
    FileUse file;           // a file it reads (digest before) or writes (digest after)
    WordsOf words;          // where its count of words comes from
    bool changesProgram;    // the board's state is read again after it
};

// The record of the operation that st.message_type runs; none for one that neither changes
// nor checks the board (RM, WM and FM are the operator's own looking and poking, MP sets
// flags, RS and WS single words).
std::optional<Recorded> recordedAs(const LOOP_STATE& st) {
    switch (st.message_type) {
        case MSG_BURN_PROGRAM:
            return Recorded{"burn", FileUse::Reads, WordsOf::Image, true};
        case MSG_VERIFY_PROGRAM:
            return Recorded{"verify", FileUse::Reads, WordsOf::Image, false};
        case MSG_RUN_PROGRAM:
            return Recorded{"run", FileUse::Reads, WordsOf::None, false};
        case MSG_LOAD_MEMORY:
            return Recorded{"memory-load", FileUse::Reads, WordsOf::Moved, false};
        case MSG_STORE_MEMORY:
            return Recorded{"memory-store", FileUse::Writes, WordsOf::Moved, false};
        case MSG_RAM_TEST:
            return Recorded{"ram-test", FileUse::None, WordsOf::None, false};
        case MSG_BURN_BLOCK:
            return Recorded{"eeprom-burn", FileUse::Reads, WordsOf::Block, false};
        case MSG_SAVE_BLOCK:
            return Recorded{"eeprom-save", FileUse::Writes, WordsOf::Block, false};
        case MSG_ERASE:
            return Recorded{"erase", FileUse::None, WordsOf::None, true};
        case MSG_BOOT:
            return Recorded{"boot", FileUse::None, WordsOf::None, false};
        default:
            break;
    }
    return std::nullopt;
}

// The file the operation names: SS's is the one it made up, every other the one typed.
const char* fileOf(const LOOP_STATE& st) {
    return st.message_type == MSG_SAVE_BLOCK ? st.blockFile : st.fileName;
}

// The count of words the record gives the operation; none when it has none (or an image
// that cannot be read whole).
std::optional<std::uint64_t> wordsOf(const LOOP_STATE& st, WordsOf words) {
    switch (words) {
        case WordsOf::Image: {
            std::uint32_t program = 0;
            OfpFault fault;
            if (inspectOfpFile(st.fileName, OfpUse::Burn, &program, &fault) != 0)
                return std::nullopt;
            return program;
        }
        case WordsOf::Block:
            return static_cast<std::uint64_t>(st.eepBlkPtr->size);
        case WordsOf::Moved:
            return st.wordsMoved;
        case WordsOf::None:
            break;
    }
    return std::nullopt;
}

// A recorded operation while it runs: its record, finished once its result is known.
class RunningRecord {
  public:
    // Begins the record of the operation `how` that st.message_type runs, and makes it the
    // one operationResultKnown() finishes.
    RunningRecord(LOOP_STATE& st, const CommandTally& tally, const Recorded& how);
    ~RunningRecord();
    RunningRecord(const RunningRecord&) = delete;
    RunningRecord& operator=(const RunningRecord&) = delete;

    // Writes the record with what the operation came to; only the first call does.
    void finish();

  private:
    LOOP_STATE& st_;
    const CommandTally& tally_;
    Recorded how_;
    OperationRecord record_;
    RunningRecord* before_;
    bool finished_ = false;
};

// The recorded operation running now, for its message's key wait.
RunningRecord* gRunning = nullptr;

RunningRecord::RunningRecord(LOOP_STATE& st, const CommandTally& tally, const Recorded& how)
    : st_(st), tally_(tally), how_(how), record_(how.operation), before_(gRunning) {
    // An image's or a block's words are known before the operation, a failed or an
    // interrupted one's too.
    std::optional<std::uint64_t> words;
    if (how.words != WordsOf::Moved) words = wordsOf(st, how.words);
    if (words) record_.setWords(*words);
    if (how.file == FileUse::Reads) record_.setFile(fileOf(st));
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
    if (how_.file == FileUse::Writes) record_.setFile(fileOf(st_));
    if (how_.words == WordsOf::Moved) record_.setWords(st_.wordsMoved);
    record_.finish(failure);
}

}  // namespace

BoardState readBoardState(std::int16_t debug) {
    BoardState board;
    board.answered = GetStatus(&board.status, sizeof board.status, debug) != 0;
    return board;
}

void recordedOperation(LOOP_STATE& st, const CommandTally& tally) {
    const std::optional<Recorded> how = recordedAs(st);
    if (!how || installedRecordFile() == nullptr) {
        operationPhase(st);
        return;
    }
    RunningRecord running(st, tally, *how);
    operationPhase(st);
    running.finish();  // an operation that ends without a message
}

void operationResultKnown() {
    if (gRunning != nullptr) gRunning->finish();
}
