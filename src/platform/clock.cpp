// The system's monotonic clock, and the installed one.
#include "platform/clock.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <ctime>

namespace platform {
namespace {

class SystemClock : public Clock {
  public:
    double now() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }

    int wait(pollfd* fds, nfds_t count, double seconds) override {
        const double deadline = now() + seconds;
        for (;;) {
            double left = deadline - now();
            int r = pollFor(fds, count, left > 0 ? left : 0.0);
            if (r < 0 && errno == EINTR) continue;
            if (r != 0 || now() >= deadline) return r;
        }
    }

  private:
    // poll() for `seconds`, never ending early. A receive sleeps for the line time of the
    // bytes it misses, a fraction of a millisecond for the last few: where the system offers
    // it the time is kept to the nanosecond, else it is rounded up to whole milliseconds.
    static int pollFor(pollfd* fds, nfds_t count, double seconds) {
#if defined(__linux__) || defined(__FreeBSD__)
        if (seconds < static_cast<double>(INT_MAX)) {
            const double whole = std::floor(seconds);
            timespec ts{static_cast<time_t>(whole), static_cast<long>((seconds - whole) * 1e9)};
            return ppoll(fds, count, &ts, nullptr);
        }
#endif
        double ms = std::ceil(seconds * 1000.0);
        return poll(fds, count, ms > INT_MAX ? INT_MAX : static_cast<int>(ms));
    }
};

SystemClock gSystem;
Clock* gInstalled = nullptr;

}  // namespace

Clock& clock() {
    return gInstalled ? *gInstalled : gSystem;
}

void setClock(Clock* c) {
    gInstalled = c;
}

}  // namespace platform
