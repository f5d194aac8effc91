// The serial line driver on the platform's serial line.
#include "link/drv.h"

#include <limits.h>
#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/fatal.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/serial.h"

std::uint16_t buf232[kRingEntries];
std::int16_t xmitcnt = 0;

namespace {

// Closed: not wanted. Open: in use. Lost: wanted but not usable (gone, hung up, or it would
// not open); the next transmission tries to open it again.
enum class LineState { Closed, Open, Lost };

std::uint16_t* bufptr = buf232;
std::uint16_t* endptr = buf232 + kRingEntries;
std::uint16_t* putptr = buf232;
std::uint16_t* rr_out = buf232;
const char* xmitptr = nullptr;

volatile LineState state = LineState::Closed;
bool loss_reported = false;  // the loss of the line is told once
char device_path[PATH_MAX] = "";
platform::LineSettings settings{};
int last_error = 0;

// How far the device's mark of a spoiled byte has been read: a mark may end one read and go
// on in the next.
enum class Mark { None, Escape, Spoiled };
Mark mark = Mark::None;

platform::SerialLine& line() {
    return platform::serialLine();
}

const char* reason(int err) {
    switch (err) {
        case EWOULDBLOCK:
        case EBUSY:
            return "busy (in use by another program)";
        case ENOENT:
        case ENXIO:
        case ENODEV:
            return "no such device";
        case EACCES:
        case EPERM:
            return "permission denied";
        case ENOTTY:
            return "not a serial line";
        case EINVAL:
            return "the device does not offer these line settings";
        case EIO:
            return "hung up or removed";
        case platform::kOwnTerminal:
            return "it is the terminal quendar runs on, not a serial line";
        default:
            return std::strerror(err);
    }
}

void lose(int err) {
    line().close();
    state = LineState::Lost;
    last_error = err;
    xmitcnt = 0;
    if (!loss_reported) {
        loss_reported = true;
        platform::lostLineNotice(device_path, reason(err));
    }
}

// Opens the device (or, when it is open, only programs it) with the kept settings and empties
// the ring; false when it cannot be used.
bool open_line() {
    setFatalRelease(RS232end);  // a fatal end from here on lets the device go first
    putptr = rr_out = bufptr;
    mark = Mark::None;
    xmitcnt = 0;
    int err = state == LineState::Open ? 0 : line().open(device_path);
    if (err == 0) err = line().configure(settings);
    if (err != 0) {
        if (state == LineState::Open) {
            lose(err);
        } else {
            line().close();
            state = LineState::Lost;
            last_error = err;
        }
        return false;
    }
    state = LineState::Open;
    // Whatever way the program ends, the device is let go: a leftover exclusive flag would
    // lock other users out of a device that another process keeps open.
    static bool closes_at_exit = false;
    if (!closes_at_exit) closes_at_exit = std::atexit(RS232end) == 0;
    loss_reported = false;
    last_error = 0;
    return true;
}

void store_entry(std::uint8_t byte, std::uint16_t errors = 0) {
    std::uint16_t entry = 0x8000 | errors | byte;
    if ((*putptr & 0x8000) != 0) entry |= 0x4000;
    *putptr = entry;
    if (++putptr == endptr) putptr = bufptr;
}

// One byte as the device delivers it: 0xFF 0xFF is a genuine 0xFF, 0xFF 0x00 X a byte X that
// arrived with a parity or framing error. 0xFF before anything else cannot come from the
// device; both bytes are kept as they came.
void take_byte(std::uint8_t byte) {
    switch (mark) {
        case Mark::None:
            if (byte == 0xFF)
                mark = Mark::Escape;
            else
                store_entry(byte);
            return;
        case Mark::Escape:
            mark = byte == 0x00 ? Mark::Spoiled : Mark::None;
            if (byte == 0xFF) {
                store_entry(0xFF);
            } else if (byte != 0x00) {
                store_entry(0xFF);
                store_entry(byte);
            }
            return;
        case Mark::Spoiled:
            mark = Mark::None;
            store_entry(byte, kLineErrorBits);
            return;
    }
}

// Fills the empty ring from the device, leaving one entry free so that full never reads as
// empty; bytes beyond that wait in the device. A read may bring two entries fewer than its
// bytes (marks) and one more (an 0xFF kept from the read before), so it asks for one less.
void fill_ring() {
    static std::uint8_t chunk[kRingEntries - 2];
    if (state != LineState::Open) return;
    std::size_t room = static_cast<std::size_t>(endptr - bufptr) - 2;
    if (room > sizeof chunk) room = sizeof chunk;
    long n = line().read(chunk, room);
    if (n < 0) {
        lose(errno);
        return;
    }
    for (long i = 0; i < n; ++i) take_byte(chunk[i]);
}

// Hands the device as much of the running transmission as it takes now.
void feed_transmitter() {
    while (xmitcnt > 0 && state == LineState::Open) {
        long n = line().write(xmitptr, static_cast<std::size_t>(xmitcnt));
        if (n < 0) {
            lose(errno);
            return;
        }
        if (n == 0) return;
        xmitptr += n;
        xmitcnt = static_cast<std::int16_t>(xmitcnt - n);
    }
}

platform::Parity parity_of(std::uint16_t code) {
    // Line-control bits 3..5: enable, even, stick; without enable there is no parity.
    if ((code & 1) == 0) return platform::Parity::None;
    switch (code & 6) {
        case 0:
            return platform::Parity::Odd;
        case 2:
            return platform::Parity::Even;
        case 4:
            return platform::Parity::Mark;
        default:
            return platform::Parity::Space;
    }
}

}  // namespace

