// The system's monotonic clock, and the installed one.
#include "platform/clock.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <ctime>

namespace platform {
namespace {

// Supplies the process-wide clock: clock() returns the one given to setClock(), or the system one
// while none is installed. Waits poll against a fixed deadline, so an interrupted or shortened
// poll resumes with only the time left.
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
            // Whole milliseconds, rounded up, so the wait never ends early.
            double ms = left > 0 ? std::ceil(left * 1000.0) : 0.0;
            // poll() takes an int, so about 24.8 days is the longest single sleep; a longer wait
            // goes round the loop again.
            int timeout = ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
            int r = poll(fds, count, timeout);
            if (r < 0 && errno == EINTR) continue;
            if (r != 0 || now() >= deadline) return r;
        }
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
