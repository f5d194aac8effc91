// The loop's frame: its start, the turns of the two phases, and its end.
#include "cmdloop/cmdloop.h"

#include <cstdio>

#include "cmdloop/commands.h"
#include "cmdloop/input.h"
#include "cmdloop/layout.h"
#include "cmdloop/loopstate.h"
#include "cmdloop/recording.h"
#include "cmdloop/tally.h"
#include "frame/screenio.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace {

void drawHeading(const LOOP_STATE& st) {
    clearScreen(kNormal);
    print(st.heading, kHeadingRow, kHeadingColumn, kNormal);
}

// One turn: the command, its parameter phase, the message rows cleared, its operation.
void turn(LOOP_STATE& st, CommandTally& tally) {
    st.repeat = 0;
    if (st.diagLevel >= 0) {
        waitKey();  // the diagnostic output of the last command stays until a key
        drawHeading(st);
    } else {
        clearBlock(kCommandRow, 0, kParamRow, kLastColumn, kNormal);
    }
    if (!st.input.getInput("Enter Command : ", st.comm, kCommandRow)) {
        st.done = 1;  // the end of input quits
        return;
    }
    tally.commandBegins(st.input.linePlace());
    for (char* p = st.comm; *p; ++p) {
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    }
    st.cmdIndex = lookupCommand(st.comm);
    const COMMAND* operation = parameterPhase(st);
    if (st.input.endOfInput()) {  // input ended at a parameter prompt: nothing half-answered runs
        char message[80];
        std::snprintf(message, sizeof message, "input ended at the prompt \"%s\"",
                      st.input.endedAtPrompt());
        tally.commandFailed(message);
        st.done = 1;
        return;
    }
    clearMessageRows();
    if (operation != nullptr) recordedOperation(*operation, st, tally);
}

void sayTerminalTooSmall(int rows, int cols) {
    platform::errPrintf(
        "quendar: terminal %dx%d is smaller than the %dx%d the command loop needs\n", cols, rows,
        platform::kScreenCols, platform::kScreenRows);
}

}  // namespace

bool loopFitsTerminal() {
    int rows = 0;
    int cols = 0;
    if (platform::screenFits(rows, cols)) return true;
    sayTerminalTooSmall(rows, cols);
    return false;
}

std::int16_t cmdLoop(LoopInput& input, const char* heading, std::int16_t batch,
                     const char* batchFile, OFP_STATUS* status, MEM_MAP* mem, EEP_BLKS* eepBlks,
                     FILE_NAMES* fn, FILE_NAMES* cm, std::int16_t diag) {
    if (diag >= 0) {  // the start-up diagnostics stay readable until a key
        platform::conPrintf("\nPress any key to continue\n");
        waitKey();
    }
    int rows = 0;
    int cols = 0;
    if (!platform::screenTakeOver(rows, cols)) {
        sayTerminalTooSmall(rows, cols);
        return 1;
    }
    platform::screenSetMessageArea(kMessageRow);  // a fatal end's message stands there
    LOOP_STATE st(input);
    st.heading = heading;
    st.status = status;
    st.mem = mem;
    st.eepBlks = eepBlks;
    st.fn = fn;
    st.cm = cm;
    input.resetInput();
    input.resetBatch();
    CommandTally tally;
    drawHeading(st);
    if (batch == 1) input.startupBatch(batchFile);  // a refused name is said on this screen
    while (!st.done) turn(st, tally);

    input.resetBatch();  // a batch that QU or RU ended lets go of its file
    drawHeading(st);
    print("Terminated", kTerminatedRow, kHeadingColumn, kNormal);
    gotoXy(kWorkFirstRow, 0);
    platform::screenRelease();
    // A run without an operator tells a script whether every command worked.
    if (platform::operatorAtKeys()) return 0;
    tally.report();
    return tally.failures() > 0 ? 1 : 0;
}

std::int16_t cmdLoop(const char* heading, std::int16_t batch, const char* batchFile,
                     OFP_STATUS* status, MEM_MAP* mem, EEP_BLKS* eepBlks, FILE_NAMES* fn,
                     FILE_NAMES* cm, std::int16_t diag) {
    LoopInput input;
    return cmdLoop(input, heading, batch, batchFile, status, mem, eepBlks, fn, cm, diag);
}
