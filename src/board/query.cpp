#include "board/query.h"

#include <cstdio>
#include <cstring>

#include "board/packet.h"
#include "board/xmit.h"
#include "platform/console.h"

namespace {

// The shape every query shares: a bare packet, its acknowledge, the debug line whatever
// came of it, then the answer bytes only after an ACK, judged by the exchange. The answer
// reaches `answer` only when all of it came: a short one must not stand as the board's.
std::int16_t query(BOOT_COMMAND_TYPE command, std::uint8_t blockNum, std::uint32_t aux,
                   void* answer, std::int16_t answerBytes, std::int16_t debug,
                   const char* debugLine) {
    PACKET pack{};
    pack.head.length = kPacketHeadBytes;
    pack.head.command = std::int8_t(command);
    // The cast keeps the bit pattern: a count of 128 is stored as -128, which is still the byte
    // 0x80 on the line.
    pack.head.blockNum = std::int8_t(blockNum);
    pack.head.aux = aux;
    std::int16_t good = xmitPacket(&pack, ackWait(command), debug);
    if (debug > 0) platform::conPrintf("%s", debugLine);
    std::uint8_t staged[kPacketDataBytes];
    // The size test comes first, so readAnswer is never asked for more than staged holds: 128
    // words make 512 bytes and pass, 129 make 516 and give 0 without a read.
    if (good)
        good = answerBytes <= std::int16_t(sizeof staged) &&
               readAnswer(staged, answerBytes, kAnswerWait);
    if (good) std::memcpy(answer, staged, std::size_t(answerBytes));
    return good;
}

constexpr char kBlockInfoLine[] = "\n\nGet block info (3 sec timeout)...\n";

}  // namespace

std::int16_t GetStatus(void* buf, std::int16_t nBytes, std::int16_t debug) {
    return query(GET_STATUS, 0, 0, buf, nBytes, debug, kBlockInfoLine);
}

std::int16_t GetRAMtest(TEST_STATUS* test, std::int32_t addr, std::int16_t patt,
                        std::int16_t nWords, std::int16_t debug) {
    AUX_WORD aux;
    aux.l = std::uint32_t(addr);
    // This must follow the write to l, which fills all 32 bits and would wipe the count. Address
    // 0x809800 with 64 words gives 0x40809800.
    aux.st.aux = std::uint16_t(nWords) & 0xFF;
    return query(RAM_TEST, std::uint8_t(patt), aux.l, test, sizeof *test, debug, kBlockInfoLine);
}

std::int16_t GetDataBlock(std::int16_t cmd, void* buf, std::int16_t nWords, std::uint32_t address,
                          std::int16_t debug) {
    // The text is built here, before the exchange, because query takes a finished line and prints
    // it only when debug is above 0.
    char line[64];
    std::snprintf(line, sizeof line, "\nGet %d words from %08lx (3 sec timeout)...\n", int(nWords),
                  static_cast<unsigned long>(address));
    return query(BOOT_COMMAND_TYPE(cmd), std::uint8_t(nWords), address, buf,
                 std::int16_t(4 * nWords), debug, line);
}
