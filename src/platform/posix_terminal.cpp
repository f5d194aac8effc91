// Keys, lines and output on POSIX file descriptors.
#include "platform/posix_terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/screen.h"
#include "platform/wake.h"

namespace platform {
namespace {

int finalKey(unsigned char final) {
    switch (final) {
        case 'A':
            return kUp;
        case 'B':
            return kDown;
        case 'C':
            return kRight;
        case 'D':
            return kLeft;
        case 'H':
            return kHome;
        case 'F':
            return kEnd;
        case 'P':
            return kF1;
        case 'Q':
            return kF1 + 1;
        case 'R':
            return kF1 + 2;
        case 'S':
            return kF1 + 3;
        default:
            return 0;
    }
}

// "ESC [ n ~" keys by their number.
int tildeKey(int n) {
    if (n == 1 || n == 7) return kHome;
    if (n == 4 || n == 8) return kEnd;
    if (n == 2) return kIns;
    if (n == 3) return kDel;
    if (n == 5) return kPgUp;
    if (n == 6) return kPgDn;
    if (n >= 11 && n <= 15) return kF1 + (n - 11);
    if (n >= 17 && n <= 21) return kF6 + (n - 17);
    if (n == 23) return kF11;
    if (n == 24) return kF12;
    return 0;
}

std::atomic<void (*)()> gOnResize{nullptr};

void onWinch(int) {
    const int saved = errno;
    if (void (*changed)() = gOnResize.load()) changed();
    errno = saved;
}

}  // namespace

PosixTerminal::PosixTerminal(int in, int out, int err)
    : in_(in), out_(out), err_(err), inTty_(isatty(in) == 1), lineEchoed_(inTty_) {}

bool PosixTerminal::outputIsTerminal() {
    return isatty(out_) == 1;
}

bool PosixTerminal::errorIsTerminal() {
    return isatty(err_) == 1;
}

bool PosixTerminal::inputIsTerminal() {
    return inTty_;
}

bool PosixTerminal::size(int& rows, int& cols) {
    winsize ws{};
    // A serial console or a bare pseudo-terminal knows no size: 0 rows, 0 columns.
    if (ioctl(out_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
    rows = ws.ws_row;
    cols = ws.ws_col;
    return true;
}

void PosixTerminal::write(int fd, const char* data, std::size_t n) {
    int target = (fd == 2) ? err_ : out_;
    while (n > 0) {
        ssize_t k = ::write(target, data, n);
        if (k > 0) {
            data += k;
            n -= static_cast<std::size_t>(k);
        } else if (k < 0 && errno == EINTR) {
            continue;
        } else if (k < 0 && errno == EAGAIN) {
            pollfd p{target, POLLOUT, 0};
            if (poll(&p, 1, 1000) <= 0) return;  // a device that takes nothing for a second
        } else {
            return;
        }
    }
}

void PosixTerminal::setMode(Mode mode) {
    if (!inTty_ || mode == mode_) return;
    if (!saved_ok_) {
        if (tcgetattr(in_, &saved_) != 0) {
            inTty_ = false;
            return;
        }
        saved_ok_ = true;
    }
    termios t = saved_;
    t.c_lflag |= ISIG;  // Ctrl-C always raises the interrupt
    if (mode == Mode::Keys) {
        t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
    } else {
        t.c_lflag |= ICANON | ECHO | ECHOE;
    }
    if (tcsetattr(in_, TCSADRAIN, &t) == 0) mode_ = mode;
}

void PosixTerminal::restore() {
    if (mode_ == Mode::Untouched) return;
    tcsetattr(in_, TCSADRAIN, &saved_);
    mode_ = Mode::Untouched;
}

void PosixTerminal::suspend() {
    if (mode_ == Mode::Untouched) return;
    stoppedIn_ = mode_;
    restore();
}

void PosixTerminal::resume() {
    // A job continued in the background must not touch the terminal (that would stop it
    // again); it takes the terminal when it is brought to the foreground, by the next continue.
    if (stoppedIn_ == Mode::Untouched || tcgetpgrp(in_) != getpgrp()) return;
    setMode(stoppedIn_);
    stoppedIn_ = Mode::Untouched;
}

void PosixTerminal::watchResize(void (*changed)()) {
    gOnResize.store(changed);
    struct sigaction sa {};
    sa.sa_handler = changed ? onWinch : SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
}

int PosixTerminal::readByte(unsigned char& c, int timeoutMs) {
    if (head_ < tail_) {
        c = buf_[head_++];
        return 1;
    }
    if (ended_) return 0;
    for (;;) {
        // A resize or a continue wakes the wait to redraw the screen; then it waits on.
        pollfd p[2] = {{in_, POLLIN, 0}, {wakeFd(), POLLIN, 0}};
        int r = poll(p, 2, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) return -1;
        if (r < 0) break;
        if (p[1].revents & POLLIN) {
            wakeTaken();
            screenRefresh();
            if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
        }
        ssize_t k = ::read(in_, buf_ + held_, sizeof buf_ - held_);
        if (k > 0) {
            head_ = held_ + 1;
            tail_ = held_ + static_cast<std::size_t>(k);
            c = buf_[held_];
            return 1;
        }
        if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        break;  // end of input, or a device gone (EIO)
    }
    ended_ = true;
    return 0;
}

bool PosixTerminal::keyWaiting() {
    if (ended_ || head_ < tail_) return true;
    setMode(Mode::Keys);
    pollfd p{in_, POLLIN, 0};
    while (poll(&p, 1, 0) < 0) {
        if (errno != EINTR) return true;  // readKey will report the end
    }
    return (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int PosixTerminal::keyFd() {
    setMode(Mode::Keys);
    return in_;
}

Key PosixTerminal::readKey() {
    setMode(Mode::Keys);
    const Key key = decodeKey();
    releaseHeld();
    return key;
}

void PosixTerminal::holdTypedAhead() {
    if (!inTty_) return;
    setMode(Mode::Keys);
    // A key still finds room behind what is held; keys typed beyond it count as typed now.
    constexpr std::size_t kHeldMost = sizeof buf_ - 64;
    takeTypedAhead(kHeldMost);
    held_ = std::min(tail_, kHeldMost);
    head_ = held_;
}

void PosixTerminal::releaseHeld() {
    if (held_ == 0) return;
    std::copy(buf_ + head_, buf_ + tail_, buf_ + held_);
    tail_ = held_ + (tail_ - head_);
    head_ = 0;
    held_ = 0;
}

Key PosixTerminal::decodeKey() {
    unsigned char c = 0;
    if (readByte(c, -1) != 1) return Key{-1, false};
    // Keys from a file are its bytes, one per wait; only a terminal sends sequences.
    if (c != kEscKey || !inTty_) return Key{c, false};
    if (readByte(c, kEscGapMs) != 1) return Key{kEscKey, false};  // nothing follows: Esc
    if (c != '[' && c != 'O') return Key{0, true};                // Alt and a key
    // A control sequence up to its final byte. The first parameter names the key of
    // "ESC [ n ~"; a modifier may follow after ';'. A sequence cut short by a gap, or grown
    // implausibly long, still counts as one (unknown) key.
    bool csi = (c == '[');
    bool firstParam = true;
    int number = 0;
    for (int i = 0; i < 32; ++i) {
        if (readByte(c, kEscGapMs) != 1) return Key{0, true};
        if (csi && c == 'M' && i == 0) {  // a mouse report: three raw bytes follow
            for (int k = 0; k < 3; ++k) {
                if (readByte(c, kEscGapMs) != 1) break;
            }
            return Key{0, true};
        }
        if (c >= 0x40 && c <= 0x7E)
            return Key{(csi && c == '~') ? tildeKey(number) : finalKey(c), true};
        if (c == ';') {
            firstParam = false;
        } else if (firstParam && c >= '0' && c <= '9') {
            number = std::min(number * 10 + (c - '0'), 1000);
        }
    }
    return Key{0, true};
}

void PosixTerminal::takeTypedAhead(std::size_t limit) {
    if (head_ > held_) {
        std::copy(buf_ + head_, buf_ + tail_, buf_ + held_);
        tail_ -= head_ - held_;
        head_ = held_;
    }
    pollfd p{in_, POLLIN, 0};
    if (tail_ < limit && poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
        const ssize_t k = ::read(in_, buf_ + tail_, limit - tail_);
        if (k > 0) tail_ += static_cast<std::size_t>(k);
    }
}

bool PosixTerminal::typedAheadLine(char* buf, std::size_t size, std::size_t& n) {
    while (head_ < tail_) {
        const unsigned char c = buf_[head_++];
        if (c == '\n') return true;
        if (c == saved_.c_cc[VERASE] || c == '\b' || c == 0x7F) {
            if (n > 0) --n;
        } else if (c == saved_.c_cc[VKILL]) {
            n = 0;
        } else if (c >= 0x20 && n + 1 < size) {
            buf[n++] = static_cast<char>(c);
        }
    }
    return false;
}

bool PosixTerminal::readLine(char* buf, std::size_t size) {
    std::size_t n = 0;
    bool any = false;
    bool ended = false;
    lineEchoed_ = inTty_;
    if (inTty_ && mode_ == Mode::Keys) {
        // Keys typed while no line was read reached no screen: a whole line of them is taken
        // as it is (the caller shows it), a part of one is shown where the device echoes on.
        takeTypedAhead(sizeof buf_);
        any = head_ < tail_;
        ended = typedAheadLine(buf, size, n);
        lineEchoed_ = !ended;
    }
    if (!ended) {
        setMode(Mode::Lines);
        if (n > 0) write(1, buf, n);
        unsigned char c = 0;
        while (readByte(c, -1) == 1) {
            any = true;
            if (c == '\n') break;
            if (n + 1 < size) buf[n++] = static_cast<char>(c);
        }
        setMode(Mode::Keys);  // nothing typed before the next line is echoed by the device
    }
    if (n > 0 && buf[n - 1] == '\r') --n;  // lines from a DOS file
    if (size > 0) buf[n] = '\0';
    return any;
}

bool PosixTerminal::echoesLines() {
    return lineEchoed_;
}

bool PosixTerminal::editsLines() {
    return inTty_ && outputIsTerminal();
}

}  // namespace platform
