// The screen and control commands: CL, DT, DR, DL, HE, MP and QU, and the unrecognised
// command.
#include <cstdio>
#include <cstring>

#include "board/packet.h"
#include "cmdloop/commands.h"
#include "cmdloop/input.h"
#include "cmdloop/loopstate.h"
#include "frame/screenio.h"

namespace {

constexpr int kHelpFirstRow = 7;
constexpr int kHelpLastRow = 20;  // a column is full when the next row would stand here

// A message of the loop on row 21, then the key that dismisses it.
void loopMessage(const char* text) {
    print(text, 21, 20, 0x70);
    waitKey();
}

// A DT/DR coordinate: '.' keeps it, a decimal answer replaces it.
void askCoordinate(LoopInput& input, const char* prompt, std::uint16_t& value) {
    char answer[50];
    input.getInput(prompt, answer, 4);
    if (answer[0] == '.') return;
    std::int16_t v = static_cast<std::int16_t>(value);
    if (scanDecimal(answer, v)) value = static_cast<std::uint16_t>(v);
}

bool listed(const COMMAND& row, std::int16_t diagLevel) {
    return (row.targets & 1) != 0 && (row.display != 0 || diagLevel >= 0);
}

}  // namespace

void clearParams(LOOP_STATE& st) {
    clearBlock(5, 0, 24, 79, 7);
    st.message_type = MSG_NONE;
}

void displayTextParams(LOOP_STATE& st) {
    askCoordinate(st.input, "Row : ", st.printRow);
    askCoordinate(st.input, "Column : ", st.printColumn);
    // The text is the rest of the line behind the column, blanks and all.
    char text[kInputLineSize];
    st.input.takeRestOfLine(text);
    if (st.printRow <= 15 && st.printColumn <= 79 && text[0] != '\0') {
        const std::uint8_t attr = st.cmdIndex == CMD_DR ? 0x70 : 7;
        print(text, static_cast<std::int16_t>(st.printRow + 5),
              static_cast<std::int16_t>(st.printColumn), attr);
    }
    st.message_type = MSG_NONE;
}

void diagLevelParams(LOOP_STATE& st) {
    st.input.getInput("Diagnostic Level : ", st.answer, 4);
    scanDecimal(st.answer, st.resp);
    st.diagLevel = st.resp < 0 ? -1 : st.resp;
    st.message_type = MSG_NONE;
}

void helpParams(LOOP_STATE& st) {
    clearBlock(5, 0, 20, 79, 7);
    print("Command Meaning                     ", 5, 0, 7);
    print("----------------------------        ", 6, 0, 7);
    st.printRow = kHelpFirstRow;
    st.printColumn = 0;
    for (const COMMAND& row : commandTable) {
        if (!listed(row, st.diagLevel)) continue;
        if (st.printRow >= kHelpLastRow) {
            if (st.printColumn == 40) {
                if (pagePrompt()) break;
                clearBlock(5, 0, 20, 79, 7);
            }
            st.printRow = kHelpFirstRow;
            st.printColumn = static_cast<std::uint16_t>(40 - st.printColumn);
            const auto column = static_cast<std::int16_t>(st.printColumn);
            print("Command Meaning             ", 5, column, 7);
            print("----------------------------", 6, column, 7);
        }
        std::snprintf(st.pbuffer, sizeof st.pbuffer, "%2s      %s", row.cmd, row.desc);
        print(st.pbuffer, static_cast<std::int16_t>(st.printRow),
              static_cast<std::int16_t>(st.printColumn), 7);
        ++st.printRow;
    }
    st.printRow = 0;
    st.printColumn = 0;
    st.message_type = MSG_NONE;
}

void pageMapParams(LOOP_STATE& st) {
    st.input.getInput("Page Map Flags : ", st.answer, 4);
    scanHex(st.answer, st.data);
    st.cmd = SET_PAGE_MAP;
    st.cmdBlock = 0;
    st.auxWord = static_cast<std::int16_t>(static_cast<std::uint32_t>(st.data) & 0xFFFF);
    st.commWait = ackWait(SET_PAGE_MAP);
    st.message_type = MSG_SINGLE_PACKET;
}

void quitParams(LOOP_STATE& st) {
    st.done = 1;
    st.message_type = MSG_NONE;
}

void invalidParams(LOOP_STATE& st) {
    st.input.dropInputLine();  // the rest of the line goes with it
    loopMessage("Invalid command.  Press any key to continue");
    st.message_type = MSG_NONE;
}
