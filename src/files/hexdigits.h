// Hex digits as the Intel HEX writer and reader spell and read them.
#pragma once

#include <cstdint>

namespace hexdigits {

// The two upper-case digits of every byte.
inline constexpr auto kPairs = [] {
    struct Table {
        char pair[256][2];
    } t{};
    constexpr char digits[] = "0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) {
        t.pair[b][0] = digits[b >> 4];
        t.pair[b][1] = digits[b & 0xF];
    }
    return t;
}();

// Two upper-case digits of b at out[0], out[1].
inline void put(char* out, std::uint8_t b) {
    out[0] = kPairs.pair[b][0];
    out[1] = kPairs.pair[b][1];
}

// The value of each character as a hex digit (either case); kNotHex for any other character.
inline constexpr std::uint16_t kNotHex = 0x100;
inline constexpr auto kValue = [] {
    struct Table {
        std::uint16_t v[256];
    } t{};
    for (int c = 0; c < 256; ++c)
        t.v[c] = c >= '0' && c <= '9'   ? std::uint16_t(c - '0')
                 : c >= 'A' && c <= 'F' ? std::uint16_t(c - 'A' + 10)
                 : c >= 'a' && c <= 'f' ? std::uint16_t(c - 'a' + 10)
                                        : kNotHex;
    return t;
}();

// The byte spelt by the two digits at p; kNotHex or more when one of them is not a digit.
inline std::uint16_t byte(const char* p) {
    const std::uint16_t hi = kValue.v[std::uint8_t(p[0])], lo = kValue.v[std::uint8_t(p[1])];
    return std::uint16_t(hi << 4 | lo);
}

}  // namespace hexdigits
