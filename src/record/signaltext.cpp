/*
 * Appends characters, text and decimal numbers to a caller's buffer through one bounds-checked
 * step, so a full buffer drops the rest and clears a flag.
 */
#include "record/signaltext.h"

void SignalText::putChar(char c) {
    if (used_ == size_) {
        whole_ = false;
        return;
    }
    buffer_[used_++] = c;
}

void SignalText::put(const char* text) {
    while (*text != '\0') putChar(*text++);
}

void SignalText::putNumber(std::uint64_t n) {
    // Digits are produced lowest first, then replayed backwards.
    char digits[20];  // 2^64 has 20 decimal digits
    int k = 0;
    do digits[k++] = char('0' + n % 10);
    while ((n /= 10) > 0);
    while (k > 0) putChar(digits[--k]);
}

void SignalText::putMillis(std::uint64_t ms) {
    putNumber(ms / 1000);
    putChar('.');
    const unsigned rest = unsigned(ms % 1000);
    putChar(char('0' + rest / 100));
    putChar(char('0' + rest / 10 % 10));
    putChar(char('0' + rest % 10));
}
