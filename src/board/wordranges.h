// Runs of words read from or written to target memory or the serial EEPROM, longer than one
// packet holds: the packets of at most 128 words follow each other, each at the address the
// words before it reached at the run's width.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "board/operations.h"

namespace board {

// Where a run of words lies.
enum class WordStore {
    Memory,        // target memory (READ_MEMORY, WRITE_MEMORY), at the map's widths
    SerialEeprom,  // the serial EEPROM (READ_SERIAL_EEPROM, WRITE_SERIAL_EEPROM), a word an address
};

// Told after each packet: the words done so far and the run's words.
using WordsDone = std::function<void(std::uint64_t done, std::uint64_t total)>;

// The last address a run of `count` words from `address` touches at `width` bytes per address
// (1, 2 or 4); false when the run goes past 0xFFFFFFFF.
bool runEnd(std::uint32_t address, std::uint64_t count, std::int16_t width, std::uint32_t& last);

// `count` words (at least 1) from `address` at `width` bytes per address (the serial EEPROM's
// is 4), 128 a packet. Fails as readMemory ("Examine - comm error - press any key to
// continue") or readSerialEeprom ("Comm error - press any key to continue") at the first
// packet that fails; wordsMoved tells the words read before it.
Result<std::vector<std::uint32_t>> readWords(WordStore store, std::uint32_t address,
                                             std::uint64_t count, std::int16_t width,
                                             const WordsDone& done, std::int16_t debug);
// Writes `words` (at least 1) from `address` at `width` bytes per address, 128 a packet; the
// words written. Fails "Write error - press any key to continue" (memory) or "Write error."
// (serial EEPROM) at the first packet without ACK; the packets before it stay written and
// wordsMoved tells their words.
Result<std::uint64_t> writeWords(WordStore store, std::uint32_t address,
                                 const std::vector<std::uint32_t>& words, std::int16_t width,
                                 const WordsDone& done, std::int16_t debug);

}  // namespace board
