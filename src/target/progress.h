// The packet counter that the burn and the load keep up to date while they send.
#pragma once

#include <cstdint>

// Where the five-column packet number stands.
struct ProgressCounter {
    std::int16_t row;
    std::int16_t col;
};

// The counter field as the five columns just before the console cursor (after the caller
// printed its "sent:     0").
ProgressCounter consoleCounter();
// Writes n with "%5d" into the counter field, attribute 7; the cursor stays.
void showCount(const ProgressCounter& counter, long n);
