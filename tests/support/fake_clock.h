// A clock for tests that moves only when told to, or when the code under test waits.
// Constructing one installs it for the whole process; destroying it brings back the system
// clock.
//
//   test::FakeClock clk;        // now() starts at `start`
//   clk.advance(0.5);           // half a second later
//   ... code under test: every clock().wait(fds, n, s) returns at once; without a ready fd
//       (a zero-time poll of `fds`) it moves the time on by s and returns 0 ...
//   EXPECT_NEAR(clk.waited(), 10.0, 1e-9);
//
// A peer with a time table of its own (a simulated board) tells the clock when it next acts
// (wakeAt): a wait then moves the time on only to that moment, runs the hook and polls again.
#pragma once

#include <functional>

#include "platform/clock.h"

namespace test {

class FakeClock : public platform::Clock {
  public:
    explicit FakeClock(double start = 1000.0);
    ~FakeClock() override;
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    double now() override { return now_; }
    // Runs the hook and polls `fds` with no timeout; when none is ready, moves the time on by
    // `seconds` and returns 0. A wakeAt() moment inside the wait ends that step early: the time
    // moves to it and the hook and the poll run again.
    int wait(pollfd* fds, nfds_t count, double seconds) override;

    void advance(double seconds) { now_ += seconds; }
    void set(double t) { now_ = t; }
    // Total seconds moved on by wait(), and how many waits there were.
    double waited() const { return waited_; }
    int waits() const { return waits_; }
    // Called at the start of every wait() with the time then (a scripted peer can answer).
    void onWait(std::function<void(double)> hook) { hook_ = std::move(hook); }
    // Asked in every wait for the peer's next moment (a time not after now for none).
    void wakeAt(std::function<double()> next) { next_ = std::move(next); }

  private:
    double now_;
    double waited_ = 0.0;
    int waits_ = 0;
    std::function<void(double)> hook_;
    std::function<double()> next_;
};

}  // namespace test
