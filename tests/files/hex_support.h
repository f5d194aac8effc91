// Hex files for the tests of the data files: written with dumpLink, read back with getLink.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace hextest {

// One chunk getLink delivered.
struct Chunk {
    std::uint32_t addr;
    std::vector<std::uint8_t> bytes;
    std::int16_t result;
    bool operator==(const Chunk&) const = default;
};

// A run of bytes at consecutive addresses.
struct Span {
    std::uint32_t addr;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Span&) const = default;
};

// Address and length, for the test's failure messages.
void PrintTo(const Chunk& c, std::ostream* os);
void PrintTo(const Span& s, std::ostream* os);

// `n` bytes that differ from their neighbours, varied by `seed`.
std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed = 1);
// The file dumpLink writes for `runs`, the first marked first, the last marked last.
std::string dump(const std::vector<Span>& runs);
// Every chunk getLink delivers from `text` up to the first one of 0 bytes (not included),
// chunks of blkSize bytes.
std::vector<Chunk> chunks(const std::string& text, std::int16_t blkSize = 512);
// The bytes of `text` by address: the chunks of getLink laid out, contiguous runs joined.
std::vector<Span> contents(const std::string& text);

}  // namespace hextest
