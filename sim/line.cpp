/*
 * Opens and tends the descriptors the simulator talks through. For a pseudo-terminal it keeps the
 * master, a client-side holder and an inotify watch together; a device has only its own
 * descriptor, with the holder at -1. When the watch reports a close, checkClients has to swap the
 * holder to learn whether a client remains.
 */
#include "line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qsim {

namespace {

// Opens the pty's client side for the simulator itself, raw when `raw`; -1 on failure.
int openHolder(const std::string& path, bool raw) {
    int h = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios t{};
    if (h >= 0 && raw && ::tcgetattr(h, &t) == 0) {
        ::cfmakeraw(&t);
        ::cfsetspeed(&t, B115200);
        ::tcsetattr(h, TCSANOW, &t);
    }
    return h;
}

// Ends when the read fails for lack of events, so the descriptor must be non-blocking.
void drainWatch(int watch) {
    alignas(inotify_event) char buf[4096];
    while (::read(watch, buf, sizeof buf) > 0) {
    }
}

bool fail(std::string& err, const std::string& what) {
    err = what + ": " + std::strerror(errno);
    return false;
}

}  // namespace

bool openPty(SimLine& line, std::string& err) {
    int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m < 0) return fail(err, "cannot open a pseudo-terminal");
    const char* name = nullptr;
    if (::grantpt(m) != 0 || ::unlockpt(m) != 0 || (name = ::ptsname(m)) == nullptr) {
        // The message is built before the close, which could change errno.
        fail(err, "cannot set up the pseudo-terminal");
        ::close(m);
        return false;
    }
    line.path = name;
    // Without a client side open the master reads EIO and polls POLLHUP; holding one avoids both.
    int h = openHolder(line.path, true);
    // A failed holder also gives -1 here, so the one test below covers both failures.
    int w = h < 0 ? -1 : ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (w < 0 || ::inotify_add_watch(w, name, IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        fail(err, line.path);
        if (w >= 0) ::close(w);
        if (h >= 0) ::close(h);
        ::close(m);
        return false;
    }
    line.fd = m;
    line.holder = h;
    line.watch = w;
    return true;
}

bool openDevice(const std::string& path, SimLine& line, std::string& err) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(err, path);
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        fail(err, path);
        ::close(fd);
        return false;
    }
    ::cfmakeraw(&t);
    // Must follow cfmakeraw, which clears PARENB. CLOCAL ignores the modem control lines.
    t.c_cflag |= CLOCAL | CREAD | PARENB | PARODD;
    t.c_iflag &= ~tcflag_t(INPCK);  // a byte with a parity error is taken like any other
    ::cfsetspeed(&t, B115200);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        fail(err, path);
        ::close(fd);
        return false;
    }
    line.fd = fd;
    line.holder = -1;
    line.path = path;
    return true;
}

bool checkClients(SimLine& line, bool& gone) {
    drainWatch(line.watch);
    // An exclusive flag can make the reopening fail with EBUSY, so it is noted and dropped before
    // the holder closes, then set again only if a client remains.
    int exclusive = 0;
    ::ioctl(line.holder, TIOCGEXCL, &exclusive);
    ::ioctl(line.holder, TIOCNXCL);
    ::close(line.holder);
    // No events are requested because poll reports POLLHUP regardless; the zero timeout makes it
    // return at once.
    pollfd p{line.fd, 0, 0};
    ::poll(&p, 1, 0);
    gone = (p.revents & POLLHUP) != 0;
    // Raw mode is restored only once all clients have left; a remaining client keeps its own
    // terminal settings.
    line.holder = openHolder(line.path, gone);
    if (line.holder < 0) return false;
    if (!gone && exclusive) ::ioctl(line.holder, TIOCEXCL);
    // Our own close just queued an event of its own.
    drainWatch(line.watch);
    return true;
}

// What the master wrote waits in the client side's input queue, hence the flush through the
// holder.
void dropUnread(const SimLine& line) {
    if (line.holder >= 0) ::tcflush(line.holder, TCIFLUSH);
}

void closeLine(SimLine& line) {
    // Resetting each descriptor to -1 makes a second call harmless.
    for (int* fd : {&line.watch, &line.holder, &line.fd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

}  // namespace qsim
