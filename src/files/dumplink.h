// The hex dump writer: runs of bytes at byte addresses as Intel HEX with 32-bit addressing
// (data, extended linear address and end-of-file records, CR LF line ends).
#pragma once

#include <cstdint>
#include <cstdio>

// dumpLink's flags.
inline constexpr std::int16_t kDumpFirstRun = 1;  // the first run of a file
inline constexpr std::int16_t kDumpLastRun = 2;   // the last run: the end-of-file record follows

// Writes nBytes bytes of dataBuf from file address addr as data records of at most 16 bytes
// that never cross a multiple of 16, each preceded by the extended linear address record it
// needs; with kDumpLastRun, then ":00000001FF" and a flush of `out`. diagLevel > 2 prints the
// run on the console. Lines written; -1 = a write failed (now or in an earlier call on
// `out`): the file is incomplete. The caller opens `out`, and checks its fclose too.
std::int16_t dumpLink(std::FILE* out, std::int32_t addr, std::int16_t nBytes,
                      const std::uint8_t* dataBuf, std::int16_t flags, std::int16_t diagLevel);
// Writes one data record of nChar (1..16) bytes at *addr, after an extended linear address
// record when the upper half of *addr is not the one last announced (always when firstTime
// is nonzero), and advances *addr by nChar. Lines written (1 or 2); 0 = nChar outside 1..16
// (nothing written); -1 = `out` has failed.
std::int16_t dumpLine(std::FILE* out, std::int32_t* addr, std::int16_t nChar,
                      const std::uint8_t* buf, std::int16_t firstTime);
