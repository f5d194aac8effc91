// The clock every wait of the program reads and sleeps on. Tests install one they advance
// by hand, so time-outs are tested without waiting.
#pragma once

#include <poll.h>

namespace platform {

class Clock {
  public:
    virtual ~Clock() = default;
    // Seconds since a fixed origin; monotonic, immune to changes of the wall clock.
    virtual double now() = 0;
    // Sleeps until one of `fds` is ready or `seconds` have passed (no spinning); returns
    // what poll() returns: >0 ready, 0 time passed, -1 error (EINTR is retried inside).
    virtual int wait(pollfd* fds, nfds_t count, double seconds) = 0;
};

// The installed clock: the system's monotonic clock unless a test installed another.
Clock& clock();
// Installs `c` for the whole process; nullptr brings back the system clock.
void setClock(Clock* c);

}  // namespace platform
