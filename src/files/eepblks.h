// The EEPROM block file: a 512-byte head (time stamp, comment) and the block's words, raw and
// least significant byte first, named "I" + time stamp / 8 in seven hex digits + extension.
#pragma once

#include <cstdint>

#include "frame/args.h"
#include "frame/records.h"

inline constexpr int kEepHeadBytes = 512;     // time stamp (4 bytes) and comment (508)
inline constexpr int kEepCommentBytes = 508;  // the comment and its ending zero
inline constexpr int kEepBufWords = 512;      // the most words a block file load takes
inline constexpr int kEepBufBytes = kEepBufWords * 4;
inline constexpr int kEepNameSize = 24;  // a block file name and its zero, any extension
// How many names after the stamp's own a save tries before it gives up: hours of steps.
inline constexpr std::uint32_t kEepNameSteps = 4096;

// Writes the file name for time stamp `stamp` and extension ext (at most 7 characters are
// used) into name (room for kEepNameSize).
void eepFileName(char* name, std::uint32_t stamp, const char* ext);

// Saves block->size words of buf (none for a negative size) under the name made from the
// calendar time now and block->ext, in the current directory; when a file has that name, the
// name of the first free 8-second step after it (an existing file is never replaced). The
// head holds the time and the comment: entry n of cm when comment begins with '!' and the
// digit n and cm has more than n entries, else comment itself (cut to 507 characters; none
// when null). fileName (room for kEepNameSize) gets the name: after -1, the one whose create
// failed, or the stamp's own when it and the kEepNameSteps after it were all taken.
// diagLevel > 2 prints the name and the byte count on the console. 0 = written; -1 = the file
// cannot be created (nothing written); -2 = writing it failed (disk full, ...; the file is
// removed).
std::int16_t saveEep(const EEP_BLOCK* block, const char* comment, const void* buf,
                     const FILE_NAMES* cm, std::int16_t diagLevel, char* fileName);

// Reads the data part of block file `filename` (what follows its 512-byte head, which is not
// looked at) into buf (room for kEepBufBytes) and its byte count into *size. diagLevel > 2
// prints the name and the count on the console. 0 = read (a file shorter than its head gives
// 0 bytes); -1 = the file cannot be opened, or is no regular file (errno says why, as
// platform::openProblem tells it); -2 = it cannot be positioned after its head or
// cannot be read; -3 = it holds more than kEepBufBytes data bytes (the first kEepBufBytes
// are in buf and *size; a block that size must not take it for its own).
std::int16_t loadEep(const char* filename, std::int16_t* size, void* buf, std::int16_t diagLevel);
