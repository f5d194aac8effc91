// The link facade, over the installed link.
#include "link/comm.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "frame/fatal.h"
#include "link/conf.h"
#include "link/drv.h"
#include "link/hshak.h"
#include "link/link.h"
#include "link/netlink.h"
#include "link/reset.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/serial.h"
#include "platform/shown_text.h"

namespace {

// The one rate at which Init_IO opens a line, whatever the configuration says.
constexpr std::uint32_t kLineBaud = 115200;

// A device that its group may use but this user may not: the line that says how to join that
// group. "" for every other reason the device cannot be opened.
std::string joinGroupHint(const char* device) {
    struct stat st {};
    if (::access(device, R_OK | W_OK) == 0 || errno != EACCES || ::stat(device, &st) != 0 ||
        (st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return "";
    const group* g = ::getgrgid(st.st_gid);
    if (g == nullptr) return "";
    const std::string group = platform::shownText(g->gr_name);
    return std::string("quendar: ") + platform::shownText(device) + " belongs to group " + group +
           "; join it with 'sudo usermod -aG " + group + " $USER', then log in again\n";
}

// A USB adapter's latency timer: shown at debug 1, and warned of when it is still above 1 ms
// once low latency was asked for, since every packet's acknowledge may wait that long.
void tellLatency(const char* device, std::int16_t debug) {
    const int ms = RS232latency();
    if (ms < 0) return;
    const std::string shown = platform::shownText(device);
    if (debug > 0) platform::conPrintf("\n... Latency timer of %s: %d ms ...\n", shown.c_str(), ms);
    if (ms <= 1) return;
    const std::string driver = platform::ttyDriver(device);
    const std::string match =
        driver.empty() ? "" : "DRIVER==\"" + platform::shownText(driver) + "\", ";
    platform::errPrintf(
        "quendar: warning: %s holds what it receives up to %d ms (its latency timer): every "
        "packet may wait that long for its acknowledge, a full one takes 50 ms on the line\n"
        "quendar: warning: to set it to 1 ms for good, put this line into "
        "/etc/udev/rules.d/99-quendar.rules: ACTION==\"add\", SUBSYSTEM==\"usb-serial\", "
        "%sATTR{latency_timer}=\"1\"\n",
        shown.c_str(), ms, match.c_str());
}

}  // namespace

LineSource choosePort(const ARGS* a, COM_PORT_TYPE* com, std::int16_t debug) {
    const bool fromFile = read_rs232_config(a->sel_com_port, a->confFile, com, debug);
    static_assert(sizeof com->device >= sizeof a->lineDevice, "the device field holds -l's");
    if (a->lineDevice[0] != '\0') {
        std::snprintf(com->device, sizeof com->device, "%s", a->lineDevice);
        return a->lineFromEnv != 0 ? LineSource::Environment : LineSource::LineOption;
    }
    if (a->sel_com_port >= 1 && a->sel_com_port <= 4) return LineSource::PortOption;
    return fromFile ? LineSource::ConfigFile : LineSource::Default;
}

std::string wakeUpAdvice(const ARGS* a) {
    COM_PORT_TYPE com{};
    const LineSource source = choosePort(a, &com, -1);
    const std::string conf = platform::shownText(a->confFile);
    std::string why;
    switch (source) {
        case LineSource::LineOption:
            why = "named by -l";
            break;
        case LineSource::Environment:
            why = "named by QUENDAR_LINE";
            break;
        case LineSource::PortOption:
            why = "the port -s" + std::to_string(a->sel_com_port) + " chooses";
            break;
        case LineSource::ConfigFile:
            why = "the port configuration file " + conf + " chooses";
            break;
        case LineSource::Default:
            why = "the default (no -l, -s, QUENDAR_LINE or configuration file " + conf +
                  " names a line)";
            break;
    }
    return "quendar: the wake-up pattern went out on " + platform::shownText(com.device) + ", " +
           why + "\nquendar: reset the board within 10 s, or name its line with -l\n";
}

std::int16_t Init_IO(ARGS* a) {
    COM_PORT_TYPE com{};
    (void)choosePort(a, &com, a->debug);
    if (com.baud != kLineBaud) {
        com.baud = kLineBaud;
        platform::errPrintf("\nCOM Baud changed: %ld\n", static_cast<long>(kLineBaud));
    }
    if (com.device[0] == '\0') {
        char message[120];
        std::snprintf(message, sizeof message,
                      "No serial line known for I/O base %X: name the device with -l# or "
                      "QUENDAR_LINE\n",
                      com.ioport);
        fatalEnd(1, message);
    }
    chooseLineKind(com.device);
    Link& line = installedLink();
    renewLine();
    if (!line.open(com)) {
        const std::string message = "Cannot open serial line " + platform::shownText(com.device) +
                                    ": " + line.why() + "\n" +
                                    (isNetLine(com.device) ? "" : joinGroupHint(com.device));
        fatalEnd(1, message.c_str());
    }
    tellLatency(com.device, a->debug);
    if (a->NOLOAD == 0) {
        const bool resetting = resetAsked(a);
        if (a->QUIET == 0)
            platform::conPrintf(
                "%s", resetting ? resetNotice(a).c_str() : "\nReset target system now ...");
        platform::conFlush();
        // quendar resets the board itself, just before the wake-up pattern starts.
        const std::string failed = resetting ? resetBoard(a, com.device) : "";
        if (!failed.empty()) fatalEnd(1, failed.c_str());
        std::int16_t acked = Send_startup_bytes(&com, a->debug);
        if (a->QUIET == 0) platform::conPrintf("\n");
        return acked;
    }
    // Under --rpc standard input carries the requests: no key is asked for.
    if (a->QUIET == 0 && a->RPC == 0) {
        platform::conPrintf("\nPress any key when ready ...");
        platform::conFlush();
        (void)platform::readKey();
        platform::conPrintf("\n");
    }
    return 1;
}

// The link is looked up on each call and no reference is kept here; Init_IO must have opened it
// first.
std::int16_t GetData(void* buf, std::int16_t nBytes, float waitSec) {
    return installedLink().receive(buf, nBytes, waitSec);
}

void PutData(const void* buf, std::int16_t nBytes) {
    installedLink().send(buf, nBytes);
}

// Closes the link installed at the time of the call; the argument has no effect.
void Reset_IO(std::int16_t) {
    installedLink().close();
}
