// The serial line on a POSIX tty.
#include "platform/serial.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#ifdef __linux__
#include <linux/serial.h>
#endif

namespace platform {
namespace {

struct SpeedCode {
    std::uint32_t baud;
    speed_t code;
};

constexpr SpeedCode kSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};

// Asks the driver to hand over each byte at once instead of after its latency timer; true
// when that set the flag, which is then the line's to take back at close. A driver that does
// not offer it (a pseudo-terminal refuses both requests) is fine.
bool askLowLatency(int d) {
#if defined(TIOCGSERIAL) && defined(ASYNC_LOW_LATENCY)
    serial_struct ss{};
    if (ioctl(d, TIOCGSERIAL, &ss) != 0 || (ss.flags & ASYNC_LOW_LATENCY) != 0) return false;
    ss.flags |= ASYNC_LOW_LATENCY;
    return ioctl(d, TIOCSSERIAL, &ss) == 0;
#else
    (void)d;
    return false;
#endif
}

// Clears the flag askLowLatency set. Async-signal-safe.
void dropLowLatency(int d) {
#if defined(TIOCGSERIAL) && defined(ASYNC_LOW_LATENCY)
    serial_struct ss{};
    if (ioctl(d, TIOCGSERIAL, &ss) != 0) return;
    ss.flags &= ~ASYNC_LOW_LATENCY;
    (void)ioctl(d, TIOCSSERIAL, &ss);
#else
    (void)d;
#endif
}

// The directory sysfsRoot/class/tty/NAME/device of the tty `device` names, NAME being the
// last part of its path once its links are followed; "" when it names none.
std::string ttyDeviceDir(const char* device, const char* sysfsRoot) {
    char resolved[PATH_MAX];
    std::string path = realpath(device, resolved) != nullptr ? resolved : device;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.empty() || name == "." || name == "..") return "";
    return std::string(sysfsRoot) + "/class/tty/" + name + "/device";
}

// The terminal this program runs on (its controlling terminal, or the device of a standard
// stream) is never a serial line to a target: writing the wake-up pattern there would land on
// the operator's screen and leave it raw.
bool isOwnTerminal(int d) {
    if (tcgetsid(d) >= 0) return true;  // only the controlling terminal has our session
    struct stat line {};
    if (fstat(d, &line) != 0) return false;
    for (int std_fd = 0; std_fd <= 2; ++std_fd) {
        struct stat s {};
        if (isatty(std_fd) && fstat(std_fd, &s) == 0 && s.st_rdev == line.st_rdev) return true;
    }
    return false;
}

class PosixSerialLine final : public SerialLine {
  public:
    int open(const char* device) override {
        close();
        int d = ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (d < 0) return errno;
        int err = 0;
        if (!isatty(d)) {
            err = ENOTTY;
        } else if (isOwnTerminal(d)) {
            err = kOwnTerminal;
        } else if (flock(d, LOCK_EX | LOCK_NB) != 0) {
            err = errno;
        } else if (tcgetattr(d, &found_) != 0) {
            err = errno;
        }
        if (err != 0) {
            ::close(d);
            return err;
        }
        (void)ioctl(d, TIOCEXCL);
        lowLatencySet_ = askLowLatency(d);
        latency_ = latencyTimerMs(device);
        int lines = TIOCM_DTR | TIOCM_RTS;
        (void)ioctl(d, TIOCMBIS, &lines);  // a pseudo-terminal has no modem lines
        fd_.store(d);
        return 0;
    }

    int configure(const LineSettings& s) override {
        int d = fd_.load();
        if (d < 0) return EBADF;
        speed_t speed = B0;
        for (const SpeedCode& sc : kSpeeds) {
            if (sc.baud == s.baud) speed = sc.code;
        }
        if (speed == B0 || s.dataBits < 5 || s.dataBits > 8) return EINVAL;
        termios t{};
        if (tcgetattr(d, &t) != 0) return errno;
        cfmakeraw(&t);
        // A byte with a parity or framing error is marked (0xFF 0x00 byte, a genuine 0xFF
        // doubled), never dropped and never delivered as good.
        t.c_iflag &= ~(IGNPAR | ISTRIP | IXON | IXOFF | IXANY);
        t.c_iflag |= INPCK | PARMRK;
        t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
        t.c_cflag |= CREAD | CLOCAL | HUPCL | kSizes[s.dataBits - 5];
        if (s.stopBits == 2) t.c_cflag |= CSTOPB;
        switch (s.parity) {
            case Parity::None:
                break;
            case Parity::Odd:
                t.c_cflag |= PARENB | PARODD;
                break;
            case Parity::Even:
                t.c_cflag |= PARENB;
                break;
            case Parity::Mark:
                t.c_cflag |= PARENB | CMSPAR | PARODD;
                break;
            case Parity::Space:
                t.c_cflag |= PARENB | CMSPAR;
                break;
        }
        // With no byte waiting a read fails with EAGAIN, so a read of 0 means a hang-up.
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        // A pseudo-terminal drops what it cannot model (PARENB reads back cleared, and the C
        // library may then report EINVAL): only a speed or raw mode that did not take counts.
        int set = tcsetattr(d, TCSANOW, &t) == 0 ? 0 : errno;
        termios back{};
        if (tcgetattr(d, &back) != 0) return errno;
        if (set != 0 && (cfgetospeed(&back) != speed || (back.c_lflag & (ICANON | ECHO)) != 0)) {
            return set;
        }
        tcflush(d, TCIFLUSH);
        return 0;
    }

