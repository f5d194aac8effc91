// Verifying the burned program on the console face: an empty section, and the listing of the
// command line's --verify. The loop's listing and its pages are the loop's tests.
#include <gtest/gtest.h>

#include <string>

#include "board/ofpfile.h"
#include "board/progress.h"
#include "board/transfer.h"
#include "support/verify_fixture.h"

namespace {

using VerifyTest = test::VerifyFixture;

TEST_F(VerifyTest, EmptySectionReadsNothing) {
    EXPECT_EQ(verifyOfp(burned(0).c_str(), &status, *consoleProgress(false), -1), 0);
    EXPECT_TRUE(link.sent.empty());
}

// On the console (the command line's --verify) every difference is a line of its own, the
// heading with the first, and a screenful of them at most: the rest only counted. Nothing waits
// for a key.
TEST_F(VerifyTest, OnTheConsoleTheFirstTwentyDifferencesAreListed) {
    const std::string name = burned(300);
    EXPECT_EQ(verifyOfp(name.c_str(), &status, *consoleProgress(false), -1), 0);
    EXPECT_EQ(term.out(), "");
    std::string listed = "(addr)     (file)  (memory)\n";
    for (std::uint32_t i = 0; i < 25; ++i) {
        spoil(10 * i);
        if (i < 20) listed += entry(kStart + 10 * i, 10 * i) + "\n";
    }
    listed += "... only the first 20 differences are listed\n";
    EXPECT_EQ(verifyOfp(name.c_str(), &status, *consoleProgress(false), -1), 25);
    platform::setTerminal(nullptr);  // the end of the program: pending text goes out
    EXPECT_EQ(term.out(), listed);
    EXPECT_EQ(term.prompt, "") << "no key was asked for";
}

}  // namespace
