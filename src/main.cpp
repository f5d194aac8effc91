// quendar: the start sequence, the two roads (burn or command loop) and every way out.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "board/burnnote.h"
#include "board/ofpfile.h"
#include "board/progress.h"
#include "board/query.h"
#include "board/transfer.h"
#include "board/xmit.h"
#include "cmdloop/cmdloop.h"
#include "cmdloop/recording.h"
#include "frame/args.h"
#include "frame/fatal.h"
#include "frame/records.h"
#include "frame/screenio.h"
#include "frame/startup.h"
#include "frame/uttime1.h"
#include "link/comm.h"
#include "link/conf.h"
#include "link/reset.h"
#include "platform/console.h"
#include "platform/regular_file.h"
#include "platform/shown_text.h"
#include "platform/terminal.h"
#include "platform/whole_file.h"
#include "record/oprecord.h"
#include "rpc/output.h"
#include "rpc/server.h"
#include "rpc/streams.h"

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// While one handler releases and records, a second ending signal waits: taking the handler's
// place, it would end the process before the record's line is out.
bool installHandler(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    for (int ending : kEndingSignals) sigaddset(&sa.sa_mask, ending);
    sa.sa_flags = flags;
    return sigaction(sig, &sa, nullptr) == 0;
}

// The name of a signal that ends the program, as the record gives it.
const char* endingSignalName(int sig) {
    switch (sig) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        case SIGQUIT:
            return "SIGQUIT";
        default:
            return "a signal";
    }
}

// What every way out by signal `sig` must undo before the process ends, and the record of the
// operation it cut short; async-signal-safe calls only.
void releaseAll(int sig) {
    Reset_IO(0);
    platform::restoreTerminal();
    sayBurnInterrupted();
    platform::removeUnfinishedFile();
    BurnPackets burn{};
    const bool burning = burnPacketsSoFar(&burn.acknowledged, &burn.total);
    recordInterrupted(endingSignalName(sig), burning ? &burn : nullptr);
}

// Ctrl-C ends the program at once, whatever it was doing, with exit code 1.
void ctrlc_exit(int sig) {
    releaseAll(sig);
    _exit(1);
}

// SIGTERM, SIGHUP and SIGQUIT: undo, then end by the signal as the sender expects.
void end_by_signal(int sig) {
    releaseAll(sig);
    raise(sig);  // the handler was reset: this ends the process once the handler returns
}

// Ctrl-Z: the terminal is given back while the program is stopped; the next key or line wait
// takes it again.
void stop_by_signal(int sig) {
    const int saved = errno;
    platform::suspendTerminal();
    signal(sig, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, sig);
    raise(sig);                                // held while this handler runs ...
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // ... and the process stops here
    installHandler(sig, stop_by_signal, SA_RESTART);
    // An orphaned process group is not stopped and no continue follows: note it here.
    platform::resumeTerminal();
    errno = saved;
}

// SIGCONT, after Ctrl-Z or a stop from outside: noted for the next key or line wait, which
// takes the terminal again.
void continue_by_signal(int /*sig*/) {
    const int saved = errno;
    platform::resumeTerminal();
    errno = saved;
}

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};

void installSignalHandlers() {
    platform::terminal();  // made before a handler can reach it
    installHandler(SIGTERM, end_by_signal, SA_RESETHAND);
    installHandler(SIGHUP, end_by_signal, SA_RESETHAND);
    installHandler(SIGQUIT, end_by_signal, SA_RESETHAND);
    installHandler(SIGTSTP, stop_by_signal, SA_RESTART);
    installHandler(SIGCONT, continue_by_signal, SA_RESTART);
}

// Before the exit begins: the exit destroys what the handlers reach (the terminal, the
// screen model, the line), so from here on a signal has its default effect.
void takeDownSignalHandlers() {
    for (int sig : kHandledSignals) installHandler(sig, SIG_DFL, 0);
}

// A fatal end during a store leaves no half-written file behind either.
[[noreturn]] void exitWithoutHandlers(int status) {
    takeDownSignalHandlers();
    platform::removeUnfinishedFile();
    std::exit(status);
}

// `line` on standard error, on a line of its own, with the names in it shown as the screen
// shows them; returned as the record keeps the failure.
std::string sayFailure(const std::string& line) {
    endPartialLine();
    platform::errPrintf("%s\n", platform::shownText(line).c_str());
    return line;
}

// A burn file that cannot be opened: the line the burn road has for it, then why.
std::string burnFileNotFound(const char* file) {
    const char* why = ofpOpenProblem(file);
    const std::string shown = sayFailure(std::string("File, ") + file + ", not found");
    platform::errPrintf("quendar: %s: %s\n", platform::shownText(file).c_str(), why);
    return shown + " (" + why + ")";
}

// The record of a burn of the command line's file that ended with `failure` before any packet.
void recordBurnNotBegun(const ARGS& args, const std::string& failure) {
    OperationRecord record("burn");
    record.setFile(args.burnFile);
    record.finish(failure.c_str());
}

