// The serial line to the target: one device, used by this program alone while it is open.
// The POSIX implementation drives a tty; tests may install another (a line that counts its
// openings, a scripted peer).
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class Parity { None, Odd, Even, Mark, Space };

struct LineSettings {
    std::uint32_t baud;  // bits per second
    int dataBits;        // 5 to 8
    int stopBits;        // 1 or 2
    Parity parity;
};

// The modem-control outputs a reset drives: the two lines, and the break on the data line.
enum class ModemLine { Dtr, Rts, Break };

// The failure of open() for a device that is the terminal this program runs on.
inline constexpr int kOwnTerminal = -1;

class SerialLine {
  public:
    virtual ~SerialLine() = default;
    // Opens `device` locked against every other user, with DTR and RTS up; closes what was
    // open before. 0, or the errno of the failure (EWOULDBLOCK or EBUSY: another user has it),
    // or kOwnTerminal, and then nothing was written to it.
    virtual int open(const char* device) = 0;
    // Programs the open line (raw; input parity checked and errors marked: a byte received
    // with a parity or framing error reads as 0xFF 0x00 byte, a genuine 0xFF as 0xFF 0xFF) and
    // drops unread input; 0, or the errno of the failure (EINVAL: a speed the device does not
    // offer).
    virtual int configure(const LineSettings& s) = 0;
    // Bytes read into buf (at most n); 0 when none are waiting; -1 with errno set when the
    // line failed (hang-up, device gone) or is not open.
    virtual long read(void* buf, std::size_t n) = 0;
    // Bytes the device took (at most n); 0 when it takes none now; -1 with errno set when the
    // line failed or is not open.
    virtual long write(const void* buf, std::size_t n) = 0;
    // Raises (on) or drops modem line `which` of the open line (TIOCMBIS, TIOCMBIC), or starts
    // or ends a break (TIOCSBRK, TIOCCBRK); 0, or the errno of the failure (ENOTTY: the line has
    // no modem lines, as a pseudo-terminal; EBADF: not open). A line without them by default.
    virtual int setModemLine(ModemLine which, bool on) {
        (void)which;
        (void)on;
        return ENOTTY;
    }
    // Throws away output the device has taken but not yet sent.
    virtual void dropOutput() = 0;
    // The descriptor to poll for input and output; -1 when the line is not open.
    virtual int fd() const = 0;
    // The latency timer of the open device in milliseconds (a USB adapter holds what it
    // receives that long), as in force once low latency was asked for; -1 when it has none,
    // or the line is not open.
    virtual int latencyMs() const { return -1; }
    // Drops DTR and RTS, gives the device its own settings (and its low-latency flag) back,
    // releases the locks and closes; does nothing when not open.
    // Async-signal-safe, so an interrupt handler may close the line.
    virtual void close() = 0;
};

// The latency timer in milliseconds of the tty that `device` names (its links followed), from
// sysfsRoot/class/tty/NAME/device/latency_timer; -1 when the tty has none or it cannot be read.
int latencyTimerMs(const char* device, const char* sysfsRoot = "/sys");
// The kernel driver of that tty's device (the name its device/driver link leads to); "" when
// it cannot be found.
std::string ttyDriver(const char* device, const char* sysfsRoot = "/sys");

// The installed serial line: the POSIX tty line unless a test installed another.
SerialLine& serialLine();
// Installs `line` for the whole process; nullptr brings back the POSIX tty line.
void setSerialLine(SerialLine* line);

}  // namespace platform
