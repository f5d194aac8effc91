#include <algorithm>
#include <cstdio>

#include "board/ofpfile.h"
#include "board/packet.h"
#include "board/query.h"
#include "board/transfer.h"
#include "frame/screenio.h"

namespace {

constexpr int kBlockWords = kPacketDataBytes / 4;

// Shows the full page and waits for the operator; true when he asked to quit.
bool pageFull() {
    if (pagePrompt()) return true;
    clearBlock(8, 0, 20, 79, 7);
    return false;
}

}  // namespace

std::int16_t verifyOfp(const char* file, const OFP_STATUS* status, std::int16_t debug) {
    std::FILE* ofp_file;
    if (openOfpFile(&ofp_file, file) != 0) return -1;
    std::uint32_t total_ofp_words = Position_to_OFP_segment(ofp_file, debug);
    // A record without a width (a failed status query) steps one word per address.
    const std::int32_t width = status->width != 0 ? status->width : 4;
    std::uint32_t addr = status->start;
    bool readGood = true;

    print("(addr)     (file)  (memory)", 7, 5, 7);
    print("(addr)     (file)  (memory)", 7, 45, 7);
    std::int16_t mrow = 20, mcol = 45;
    bool quit = false;
    long error = 0;

    std::uint32_t fileData[kBlockWords];
    std::uint32_t memData[kBlockWords];
    while (total_ofp_words > 0 && readGood && !quit) {
        const std::int16_t nWds =
            std::int16_t(std::min<std::uint32_t>(total_ofp_words, kBlockWords));
        Read_file_bytes(ofp_file, fileData, std::int16_t(4 * nWds));
        readGood = GetDataBlock(READ_MEMORY, memData, nWds, addr, debug) != 0;
        if (!readGood) break;
        for (int i = 0; i < nWds && !quit; ++i) {
            if (fileData[i] == memData[i]) continue;
            if (++mrow > 20) {
                mrow = 8;
                mcol = std::int16_t(50 - mcol);
            }
            ++error;
            char entry[40];
            std::snprintf(entry, sizeof entry, "%06lX    %08lX %08lX",
                          static_cast<unsigned long>(addr + std::uint32_t(i * 4 / width)),
                          static_cast<unsigned long>(fileData[i]),
                          static_cast<unsigned long>(memData[i]));
            print(entry, mrow, mcol, 7);
            if (mrow == 20 && mcol == 45) quit = pageFull();
        }
        addr += std::uint32_t(nWds * 4) / std::uint32_t(width);
        total_ofp_words -= std::uint32_t(nWds);
    }
    std::fclose(ofp_file);
    // More differences than a 16-bit count holds still read as differences, never as -1/-2.
    return readGood ? std::int16_t(std::min(error, 32767L)) : -2;
}
