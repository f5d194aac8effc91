#include "board/query.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "board/packet.h"
#include "board/xmit.h"
#include "frame/screenio.h"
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
    pack.head.blockNum = std::int8_t(blockNum);
    pack.head.aux = aux;
    std::int16_t good = xmitPacket(&pack, ackWait(command), debug);
    if (debug > 0) platform::conPrintf("%s", debugLine);
    std::uint8_t staged[kPacketDataBytes];
    if (good)
        good = answerBytes <= std::int16_t(sizeof staged) &&
               readAnswer(staged, answerBytes, kAnswerWait);
    if (good) std::memcpy(answer, staged, std::size_t(answerBytes));
    return good;
}

constexpr char kBlockInfoLine[] = "\n\nGet block info (3 sec timeout)...\n";

// One formatted row of a status screen at column 5; longer text is cut at the line buffer.
void row(std::int16_t r, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

void row(std::int16_t r, const char* fmt, ...) {
    char line[80];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    print(line, r, 5, 7);
}

}  // namespace

std::int16_t GetStatus(void* buf, std::int16_t nBytes, std::int16_t debug) {
    return query(GET_STATUS, 0, 0, buf, nBytes, debug, kBlockInfoLine);
}

std::int16_t GetRAMtest(TEST_STATUS* test, std::int32_t addr, std::int16_t patt,
                        std::int16_t nWords, std::int16_t debug) {
    AUX_WORD aux;
    aux.l = std::uint32_t(addr);
    aux.st.aux = std::uint16_t(nWords) & 0xFF;
    return query(RAM_TEST, std::uint8_t(patt), aux.l, test, sizeof *test, debug, kBlockInfoLine);
}

std::int16_t GetDataBlock(std::int16_t cmd, void* buf, std::int16_t nWords, std::uint32_t address,
                          std::int16_t debug) {
    char line[64];
    std::snprintf(line, sizeof line, "\nGet %d words from %08lx (3 sec timeout)...\n", int(nWords),
                  static_cast<unsigned long>(address));
    return query(BOOT_COMMAND_TYPE(cmd), std::uint8_t(nWords), address, buf,
                 std::int16_t(4 * nWords), debug, line);
}

void DisplayStatus(const OFP_STATUS* status, std::int16_t) {
    clearBlock(5, 0, 20, 79, 7);
    // The identification text runs to the first zero byte, and never past the record.
    const char* id = reinterpret_cast<const char*>(status);
    row(5, "C31 Boot Loader: %.*s", int(strnlen(id, sizeof *status)), id);
    row(7, "EEPROM Type: %ld  Width: %ld  Page: %ld  Total bytes: %ld", long(status->type),
        long(status->width), long(status->pageSize), long(status->totalBytes));
    row(8, "       Words available: %ld  starting at: 0x%06lx", long(status->promAvail),
        static_cast<unsigned long>(status->codeAddr));
    row(9, "       Bank map: 0x%04lx  Start address: 0x%06lx",
        static_cast<unsigned long>(status->map), static_cast<unsigned long>(status->startAddr));
    if (status->active == -1) {
        row(11, "No program stored in EEPROM");
    } else if (status->active == -2) {
        row(11, "No Boot Loader in EEPROM");
    } else {
        row(11, "Program #%ld: 0x%08lx - %ld words starting at 0x%06lx", long(status->active),
            static_cast<unsigned long>(status->build_ID), long(status->size),
            static_cast<unsigned long>(status->start));
        row(12, "Checksums:  0x%08lx stored,  0x%08lx current",
            static_cast<unsigned long>(status->sChecksum),
            static_cast<unsigned long>(status->checksum));
    }
    if (status->dWidth > 0) {
        row(14, "Data Type: %ld  Width: %ld  Page: %ld  Total bytes: %ld", long(status->dType),
            long(status->dWidth), long(status->dPageSize), long(status->dTotalBytes));
        row(15, "     Bank address: 0x%06lx  Start address: 0x%06lx",
            static_cast<unsigned long>(std::uint32_t(status->dBankAddr)),
            static_cast<unsigned long>(status->dStartAddr));
    } else {
        row(14, "No Data EEPROM available");
    }
}

void DisplayStatusInvalid() {
    for (int i = 0; i < 3; ++i) row(std::int16_t(17 + i), "%s", kInvalidDataBanner[i]);
}

void DisplayRAMtestTitle() {
    clearBlock(5, 0, 20, 79, 7);
    row(5, "RAM Test Results");
}

void DisplayRAMtest(const TEST_STATUS* status, std::int16_t) {
    DisplayRAMtestTitle();
    row(7, "Test Type: %ld  Start Address: %08lX  # Words: %ld", long(status->param1),
        static_cast<unsigned long>(std::uint32_t(status->param2)), long(status->param3));
    row(8, "# of Failures: %ld", long(status->result));
    if (status->result != 0) {
        row(12, "Fail buffer:  %08lx, # of words: %08lx",
            static_cast<unsigned long>(std::uint32_t(status->aux1)),
            static_cast<unsigned long>(std::uint32_t(status->aux2)));
    }
}
