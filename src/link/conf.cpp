// Serial port settings: the built-in ports and the configuration file.
#include "link/conf.h"

#include <cstring>
#include <string>

#include "frame/fatal.h"
#include "platform/console.h"
#include "platform/regular_file.h"
#include "platform/shown_text.h"

namespace {

// The configuration file while read_rs232_config reads it.
std::FILE* conf_file = nullptr;

struct PortDefault {
    const char* name;
    std::uint16_t ioport;
    std::uint16_t intr;
};

constexpr PortDefault kDefaults[4] = {
    {"COM1", 0x3F8, 4},
    {"COM2", 0x2F8, 3},
    {"RS232 Card", 0x3E0, 3},
    {"RS422 Card", 0x2F0, 4},
};

struct PortDevice {
    std::uint16_t ioport;
    const char* device;
};

// The PC's own ports and the interface cards, as Linux numbers them.
constexpr PortDevice kDevices[] = {
    {0x3F8, "/dev/ttyS0"}, {0x2F8, "/dev/ttyS1"}, {0x3E8, "/dev/ttyS2"},
    {0x3E0, "/dev/ttyS2"}, {0x2E8, "/dev/ttyS3"}, {0x2F0, "/dev/ttyS3"},
};

void set_device(COM_PORT_TYPE* com) {
    std::snprintf(com->device, sizeof com->device, "%s", device_for_ioport(com->ioport));
}

void config_default(const PortDefault& d, COM_PORT_TYPE* com, std::int16_t debug) {
    com->ioport = d.ioport;
    com->intr = d.intr;
    com->baud = 115200;
    com->parity = 1;
    com->data_bits = 3;
    com->stop_bits = 0;
    set_device(com);
    if (debug > 2) platform::conPrintf("\n*** Default Bus Configuration for %s ***\n\n", d.name);
}

// Converts the record with `fmt` into *value; false unless exactly one value came.
template <typename Scanned, typename Field>
bool scan_field(const char* record, const char* fmt, Field* value) {
    Scanned v = 0;
    if (std::sscanf(record, fmt, &v) != 1) return false;
    *value = static_cast<Field>(v);
    return true;
}

// The end of the file in the middle of the records: nothing sensible can be configured.
[[noreturn]] void unexpected_eof(const char* record) {
    // The file's own line, shown as the screen shows it: it may hold any byte.
    const std::string line = platform::shownText({record, std::strcspn(record, "\n")});
    fatalEnd(1, ("Unexpected EOF in config file\n" + line + "\n").c_str());
}

}  // namespace

void config_for_com1(COM_PORT_TYPE* com, std::int16_t debug) {
    config_default(kDefaults[0], com, debug);
}

void config_for_com2(COM_PORT_TYPE* com, std::int16_t debug) {
    config_default(kDefaults[1], com, debug);
}

void config_for_com3(COM_PORT_TYPE* com, std::int16_t debug) {
    config_default(kDefaults[2], com, debug);
}

void config_for_com4(COM_PORT_TYPE* com, std::int16_t debug) {
    config_default(kDefaults[3], com, debug);
}

const char* device_for_ioport(std::uint16_t ioport) {
    for (const PortDevice& p : kDevices) {
        if (p.ioport == ioport) return p.device;
    }
    return "";
}

std::int16_t read_1_record_data(char* record) {
    for (;;) {
        // 79 characters at most; the rest of a longer line comes as a line of its own.
        if (std::fgets(record, 80, conf_file) == nullptr) return 0;
        std::size_t n = std::strlen(record);
        // A file written on DOS ends its lines with CR LF; text mode reads them as LF.
        if (n >= 2 && record[n - 2] == '\r' && record[n - 1] == '\n') {
            record[n - 2] = '\n';
            record[n - 1] = '\0';
        }
        if (record[0] != '\n' && record[0] != '*') return 1;
    }
}

std::int16_t read_rs232_records(std::FILE* f, COM_PORT_TYPE* com, char* record) {
    conf_file = f;
    std::int16_t result = 1;
    // Each field in file order, with its conversion.
    const auto next = [&](auto convert) {
        if (result != 1) return;
        if (read_1_record_data(record) == 0) {
            result = -1;
        } else if (!convert()) {
            result = 0;
        }
    };
    next([&] { return scan_field<unsigned>(record, "%x", &com->ioport); });
    next([&] { return scan_field<unsigned>(record, "%u", &com->intr); });
    next([&] { return scan_field<unsigned long>(record, "%lu", &com->baud); });
    next([&] { return scan_field<unsigned>(record, "%u", &com->parity); });
    next([&] { return scan_field<unsigned>(record, "%u", &com->data_bits); });
    next([&] { return scan_field<unsigned>(record, "%u", &com->stop_bits); });
    conf_file = nullptr;
    if (result == 1) set_device(com);
    return result;
}

bool read_rs232_config(std::int16_t sel_com_port, const char* conf, COM_PORT_TYPE* com,
                       std::int16_t debug) {
    bool fromFile = false;
    if (sel_com_port >= 1 && sel_com_port <= 4) {
        config_default(kDefaults[sel_com_port - 1], com, debug);
    } else if (std::FILE* f = platform::openRegularFile(conf, "r"); f == nullptr) {
        config_for_com1(com, debug);
    } else {
        char record[kRecordSize] = "";
        std::int16_t got = read_rs232_records(f, com, record);
        // A file that opens but cannot be read (a directory) counts as missing.
        bool unreadable = got < 0 && std::ferror(f) != 0;
        std::fclose(f);
        if (got < 0 && !unreadable) unexpected_eof(record);
        fromFile = got == 1;
        if (!fromFile) {
            config_for_com1(com, debug);
        } else if (debug > 2) {
            platform::conPrintf("\n*** Bus Configuration from data file, %s. ***\n\n",
                                platform::shownText(conf).c_str());
        }
    }
    if (debug > 2) {
        platform::conPrintf("COM IO Port:   %x\n", com->ioport);
        platform::conPrintf("COM Interrupt: %d\n", com->intr);
        platform::conPrintf("COM Baud:      %ld\n", static_cast<long>(com->baud));
        platform::conPrintf("COM Parity:    %d  (0=none, 1=odd, 3=even, 5=mark, 7=space)\n",
                            com->parity);
        platform::conPrintf("COM Data Bits: %d  (0=5, 1=6,  2=7, 3=8 bits)\n", com->data_bits);
        platform::conPrintf("COM Stop Bits: %d  (0=1, 1=1.5 1=2 bits)\n", com->stop_bits);
    }
    return fromFile;
}
