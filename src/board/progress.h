// The packet counter that the burn and the load keep up to date while they send.
#pragma once

#include <cstdint>

// Where the packet number stands: a five-column field at a place of the screen (screen mode),
// or the end of the console's counter line (console mode, `label` set).
struct ProgressCounter {
    std::int16_t row;
    std::int16_t col;
    const char* label = nullptr;  // console mode: the counter line's text before the field
};

// Starts the console's counter line: `label` and the field at 0. On a terminal the line is
// rewritten in place; a log gets it once, with its last value, when the next text comes.
ProgressCounter consoleCounter(const char* label);
// Writes n with "%5d" into the counter field, attribute 7; the cursor stays.
void showCount(const ProgressCounter& counter, long n);
