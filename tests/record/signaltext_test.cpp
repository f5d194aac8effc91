// The handlers' text maker: numbers and seconds without stdio, and a buffer never overrun.
#include "record/signaltext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

std::string textOf(const SignalText& t) {
    return std::string(t.data(), t.size());
}

TEST(SignalText, NumbersAndSecondsAsPrintfWouldGiveThem) {
    struct Case {
        std::uint64_t value;
        const char* number;
        const char* seconds;
    };
    const Case cases[] = {
        {0, "0", "0.000"},
        {7, "7", "0.007"},
        {10, "10", "0.010"},
        {999, "999", "0.999"},
        {1000, "1000", "1.000"},
        {61234, "61234", "61.234"},
        {UINT64_MAX, "18446744073709551615", "18446744073709551.615"},
    };
    for (const Case& c : cases) {
        char a[32], b[32];
        SignalText number(a, sizeof a), seconds(b, sizeof b);
        number.putNumber(c.value);
        seconds.putMillis(c.value);
        EXPECT_EQ(textOf(number), c.number);
        EXPECT_EQ(textOf(seconds), c.seconds);
        EXPECT_TRUE(number.whole() && seconds.whole());
    }
}

// What does not fit is cut at the buffer's end, and the text says so.
TEST(SignalText, WhatDoesNotFitIsCutAndNoted) {
    char buffer[8] = {'-', '-', '-', '-', '-', '-', '-', '#'};
    SignalText t(buffer, 7);
    t.put("after ");
    EXPECT_TRUE(t.whole());
    t.putNumber(123);
    EXPECT_EQ(textOf(t), "after 1");
    EXPECT_FALSE(t.whole());
    EXPECT_EQ(buffer[7], '#');  // the byte after the buffer untouched
}

}  // namespace
