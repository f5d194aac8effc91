// The link facade, over the installed link.
#include "link/comm.h"

#include <cstdio>

#include "frame/fatal.h"
#include "link/conf.h"
#include "link/hshak.h"
#include "link/link.h"
#include "platform/console.h"
#include "platform/keyboard.h"

namespace {

constexpr std::uint32_t kLineBaud = 115200;

}  // namespace

std::int16_t Init_IO(ARGS* a) {
    COM_PORT_TYPE com{};
    read_rs232_config(a->sel_com_port, a->confFile, &com, a->debug);
    if (com.baud != kLineBaud) {
        com.baud = kLineBaud;
        platform::conPrintf("\nCOM Baud changed: %ld\n", static_cast<long>(kLineBaud));
    }
    if (a->lineDevice[0] != '\0') {
        std::snprintf(com.device, sizeof com.device, "%.*s",
                      static_cast<int>(sizeof a->lineDevice - 1), a->lineDevice);
    }
    if (com.device[0] == '\0') {
        char message[80];
        std::snprintf(message, sizeof message,
                      "No serial line known for I/O base %X: name the device with -l#\n",
                      com.ioport);
        fatalEnd(1, message);
    }
    Link& line = installedLink();
    renewLine();
    if (!line.open(com)) {
        char message[kDeviceChars + 80];
        std::snprintf(message, sizeof message, "Cannot open serial line %s: %s\n", com.device,
                      line.why());
        fatalEnd(1, message);
    }
    if (a->NOLOAD == 0) {
        if (a->QUIET == 0) platform::conPrintf("\nReset target system now ...");
        platform::conFlush();
        std::int16_t acked = Send_startup_bytes(&com, a->debug);
        if (a->QUIET == 0) platform::conPrintf("\n");
        return acked;
    }
    if (a->QUIET == 0) {
        platform::conPrintf("\nPress any key when ready ...");
        platform::conFlush();
        (void)platform::readKey();
        platform::conPrintf("\n");
    }
    return 1;
}

std::int16_t GetData(void* buf, std::int16_t nBytes, float waitSec) {
    return installedLink().receive(buf, nBytes, waitSec);
}

void PutData(const void* buf, std::int16_t nBytes) {
    installedLink().send(buf, nBytes);
}

void Reset_IO(std::int16_t) {
    installedLink().close();
}
