#include "cmdloop/statusscreens.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cmdloop/layout.h"
#include "frame/screenio.h"

namespace {

constexpr std::int16_t kStatusColumn = 5;  // where every row of both screens starts

// One formatted row of a status screen at column 5; longer text is cut at the line buffer.
void row(std::int16_t r, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

void row(std::int16_t r, const char* fmt, ...) {
    char line[80];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    print(line, r, kStatusColumn, kNormal);
}

}  // namespace

void DisplayStatus(const OFP_STATUS* status, std::int16_t) {
    clearWorkArea();
    // The identification text runs to the first zero byte, and never past the record.
    const char* id = reinterpret_cast<const char*>(status);
    row(5, "C31 Boot Loader: %.*s", int(strnlen(id, sizeof *status)), id);
    row(7, "EEPROM Type: %ld  Width: %ld  Page: %ld  Total bytes: %ld", long(status->type),
        long(status->width), long(status->pageSize), long(status->totalBytes));
    row(8, "       Words available: %ld  starting at: 0x%06lx", long(status->promAvail),
        static_cast<unsigned long>(status->codeAddr));
    row(9, "       Bank map: 0x%04lx  Start address: 0x%06lx",
        static_cast<unsigned long>(status->map), static_cast<unsigned long>(status->startAddr));
    if (status->active == -1) {
        row(11, "No program stored in EEPROM");
    } else if (status->active == -2) {
        row(11, "No Boot Loader in EEPROM");
    } else {
        row(11, "Program #%ld: 0x%08lx - %ld words starting at 0x%06lx", long(status->active),
            static_cast<unsigned long>(status->build_ID), long(status->size),
            static_cast<unsigned long>(status->start));
        row(12, "Checksums:  0x%08lx stored,  0x%08lx current",
            static_cast<unsigned long>(status->sChecksum),
            static_cast<unsigned long>(status->checksum));
    }
    if (status->dWidth > 0) {
        row(14, "Data Type: %ld  Width: %ld  Page: %ld  Total bytes: %ld", long(status->dType),
            long(status->dWidth), long(status->dPageSize), long(status->dTotalBytes));
        row(15, "     Bank address: 0x%06lx  Start address: 0x%06lx",
            static_cast<unsigned long>(std::uint32_t(status->dBankAddr)),
            static_cast<unsigned long>(status->dStartAddr));
    } else {
        row(14, "No Data EEPROM available");
    }
}

void DisplayStatusInvalid() {
    for (int i = 0; i < 3; ++i) row(std::int16_t(17 + i), "%s", kInvalidDataBanner[i]);
}

void DisplayRAMtestTitle() {
    clearWorkArea();
    row(5, "RAM Test Results");
}

void DisplayRAMtest(const TEST_STATUS* status, std::int16_t) {
    DisplayRAMtestTitle();
    row(7, "Test Type: %ld  Start Address: %08lX  # Words: %ld", long(status->param1),
        static_cast<unsigned long>(std::uint32_t(status->param2)), long(status->param3));
    row(8, "# of Failures: %ld", long(status->result));
    if (status->result != 0) {
        row(12, "Fail buffer:  %08lx, # of words: %08lx",
            static_cast<unsigned long>(std::uint32_t(status->aux1)),
            static_cast<unsigned long>(std::uint32_t(status->aux2)));
    }
}
