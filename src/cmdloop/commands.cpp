// The lookup of a typed mnemonic in the command table, and the dispatch of the parameter phase.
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

const COMMAND* parameterPhase(LOOP_STATE& st) {
    if (st.cmdIndex == CMD_INVALID) {
        invalidParams(st);
        return nullptr;
    }
    for (const COMMAND& row : commandTable) {
        if (row.comm == st.cmdIndex && (row.targets & 1) != 0 && row.params != nullptr) {
            const bool operate = row.params(st) == Next::Operation && row.operation != nullptr;
            return operate ? &row : nullptr;
        }
    }
    return nullptr;
}
