// Target words on the screen, and the width rules that turn bytes into address steps.
#pragma once

#include <cstdint>

#include "board/memmap.h"
#include "frame/records.h"

// Draws `count` bytes of `buffer` (a multiple of 4, at most 256) on rows 5..20, 16 to a row:
// the address (`address`, growing by `addrIncr` a row), the data in `format` (0 bytes, 1
// 2-byte groups, 2 words) and the characters; the rows are cleared first.
void displayData(std::int32_t address, std::uint16_t count, const std::uint8_t* buffer,
                 std::uint16_t addrIncr, std::int16_t format);

// While *repeat is set: a waiting key stops the repetition (and blanks its notice), else the
// notice "Press any key to STOP Repeating Action" stands on row 22 and a short pause passes.
void checkRepeat(std::uint16_t* repeat);
