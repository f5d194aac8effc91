// The hex file reader: Intel HEX data records with extended linear (04) and extended segment
// (02) addressing, delivered record by record or in chunks that never cross a multiple of the
// chunk size. One file at a time: the module keeps the file's state between calls (the stream
// is read ahead in blocks, so its position tells nothing), and a call with firstTime set
// begins a new file.
#pragma once

#include <cstdint>
#include <cstdio>

// The most data bytes one record can hold (its byte count is two hex digits).
inline constexpr int kHexRecordBytes = 255;

// Reads lines up to the next data record and puts its bytes into buf (room for
// kHexRecordBytes) and its address into *addr (extended parts + address field). firstTime
// nonzero resets the extended parts, hexSkipped() and hexBadChecksums(). Passed over: lines
// that do not begin with ':', records of types other than 00, 01, 02 and 04, data records
// with no bytes, and lines that begin with ':' but are no record that can be read (see
// hexSkipped). A record with a wrong checksum is taken all the same and counted (see
// hexBadChecksums). The byte count; -1 at an end-of-file record or at the end of the stream
// (or a read error: see ferror).
std::int16_t getLine(std::FILE* in, std::int32_t* addr, std::uint8_t* buf, std::int16_t firstTime);

// Delivers into dataBuf (room for blkSize bytes) the next run of bytes at consecutive
// addresses, at most blkSize (1..32767) bytes and never crossing a multiple of blkSize; *addr
// gets its address, *nBytes its length (0..blkSize). firstTime nonzero begins a new file.
// diagLevel > 2 prints the reader's state on the console (> 3 each record, > 4 its bytes).
// 0; -1 = the end of the data was met in this call (the bytes delivered still count); from
// then on, 0 bytes and -1 until the next first call. A blkSize below 1 delivers nothing.
std::int16_t getLink(std::FILE* in, std::int32_t* addr, std::int16_t* nBytes, std::uint8_t* dataBuf,
                     std::int16_t blkSize, std::int16_t firstTime, std::int16_t diagLevel);

// Lines of the current file of one kind, counted since the file's first call.
struct HEX_LINES {
    std::int32_t records;    // how many
    std::int32_t firstLine;  // line number (from 1) of the first of them; 0 when none
};
// Lines that begin with ':' but are no record that can be read: 10 characters or fewer (the
// line end counted as one), a character that is not a hex digit where digits must stand,
// fewer digits than the byte count announces. They were passed over, so whatever they held
// is missing from what was read.
HEX_LINES hexSkipped();
// Records read whose checksum does not bring the sum of their bytes to 0 (or that have none):
// their data was delivered as it stands, so what was read may be damaged.
HEX_LINES hexBadChecksums();