std::int16_t RS232ini(std::uint16_t* l_buf232, std::uint16_t* l_end232, std::uint16_t,
                      std::uint16_t, std::uint32_t baud, std::uint16_t parity, std::uint16_t bits,
                      std::uint16_t stops, const char* device) {
    bufptr = l_buf232;
    endptr = l_end232;
    if (std::strcmp(device, device_path) != 0) {
        // Another device: the one open so far is let go.
        line().close();
        if (state == LineState::Open) state = LineState::Closed;
        std::snprintf(device_path, sizeof device_path, "%s", device);
    }
    settings = lineSettings(baud, parity, bits, stops);
    return open_line() ? 16 : 0;
}

void RS232end() {
    line().close();
    state = LineState::Closed;
    xmitcnt = 0;
}

std::int16_t RS232rcv(char* rcvrchar) {
    if (rr_out == putptr) fill_ring();
    if (rr_out == putptr) return 0;
    const std::uint16_t entry = *rr_out;
    *rcvrchar = static_cast<char>(entry & 0xFF);
    if (++rr_out == endptr) rr_out = bufptr;
    return (entry & kLineErrorBits) != 0 ? kRcvLineError : 1;
}

void RS232xmt(std::int16_t count, const char* buffer) {
    if (count <= 0) return;
    if (state == LineState::Lost && !open_line()) return;
    if (state != LineState::Open) return;
    xmitptr = buffer;
    xmitcnt = count;
    feed_transmitter();
}

std::int16_t RS232wait(float seconds, bool forInput) {
    int d = line().fd();
    if (state != LineState::Open || d < 0) return 0;
    short events = static_cast<short>((forInput ? POLLIN : 0) | (xmitcnt > 0 ? POLLOUT : 0));
    pollfd p{d, events, 0};
    if (platform::clock().wait(&p, 1, seconds) < 0) {
        lose(errno);
        return 0;
    }
    if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        lose(EIO);
        return 0;
    }
    if ((p.revents & POLLOUT) != 0) feed_transmitter();
    return state == LineState::Open ? 1 : 0;
}

void RS232drop() {
    line().dropOutput();
    xmitcnt = 0;
}

float RS232xmtTime(std::int16_t count) {
    if (settings.baud == 0) return 0.0f;
    return static_cast<float>(count) * 11.0f / static_cast<float>(settings.baud);
}

const char* RS232why() {
    return last_error == 0 ? "" : reason(last_error);
}

platform::LineSettings lineSettings(std::uint32_t baud, std::uint16_t parity, std::uint16_t bits,
                                    std::uint16_t stops) {
    return {baud, 5 + (bits & 3), (stops & 1) != 0 ? 2 : 1, parity_of(parity & 7)};
}
