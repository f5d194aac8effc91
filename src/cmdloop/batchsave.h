// A list saved as a batch file that rebuilds it when BA runs it: MS saves the memory map, ES
// the EEPROM block list.
#pragma once

#include <cstdio>
#include <functional>

#include "cmdloop/input.h"

// With `entries` 0 or less says "No configuration defined."; else asks for the file name
// ("Filename : ") and writes the lines `write` makes into it. A name that BA could not run
// (longer than its batch file name, or empty), a file that cannot be created (with why on row
// 23: only a regular file is written, never a device, a FIFO or a directory) and a write that
// failed are said on row 21 with a key wait. Nothing is said at the end of input.
void saveAsBatch(LoopInput& input, int entries, const std::function<void(std::FILE*)>& write);
