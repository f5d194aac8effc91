// The driver and the byte transfer against a board played on a pseudo-terminal.
#include "link/io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "link/comm.h"
#include "link_fixture.h"
#include "support/fake_clock.h"
#include "support/line_pace.h"

namespace {

using linktest::CountingLine;
using Clock = std::chrono::steady_clock;

using Transfer = linktest::OpenLinkTest;

TEST_F(Transfer, ReceiveTimesOutFromTheCallsStartKeepingWhatCame) {
    pty.type("abc");
    char buf[96] = {};
    auto t0 = Clock::now();
    EXPECT_EQ(GetData(buf, 96, 0.5f), 0);
    EXPECT_GE(since(t0), 0.49);
    EXPECT_LT(since(t0), 0.8);
    EXPECT_EQ(std::string(buf, 3), "abc");
}

// The wait runs from the call's start: bytes that trickle in, each before the time-out,
// must not stretch it.
TEST_F(Transfer, BytesThatTrickleInDoNotStretchTheReceiveWait) {
    std::atomic<bool> stop{false};
    std::thread board([&] {
        for (int i = 0; i < 30 && !stop; ++i) {
            pty.type("t");
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
    });
    char buf[96] = {};
    auto t0 = Clock::now();
    EXPECT_EQ(GetData(buf, 96, 0.5f), 0);
    const double took = since(t0);
    stop = true;
    board.join();
    EXPECT_GE(took, 0.49);
    EXPECT_LT(took, 0.8) << "the wait restarted at a byte";
    EXPECT_EQ(buf[0], 't');
}

TEST_F(Transfer, ReceiveOverMidnightEndsWhenItsTimeIsUp) {
    test::FakeClock clock(86400.0 - 0.2);
    char buf[8];
    EXPECT_EQ(GetData(buf, 8, 0.5f), 0);
    EXPECT_GE(clock.waited(), 0.49);
    EXPECT_LT(clock.waited(), 0.52);
    EXPECT_LE(clock.waits(), 3);  // it slept on the device, it did not poll in a loop
}

TEST_F(Transfer, ReceiveGathersABlockThatComesInPieces) {
    std::thread board([&] {
        pty.type(std::string(50, 'x'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pty.type(std::string(46, 'y'));
    });
    char buf[96] = {};
    auto t0 = Clock::now();
    EXPECT_EQ(GetData(buf, 96, 3.0f), 1);
    EXPECT_LT(since(t0), 1.0);
    board.join();
    EXPECT_EQ(std::string(buf, 96), std::string(50, 'x') + std::string(46, 'y'));
}

// Once bytes flow, a receive sleeps until those it misses are due on the line: an answer at
// line speed costs it a few wake-ups, not one a piece, and a trickle no more than two a piece.
TEST_F(Transfer, AReceiveWakesABoundedNumberOfTimesWhileItsBytesCome) {
    struct Case {
        const char* what;
        std::size_t bytes, piece;
        int gapMs, mostWaits;
    };
    const Case cases[] = {
        {"513 bytes in pieces of 8 at line speed", 513, 8, 0, 12},
        {"12 bytes one every 15 ms", 12, 1, 15, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string sent;
        for (std::size_t i = 0; i < c.bytes; ++i) sent += static_cast<char>('a' + i % 26);
        test::CountingClock clock;
        std::thread board([&] {
            test::sendAtLineSpeed([&](const std::string& piece) { pty.type(piece); }, sent, c.piece,
                                  std::chrono::milliseconds(c.gapMs));
        });
        std::string got(sent.size(), '\0');
        EXPECT_EQ(GetData(got.data(), std::int16_t(got.size()), 3.0f), 1);
        board.join();
        EXPECT_EQ(got, sent);
        EXPECT_LE(clock.waits(), c.mostWaits);
    }
}

TEST_F(Transfer, ZeroTimeReceiveLooksOnceZeroBytesDoNotLook) {
    char c = 0;
    auto t0 = Clock::now();
    EXPECT_EQ(RS232_rec_bytes(&c, 1, 0.0f), 0);  // nothing waiting: at once
    EXPECT_LT(since(t0), 0.05);
    pty.type("Q");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(GetData(&c, 0, 0.0f), 1);  // leaves the waiting byte alone
    EXPECT_EQ(c, 0);
    EXPECT_EQ(RS232_rec_bytes(&c, 1, 0.0f), 1);
    EXPECT_EQ(c, 'Q');
}

TEST_F(Transfer, MoreThanTheRingHoldsArrivesWhole) {
    // The ring is filled from the device only when it is empty, so nothing is overwritten.
    std::string sent;
    for (int i = 0; i < 6000; ++i) sent += static_cast<char>('a' + i % 23);
    std::thread board([&] { pty.type(sent); });
    std::string got(sent.size(), '\0');
    EXPECT_EQ(GetData(got.data(), 3000, 3.0f), 1);
    EXPECT_EQ(GetData(got.data() + 3000, 3000, 3.0f), 1);
    board.join();
    EXPECT_EQ(got, sent);
    EXPECT_EQ(buf232[0] & 0xC000, 0xC000);  // the ring went round: a reused slot says so
}

TEST_F(Transfer, ReopeningProgramsAfreshAndEmptiesTheRing) {
    pty.type("stale");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    char c = 0;
    ASSERT_EQ(RS232rcv(&c), 1);  // the rest of "stale" is in the ring now
    ASSERT_NE(config_rs232(&com), 0);
    EXPECT_EQ(RS232rcv(&c), 0);
    pty.type("new");
    char buf[3];
    EXPECT_EQ(GetData(buf, 3, 1.0f), 1);
    EXPECT_EQ(std::string(buf, 3), "new");
}

TEST_F(Transfer, SendReachesTheBoard) {
    PutData("CXCXC", 5);
    EXPECT_EQ(xmitcnt, 0);
    EXPECT_EQ(pty.drain(0.5), "CXCXC");
}

TEST_F(Transfer, SendThatTheDeviceWillNotTakeGivesUpAfterASecond) {
    // The board reads nothing: once the device's buffer is full a send is stuck.
    const std::string block(512, 'p');
    double slowest = 0.0;
    for (int i = 0; i < 200 && slowest < 0.5; ++i) {
        auto t0 = Clock::now();
        PutData(block.data(), 512);
        slowest = std::max(slowest, since(t0));
    }
    EXPECT_GE(slowest, 1.0);
    EXPECT_LT(slowest, 1.0 + 512 * 11 / 115200.0 + 0.3);
    EXPECT_EQ(xmitcnt, 0);
    // The exchange fails as unanswered, and the line still works.
    char ack = 0;
    EXPECT_EQ(GetData(&ack, 1, 0.1f), 0);
    pty.drain(0.2);
    PutData("ok", 2);
    EXPECT_EQ(pty.drain(0.5), "ok");
}

TEST_F(Transfer, LineSettingsReachTheDevice) {
    CountingLine counting;
    struct Case {
        std::uint16_t parity, bits, stops;
        platform::Parity wantParity;
        int wantBits, wantStops;
    };
    const Case cases[] = {
        {0, 3, 0, platform::Parity::None, 8, 1},  {1, 3, 0, platform::Parity::Odd, 8, 1},
        {3, 2, 1, platform::Parity::Even, 7, 2},  {5, 1, 0, platform::Parity::Mark, 6, 1},
        {7, 0, 1, platform::Parity::Space, 5, 2}, {2, 7, 2, platform::Parity::None, 8, 1},
        {9, 3, 3, platform::Parity::Odd, 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "parity " << c.parity << " bits " << c.bits << " stops " << c.stops);
        com.parity = c.parity;
        com.data_bits = c.bits;
        com.stop_bits = c.stops;
        ASSERT_NE(config_rs232(&com), 0) << RS232why();
        EXPECT_EQ(counting.last.parity, c.wantParity);
        EXPECT_EQ(counting.last.dataBits, c.wantBits);
        EXPECT_EQ(counting.last.stopBits, c.wantStops);
        termios t{};
        ASSERT_EQ(tcgetattr(pty.slave(), &t), 0);
        EXPECT_EQ(cfgetospeed(&t), B115200);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.wantStops == 2);
        // A pseudo-terminal clears PARENB but keeps the kind: odd and mark set PARODD, mark
        // and space CMSPAR.
        const bool odd =
            c.wantParity == platform::Parity::Odd || c.wantParity == platform::Parity::Mark;
        const bool stick =
            c.wantParity == platform::Parity::Mark || c.wantParity == platform::Parity::Space;
        EXPECT_EQ((t.c_cflag & PARODD) != 0, odd);
        EXPECT_EQ((t.c_cflag & CMSPAR) != 0, stick);
        // Line errors are checked and marked, never dropped.
        EXPECT_EQ(t.c_iflag & (INPCK | PARMRK), tcflag_t(INPCK | PARMRK));
        EXPECT_EQ(t.c_iflag & (IGNPAR | ISTRIP | ICRNL | IXON), 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    }
}

TEST_F(Transfer, TheDeviceIsOursAloneUntilClosed) {
    int other = open(pty.slaveName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);  // a second user is refused
    int excl = 0;
    ASSERT_EQ(ioctl(pty.slave(), TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 1);
    Reset_IO(0);
    // Closed: the lock and the exclusive flag are gone, so the simulator's users are not
    // locked out.
    ASSERT_EQ(ioctl(pty.slave(), TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 0);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
    Reset_IO(0);  // closing a closed line is harmless
}

TEST_F(Transfer, AnExitWithoutClosingStillLetsTheDeviceGo) {
    EXPECT_EXIT(std::exit(3), ::testing::ExitedWithCode(3), "");
    int excl = 1;
    ASSERT_EQ(ioctl(pty.slave(), TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 0);
}

TEST(OpenFailure, SaysWhyAndLeavesTheLineClosed) {
    test::Pty pty;
    ASSERT_TRUE(pty.ok());
    int holder = open(pty.slaveName().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    struct Case {
        std::string device;
        const char* why;
    };
    const Case cases[] = {
        {"/nonexistent/ttyQ9", "no such device"},
        {"/dev/null", "not a serial line"},
        {pty.slaveName(), "busy (in use by another program)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        COM_PORT_TYPE com{};
        config_for_com1(&com, -1);
        std::snprintf(com.device, sizeof com.device, "%s", c.device.c_str());
        EXPECT_EQ(config_rs232(&com), 0);
        EXPECT_STREQ(RS232why(), c.why);
        char ch = 0;
        EXPECT_EQ(RS232_rec_bytes(&ch, 1, 0.0f), 0);
    }
    close(holder);
    RS232end();
}

// A board that goes away (its pseudo-terminal closes) and comes back under the same name.
TEST(LostLine, FailsEveryExchangeSaysSoOnceAndRecoversOnTheSameName) {
    test::FakeTerminal term;
    auto dir =
        std::filesystem::temp_directory_path() / ("quendar-link-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string name = (dir / "board").string();
    auto first = std::make_unique<test::Pty>();
    ASSERT_TRUE(first->ok());
    std::filesystem::create_symlink(first->slaveName(), name);

    COM_PORT_TYPE com{};
    config_for_com1(&com, -1);
    std::snprintf(com.device, sizeof com.device, "%s", name.c_str());
    ASSERT_NE(config_rs232(&com), 0) << RS232why();
    first.reset();
    // Its number is free now and another program's new terminal may get it: the name goes
    // too, so the driver's attempts to reopen it can only find what this test makes.
    std::filesystem::remove(name);

    const std::string lost = "Serial line " + name + " lost: hung up or removed\n";
    char buf[4] = {};
    for (int exchange = 0; exchange < 3; ++exchange) {
        auto t0 = std::chrono::steady_clock::now();
        PutData("PING", 4);
        EXPECT_EQ(GetData(buf, 4, 2.0f), 0);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
                  0.2);
    }
    EXPECT_EQ(term.err(), lost);

    test::Pty second;
    ASSERT_TRUE(second.ok());
    std::filesystem::create_symlink(second.slaveName(), name);
    PutData("PING", 4);
    EXPECT_EQ(second.drain(0.5), "PING");
    second.type("PONG");
    EXPECT_EQ(GetData(buf, 4, 1.0f), 1);
    EXPECT_EQ(std::string(buf, 4), "PONG");
    EXPECT_EQ(term.err(), lost);
    RS232end();
    std::filesystem::remove_all(dir);
}

}  // namespace
