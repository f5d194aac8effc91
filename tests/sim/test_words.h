// Test data for the simulator's tests: words whose bytes all differ, as they go on the line.
#pragma once

#include <cstdint>
#include <vector>

namespace qsim {

// `n` words from `first` on, each 0x01010101 more than the last, little-endian.
inline std::vector<std::uint8_t> words(std::uint32_t first, int n) {
    std::vector<std::uint8_t> b;
    for (int i = 0; i < n; ++i) {
        std::uint32_t w = first + std::uint32_t(i) * 0x01010101u;
        for (int k = 0; k < 4; ++k) b.push_back(std::uint8_t(w >> (8 * k)));
    }
    return b;
}

}  // namespace qsim
