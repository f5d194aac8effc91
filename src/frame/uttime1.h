// Time of day in the DOS form, intervals between two readings, and waits measured on them.
#pragma once

#include <cstdint>

struct _dostime_t {
    std::uint8_t hour;
    std::uint8_t minute;
    std::uint8_t second;
    std::uint8_t hsecond;  // hundredths
};

// Reads the time of day: the installed monotonic clock folded into a 24-hour day.
void _dos_gettime(_dostime_t* t);
// Seconds from t0 to t1; an earlier t1 counts as crossing midnight; equal readings give 0.000001.
float TimeDiff(_dostime_t t0, _dostime_t t1);
// Sleeps until `seconds` have passed since `start` by the time of day (TimeDiff, so across
// midnight too); the reading at which the wait ended. A wait already over returns at once.
_dostime_t wait_since(_dostime_t start, float seconds);
