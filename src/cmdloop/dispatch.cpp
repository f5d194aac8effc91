// The two dispatches of the loop: parameter phase by command code, operation phase by
// message type.
#include "cmdloop/handlers.h"

// A handler asks for its command's answers, stores them in st and leaves in st.message_type what
// operationPhase is to do. MSG_NONE means the command is finished or was refused. RS, for example,
// stores the range and leaves MSG_READ_EEP_BLOCK.
void parameterPhase(LOOP_STATE& st) {
    switch (st.cmdIndex) {
        case CMD_RM:
            readMemoryParams(st);
            break;
        case CMD_WM:
            writeMemoryParams(st);
            break;
        case CMD_FM:
            fillMemoryParams(st);
            break;
        case CMD_SF:
            setFormatParams(st);
            break;

        case CMD_BO:
            bootDefaultParams(st);
            break;
        case CMD_RU:
            runProgramParams(st);
            break;
        case CMD_BU:
            burnProgramParams(st);
            break;
        case CMD_VE:
            verifyProgramParams(st);
            break;
        case CMD_ER:
            eraseProgramParams(st);
            break;
        case CMD_RT:
            ramTestParams(st);
            break;
        case CMD_DS:
            showStatusParams(st);
            break;

        case CMD_LM:
            loadMemoryParams(st);
            break;
        case CMD_SM:
            storeMemoryParams(st);
            break;

        // RS and SS both end in MSG_READ_EEP_BLOCK; RS clears st.eepBlkPtr, SS points it at a
        // listed block, and the operation tells them apart by that.
        case CMD_RS:
            readSerialParams(st);
            break;
        case CMD_WS:
            writeSerialParams(st);
            break;
        // EA's answers go into the place behind the last block, which counts as part of the list
        // only once the type and number are accepted.
        case CMD_EA:
            addEepBlockParams(st);
            break;
        case CMD_EC:
            clearEepBlocksParams(st);
            break;
        case CMD_ED:
            deleteEepBlockParams(st);
            break;
        case CMD_ES:
            saveEepBlocksParams(st);
            break;
        case CMD_SB:
            showEepBlocksParams(st);
            break;
        // BS takes the file name before the block number, so answers typed ahead on the line must
        // keep that order.
        case CMD_BS:
            burnEepBlockParams(st);
            break;
        case CMD_SS:
            saveEepBlockParams(st);
            break;

        case CMD_MA:
            addBlockParams(st);
            break;
        case CMD_MC:
            clearBlocksParams(st);
            break;
        case CMD_MD:
            deleteBlockParams(st);
            break;
        case CMD_ML:
            listBlocksParams(st);
            break;
        case CMD_MS:
            saveBlocksParams(st);
            break;

        case CMD_BA:
            batchParams(st);
            break;
        case CMD_MB:
            batchTimesParams(st);
            break;
        case CMD_COMMENT:
            commentParams(st);
            break;
        case CMD_WT:
            waitParams(st);
            break;
        case CMD_PA:
            pauseParams(st);
            break;

        case CMD_CL:
            clearParams(st);
            break;
        case CMD_DT:
        // Both codes share one handler, which looks at st.cmdIndex again to draw DR's text in
        // reverse.
        case CMD_DR:
            displayTextParams(st);
            break;
        // DL stores any negative level as -1; from 0 up, HE also lists the rows whose display is
        // 0.
        case CMD_DL:
            diagLevelParams(st);
            break;
        case CMD_HE:
            helpParams(st);
            break;
        // MP sends nothing itself: it fills cmd, cmdBlock, auxWord and commWait for
        // MSG_SINGLE_PACKET. Only the low 16 bits of the flags are kept, so 12345 hex goes out as
        // 2345.
        case CMD_MP:
            pageMapParams(st);
            break;
        case CMD_QU:
            quitParams(st);
            break;
        // The rest of the line is dropped too, so the words behind an unknown command aren't taken
        // as commands.
        case CMD_INVALID:
            invalidParams(st);
            break;
        default:
            break;
    }
}

// Runs on what the parameter handler left in st, so it has to follow parameterPhase for the same
// command.
void operationPhase(LOOP_STATE& st) {
    switch (st.message_type) {
        case MSG_READ_MEMORY:
            readMemoryOperation(st);
            break;
        case MSG_WRITE_MEMORY:
            writeMemoryOperation(st);
            break;
        case MSG_FILL_MEMORY:
            fillMemoryOperation(st);
            break;

        case MSG_LOAD_MEMORY:
            loadMemoryOperation(st);
            break;
        case MSG_STORE_MEMORY:
            storeMemoryOperation(st);
            break;
        // With a block set, the words read go to its file; without one they are displayed.
        case MSG_READ_EEP_BLOCK:
            readEepOperation(st);
            break;
        // With a block set, the file must hold exactly its size in words; without one, the single
        // word in st.data is sent.
        case MSG_WRITE_EEP_BLOCK:
            writeEepOperation(st);
            break;

        case MSG_RUN_PROGRAM:
            runProgramOperation(st);
            break;
        case MSG_BURN_PROGRAM:
            burnProgramOperation(st);
            break;
        case MSG_VERIFY_PROGRAM:
            verifyProgramOperation(st);
            break;
        case MSG_SHOW_STATUS:
            showStatusOperation(st);
            break;
        case MSG_RAM_TEST:
            ramTestOperation(st);
            break;
        case MSG_SINGLE_PACKET:
            singlePacketOperation(st);
            break;

        // MSG_NONE has no case of its own and ends here, with nothing left to do.
        default:
            break;
    }
}
