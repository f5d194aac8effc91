// Console text through the screen model.
#include "platform/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/screen.h"

namespace platform {
namespace {

// Formats printf-style text and passes it to the screen functions, flushing after each piece of
// text or notice. Ordinary output of any length goes through vprint(), which uses a stack buffer
// first and the heap only when that is too small; status lines and notices are cut to fixed
// buffers. A notice takes one of two routes, depending on screenTaken().
int vprint(Stream s, const char* fmt, va_list ap) {
    char small[512];
    va_list copy;
    // Formatting uses up a va_list, and a long text is formatted twice, so the first pass works on
    // a copy and leaves `ap` for the second.
    va_copy(copy, ap);
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return n;
    // A result of 511 still fits with its terminator; 512 does not and takes the heap path.
    if (static_cast<std::size_t>(n) < sizeof small) {
        screenText(s, small, static_cast<std::size_t>(n));
    } else {
        std::string big(static_cast<std::size_t>(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), fmt, ap);
        screenText(s, big.data(), static_cast<std::size_t>(n));
    }
    screenFlush(false);
    return n;
}

}  // namespace

int conPrintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vprint(Stream::Out, fmt, ap);
    va_end(ap);
    return n;
}

int errPrintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vprint(Stream::Err, fmt, ap);
    va_end(ap);
    return n;
}

void conStatus(const char* fmt, ...) {
    char line[160];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    // vsnprintf returns the untruncated length: for a 200-character text n is 200, but `line`
    // holds only 159.
    screenStatus(line, std::min(static_cast<std::size_t>(n), sizeof line - 1));
}

void conNotice(const char* fmt, ...) {
    char text[256];  // whole on standard error; the loop's row shows what fits
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    if (!screenTaken()) {
        int row = 0, col = 0;
        screenCursor(row, col);
        if (col != 0) screenText(Stream::Err, "\n", 1);
        screenText(Stream::Err, text, std::strlen(text));
        screenText(Stream::Err, "\n", 1);
        screenFlush(false);
        return;
    }
    constexpr int kNoticeRow = kScreenRows - 1;
    constexpr int kNoticeCol = 10;
    int row = 0, col = 0;
    screenCursor(row, col);
    for (int c = kNoticeCol, i = 0; text[i] != '\0' && c < kScreenCols; ++c, ++i) {
        screenMoveTo(kNoticeRow, c);
        screenPut(static_cast<std::uint8_t>(text[i]), kReverseAttr);
    }
    // Each character moved the cursor, so it goes back to where the notice found it.
    screenMoveTo(row, col);
    screenFlush(false);
}

void conFlush() {
    screenFlush(false);
}

}  // namespace platform
