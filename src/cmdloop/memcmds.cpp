// The memory access commands: RM, WM, FM and SF, and the operations of RM, WM and FM.
#include <algorithm>

#include "board/packet.h"
#include "board/query.h"
#include "board/xmit.h"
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
// The most words a fill may cover: every address of the C31's 24-bit bus at width 4.
constexpr std::uint64_t kBusWords = std::uint64_t{1} << 24;

// The words FM covers: the word at the start address through the word at the end address,
// at the width of the start address. In 64 bits, so that no range wraps to a small count.
std::uint64_t fillWords(const LOOP_STATE& st) {
    const std::uint32_t addresses = static_cast<std::uint32_t>(st.fillAddressEnd) -
                                    static_cast<std::uint32_t>(st.fillAddressStart);
    return addresses / wordSpan(st.fillWidth) + std::uint64_t{1};
}

// A WRITE_MEMORY packet with no data yet at `address`.
PACKET writePacket(std::int32_t address) {
    PACKET pack{};
    pack.head.command = WRITE_MEMORY;
    pack.head.blockNum = 0;
    pack.head.aux = static_cast<std::uint32_t>(address);
    return pack;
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

void readMemoryParams(LOOP_STATE& st) {
    askExamineRange(st);
    st.message_type = MSG_READ_MEMORY;
}

void writeMemoryParams(LOOP_STATE& st) {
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
    st.message_type = MSG_WRITE_MEMORY;
}

void fillMemoryParams(LOOP_STATE& st) {
    st.input.askAddress("Start address (hex): ", st.fillAddressStart, kParamRow);
    // The width of the entry that holds the start as typed: aligned down, the start may lie
    // outside that entry, and the fill must step as the alignment did.
    st.fillWidth = widthAt(st.mem, static_cast<std::uint32_t>(st.fillAddressStart));
    const std::uint32_t alignMask = ~(wordSpan(st.fillWidth) - 1);
    const auto start = static_cast<std::uint32_t>(st.fillAddressStart) & alignMask;
    st.fillAddressStart = static_cast<std::int32_t>(start);
    st.input.askAddress("End address (hex): ", st.fillAddressEnd, kParamRow);
    const auto end = static_cast<std::uint32_t>(st.fillAddressEnd) & alignMask;
    // Below in the full 32 bits: FFFFFFFF is the top of the address space, not -1.
    st.fillAddressEnd = static_cast<std::int32_t>(end < start ? start : end);
    st.input.getInput("Data (hex): ", st.answer, kParamRow);
    scanHex(st.answer, st.data);
    st.message_type = MSG_FILL_MEMORY;
    if (fillWords(st) > kBusWords) {
        commandMessage("Fill range too large.");
        st.message_type = MSG_NONE;
    }
}

void setFormatParams(LOOP_STATE& st) {
    st.input.getInput("Bytes/group (1, 2, 4) : ", st.answer, kParamRow);
    std::int16_t bytes = 0;
    scanDecimal(st.answer, bytes);
    st.format = bytes == 2 ? 1 : bytes == 4 ? 2 : 0;
    st.message_type = MSG_NONE;
}

void readMemoryOperation(LOOP_STATE& st) {
    st.single = 1;
    while (st.single || st.repeat) {
        st.single = 0;
        const std::int16_t good =
            GetDataBlock(READ_MEMORY, st.dataBuf, static_cast<std::int16_t>(st.examineCount),
                         static_cast<std::uint32_t>(st.examineAddress), st.diagLevel);
        if (st.diagLevel >= 0) {
            platform::conPrintf("\nPress any key to continue\n");
            waitKey();
        }
        if (!good) {
            operationMessage("Examine - comm error - press any key to continue");
            return;
        }
        const std::int16_t width = widthAt(st.mem, static_cast<std::uint32_t>(st.examineAddress));
        displayData(st.examineAddress, static_cast<std::uint16_t>(st.examineCount * 4), st.dataBuf,
                    static_cast<std::uint16_t>(16 / width), st.format);
        checkRepeat(&st.repeat);
    }
}

void writeMemoryOperation(LOOP_STATE& st) {
    PACKET pack = writePacket(st.depositAddress);
    pack.head.length = kPacketHeadBytes + 4;
    pack.data[0] = static_cast<std::uint32_t>(st.data);
    if (!xmitPacket(&pack, ackWait(WRITE_MEMORY), st.diagLevel))
        operationMessage("Write error - press any key to continue");
}

void fillMemoryOperation(LOOP_STATE& st) {
    const std::int16_t width = st.fillWidth;
    auto remaining = static_cast<std::int32_t>(fillWords(st) * 4);
    st.depositAddress = st.fillAddressStart;
    PACKET pack = writePacket(st.depositAddress);
    for (int i = 0; i < kPacketDataBytes / 4; ++i)
        pack.data[i] = static_cast<std::uint32_t>(st.data);
    while (remaining > 0) {
        const std::int32_t n = std::min<std::int32_t>(kPacketDataBytes, remaining);
        pack.head.length = static_cast<std::int16_t>(n + kPacketHeadBytes);
        pack.head.aux = static_cast<std::uint32_t>(st.depositAddress);
        const bool acknowledged = xmitPacket(&pack, ackWait(WRITE_MEMORY), st.diagLevel) != 0;
        // Past the packet's words also when it was refused: the board may have taken some.
        st.depositAddress = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(st.depositAddress) + static_cast<std::uint32_t>(n / width));
        remaining -= n;
        if (!acknowledged) {
            operationMessage("Write error - press any key to continue");
            return;
        }
    }
}
