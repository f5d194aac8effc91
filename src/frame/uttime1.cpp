// Time of day from the installed clock, intervals on it, and waits measured by it.
#include "frame/uttime1.h"

#include <cmath>

#include "platform/clock.h"

void _dos_gettime(_dostime_t* t) {
    constexpr double kDay = 86400.0;
    double s = std::fmod(platform::clock().now(), kDay);
    // fmod keeps the sign of its dividend, so a clock below zero is moved up into the day.
    if (s < 0) s += kDay;
    auto hundredths = static_cast<unsigned long>(s * 100.0);
    if (hundredths >= 8640000UL) hundredths = 8640000UL - 1;  // rounding at the day's end
    // For example, 3661.25 s is 366125 hundredths, which splits into 01:01:01.25.
    t->hsecond = static_cast<std::uint8_t>(hundredths % 100);
    t->second = static_cast<std::uint8_t>(hundredths / 100 % 60);
    t->minute = static_cast<std::uint8_t>(hundredths / 6000 % 60);
    t->hour = static_cast<std::uint8_t>(hundredths / 360000);
}

float TimeDiff(_dostime_t t0, _dostime_t t1) {
    auto seconds = [](const _dostime_t& t) {
        return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.hsecond / 100.0;
    };
    // The added microsecond keeps rounding between equal readings from going below zero and
    // counting as a whole day. From 23:59:59.50 to 00:00:00.25 the difference is about -86399.25,
    // and adding a day gives 0.75.
    double deltime = (seconds(t1) + 0.000001) - seconds(t0);
    if (deltime < 0.0) deltime += 86400.0;  // the interval crossed midnight
    return static_cast<float>(deltime);
}

// Elapsed time is measured afresh from `start` on each turn, so a sleep that ends early is simply
// continued. `seconds` must be less than a day, because TimeDiff() starts again from zero after 24
// hours.
_dostime_t wait_since(_dostime_t start, float seconds) {
    _dostime_t now;
    for (;;) {
        _dos_gettime(&now);
        float elapsed = TimeDiff(start, now);
        if (elapsed >= seconds) return now;
        platform::clock().wait(nullptr, 0, seconds - elapsed);
    }
}
