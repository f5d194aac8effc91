// The waits' self-pipe.
#include "platform/wake.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace platform {
namespace {

std::atomic<int> gWriteEnd{-1};

}  // namespace

int wakeFd() {
    // The pipe is made once, on the first call; a failure is kept as -1 and not retried.
    static const int readEnd = [] {
        int fds[2];
        // Non-blocking at both ends: a full pipe cannot stall a handler in write(), and the drain
        // in wakeTaken() ends once the pipe is empty.
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
        gWriteEnd.store(fds[1]);
        return fds[0];
    }();
    return readEnd;
}

void wakeWaits() {
    const int fd = gWriteEnd.load();
    if (fd >= 0) {
        const char poke = 1;
        (void)!write(fd, &poke, 1);  // a full pipe is woken already
    }
}

void wakeTaken() {
    char drain[64];
    const int fd = wakeFd();
    while (fd >= 0 && read(fd, drain, sizeof drain) > 0) {
    }
}

}  // namespace platform
