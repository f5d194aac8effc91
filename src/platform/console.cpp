// Console text through the screen model.
#include "platform/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"
#include "platform/shown_text.h"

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

// printf into a string, however long.
std::string formatted(const char* fmt, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0) return "";
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), fmt, ap);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// A notice on the loop's screen: from column 10 of the last message rows, in reverse.
constexpr int kNoticeCol = 10;
constexpr std::size_t kNoticeWidth = kScreenCols - kNoticeCol;
constexpr std::size_t kNoticeRows = 2;
constexpr std::size_t kNoticeCells = kNoticeRows * kNoticeWidth;

// `text` as the notice rows show it: broken at a blank (which goes) where a row ends, inside a
// word only when it is longer than a row. As many rows as it takes.
std::vector<std::string> noticeRows(std::string_view text) {
    std::vector<std::string> rows;
    while (text.size() > kNoticeWidth) {
        std::size_t cut = text.rfind(' ', kNoticeWidth);
        const bool atBlank = cut != std::string_view::npos && cut > 0;
        if (!atBlank) cut = kNoticeWidth;
        rows.emplace_back(text.substr(0, cut));
        text.remove_prefix(atBlank ? cut + 1 : cut);
    }
    rows.emplace_back(text);
    return rows;
}

// The end of `text`, at most `n` bytes of it, not begun inside a character.
std::string lastBytes(const std::string& text, std::size_t n) {
    std::size_t from = text.size() - std::min(n, text.size());
    while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
    return text.substr(from);
}

// Outside the loop `text` is a line of its own on standard error; on the loop's screen `rows`
// stand on the last message rows (the first two of them when there are more) in place of what
// an earlier notice left there, with the cursor where it was.
void showNotice(const std::string& text, std::vector<std::string> rows) {
    if (!screenTaken()) {
        int row = 0, col = 0;
        screenCursor(row, col);
        if (col != 0) screenText(Stream::Err, "\n", 1);
        screenText(Stream::Err, text.data(), text.size());
        screenText(Stream::Err, "\n", 1);
        screenFlush(false);
        return;
    }
    rows.resize(std::min(rows.size(), kNoticeRows));
    int row = 0, col = 0;
    screenCursor(row, col);
    const int first = kScreenRows - static_cast<int>(kNoticeRows);
    screenClear(first, kNoticeCol, kScreenRows - 1, kScreenCols - 1, kNormalAttr);
    int r = kScreenRows - static_cast<int>(rows.size());
    for (const std::string& shown : rows) {
        for (std::size_t i = 0; i < shown.size(); ++i) {
            screenMoveTo(r, kNoticeCol + static_cast<int>(i));
            screenPut(static_cast<std::uint8_t>(shown[i]), kReverseAttr);
        }
        ++r;
    }
    screenMoveTo(row, col);
    screenFlush(false);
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
    va_list ap;
    va_start(ap, fmt);
    const std::string text = formatted(fmt, ap);
    va_end(ap);
    showNotice(text, noticeRows(text));
}

void lostLineNotice(const char* line, const char* why) {
    const std::string name = shownText(line);
    const std::string whole = "Serial line " + name + " lost: " + why;
    std::vector<std::string> rows = noticeRows(whole);
    // The reason is what the operator needs: the name gives way, keeping its end, which tells
    // one adapter or port from the next.
    std::size_t keep = std::min(name.size(), kNoticeCells);
    while (rows.size() > kNoticeRows && keep > 0) {
        --keep;
        rows = noticeRows("Serial line ..." + lastBytes(name, keep) + " lost: " + why);
    }
    showNotice(whole, rows);
}

void conFlush() {
    screenFlush(false);
}

}  // namespace platform
