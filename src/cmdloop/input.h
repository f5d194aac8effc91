// The loop's input: lines cut into blank-separated tokens, one token per prompt.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/args.h"

inline constexpr std::size_t kInputLineSize = 100;

// The current input line; what is left of it after the tokens already taken. Its first byte
// is 0 when no line is held.
extern char input_data[kInputLineSize];

// Takes the next token of input_data into `answer`, cut to `size` (zero included); when the
// line has no token left, shows `display` on `row` (cleared first) and reads a new line.
// False at end of input (then `answer` is empty). Returns the token's full length in *length
// when it is given.
bool getInput(const char* display, char* answer, std::size_t size, std::int16_t row,
              std::size_t* length = nullptr);
template <std::size_t N>
bool getInput(const char* display, char (&answer)[N], std::int16_t row) {
    return getInput(display, answer, N, row);
}

// getInput, then "$n" (n a digit, 0 when none follows) becomes fn's name n when fn holds it.
// A typed name that does not fit `size` is refused: `ans` is left empty and the result is
// false, as at end of input (endOfInput() tells the two apart).
bool getFName(const char* query, char* ans, std::size_t size, std::int16_t row,
              const FILE_NAMES* fn);
template <std::size_t N>
bool getFName(const char* query, char (&ans)[N], std::int16_t row, const FILE_NAMES* fn) {
    return getFName(query, ans, N, row, fn);
}

// True once a line was asked for and standard input had ended.
bool endOfInput();
// Drops what is left of the current line.
void dropInputLine();
// Starts the loop's input afresh: no line held, the end of input forgotten.
void resetInput();

// "%d" of a token, kept to 16 bits; false (value unchanged) when it does not begin with a
// number.
bool scanDecimal(const char* token, std::int16_t& value);
// "%lx" of a token, kept to 32 bits; false (value unchanged) when it does not begin with a
// hexadecimal number.
bool scanHex(const char* token, std::int32_t& value);
// An address prompt on `row`: '.' keeps `address`, a hexadecimal answer replaces it.
void askAddress(const char* prompt, std::int32_t& address, std::int16_t row);
