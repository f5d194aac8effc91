/*
 * Opens a pseudo-terminal pair, then writes to and reads from its master end.
 */
#include "support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace test {

Pty::Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    // An early return leaves slave_ at -1, so ok() is false while the destructor still closes a
    // master that was opened.
    if (master_ < 0) return;
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    if (name == nullptr) return;
    name_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY);
}

Pty::~Pty() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
}

void Pty::type(const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t k = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (k <= 0) return;
        done += static_cast<std::size_t>(k);
    }
}

std::string Pty::drain(double seconds) const {
    std::string got;
    int timeout = static_cast<int>(seconds * 1000);
    for (;;) {
        pollfd p{master_, POLLIN, 0};
        // Waits the full timeout only for the first bytes; after that, 20 ms of silence ends the
        // loop, so a slave that keeps writing keeps it running.
        if (poll(&p, 1, got.empty() ? timeout : 20) <= 0) return got;
        char buf[256];
        ssize_t k = ::read(master_, buf, sizeof buf);
        if (k <= 0) return got;
        got.append(buf, static_cast<std::size_t>(k));
    }
}

}  // namespace test