    long read(void* buf, std::size_t n) override {
        int d = fd_.load();
        if (d < 0) return notOpen();
        if (n == 0) return 0;
        ssize_t r = ::read(d, buf, n);
        if (r > 0) return r;
        if (r == 0) {  // end of file on a tty: it hung up
            errno = EIO;
            return -1;
        }
        return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
    }

    long write(const void* buf, std::size_t n) override {
        int d = fd_.load();
        if (d < 0) return notOpen();
        ssize_t r = ::write(d, buf, n);
        if (r >= 0) return r;
        return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
    }

    int setModemLine(ModemLine which, bool on) override {
        int d = fd_.load();
        if (d < 0) return EBADF;
        // A pseudo-terminal takes a break and does nothing with it: a line whose modem lines
        // cannot be read has no break either.
        int lines = 0;
        if (ioctl(d, TIOCMGET, &lines) != 0) return errno;
        if (which == ModemLine::Break) return ioctl(d, on ? TIOCSBRK : TIOCCBRK) == 0 ? 0 : errno;
        lines = which == ModemLine::Dtr ? TIOCM_DTR : TIOCM_RTS;
        return ioctl(d, on ? TIOCMBIS : TIOCMBIC, &lines) == 0 ? 0 : errno;
    }

    void dropOutput() override {
        int d = fd_.load();
        if (d >= 0) tcflush(d, TCOFLUSH);
    }

    int fd() const override { return fd_.load(); }

    int latencyMs() const override { return fd_.load() < 0 ? -1 : latency_; }

    void close() override {
        int d = fd_.exchange(-1);
        if (d < 0) return;
        int lines = TIOCM_DTR | TIOCM_RTS;
        (void)ioctl(d, TIOCMBIC, &lines);
        if (lowLatencySet_) dropLowLatency(d);  // the next user finds the flag as we did
        (void)tcsetattr(d, TCSANOW, &found_);   // the line's own settings, as it was found
        // Another process (the simulator, a getty) may hold the device open: a leftover
        // exclusive flag would lock everyone but root out of it.
        (void)ioctl(d, TIOCNXCL);
        (void)flock(d, LOCK_UN);
        ::close(d);
    }

  private:
    static long notOpen() {
        errno = EBADF;
        return -1;
    }

    std::atomic<int> fd_{-1};
    termios found_{};             // the line's settings when it was opened
    bool lowLatencySet_ = false;  // this program set the driver's low-latency flag
    int latency_ = -1;            // the latency timer in force once it was asked for
};

constinit PosixSerialLine posix_line;
constinit std::atomic<SerialLine*> installed{nullptr};

}  // namespace

int latencyTimerMs(const char* device, const char* sysfsRoot) {
    const std::string dir = ttyDeviceDir(device, sysfsRoot);
    if (dir.empty()) return -1;
    const int f = ::open((dir + "/latency_timer").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (f < 0) return -1;
    char text[16] = {};
    const ssize_t n = ::read(f, text, sizeof text - 1);
    ::close(f);
    if (n <= 0) return -1;
    char* end = nullptr;
    errno = 0;
    const long ms = std::strtol(text, &end, 10);
    if (end == text || errno != 0 || ms < 0 || ms > 1000 || (*end != '\0' && *end != '\n'))
        return -1;
    return static_cast<int>(ms);
}

std::string ttyDriver(const char* device, const char* sysfsRoot) {
    const std::string dir = ttyDeviceDir(device, sysfsRoot);
    if (dir.empty()) return "";
    char target[PATH_MAX];
    const ssize_t n = readlink((dir + "/driver").c_str(), target, sizeof target - 1);
    if (n <= 0) return "";
    const std::string path(target, static_cast<std::size_t>(n));
    return path.substr(path.find_last_of('/') + 1);
}

SerialLine& serialLine() {
    SerialLine* l = installed.load();
    return l != nullptr ? *l : posix_line;
}

void setSerialLine(SerialLine* line) {
    installed.store(line);
}

}  // namespace platform
