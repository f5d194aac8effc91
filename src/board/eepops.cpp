// The serial EEPROM words and the EEPROM blocks between the board and their block files.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/operations.h"
#include "board/query.h"
#include "board/xmit.h"
#include "platform/regular_file.h"

namespace board {

namespace {

constexpr std::int16_t kWordsPerPacket = kPacketDataBytes / 4;
constexpr char kCommError[] = "Comm error - press any key to continue";
constexpr char kWriteError[] = "Write error.";

// Bytes of `words` words at `width` bytes per address, as address steps.
std::uint32_t addressSteps(std::int16_t words, std::int16_t width) {
    return static_cast<std::uint32_t>(words) * 4u / static_cast<std::uint32_t>(width);
}

// The width of a block's addresses: a parallel block's from the memory map, 4 for a serial one.
std::int16_t blockWidth(const EEP_BLOCK& block, const MEM_MAP* map) {
    if (block.type != 0) return 4;
    return widthAt(map, static_cast<std::uint32_t>(block.start));
}

// Reads `count` words from `address` into `to` with `cmd`; false when a read failed.
bool readWords(std::int16_t cmd, std::uint32_t address, int count, std::int16_t width,
               std::uint8_t* to, TransferProgress& progress, std::int16_t debug) {
    for (int remaining = count; remaining > 0;) {
        const auto j = static_cast<std::int16_t>(std::min<int>(remaining, kWordsPerPacket));
        const bool good = GetDataBlock(cmd, to, j, address, debug) != 0;
        progress.blockPacketAnswered();
        if (!good) return false;
        address += addressSteps(j, width);
        to += j * 4;
        remaining -= j;
    }
    return true;
}

// Sends `words` words of `from` to `address` with `cmd`; false when a packet went
// unacknowledged (those before it stay written).
bool writeWords(std::int16_t cmd, std::uint32_t address, int words, std::int16_t width,
                const std::uint8_t* from, TransferProgress& progress, std::int16_t debug) {
    PACKET pack{};
    pack.head.command = static_cast<std::int8_t>(cmd);
    pack.head.blockNum = 0;
    pack.head.aux = address;
    const float wait = packetCommand(cmd)->longAckWait;  // an EEPROM write takes its time
    for (int remaining = words; remaining > 0;) {
        const auto j = static_cast<std::int16_t>(std::min<int>(remaining, kWordsPerPacket));
        pack.head.length = static_cast<std::int16_t>(j * 4 + kPacketHeadBytes);
        std::memcpy(pack.data, from, static_cast<std::size_t>(j) * 4);
        if (!xmitPacket(&pack, wait, debug)) return false;
        progress.blockPacketAnswered();
        pack.head.aux += addressSteps(j, width);
        from += j * 4;
        remaining -= j;
    }
    return true;
}

}  // namespace

Result<std::vector<std::uint32_t>> readSerialEeprom(std::uint32_t address, std::uint16_t count,
                                                    TransferProgress& progress,
                                                    std::int16_t debug) {
    if (count < 1 || count > kMaxReadWords) return failureOf(FailureKind::Refused, kCommError);
    std::vector<std::uint32_t> words(count);
    if (!readWords(READ_SERIAL_EEPROM, address, count, 4,
                   reinterpret_cast<std::uint8_t*>(words.data()), progress, debug))
        return exchangeFailure(kCommError);
    return words;
}

Result<Done> writeSerialEeprom(std::uint32_t address, std::uint32_t word,
                               TransferProgress& progress, std::int16_t debug) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &word, 4);
    if (!writeWords(WRITE_SERIAL_EEPROM, address, 1, 4, bytes, progress, debug))
        return exchangeFailure(kWriteError);
    return Done{};
}

const char* blockRefusal(const EEP_BLOCK& block) {
    if (block.size < 0 || block.size > kEepBufWords) return "Block size not 0 to 512 words.";
    return nullptr;
}

Result<Done> saveEepBlock(const EEP_BLOCK& block, const char* comment, const FILE_NAMES* cm,
                          const MEM_MAP* map, TransferProgress& progress, std::int16_t debug,
                          char* fileName) {
    if (const char* refusal = blockRefusal(block)) return failureOf(FailureKind::Refused, refusal);
    const std::int16_t cmd = block.type == 0 ? READ_MEMORY : READ_SERIAL_EEPROM;
    std::vector<std::uint8_t> words(kEepBufBytes);
    if (!readWords(cmd, static_cast<std::uint32_t>(block.start), block.size, blockWidth(block, map),
                   words.data(), progress, debug))
        return exchangeFailure(kCommError);
    const std::int16_t result = saveEep(&block, comment, words.data(), cm, debug, fileName);
    if (result == 0) return Done{};
    char text[81];
    std::snprintf(text, sizeof text,
                  result == -1 ? "Cannot create %s - press any key to continue"
                               : "Writing %s failed, file removed - press any key to continue",
                  fileName);
    return failureOf(result == -1 ? FailureKind::FileRefused : FailureKind::FileError, text);
}

Result<Done> burnEepBlock(const char* file, const EEP_BLOCK& block, const MEM_MAP* map,
                          TransferProgress& progress, std::int16_t debug) {
    std::vector<std::uint8_t> words(kEepBufBytes);
    std::int16_t bytes = 0;
    const std::int16_t result = loadEep(file, &bytes, words.data(), debug);
    const int openError = errno;
    progress.blockFileRead();
    if (result == -1) {
        return failureOf(FailureKind::FileRefused, "File not found.",
                         fileNote("Cannot open", file, platform::openProblem(openError)));
    }
    // Whole words of exactly the block's size: a stray byte is no block of this one.
    if (result < 0 || bytes != block.size * 4)
        return failureOf(FailureKind::FileError, "File size incorrect.");
    const std::int16_t cmd = block.type == 0 ? WRITE_MEMORY : WRITE_SERIAL_EEPROM;
    if (!writeWords(cmd, static_cast<std::uint32_t>(block.start), block.size,
                    blockWidth(block, map), words.data(), progress, debug))
        return exchangeFailure(kWriteError);
    return Done{};
}

}  // namespace board
