#include "support/fake_clock.h"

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
    if (hook_) hook_(now_);
    int r = 0;
    if (count > 0) {
        do {
            r = poll(fds, count, 0);
        } while (r < 0 && errno == EINTR);
    }
    if (r != 0) return r;
    if (seconds > 0) {
        now_ += seconds;
        waited_ += seconds;
    }
    return 0;
}

}  // namespace test
