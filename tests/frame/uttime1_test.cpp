// Time of day readings and intervals.
#include "frame/uttime1.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/fake_clock.h"

namespace {

// Checks time-of-day readings, the interval between two of them, and the wait measured from one.
// The interval cases use readings built by hand; the other tests read a fake clock that they set
// and advance themselves. A reading carries no date, so an end that lies before its start counts
// as the next day.
_dostime_t at(int h, int m, int s, int hs) {
    return _dostime_t{static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(m),
                      static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(hs)};
}

TEST(TimeDiff, Intervals) {
    struct Case {
        _dostime_t t0, t1;
        double seconds;
        // Wider for intervals near a day, where neighbouring float values lie about 0.008 apart.
        double tolerance;
    } cases[] = {
        {at(10, 0, 0, 0), at(10, 0, 0, 0), 0.000001, 1e-9},  // equal: never 0
        {at(23, 59, 59, 99), at(23, 59, 59, 99), 0.000001, 1e-9},
        {at(23, 59, 59, 90), at(0, 0, 0, 10), 0.2, 1e-4},            // across midnight
        {at(10, 0, 0, 0), at(9, 59, 59, 99), 86400.0 - 0.01, 0.01},  // too early: a day
        {at(1, 2, 3, 4), at(2, 3, 4, 5), 3661.01, 1e-3},
        {at(0, 0, 0, 0), at(23, 59, 59, 99), 86399.99, 0.01},
    };
    for (const Case& c : cases) {
        float d = TimeDiff(c.t0, c.t1);
        EXPECT_NEAR(d, c.seconds, c.tolerance);
        EXPECT_GT(d, 0.0f);
    }
}

TEST(DosGetTime, FoldsTheClockIntoADayWithHundredths) {
    // The three whole days drop out and 3661.257 s is 1:01:01.257; the hundredths are cut to 25,
    // not rounded to 26.
    test::FakeClock clk(3 * 86400.0 + 3661.257);
    _dostime_t t{};
    _dos_gettime(&t);
    EXPECT_EQ(t.hour, 1);
    EXPECT_EQ(t.minute, 1);
    EXPECT_EQ(t.second, 1);
    EXPECT_EQ(t.hsecond, 25);

    clk.set(4 * 86400.0 - 0.05);  // just before the fold
    _dostime_t before{};
    _dos_gettime(&before);
    EXPECT_EQ(before.hour, 23);
    EXPECT_EQ(before.hsecond, 95);
    clk.advance(0.2);
    _dostime_t after{};
    _dos_gettime(&after);
    EXPECT_EQ(after.hour, 0);
    // Both readings are cut to hundredths, so their difference can be off by almost 0.01.
    EXPECT_NEAR(TimeDiff(before, after), 0.2, 0.011);
}

TEST(WaitSince, SleepsOnlyTheTimeThatIsLeftAlsoAcrossMidnight) {
    struct Case {
        const char* name;
        double startsAt;  // clock time of the start reading
        double before;    // seconds already gone when the wait is called
        float seconds;
        double slept;
    } cases[] = {
        {"whole wait", 500.0, 0.0, 0.2f, 0.2},
        {"part gone", 500.0, 0.15, 0.2f, 0.05},
        {"already over", 500.0, 0.3, 0.2f, 0.0},
        {"across midnight", 86400.0 - 0.1, 0.0, 0.2f, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clk(c.startsAt);
        _dostime_t start{};
        _dos_gettime(&start);
        clk.advance(c.before);
        _dostime_t ended = wait_since(start, c.seconds);
        EXPECT_NEAR(clk.waited(), c.slept, 0.011);
        EXPECT_GE(TimeDiff(start, ended), c.seconds);
        // When the time was already over, the end reading lies at `before`, 0.3 s instead of 0.2
        // s, so the larger of the two sets the limit.
        EXPECT_LT(TimeDiff(start, ended), std::max<double>(c.seconds, c.before) + 0.011);
    }
}

}  // namespace
