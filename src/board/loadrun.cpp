#include <cstdio>

#include "board/ofpfile.h"
#include "board/progress.h"
#include "board/transfer.h"
#include "board/xmit.h"
#include "frame/screenio.h"
#include "platform/console.h"

namespace {

constexpr char kLoadErrorBox[] =
    "\n************************************************"
    "\n*   Error acknowldge - Load & Run discontinued *"
    "\n************************************************\n";

constexpr char kRunWarningBox[] =
    "\n************************************************"
    "\n*  Warning: Allow enough time for processing   *"
    "\n*           if this program burns EEPROM.      *"
    "\n************************************************\n";

constexpr std::int32_t sector_bytes = kPacketDataBytes;

std::int32_t readInt32(std::FILE* f) {
    std::uint8_t b[4];
    Read_file_bytes(f, b, 4);
    return std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                        std::uint32_t(b[3]) << 24);
}

// The section line and a fresh counter; returns where the counter stands.
ProgressCounter showSection(std::int16_t standAlone, std::int16_t debug,
                            std::int16_t section_number, std::int64_t total_sectors,
                            std::int32_t start) {
    char line[48];
    std::snprintf(line, sizeof line, "Section: %2d  total packets: %5lld", int(section_number),
                  static_cast<long long>(total_sectors));
    if (standAlone) {
        platform::conPrintf("\n%s", line);
        if (debug == 0) platform::conPrintf("   Address: %08X", unsigned(start));
        platform::conPrintf("\n");
        return consoleCounter("         sent: ");
    }
    print(line, 8, 10, 7);
    if (debug == 0) {
        std::snprintf(line, sizeof line, "Address: %08X", unsigned(start));
        print(line, 8, 45, 7);
    }
    print("sent:     0", 9, 32, 7);
    return ProgressCounter{9, 38};
}

}  // namespace

std::int16_t loadRamAndRunOfp(const char* file, std::int16_t standAlone, std::int16_t debug) {
    // The whole image first: a short or garbled one is refused before anything is loaded.
    if (checkOfpFile(file, OfpUse::Load, nullptr) != 0) return -1;
    std::FILE* ofp_file;
    if (openOfpFile(&ofp_file, file) != 0) return -1;

    PACKET pack{};
    pack.head.command = LOAD_RAM;
    pack.head.blockNum = 0;
    std::int16_t acked = 0;
    bool first_section = true;
    std::int16_t section_number = 0;
    std::int32_t ofp_prog_start_addr = 0;
    const bool progress = debug <= 0;

    for (bool loading = true; loading;) {
        const std::int32_t ofp_sec_size = readInt32(ofp_file);
        if (ofp_sec_size <= 0) break;
        ++section_number;
        const std::int32_t ofp_sec_start_addr = readInt32(ofp_file);
        if (first_section) {
            ofp_prog_start_addr = ofp_sec_start_addr;
            first_section = false;
        }
        // Counted wide: a size near 2^31 words must not wrap.
        const std::int64_t section_bytes = std::int64_t(ofp_sec_size) * 4;
        const std::int64_t total_sectors = (section_bytes + sector_bytes - 1) / sector_bytes;
        ProgressCounter counter{9, 38};
        if (progress)
            counter =
                showSection(standAlone, debug, section_number, total_sectors, ofp_sec_start_addr);

        for (std::int64_t i = 1; i <= total_sectors; ++i) {
            burn_sec = std::int16_t(i);
            pack.head.aux = std::uint32_t(ofp_sec_start_addr) + std::uint32_t((i - 1) * 128);
            const std::int64_t bytes = i < total_sectors
                                           ? sector_bytes
                                           : section_bytes - (total_sectors - 1) * sector_bytes;
            pack.head.length = std::int16_t(kPacketHeadBytes + bytes);
            Read_file_bytes(ofp_file, pack.data, std::int16_t(bytes));
            acked = xmitPacket(&pack, ackWait(LOAD_RAM), debug);
            if (progress) showCount(counter, long(i));
            if (!acked) {
                if (debug > 0) platform::conPrintf("%s", kLoadErrorBox);
                loading = false;
                break;
            }
        }
    }
    std::fclose(ofp_file);

    if (acked) {
        PACKET run{};
        run.head.length = kPacketHeadBytes;
        run.head.command = RUN_PROGRAM;
        run.head.aux = std::uint32_t(ofp_prog_start_addr);
        acked = xmitPacket(&run, ackWait(RUN_PROGRAM), debug);
        if (debug > 0) {
            platform::conPrintf("%s", kRunWarningBox);
        } else if (standAlone) {
            platform::conPrintf("\nLoad complete - Program started\n");
        } else {
            print("Load complete - Program started", 11, 10, 7);
        }
    }
    return acked ? 0 : 1;
}
