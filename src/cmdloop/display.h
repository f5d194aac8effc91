// Target words on the screen, and the width rules that turn bytes into address steps.
#pragma once

#include <cstdint>

#include "frame/records.h"

// Draws `count` bytes of `buffer` (a multiple of 4, at most 256) on rows 5..20, 16 to a row:
// the address (`address`, growing by `addrIncr` a row), the data in `format` (0 bytes, 1
// 2-byte groups, 2 words) and the characters; the rows are cleared first.
void displayData(std::int32_t address, std::uint16_t count, const std::uint8_t* buffer,
                 std::uint16_t addrIncr, std::int16_t format);

// Bytes per address of the map entry that holds `addr`; 4 when no entry holds it or the
// entry's width is not 1 or 2.
std::int16_t widthAt(const MEM_MAP* mem, std::uint32_t addr);
// Addresses one 32-bit word spans at `width` bytes per address.
inline std::uint32_t wordSpan(std::int16_t width) {
    return 4u / static_cast<std::uint32_t>(width);
}

// While *repeat is set: a waiting key stops the repetition (and blanks its notice), else the
// notice "Press any key to STOP Repeating Action" stands on row 22 and a short pause passes.
void checkRepeat(std::uint16_t* repeat);
