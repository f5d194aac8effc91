// The start-up handshake against a board played on a pseudo-terminal.
#include "link/hshak.h"

#include <unistd.h>

#include "link/io.h"
#include "link_fixture.h"
#include "platform/clock.h"
#include "support/fake_clock.h"

namespace {

using linktest::Board;
using linktest::CountingLine;
using Clock = std::chrono::steady_clock;

using Handshake = linktest::OpenLinkTest;

TEST_F(Handshake, AckAtOnceEndsWithinTheFirstAttempts) {
    Board board(pty.master(), [](int) { return std::string("\x06"); });
    auto t0 = Clock::now();
    EXPECT_EQ(Send_startup_bytes(&com, 1), 1);
    EXPECT_LT(since(t0), 0.5);
    EXPECT_GE(board.patterns(), 1);
    EXPECT_EQ(printed(),
              "\n... Sending handshake pattern (10.0 sec timeout) ..."
              "\n... Received Acknowledge  6 Hex ...\n");
}

TEST_F(Handshake, QuietBelowDebugLevelOne) {
    Board board(pty.master(), [](int) { return std::string("\x06"); });
    EXPECT_EQ(Send_startup_bytes(&com, 0), 1);
    EXPECT_EQ(printed(), "\n");
}

TEST_F(Handshake, WrongByteReopensOnceThenAckCounts) {
    CountingLine counting;
    // The ACK behind the wrong byte goes with the emptied ring; the next pattern's ACK counts.
    Board board(pty.master(), [](int n) { return std::string(n == 1 ? "Z\x06" : "\x06"); });
    EXPECT_EQ(Send_startup_bytes(&com, 1), 1);
    EXPECT_EQ(counting.configures, 1);  // the one re-opening, with the same settings
    EXPECT_EQ(counting.opens, 0);       // the device stays open: it is only programmed afresh
    EXPECT_EQ(counting.last.baud, 115200u);
    EXPECT_GE(board.patterns(), 2);
}

TEST_F(Handshake, LateAckIsTakenByTheNextAttemptsPoll) {
    // The answer to the first pattern comes after that attempt's poll, well before the next.
    Board board(
        pty.master(), [](int n) { return std::string(n == 1 ? "\x06" : ""); },
        [](int n) { return n == 1 ? 0.03 : 0.0; });
    auto t0 = Clock::now();
    EXPECT_EQ(Send_startup_bytes(&com, 0), 1);
    // The second attempt polled and found it; it still waits out its 0.1 s.
    EXPECT_GE(since(t0), 0.19);
    EXPECT_LT(since(t0), 0.5);
    EXPECT_EQ(board.received(), "CXCXCCXCXC");
}

// On the fake clock: the ten seconds are the handshake's own count of its attempts' time.
TEST_F(Handshake, SilenceTimesOutAfterTenSecondsWithThePatternInEveryAttempt) {
    test::FakeClock clk;
    const double t0 = clk.now();
    EXPECT_EQ(Send_startup_bytes(&com, 1), 0);
    double took = clk.now() - t0;
    EXPECT_GE(took, 9.95);
    EXPECT_LT(took, 10.6);
    std::string got = pty.drain();  // nobody answers: the board's end only keeps what came
    // One pattern every 0.1 s: about 100 attempts, nothing else on the line.
    std::size_t attempts = got.size() / 5;
    EXPECT_GE(attempts, 95u);
    EXPECT_LE(attempts, 101u);
    std::string every;
    for (std::size_t i = 0; i < attempts; ++i) every += "CXCXC";
    EXPECT_EQ(got, every);
    EXPECT_EQ(printed(),
              "\n... Sending handshake pattern (10.0 sec timeout) ..."
              "\n... Startup time out: no good acknowledge.\n\n");
}

// Closing the line is told on standard error, so the death test sees that Esc closed it.
class TellingLine : public CountingLine {
  public:
    void close() override {
        CountingLine::close();
        static const char kClosed[] = "line closed\n";
        (void)!::write(2, kClosed, sizeof kClosed - 1);
    }
};

TEST_F(Handshake, EscEndsTheProgramWithTheLineClosedOtherKeysAreDropped) {
    double soon = platform::clock().now() + 0.25;
    term.addKey('a');
    term.addKey(platform::kEscKey, true);  // an extended key is not Esc
    term.addKey(platform::kEscKey, false, soon);
    EXPECT_EXIT(
        {
            TellingLine telling;
            Send_startup_bytes(&com, 0);
        },
        ::testing::ExitedWithCode(1), "line closed");
    // The board saw the attempts before the Esc.
    EXPECT_GE(pty.drain(0.2).size(), 10u);
}

}  // namespace
