// The lookup of a typed mnemonic in the command table, and the dispatch of the parameter phase.
#include "cmdloop/commands.h"

#include <cstring>

#include "cmdloop/loopstate.h"

namespace {

// A row that keeps a record or a file argument without the handlers to reach them would go
// unnoticed on the screen: the table is checked whole when it is built.
constexpr bool rowsAreWhole() {
    for (const COMMAND& row : commandTable) {
        const bool recognised = (row.targets & 1) != 0;
        if (recognised != (row.params != nullptr)) return false;
        if (row.recorded.name != nullptr && row.operation == nullptr) return false;
        if (!recognised && (row.operation != nullptr || row.fileWord != 0)) return false;
    }
    return true;
}
static_assert(rowsAreWhole(),
              "every recognised row has a parameter phase, every recorded one "
              "an operation, and an unrecognised one nothing");

}  // namespace

CMD lookupCommand(const char* token) {
    for (const COMMAND& row : commandTable) {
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
