// The two dispatches of the loop: parameter phase by command code, operation phase by
// message type.
#include "cmdloop/handlers.h"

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
        case CMD_RU:
        case CMD_BU:
        case CMD_VE:
        case CMD_ER:
        case CMD_RT:
        case CMD_DS:
            notInVersionParams(st);
            break;

        case CMD_MA:
        case CMD_MC:
        case CMD_MD:
        case CMD_ML:
        case CMD_MS:
        case CMD_LM:
        case CMD_SM:
        case CMD_RS:
        case CMD_WS:
        case CMD_EA:
        case CMD_EC:
        case CMD_ED:
        case CMD_ES:
        case CMD_SB:
        case CMD_BS:
        case CMD_SS:
        case CMD_BA:
        case CMD_MB:
        case CMD_COMMENT:
        case CMD_WT:
        case CMD_PA:
            notInVersionParams(st);
            break;

        case CMD_CL:
            clearParams(st);
            break;
        case CMD_DT:
        case CMD_DR:
            displayTextParams(st);
            break;
        case CMD_DL:
            diagLevelParams(st);
            break;
        case CMD_HE:
            helpParams(st);
            break;
        case CMD_MP:
            pageMapParams(st);
            break;
        case CMD_QU:
            quitParams(st);
            break;
        case CMD_INVALID:
            invalidParams(st);
            break;
        default:
            break;
    }
}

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

        case MSG_RUN_PROGRAM:
        case MSG_BURN_PROGRAM:
        case MSG_VERIFY_PROGRAM:
        case MSG_SHOW_STATUS:
        case MSG_RAM_TEST:
        case MSG_SINGLE_PACKET:
            notInVersionOperation(st);
            break;

        default:
            break;
    }
}
