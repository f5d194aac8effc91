// A byte store that keeps only the pages written, so a 24-bit word space or a large EEPROM
// costs memory only where it holds data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

namespace qsim {

inline constexpr std::size_t kSparsePage = 4096;

struct SparseBytes {
    std::uint8_t fill = 0;  // what a byte never written (or cleared) reads as
    std::map<std::uint64_t, std::array<std::uint8_t, kSparsePage>> pages;  // by offset / page
};

// Stores `value` at `offset`, allocating its page on first use.
void sparseSet(SparseBytes& s, std::uint64_t offset, std::uint8_t value);

// Copies `n` bytes from `offset` into `out`, a page at a time.
void sparseRead(const SparseBytes& s, std::uint64_t offset, std::uint8_t* out, std::size_t n);

// Returns the bytes from `from` up to `to` (excluded) to the fill value, dropping whole pages.
void sparseClear(SparseBytes& s, std::uint64_t from, std::uint64_t to);

}  // namespace qsim