// The burn road, after the board was woken and its status asked for (`board.answered` when
// it answered): a program larger than the board's program area is refused before any packet.
// The failure as the operator was shown it; empty when the program was burned.
std::string burnRoad(const ARGS& args, const BoardState& board, std::uint32_t programWords) {
    if (board.answered && !programFits(programWords, &board.status)) {
        char line[kArgTextSize + 160];
        std::snprintf(line, sizeof line,
                      "quendar: %s: the program is %lu words, the board's program area holds "
                      "%ld; nothing burned",
                      args.burnFile, static_cast<unsigned long>(programWords),
                      long(board.status.promAvail));
        return sayFailure(line);
    }
    const std::int16_t result = burnOfp(args.burnFile, args.QUIET, args.debug);
    endPartialLine();
    if (result > 0) return sayFailure(std::string("Error during burn of file: ") + args.burnFile);
    if (result < 0) return burnFileNotFound(args.burnFile);
    return "";
}

// --verify after a good burn: the program read back from the board and compared with the
// file, as the loop's VE does. The failure as the operator was shown it; empty when every
// word matches. `record` gets the board's state it read.
std::string verifyRoad(const ARGS& args, OFP_STATUS& status, OperationRecord& record) {
    if (args.QUIET == 0) platform::conPrintf("\nVerify in Progress\n");
    // The burn moved the program's start and size: the record is read afresh.
    BoardState board = readBoardState(args.debug);
    record.setBefore(board);
    if (!board.answered) return sayFailure("quendar: verify: the board's status could not be read");
    status = board.status;
    if (status.active == -1) return sayFailure("quendar: verify: the board holds no program");
    const std::int16_t result =
        verifyOfp(args.burnFile, &status, *consoleProgress(false), args.debug);
    endPartialLine();
    if (result == -1) return burnFileNotFound(args.burnFile);
    if (result == -2)
        return sayFailure("quendar: verify: reading the program back from the board failed");
    char verdict[48];
    std::snprintf(verdict, sizeof verdict,
                  result == 1 ? "Verify complete: %d error." : "Verify complete: %d errors.",
                  int(result));
    platform::conPrintf("%s\n", verdict);
    return result != 0 ? verdict : "";
}

// The command line's burn, recorded in `burn`, and, with --verify, its comparison, recorded
// too. 0 or 1.
int burnAndVerify(ARGS& args, OperationRecord& burn, const BoardState& board,
                  std::uint32_t programWords) {
    burn.setBefore(board);
    std::string failure = burnRoad(args, board, programWords);
    if (burn.recording()) burn.setAfter(readBoardState(args.debug));
    burn.finish(failure.empty() ? nullptr : failure.c_str());
    if (!failure.empty() || !args.VERIFY) return failure.empty() ? 0 : 1;

    OperationRecord verify("verify");
    verify.setFile(args.burnFile);
    verify.setWords(programWords);
    OFP_STATUS status = board.status;
    failure = verifyRoad(args, status, verify);
    verify.finish(failure.empty() ? nullptr : failure.c_str());
    return failure.empty() ? 0 : 1;
}

// --after boot: the boot packet, as the loop's BO sends it, recorded as BO's is. The failure as
// the operator was shown it; empty when the board acknowledged it.
std::string bootAfterBurn(const ARGS& args) {
    OperationRecord boot("boot");
    std::string failure;
    if (!board::boot(args.debug))
        failure =
            sayFailure("quendar: --after boot: the board did not acknowledge the boot packet");
    else if (args.QUIET == 0)
        platform::conPrintf("Target system booted\n");
    boot.finish(failure.empty() ? nullptr : failure.c_str());
    return failure;
}

// What --after asks for once the burn (and its verify) succeeded: the board booted into its
// new program, or reset again. 0 or 1.
int afterBurn(const ARGS& args) {
    if (args.after == AfterBurn::Boot) return bootAfterBurn(args).empty() ? 0 : 1;
    COM_PORT_TYPE com{};
    (void)choosePort(&args, &com, -1);
    const std::string failed = resetBoard(&args, com.device);
    if (!failed.empty()) {
        endPartialLine();
        platform::errPrintf("%s", failed.c_str());
        return 1;
    }
    if (args.QUIET == 0) platform::conPrintf("Target system reset\n");
    return 0;
}

// The program face on the board `board` described at start-up, until its requests end.
int rpcRoad(const ARGS& args, const BoardState& board, const rpc::FaceStreams& streams) {
    rpc::Session session;
    session.map = args.mem;
    session.status = board.status;
    session.debug = args.debug;
    rpc::Output output(streams.responses);
    return rpc::serve(streams.requests, output, session);
}

