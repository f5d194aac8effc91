// Text made inside a signal handler: a fixed buffer filled with async-signal-safe steps only
// (no allocation, no stdio, no locale).
#pragma once

#include <cstddef>
#include <cstdint>

class SignalText {
  public:
    // Fills `buffer` of `size` bytes from its start; the buffer outlives the text.
    SignalText(char* buffer, std::size_t size) : buffer_(buffer), size_(size) {}

    // Appends `text`, as much of it as fits.
    void put(const char* text);
    // Appends `n` in decimal.
    void putNumber(std::uint64_t n);
    // Appends `ms` milliseconds as seconds with three decimals: 1234 as "1.234".
    void putMillis(std::uint64_t ms);

    // The text so far.
    const char* data() const { return buffer_; }
    std::size_t size() const { return used_; }
    // False once something did not fit (and was cut).
    bool whole() const { return whole_; }

  private:
    void putChar(char c);

    char* buffer_;
    std::size_t size_;
    std::size_t used_ = 0;
    bool whole_ = true;
};
