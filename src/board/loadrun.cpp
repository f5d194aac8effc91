#include <cstdio>

#include "board/ofpfile.h"
#include "board/progress.h"
#include "board/transfer.h"
#include "board/xmit.h"

namespace {

constexpr std::int32_t sector_bytes = kPacketDataBytes;

// Least significant byte first: 10 02 00 00 in hex is 0x210. A file that ends here ends the
// process in Read_file_bytes.
std::int32_t readInt32(std::FILE* f) {
    std::uint8_t b[4];
    Read_file_bytes(f, b, 4);
    return std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                        std::uint32_t(b[3]) << 24);
}

}  // namespace

// Returns 0 once the run packet is acknowledged, 1 when a packet was not or the image holds no
// section, -1 when the file cannot be opened.
std::int16_t loadRamAndRunOfp(const char* file, TransferProgress& progress, std::int16_t debug) {
    // The whole image first: a short or garbled one is refused before anything is loaded.
    if (checkOfpFile(file, OfpUse::Load, nullptr) != 0) return -1;
    std::FILE* ofp_file;
    if (openOfpFile(&ofp_file, file) != 0) return -1;

    PACKET pack{};
    pack.head.command = LOAD_RAM;
    pack.head.blockNum = 0;
    // Stays 0 if no section is found, so that nothing is run.
    std::int16_t acked = 0;
    bool first_section = true;
    std::int16_t section_number = 0;
    std::int32_t ofp_prog_start_addr = 0;

    for (bool loading = true; loading;) {
        const std::int32_t ofp_sec_size = readInt32(ofp_file);
        if (ofp_sec_size <= 0) break;
        ++section_number;
        const std::int32_t ofp_sec_start_addr = readInt32(ofp_file);
        if (first_section) {
            // The program starts at the first section's address, wherever later sections load.
            ofp_prog_start_addr = ofp_sec_start_addr;
            first_section = false;
        }
        // Counted wide: a size near 2^31 words must not wrap.
        const std::int64_t section_bytes = std::int64_t(ofp_sec_size) * 4;
        const std::int64_t total_sectors = (section_bytes + sector_bytes - 1) / sector_bytes;
        progress.sectionBegins(section_number, total_sectors, ofp_sec_start_addr);

        for (std::int64_t i = 1; i <= total_sectors; ++i) {
            // Addresses count words, and a full packet holds 128 of them: with a start of 0x1000
            // the third packet goes to 0x1100.
            pack.head.aux = std::uint32_t(ofp_sec_start_addr) + std::uint32_t((i - 1) * 128);
            // Every packet but the last is full; a section of 300 words ends with 1200 - 2 * 512 =
            // 176 bytes.
            const std::int64_t bytes = i < total_sectors
                                           ? sector_bytes
                                           : section_bytes - (total_sectors - 1) * sector_bytes;
            pack.head.length = std::int16_t(kPacketHeadBytes + bytes);
            Read_file_bytes(ofp_file, pack.data, std::int16_t(bytes));
            acked = xmitPacket(&pack, ackWait(LOAD_RAM), debug, std::int16_t(i));
            progress.loadPacketAnswered(i, acked != 0);
            if (!acked) {
                // The break leaves only the packet loop; this flag stops the sections too.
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
        // Only a board that took the run packet runs the program.
        if (acked) progress.programStarted();
    }
    return acked ? 0 : 1;
}
