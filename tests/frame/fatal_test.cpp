// The fatal end: the message out, then the release, then the end with the status.
#include "frame/fatal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/console.h"
#include "platform/screen.h"
#include "support/fake_terminal.h"

namespace {

struct Ended {
    int status;
};

[[noreturn]] void throwEnded(int status) {
    throw Ended{status};
}

// What the console held when the release ran, and how often it ran.
test::FakeTerminal* console = nullptr;
std::string outAtRelease;
int releases = 0;

void recordRelease() {
    outAtRelease = console->err();
    ++releases;
}

class FatalEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        console = &term;
        releases = 0;
        outAtRelease.clear();
        beforeRelease = setFatalRelease(recordRelease);
        beforeExit = setFatalExit(throwEnded);
    }
    void TearDown() override {
        setFatalRelease(beforeRelease);
        setFatalExit(beforeExit);
        console = nullptr;
    }
    test::FakeTerminal term;
    FatalRelease beforeRelease = nullptr;
    FatalExit beforeExit = nullptr;
};

TEST_F(FatalEnd, WritesTheMessageReleasesThenEndsWithItsStatus) {
    struct Case {
        int status;
        const char* message;
    } cases[] = {
        {1, "Unexpected EOF in config file\n* end\n"},
        {255, "Error - unexpected end of file -1 .\n"},
        {1, ""},  // Esc in the handshake says nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        term.clearOutput();
        releases = 0;
        try {
            fatalEnd(c.status, c.message);
        } catch (const Ended& e) {
            EXPECT_EQ(e.status, c.status);
        }
        EXPECT_EQ(releases, 1);
        EXPECT_EQ(outAtRelease, c.message);  // out before the link goes
        EXPECT_EQ(term.err(), c.message);    // an error: on standard error
        EXPECT_EQ(term.out(), "");
    }
}

// The record is told the end's result: the message's first line, or the result given for an
// end that says nothing; after the message is out and before the link goes.
std::string recorded;
void keepRecord(const char* result) {
    recorded = result;
    EXPECT_EQ(releases, 0);
}

TEST_F(FatalEnd, TellsTheRecordItsResultBeforeTheRelease) {
    struct Case {
        const char* message;
        const char* result;  // given by the caller
        const char* recorded;
    } cases[] = {
        {"Cannot open serial line /dev/x: no such device\nquendar: join dialout\n", nullptr,
         "Cannot open serial line /dev/x: no such device"},
        {"", "interrupted by Esc", "interrupted by Esc"},
    };
    const FatalRecord before = setFatalRecord(keepRecord);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recorded);
        releases = 0;
        try {
            fatalEnd(1, c.message, c.result);
        } catch (const Ended&) {
        }
        EXPECT_EQ(recorded, c.recorded);
        EXPECT_EQ(releases, 1);
    }
    setFatalRecord(before);
}

// On a screen that is taken the message stands in the message area that the screen's owner
// named, below the last screen, which is handed back first; the rows above it stay as they were.
TEST_F(FatalEnd, OnTheLoopsScreenTheMessageStandsInTheMessageAreaAfterTheScreenGoes) {
    int rows = 0, cols = 0;
    ASSERT_TRUE(platform::screenTakeOver(rows, cols));
    platform::screenSetMessageArea(21);  // as the command loop names its message rows
    platform::screenMoveTo(5, 32);
    platform::conPrintf("Burn in Progress");
    platform::screenMoveTo(21, 10);
    platform::conPrintf("old message");
    platform::screenMoveTo(4, 16);
    try {
        fatalEnd(255, "Error - unexpected end of file -1 .\n");
    } catch (const Ended&) {
    }
    EXPECT_FALSE(platform::screenTaken());
    EXPECT_EQ(term.rowText(5), "                                Burn in Progress");
    EXPECT_EQ(term.rowText(21), "Error - unexpected end of file -1 .");
    EXPECT_EQ(term.rowText(4), "");
}

// The real end, on the real standard error, where the test looks.
void endForReal(int status, const char* message) {
    platform::setTerminal(nullptr);
    fatalEnd(status, message);
}

void returns(int) {}

TEST_F(FatalEnd, EndsTheProcessAlsoWhenAReplacementReturns) {
    setFatalRelease(nullptr);
    setFatalExit(nullptr);
    // The console ends a last line left open when the program ends.
    EXPECT_EXIT(endForReal(255, "Error - not a hex pair: 0x47 0x30 ."),
                ::testing::ExitedWithCode(255), "^Error - not a hex pair: 0x47 0x30 \\.\n$");
    setFatalExit(returns);
    EXPECT_EXIT(endForReal(1, "No serial line known\n"), ::testing::ExitedWithCode(1),
                "^No serial line known\n$");
}

}  // namespace
