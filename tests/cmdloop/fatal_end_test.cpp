// A fatal end in the middle of a command: the loop's screen is handed back with the message
// in the loop's message rows, below what the command left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/fatal.h"
#include "loop_fixture.h"
#include "platform/screen.h"
#include "support/images.h"

namespace {

struct Ended {
    int status;
};

[[noreturn]] void throwEnded(int status) {
    throw Ended{status};
}

class LoopFatalEnd : public test::LoopTest {
  protected:
    void SetUp() override { beforeExit = setFatalExit(throwEnded); }
    void TearDown() override { setFatalExit(beforeExit); }
    test::TempDir dir;
    FatalExit beforeExit = nullptr;
};

TEST_F(LoopFatalEnd, StandsInTheMessageRowsBelowTheLastScreen) {
    const std::string file = dir.path("cut.ser");
    // The section claims more words than the file holds: the reader ends the program.
    test::writeImage(file, {test::Section{0x1000, std::vector<std::uint32_t>(5, 7), 300}}, true);
    int status = 0;
    try {
        run({"BU " + file});
    } catch (const Ended& e) {
        status = e.status;
    }
    EXPECT_EQ(status, 255);
    EXPECT_FALSE(platform::screenTaken());
    EXPECT_EQ(term.rowText(0), std::string(10, ' ') + kHeading);
    EXPECT_EQ(term.rowText(5), std::string(32, ' ') + "Burn in Progress");
    EXPECT_EQ(term.rowText(21), "Error - unexpected end of file -1 .");
    EXPECT_EQ(term.row(22).rfind("quendar: " + file + ": ends in section 1", 0), 0u);  // where
    EXPECT_EQ(term.err().rfind("Error - unexpected end of file -1 .\nquendar: " + file, 0), 0u)
        << term.err();
    EXPECT_EQ(link.resets, 1);
}

}  // namespace
