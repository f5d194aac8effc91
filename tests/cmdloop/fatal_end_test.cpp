// A fatal end in the middle of a command: the loop's screen is handed back with the message
// in the loop's message rows, below what the command left.
#include <gtest/gtest.h>
#include <unistd.h>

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

// A target that cuts `file` short once it has answered the status query: the image VE read
// whole before it asked changes under it, as when a build writes it meanwhile.
class CuttingLink : public test::FakeLink {
  public:
    explicit CuttingLink(std::string file) : file_(std::move(file)) {}
    void send(const void* buf, std::int16_t nBytes) override {
        FakeLink::send(buf, nBytes);
        if (sent.size() == 1) {
            EXPECT_EQ(truncate(file_.c_str(), 40), 0);
        }
    }

  private:
    std::string file_;
};

TEST_F(LoopFatalEnd, StandsInTheMessageRowsBelowTheLastScreen) {
    const std::string file = dir.path("cut.ser");
    test::writeImage(file, test::burnImage(300), true);
    CuttingLink cutting(file);
    int status = 0;
    try {
        run({"VE " + file});
    } catch (const Ended& e) {
        status = e.status;
    }
    EXPECT_EQ(status, 255);
    EXPECT_FALSE(platform::screenTaken());
    EXPECT_EQ(term.rowText(0), std::string(10, ' ') + kHeading);
    EXPECT_EQ(term.rowText(5), std::string(32, ' ') + "Verify in Progress");
    EXPECT_EQ(term.rowText(21), "Error - unexpected end of file -1 .");
    EXPECT_EQ(term.err(), "Error - unexpected end of file -1 .\n");
    EXPECT_EQ(cutting.resets, 1);
}

}  // namespace