// The run with the target: the link is opened and the board woken, its status read and the
// memory map seeded from it; then the burn of args.burnFile, the program face's requests, or
// the command loop.
int runWithTarget(ARGS& args, const char* heading, const rpc::FaceStreams& streams) {
    const bool burning = args.burnFile[0] != '\0';
    // What the burn file alone decides is settled before the operator resets the board.
    std::uint32_t programWords = 0;
    if (burning) {
        OfpFault fault;
        const std::int16_t image =
            inspectOfpFile(args.burnFile, OfpUse::Burn, &programWords, &fault);
        if (image == -1) {
            recordBurnNotBegun(args, burnFileNotFound(args.burnFile));
            return 1;
        }
        if (image == -2) {
            recordBurnNotBegun(args, std::string(fault.message) + " (" + fault.where + ")");
            checkOfpFile(args.burnFile, OfpUse::Burn, &programWords);  // ends the program
        }
    }

    // Nor may the loop find, once the board is awake, a terminal too small for its screen.
    if (!burning && !args.RPC && !loopFitsTerminal()) return 1;

    if (!installHandler(SIGINT, ctrlc_exit, 0)) {
        platform::errPrintf("\nCould not establish Ctrl-C handler\n");
        return 1;
    }
    // The burn's record is under way from the line's opening on: a line that cannot be
    // opened, a failed wake-up and a signal during either leave it with their result.
    std::optional<OperationRecord> burn;
    if (burning) {
        burn.emplace("burn");
        burn->setFile(args.burnFile);
        burn->setWords(programWords);
    }
    constexpr char kFailedHandshake[] = "...Exit: failed start-up handshake ...";
    if (Init_IO(&args) == 0) {
        endPartialLine();
        platform::errPrintf("%s", kFailedHandshake);
        platform::errPrintf("\n");  // ended on its own stream: the line is standard error's
        platform::errPrintf("%s", wakeUpAdvice(&args).c_str());
        Reset_IO(0);
        if (burn) burn->finish(kFailedHandshake);
        return 1;
    }
    if (burn) burn->restart();  // the operator's reset of the board is not the burn's time
    // The boot loader needs a moment after its acknowledge before the first packet.
    _dostime_t start;
    _dos_gettime(&start);
    wait_since(start, 0.2f);

    int error = 0;
    // A failed query is not fatal here; the status is zeros unless the target answers, and
    // the map then stays empty.
    BoardState board = readBoardState(args.debug);
    if (args.NOLOAD != 0 && !board.answered && !boardHeard())
        (void)sayFailure(
            "quendar: the board does not answer: it may not be awake (drop -n so quendar wakes "
            "it)");
    seedMemMap(&args.mem, &board.status);
    if (burning) {
        error = burnAndVerify(args, *burn, board, programWords);
        if (error == 0 && args.after != AfterBurn::Nothing) error = afterBurn(args);
    } else if (args.RPC) {
        error = rpcRoad(args, board, streams);
    } else {
        error = cmdLoop(heading, args.batchFile[0] != '\0' ? 1 : 0, args.batchFile, &board.status,
                        &args.mem, &args.eepBlks, &args.fNames, &args.comments, args.debug);
    }

    Reset_IO(0);
    return error;
}

// The name the record gives the line: -l's or QUENDAR_LINE's as given, else the device of
// the port the settings choose.
std::string lineName(const ARGS& args) {
    if (args.lineDevice[0] != '\0') return args.lineDevice;
    COM_PORT_TYPE port{};
    read_rs232_config(args.sel_com_port, args.confFile, &port, -1);
    return port.device;
}

// The program once its signals are handled.
int run(int argc, char** argv) {
    ARGS args{};
    Config_IO(&args);
    extractArgs(&args, static_cast<std::int16_t>(std::min(argc, 32767)), argv);
    sel_bin_file = args.sel_bin_file;  // from here on the image reader owns the file kind

    char heading[kHeadingSize];
    buildHeading(heading, args.header);

    if (args.usageError) return 2;  // said on standard error; nothing was opened
    if (args.HELP) {
        printUsage(&args);
        return 0;
    }
    if (args.VERSION) {
        printVersion();
        return 0;
    }
    // Under --rpc standard output carries the answers alone, and standard input the requests.
    rpc::FaceStreams streams;
    if (args.RPC) {
        if (!rpc::takeStandardStreams(streams)) {
            platform::errPrintf("quendar: --rpc: cannot take standard input and output: %s\n",
                                std::strerror(errno));
            return 1;
        }
        // A client that goes away is a failed answer, not the end by a signal.
        signal(SIGPIPE, SIG_IGN);
    }
    // The record file is opened before the board is woken: a run whose record cannot be
    // kept does not begin.
    std::optional<RecordFile> record;
    if (args.recordFile[0] != '\0') {
        record.emplace(args.recordFile, lineName(args).c_str());
        if (record->openError() != 0) {
            platform::errPrintf("quendar: cannot open the record file %s: %s\n",
                                platform::shownText(args.recordFile).c_str(),
                                platform::openProblem(record->openError()));
            return 1;
        }
    }
    const int status = runWithTarget(args, heading, streams);
    endPartialLine();  // the output ends with a line end, whatever came last
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    installSignalHandlers();
    setFatalExit(exitWithoutHandlers);
    setFatalRecord(recordFatalEnd);
    const int status = run(argc, argv);
    takeDownSignalHandlers();
    return status;
}
