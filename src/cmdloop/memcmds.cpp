// The memory access commands: RM, WM, FM and SF, and the operations of RM, WM and FM.
#include <algorithm>
#include <cstring>

#include "board/operations.h"
#include "cmdloop/commands.h"
#include "cmdloop/display.h"
#include "cmdloop/input.h"
#include "cmdloop/layout.h"
#include "cmdloop/loopstate.h"
#include "cmdloop/messages.h"
#include "frame/screenio.h"
#include "platform/console.h"

namespace {

constexpr std::uint16_t kMaxExamineWords = 64;

// The fill FM's answers ask for.
board::Fill fillOf(const LOOP_STATE& st) {
    return board::Fill{static_cast<std::uint32_t>(st.fillAddressStart),
                       static_cast<std::uint32_t>(st.fillAddressEnd), st.fillWidth,
                       static_cast<std::uint32_t>(st.data)};
}

}  // namespace

void askExamineRange(LOOP_STATE& st) {
    st.input.askAddress("Address (hex): ", st.examineAddress, kParamRow);
    st.input.getInput("Count (decimal words): ", st.answer, kParamRow);
    if (st.answer[0] != '.') {
        std::int16_t count = static_cast<std::int16_t>(st.examineCount);
        if (scanDecimal(st.answer, count)) st.examineCount = static_cast<std::uint16_t>(count);
    }
    st.examineCount = std::clamp<std::uint16_t>(st.examineCount, 1, kMaxExamineWords);
}

Next readMemoryParams(LOOP_STATE& st) {
    askExamineRange(st);
    return Next::Operation;
}

Next writeMemoryParams(LOOP_STATE& st) {
    st.input.getInput("Address (hex): ", st.answer, kParamRow);
    const std::uint32_t span =
        wordSpan(widthAt(st.mem, static_cast<std::uint32_t>(st.depositAddress)));
    const auto address = static_cast<std::uint32_t>(st.depositAddress);
    if (st.answer[0] == '+') {
        st.depositAddress = static_cast<std::int32_t>(address + span);
    } else if (st.answer[0] == '-') {
        st.depositAddress = static_cast<std::int32_t>(address - span);
    } else if (st.answer[0] != '.') {
        scanHex(st.answer, st.depositAddress);
    }
    st.input.getInput("Data (hex): ", st.answer, kParamRow);
    scanHex(st.answer, st.data);
    return Next::Operation;
}

Next fillMemoryParams(LOOP_STATE& st) {
    st.input.askAddress("Start address (hex): ", st.fillAddressStart, kParamRow);
    const auto typedStart = static_cast<std::uint32_t>(st.fillAddressStart);
    const board::Fill start = board::alignedFill(st.mem, typedStart, 0, 0);
    st.fillWidth = start.width;
    st.fillAddressStart = static_cast<std::int32_t>(start.start);
    st.input.askAddress("End address (hex): ", st.fillAddressEnd, kParamRow);
    const board::Fill fill =
        board::alignedFill(st.mem, typedStart, static_cast<std::uint32_t>(st.fillAddressEnd), 0);
    st.fillAddressEnd = static_cast<std::int32_t>(fill.end);
    st.input.getInput("Data (hex): ", st.answer, kParamRow);
    scanHex(st.answer, st.data);
    if (board::fillWords(fillOf(st)) > board::kMaxFillWords) {
        commandMessage("Fill range too large.");
        return Next::Nothing;
    }
    return Next::Operation;
}

Next setFormatParams(LOOP_STATE& st) {
    st.input.getInput("Bytes/group (1, 2, 4) : ", st.answer, kParamRow);
    std::int16_t bytes = 0;
    scanDecimal(st.answer, bytes);
    st.format = bytes == 2 ? 1 : bytes == 4 ? 2 : 0;
    return Next::Nothing;
}

void readMemoryOperation(LOOP_STATE& st) {
    st.single = 1;
    while (st.single || st.repeat) {
        st.single = 0;
        const auto words = board::readMemory(static_cast<std::uint32_t>(st.examineAddress),
                                             st.examineCount, st.diagLevel);
        if (st.diagLevel >= 0) {
            platform::conPrintf("\nPress any key to continue\n");
            waitKey();
        }
        if (!words) {
            operationMessage(words.failure().message.c_str());
            return;
        }
        std::memcpy(st.dataBuf, words->data(), words->size() * 4);
        const std::int16_t width = widthAt(st.mem, static_cast<std::uint32_t>(st.examineAddress));
        displayData(st.examineAddress, static_cast<std::uint16_t>(st.examineCount * 4), st.dataBuf,
                    static_cast<std::uint16_t>(16 / width), st.format);
        checkRepeat(&st.repeat);
    }
}

void writeMemoryOperation(LOOP_STATE& st) {
    const auto written = board::writeMemory(static_cast<std::uint32_t>(st.depositAddress),
                                            static_cast<std::uint32_t>(st.data), st.diagLevel);
    if (!written) operationMessage(written.failure().message.c_str());
}

void fillMemoryOperation(LOOP_STATE& st) {
    std::uint32_t next = 0;
    const auto filled = board::fillMemory(fillOf(st), next, st.diagLevel);
    st.depositAddress = static_cast<std::int32_t>(next);
    if (!filled) operationMessage(filled.failure().message.c_str());
}
