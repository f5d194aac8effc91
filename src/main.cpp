// quendar: the start sequence, the two roads (burn or command loop) and every way out.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "board/burnnote.h"
#include "board/ofpfile.h"
#include "board/progress.h"
#include "board/query.h"
#include "board/transfer.h"
#include "cmdloop/cmdloop.h"
#include "frame/args.h"
#include "frame/fatal.h"
#include "frame/records.h"
#include "frame/screenio.h"
#include "frame/startup.h"
#include "frame/uttime1.h"
#include "link/comm.h"
#include "platform/console.h"
#include "platform/terminal.h"

namespace {

bool installHandler(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    return sigaction(sig, &sa, nullptr) == 0;
}

// What every way out must undo before the process ends; async-signal-safe calls only.
void releaseAll() {
    Reset_IO(0);
    platform::restoreTerminal();
    sayBurnInterrupted();
}

// Ctrl-C ends the program at once, whatever it was doing, with exit code 1.
void ctrlc_exit(int /*sig*/) {
    releaseAll();
    _exit(1);
}

// SIGTERM, SIGHUP and SIGQUIT: undo, then end by the signal as the sender expects.
void end_by_signal(int sig) {
    releaseAll();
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

[[noreturn]] void exitWithoutHandlers(int status) {
    takeDownSignalHandlers();
    std::exit(status);
}

// A burn file that cannot be opened: the line the burn road has for it, then why.
int burnFileNotFound(const char* file) {
    endPartialLine();
    platform::errPrintf("File, %s, not found\n", file);
    platform::errPrintf("quendar: %s: %s\n", file, ofpOpenProblem(file));
    return 1;
}

// The burn road, after the board was woken and its status asked for (`haveStatus` when it
// answered): a program larger than the board's program area is refused before any packet.
int burnRoad(const ARGS& args, const OFP_STATUS& status, bool haveStatus,
             std::uint32_t programWords) {
    if (haveStatus && !programFits(programWords, &status)) {
        endPartialLine();
        platform::errPrintf(
            "quendar: %s: the program is %lu words, the board's program area holds %ld; "
            "nothing burned\n",
            args.burnFile, static_cast<unsigned long>(programWords), long(status.promAvail));
        return 1;
    }
    const std::int16_t result = burnOfp(args.burnFile, 1, args.QUIET, args.debug);
    endPartialLine();
    if (result > 0) platform::errPrintf("Error during burn of file: %s\n", args.burnFile);
    if (result < 0) return burnFileNotFound(args.burnFile);
    return result != 0 ? 1 : 0;
}

// --verify after a good burn: the program read back from the board and compared with the
// file, as the loop's VE does. 0 when every word matches.
int verifyRoad(const ARGS& args, OFP_STATUS& status) {
    if (args.QUIET == 0) platform::conPrintf("\nVerify in Progress\n");
    // The burn moved the program's start and size: the record is read afresh.
    if (GetStatus(&status, sizeof status, args.debug) == 0) {
        endPartialLine();
        platform::errPrintf("quendar: verify: the board's status could not be read\n");
        return 1;
    }
    if (status.active == -1) {
        endPartialLine();
        platform::errPrintf("quendar: verify: the board holds no program\n");
        return 1;
    }
    const std::int16_t result =
        verifyOfp(args.burnFile, &status, *consoleProgress(false), args.debug);
    endPartialLine();
    if (result == -1) return burnFileNotFound(args.burnFile);
    if (result == -2) {
        platform::errPrintf("quendar: verify: reading the program back from the board failed\n");
        return 1;
    }
    platform::conPrintf(
        result == 1 ? "Verify complete: %d error.\n" : "Verify complete: %d errors.\n",
        int(result));
    return result != 0 ? 1 : 0;
}

// The run with the target: the link is opened and the board woken, its status read and the
// memory map seeded from it; then the burn of args.burnFile, or the command loop.
int runWithTarget(ARGS& args, const char* heading) {
    // What the burn file alone decides is settled before the operator resets the board.
    std::uint32_t programWords = 0;
    if (args.burnFile[0] != '\0' && checkOfpFile(args.burnFile, OfpUse::Burn, &programWords) != 0)
        return burnFileNotFound(args.burnFile);

    // Nor may the loop find, once the board is awake, a terminal too small for its screen.
    if (args.burnFile[0] == '\0' && !loopFitsTerminal()) return 1;

    if (!installHandler(SIGINT, ctrlc_exit, 0)) {
        platform::errPrintf("\nCould not establish Ctrl-C handler\n");
        return 1;
    }
    if (Init_IO(&args) == 0) {
        endPartialLine();
        platform::errPrintf("...Exit: failed start-up handshake ...");
        platform::errPrintf("\n");  // ended on its own stream: the line is standard error's
        Reset_IO(0);
        return 1;
    }
    // The boot loader needs a moment after its acknowledge before the first packet.
    _dostime_t start;
    _dos_gettime(&start);
    wait_since(start, 0.2f);

    int error = 0;
    OFP_STATUS status{};  // zeros unless the target answers: the map then stays empty
    // A failed query is not fatal here.
    const bool haveStatus = GetStatus(&status, sizeof status, args.debug) != 0;
    seedMemMap(&args.mem, &status);
    if (args.burnFile[0] != '\0') {
        error = burnRoad(args, status, haveStatus, programWords);
        if (error == 0 && args.VERIFY) error = verifyRoad(args, status);
    } else {
        error = cmdLoop(heading, args.batchFile[0] != '\0' ? 1 : 0, args.batchFile, &status,
                        &args.mem, &args.eepBlks, &args.fNames, &args.comments, args.debug);
    }

    Reset_IO(0);
    return error;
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
    const int status = runWithTarget(args, heading);
    endPartialLine();  // the output ends with a line end, whatever came last
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    installSignalHandlers();
    setFatalExit(exitWithoutHandlers);
    const int status = run(argc, argv);
    takeDownSignalHandlers();
    return status;
}
