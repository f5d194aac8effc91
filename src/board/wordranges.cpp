#include "board/wordranges.h"

#include <algorithm>

#include "board/memmap.h"
#include "board/xmit.h"

namespace board {

bool runEnd(std::uint32_t address, std::uint64_t count, std::int16_t width, std::uint32_t& last) {
    const std::uint64_t end = std::uint64_t{address} + count * wordSpan(width) - 1;
    if (count == 0 || end > 0xFFFFFFFFu) return false;
    last = static_cast<std::uint32_t>(end);
    return true;
}

Result<std::vector<std::uint32_t>> readWords(WordStore store, std::uint32_t address,
                                             std::uint64_t count, std::int16_t width,
                                             const WordsDone& done, std::int16_t debug) {
    std::vector<std::uint32_t> words;
    words.reserve(count);
    TransferProgress quiet;  // the run's progress is told per packet through `done`
    while (words.size() < count) {
        const auto n = static_cast<std::uint16_t>(
            std::min<std::uint64_t>(kMaxReadWords, count - words.size()));
        Result<std::vector<std::uint32_t>> block = store == WordStore::Memory
                                                       ? readMemory(address, n, debug)
                                                       : readSerialEeprom(address, n, quiet, debug);
        if (!block) {
            Failure failure = block.failure();
            failure.wordsMoved = words.size();
            return failure;
        }
        words.insert(words.end(), block->begin(), block->end());
        address += n * wordSpan(width);
        if (done) done(words.size(), count);
    }
    return words;
}

Result<std::uint64_t> writeWords(WordStore store, std::uint32_t address,
                                 const std::vector<std::uint32_t>& words, std::int16_t width,
                                 const WordsDone& done, std::int16_t debug) {
    const BOOT_COMMAND_TYPE command =
        store == WordStore::Memory ? WRITE_MEMORY : WRITE_SERIAL_EEPROM;
    std::uint64_t sent = 0;
    while (sent < words.size()) {
        const std::size_t n = std::min<std::size_t>(kMaxReadWords, words.size() - sent);
        PACKET pack{};
        pack.head.length = static_cast<std::int16_t>(kPacketHeadBytes + 4 * n);
        pack.head.command = std::int8_t(command);
        pack.head.aux = address;
        std::copy_n(words.begin() + static_cast<std::ptrdiff_t>(sent), n, pack.data);
        if (!xmitPacket(&pack, ackWait(command), debug)) {
            Failure failure = exchangeFailure(store == WordStore::Memory
                                                  ? "Write error - press any key to continue"
                                                  : "Write error.");
            failure.wordsMoved = sent;
            return failure;
        }
        sent += n;
        address += static_cast<std::uint32_t>(n) * wordSpan(width);
        if (done) done(sent, words.size());
    }
    return sent;
}

}  // namespace board
