/*
 * A wait loops over the hook, a zero-time poll and a step of the time, so a scripted peer can act
 * in the middle of it.
 */
#include "support/fake_clock.h"

#include <algorithm>
#include <cerrno>

namespace test {

FakeClock::FakeClock(double start) : now_(start) {
    platform::setClock(this);
}

FakeClock::~FakeClock() {
    platform::setClock(nullptr);
}

int FakeClock::wait(pollfd* fds, nfds_t count, double seconds) {
    ++waits_;
    const double end = now_ + std::max(seconds, 0.0);
    for (;;) {
        if (hook_) hook_(now_);
        int r = 0;
        if (count > 0) {
            do {
                r = poll(fds, count, 0);
            } while (r < 0 && errno == EINTR);
        }
        if (r != 0) return r;
        const double next = next_ ? next_() : end;
        // With now 10 and end 12, a next moment of 10.5 steps to 10.5; one of 10 or of 13 steps to
        // 12.
        const double to = next > now_ && next < end ? next : end;
        waited_ += to - now_;
        now_ = to;
        if (to == end) return 0;
    }
}

}  // namespace test
