// The lookup of a typed mnemonic in the command table, and the dispatch of both phases.
#include "cmdloop/commands.h"

#include <cstring>

#include "cmdloop/loopstate.h"

CMD lookupCommand(const char* token) {
    for (const COMMAND& row : commandTable) {
        // Two characters are compared, so "RMX" finds RM, while "R" fails at its terminator.
        if (std::strncmp(row.cmd, token, 2) == 0 && (row.targets & 1) != 0) return row.comm;
    }
    return CMD_INVALID;
}

void parameterPhase(LOOP_STATE& st) {
    // No table row carries CMD_INVALID, so the search below would end without running its handler.
    if (st.cmdIndex == CMD_INVALID) {
        invalidParams(st);
        return;
    }
    for (const COMMAND& row : commandTable) {
        if (row.comm == st.cmdIndex && (row.targets & 1) != 0 && row.params != nullptr) {
            row.params(st);
            return;
        }
    }
}

// Runs on the message type the parameter phase left; MSG_NONE matches no row.
void operationPhase(LOOP_STATE& st) {
    for (const OPERATION& operation : operationTable) {
        if (operation.type == st.message_type) {
            operation.run(st);
            return;
        }
    }
}
