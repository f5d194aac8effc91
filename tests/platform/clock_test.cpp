// The system clock's waits, and the fake clock that tests install.
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/fake_clock.h"

namespace {

TEST(SystemClock, WaitNeverEndsEarlyAndSeesAReadyDescriptorAtOnce) {
    platform::Clock& c = platform::clock();
    double t0 = c.now();
    // 12.5 ms is no whole number of milliseconds; a wait rounded down to 12 would end early and
    // fail the check below.
    EXPECT_EQ(c.wait(nullptr, 0, 0.0125), 0);
    EXPECT_GE(c.now() - t0, 0.0125);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    pollfd p{fds[0], POLLIN, 0};
    t0 = c.now();
    // The byte is already in the pipe, so the 30 s must not be waited out.
    EXPECT_EQ(c.wait(&p, 1, 30.0), 1);
    EXPECT_LT(c.now() - t0, 5.0);
    close(fds[0]);
    close(fds[1]);
}

TEST(FakeClock, WaitsMoveTimeOnUnlessADescriptorIsReady) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    test::FakeClock clk(50.0);
    EXPECT_EQ(&platform::clock(), &clk);
    pollfd p{fds[0], POLLIN, 0};
    EXPECT_EQ(platform::clock().wait(&p, 1, 0.25), 0);
    EXPECT_DOUBLE_EQ(clk.now(), 50.25);
    // The byte is written during the second wait, which then finds the descriptor ready and leaves
    // the time at 50.25.
    clk.onWait([&](double) { ASSERT_EQ(write(fds[1], "x", 1), 1); });  // a peer answers
    EXPECT_EQ(platform::clock().wait(&p, 1, 3.0), 1);
    EXPECT_DOUBLE_EQ(clk.now(), 50.25);
    EXPECT_EQ(clk.waits(), 2);
    EXPECT_DOUBLE_EQ(clk.waited(), 0.25);
    close(fds[0]);
    close(fds[1]);
}

TEST(FakeClock, AWaitStopsAtThePeersNextMomentToLetItAnswer) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    test::FakeClock clk(10.0);
    const double answerAt = 10.75;
    clk.onWait([&](double now) {
        if (now >= answerAt) {
            ASSERT_EQ(write(fds[1], "x", 1), 1);
        }
    });
    clk.wakeAt([&] { return answerAt; });
    pollfd p{fds[0], POLLIN, 0};
    // The wait could last until 12.0 but stops at 10.75, where the callback writes the byte.
    EXPECT_EQ(platform::clock().wait(&p, 1, 2.0), 1);
    EXPECT_DOUBLE_EQ(clk.now(), 10.75);
    char c;
    // Empties the pipe, or the next wait would find it ready at once.
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    clk.onWait(nullptr);
    EXPECT_EQ(platform::clock().wait(&p, 1, 2.0), 0);  // a moment already past stops nothing
    EXPECT_DOUBLE_EQ(clk.now(), 12.75);
    EXPECT_EQ(clk.waits(), 2);
    // 0.75 s of the first wait and the full 2 s of the second.
    EXPECT_DOUBLE_EQ(clk.waited(), 2.75);
    close(fds[0]);
    close(fds[1]);
}

TEST(FakeClock, UninstallsItself) {
    platform::Clock* fake = nullptr;
    {
        test::FakeClock clk;
        fake = &platform::clock();
    }
    // Only the addresses are compared, as the fake clock no longer exists here.
    EXPECT_NE(&platform::clock(), fake);
}

}  // namespace
