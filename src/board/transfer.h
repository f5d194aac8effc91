// The program image transfers: burn into the program EEPROM, verify against it, load into
// RAM and run.
#pragma once

#include <cstdint>

#include "board/progress.h"
#include "frame/records.h"

// Burns the program section of `file` as BURN_FIRST, BURN_NEXT..., BURN_LAST packets (at
// least two; none for an empty section), once the whole image has been read (checkOfpFile:
// a short or garbled one ends the program before any packet), on the face that progressFace
// chooses by quiet and debug (the command-line burn). 0 = burned; 1 = a packet was not
// acknowledged (no further packet sent); -1 = the file cannot be opened (nothing sent).
std::int16_t burnOfp(const char* file, std::int16_t quiet, std::int16_t debug);
// burnOfp that reports to `progress` instead of the face the flags choose.
std::int16_t burnOfp(const char* file, TransferProgress& progress, std::int16_t debug);
// Compares the program section of `file` with the EEPROM from status->start on, 128 words a
// block, handing every difference to `progress`; the comparison stops where `progress` says
// so. Number of differing words (up to the stop); -1 = the file cannot be opened; -2 = a block
// read failed. A width of 0 steps as width 4, one word per address.
std::int16_t verifyOfp(const char* file, const OFP_STATUS* status, TransferProgress& progress,
                       std::int16_t debug);
// Loads every section of `file` (up to a size of 0 or less) at its own address with
// LOAD_RAM packets, once the whole image has been read (as burnOfp does), then sends RUN_PROGRAM at
// the first section's address, reporting to `progress`. 0 = all acknowledged; 1 = a packet
// was not acknowledged (the load stops there) or nothing was loaded; -1 = the file cannot be
// opened (nothing sent).
std::int16_t loadRamAndRunOfp(const char* file, TransferProgress& progress, std::int16_t debug);
// Whether a program section of `words` words fits the board's program area: true unless the
// status record's promAvail (words available, when not negative) is smaller.
bool programFits(std::uint32_t words, const OFP_STATUS* status);
