#include "platform/shown_text.h"

namespace platform {

namespace {

// Length of the well-formed UTF-8 character that starts `s` at `i`, or 0 when none does.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80;  // bounds of the second byte, which rule out overlong forms
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no UTF-16 surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

std::string shownText(std::string_view outside) {
    std::string shown;
    shown.reserve(outside.size());
    for (std::size_t i = 0; i < outside.size();) {
        const unsigned char c = static_cast<unsigned char>(outside[i]);
        if (c < 0x80) {
            shown += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
            ++i;
            continue;
        }
        const std::size_t length = utf8Length(outside, i);
        // U+0080-U+009F are C2 80 to C2 9F: a terminal may take them as CSI, OSC and the like.
        const bool c1 =
            length == 2 && c == 0xC2 && static_cast<unsigned char>(outside[i + 1]) <= 0x9F;
        if (length == 0 || c1) {
            // A stray byte 0x80-0x9F is a C1 control to a terminal that reads 8-bit codes.
            shown += (length == 0 && c > 0x9F) ? static_cast<char>(c) : '?';
            i += length == 0 ? 1 : length;
            continue;
        }
        shown.append(outside.substr(i, length));
        i += length;
    }
    return shown;
}

}  // namespace platform
