// The full-screen command loop.
#pragma once

#include <cstdint>

#include "cmdloop/input.h"
#include "frame/args.h"
#include "frame/records.h"

// Whether the terminal holds the loop's screen; when not, says so on standard error. The start
// asks before it wakes the board.
bool loopFitsTerminal();
// Runs the loop of two-letter commands until QU, a successful RU or the end of input; the
// records are changed in place. `batch` 1 starts with the batch file `batchFile`; `diag` 0
// or more waits for a key before the first screen. 0 when the loop ran; 1 when the terminal
// is smaller than the loop's screen (said on standard error, nothing drawn). Without an
// operator at the keys, also 1 when any command failed (its message shown, or the input
// ended at its parameter prompt), with the last line on standard error naming the first.
std::int16_t cmdLoop(const char* heading, std::int16_t batch, const char* batchFile,
                     OFP_STATUS* status, MEM_MAP* mem, EEP_BLKS* eepBlks, FILE_NAMES* fn,
                     FILE_NAMES* cm, std::int16_t diag);
// cmdLoop on `input`, which the caller keeps: what the loop left of the line and the batch
// can be read after it.
std::int16_t cmdLoop(LoopInput& input, const char* heading, std::int16_t batch,
                     const char* batchFile, OFP_STATUS* status, MEM_MAP* mem, EEP_BLKS* eepBlks,
                     FILE_NAMES* fn, FILE_NAMES* cm, std::int16_t diag);
