// Hex digits as the Intel HEX writer and reader spell and read them.
#pragma once

#include <cstdint>

namespace hexdigits {

inline constexpr char kUpper[] = "0123456789ABCDEF";

// Two upper-case digits of b at out[0], out[1].
inline void put(char* out, std::uint8_t b) {
    out[0] = kUpper[b >> 4];
    out[1] = kUpper[b & 0xF];
}

// The value of one hex digit (either case); -1 for any other character.
inline int value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace hexdigits
