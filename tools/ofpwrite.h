// Writing program images: sections of size, word address and data words, little-endian, as
// hex text (two digits a byte, 32 bytes a line) or raw bytes. Used by mkofp, the tests and
// the benchmarks.
#pragma once

#include <cstdint>
#include <cstdio>

// An image being written to `file`; hex selects hex text.
struct OfpWriter {
    std::FILE* file;
    bool hex;
    int pairsOnLine;  // hex text: pairs written on the current line
};

// Starts an image on an open stream.
OfpWriter ofpWriter(std::FILE* file, bool hex);
// Appends one 32-bit word, least significant byte first.
void ofpPutWord(OfpWriter& w, std::uint32_t word);
// Appends a section head: its size in words and its word address.
void ofpPutSectionHead(OfpWriter& w, std::uint32_t words, std::uint32_t address);
// Ends the last text line; true when every byte reached the stream without an error.
bool ofpFinish(OfpWriter& w);
// Word k of a generated section at `address`: a fixed pseudo-random pattern, so a shifted or
// repeated block shows up as a difference.
std::uint32_t ofpPatternWord(std::uint32_t address, std::uint32_t k);
