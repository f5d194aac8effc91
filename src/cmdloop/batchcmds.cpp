// The batch commands: BA and MB start a batch, ** comments, WT waits, PA pauses for a key.
#include "cmdloop/commands.h"
#include "cmdloop/input.h"
#include "cmdloop/layout.h"
#include "cmdloop/loopstate.h"
#include "cmdloop/messages.h"
#include "frame/screenio.h"
#include "frame/uttime1.h"
#include "platform/console.h"

Next batchParams(LOOP_STATE& st) {
    LoopInput& in = st.input;
    // No batch inside a batch: the rest of the line is commands.
    if (in.batchFileActive) return Next::Nothing;
    in.openBatch();
    in.batchFileActive = 1;
    in.batchCount = 1;  // a file that failed to open ends its only pass at the next line
    return Next::Nothing;
}

Next batchTimesParams(LOOP_STATE& st) {
    LoopInput& in = st.input;
    if (in.batchFileActive) return Next::Nothing;
    if (in.openBatch()) {
        in.getInput("Count : ", st.answer, kParamRow);
        scanDecimal(st.answer, in.batchCount);
        if (in.batchCount < 1) in.batchCount = 1;  // 0, negative: one pass, the counter says 001
    } else {
        in.batchCount = 0;
    }
    in.batchFileActive = 1;
    in.showBatchCounter();
    return Next::Nothing;
}

Next commentParams(LOOP_STATE& st) {
    st.input.dropInputLine();
    return Next::Nothing;
}

Next waitParams(LOOP_STATE& st) {
    st.input.getInput("Seconds : ", st.answer, kParamRow);
    scanDecimal(st.answer, st.resp);
    if (st.resp > 0) {
        platform::conFlush();  // the screen stands as it is for the whole wait
        _dostime_t start;
        _dos_gettime(&start);
        wait_since(start, st.resp);
    }
    return Next::Nothing;
}

Next pauseParams(LOOP_STATE&) {
    pauseMessage("Pause...   Press any key to continue");
    return Next::Nothing;
}
