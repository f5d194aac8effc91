// The screen and control commands: CL, DT, DR, DL, HE, MP and QU, and the unrecognised
// command.
#include <cstdio>
#include <cstring>

#include "board/operations.h"
#include "cmdloop/columns.h"
#include "cmdloop/commands.h"
#include "cmdloop/input.h"
#include "cmdloop/layout.h"
#include "cmdloop/loopstate.h"
#include "cmdloop/messages.h"
#include "frame/screenio.h"

namespace {

constexpr std::uint16_t kLastTextRow = 15;  // DT and DR: rows 0..15 of the work area

// A DT/DR coordinate: '.' keeps it, a decimal answer replaces it.
void askCoordinate(LoopInput& input, const char* prompt, std::uint16_t& value) {
    char answer[50];
    input.getInput(prompt, answer, kParamRow);
    if (answer[0] == '.') return;
    std::int16_t v = static_cast<std::int16_t>(value);
    if (scanDecimal(answer, v)) value = static_cast<std::uint16_t>(v);
}

bool listed(const COMMAND& row, std::int16_t diagLevel) {
    return (row.targets & 1) != 0 && (row.display != 0 || diagLevel >= 0);
}

}  // namespace

Next clearParams(LOOP_STATE&) {
    clearBelowPrompts();
    return Next::Nothing;
}

Next displayTextParams(LOOP_STATE& st) {
    askCoordinate(st.input, "Row : ", st.printRow);
    askCoordinate(st.input, "Column : ", st.printColumn);
    // The text is the rest of the line behind the column, blanks and all.
    char text[kInputLineSize];
    st.input.takeRestOfLine(text);
    if (st.printRow <= kLastTextRow && st.printColumn <= kLastColumn && text[0] != '\0') {
        const std::uint8_t attr = st.cmdIndex == CMD_DR ? kReverse : kNormal;
        print(text, static_cast<std::int16_t>(st.printRow + kWorkFirstRow),
              static_cast<std::int16_t>(st.printColumn), attr);
    }
    return Next::Nothing;
}

Next diagLevelParams(LOOP_STATE& st) {
    st.input.getInput("Diagnostic Level : ", st.answer, kParamRow);
    scanDecimal(st.answer, st.resp);
    st.diagLevel = st.resp < 0 ? -1 : st.resp;
    return Next::Nothing;
}

Next helpParams(LOOP_STATE& st) {
    TwoColumnList list(
        st, {"Command Meaning                     ", "----------------------------        "},
        {"Command Meaning             ", "----------------------------"}, true);
    for (const COMMAND& row : commandTable) {
        if (!listed(row, st.diagLevel)) continue;
        std::snprintf(st.pbuffer, sizeof st.pbuffer, "%2s      %s", row.cmd, row.desc);
        if (!list.add(st.pbuffer)) break;
    }
    return Next::Nothing;
}

Next pageMapParams(LOOP_STATE& st) {
    st.input.getInput("Page Map Flags : ", st.answer, kParamRow);
    scanHex(st.answer, st.data);
    return Next::Operation;
}

void pageMapOperation(LOOP_STATE& st) {
    const auto set = board::setPageMap(static_cast<std::uint32_t>(st.data), st.diagLevel);
    if (!set) operationMessage(set.failure().message.c_str());
}

Next quitParams(LOOP_STATE& st) {
    st.done = 1;
    return Next::Nothing;
}

void invalidParams(LOOP_STATE& st) {
    st.input.dropInputLine();  // the rest of the line goes with it
    loopMessage("Invalid command.  Press any key to continue");
}
