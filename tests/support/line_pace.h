// For tests of how often a receive wakes: the real clock with a count of its waits, and a
// board that sends its bytes in pieces at the line's speed.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

#include "platform/clock.h"

namespace test {

// Installs itself while it lives: the clock that was installed, with every wait counted.
class CountingClock : public platform::Clock {
  public:
    CountingClock() : real_(platform::clock()) { platform::setClock(this); }
    ~CountingClock() override { platform::setClock(nullptr); }
    CountingClock(const CountingClock&) = delete;
    CountingClock& operator=(const CountingClock&) = delete;

    double now() override { return real_.now(); }
    int wait(pollfd* fds, nfds_t count, double seconds) override {
        ++waits_;
        return real_.wait(fds, count, seconds);
    }
    // Waits since it was installed or last reset.
    int waits() const { return waits_; }
    void reset() { waits_ = 0; }

  private:
    platform::Clock& real_;
    int waits_ = 0;
};

// Sends `bytes` through `say` in pieces of `piece` bytes, each when a 115200 bit/s line at 11
// bits a byte would have carried it (kept to the start, so a late piece does not delay the
// rest), then every `gap` at least.
inline void sendAtLineSpeed(const std::function<void(const std::string&)>& say,
                            const std::string& bytes, std::size_t piece,
                            std::chrono::microseconds gap = std::chrono::microseconds(0)) {
    const auto start = std::chrono::steady_clock::now();
    std::chrono::duration<double> due{0};
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::string part = bytes.substr(at, piece);
        due += std::chrono::duration<double>(part.size() * 11.0 / 115200.0) + gap;
        std::this_thread::sleep_until(
            start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(due));
        say(part);
    }
}

}  // namespace test
