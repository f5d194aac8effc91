// Pieces of the start sequence that need no link: the heading and the memory map seeding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/records.h"

inline constexpr int kHeadingSize = 80;

// Writes the heading into `heading` (kHeadingSize bytes): the 19-character `header`, "V104", a
// blank, "R1", 18 blanks and "011101"; cut to fit.
void buildHeading(char* heading, const char* header);
// Writes "quendar V104 R1 011101" and the license line to standard output (--version).
void printVersion();
// Seeds an empty map from the status record: block 0 the program EEPROM (type 1, held within
// the 1M-word region of its start), then, when dWidth is not 0, block 1 the data EEPROM
// (type 2). A map that holds blocks, or a status width of 0, is left as it is.
void seedMemMap(MEM_MAP* mem, const OFP_STATUS* status);
