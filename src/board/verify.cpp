#include <algorithm>
#include <cstdio>

#include "board/ofpfile.h"
#include "board/packet.h"
#include "board/query.h"
#include "board/transfer.h"

namespace {

constexpr int kBlockWords = kPacketDataBytes / 4;

}  // namespace

std::int16_t verifyOfp(const char* file, const OFP_STATUS* status, TransferProgress& progress,
                       std::int16_t debug) {
    std::FILE* ofp_file;
    if (openOfpFile(&ofp_file, file) != 0) return -1;
    std::uint32_t total_ofp_words = Position_to_OFP_segment(ofp_file, debug);
    // A record without a width (a failed status query) steps one word per address.
    const std::int32_t width = status->width != 0 ? status->width : 4;
    std::uint32_t addr = status->start;
    bool readGood = true;

    progress.verifyBegins();
    bool quit = false;
    long error = 0;

    std::uint32_t fileData[kBlockWords];
    std::uint32_t memData[kBlockWords];
    while (total_ofp_words > 0 && readGood && !quit) {
        const std::int16_t nWds =
            std::int16_t(std::min<std::uint32_t>(total_ofp_words, kBlockWords));
        Read_file_bytes(ofp_file, fileData, std::int16_t(4 * nWds));
        readGood = GetDataBlock(READ_MEMORY, memData, nWds, addr, debug) != 0;
        // Leaves before the compare, since memData does not hold a whole block; differences
        // counted so far give way to -2.
        if (!readGood) break;
        for (int i = 0; i < nWds && !quit; ++i) {
            if (fileData[i] == memData[i]) continue;
            ++error;
            // Words are 4 bytes but addresses step by width: with width 2, word 3 lies at addr +
            // 6. A false reply stops the verify, and the count so far is returned.
            quit = !progress.differenceFound(addr + std::uint32_t(i * 4 / width), fileData[i],
                                             memData[i]);
        }
        addr += std::uint32_t(nWds * 4) / std::uint32_t(width);
        total_ofp_words -= std::uint32_t(nWds);
    }
    std::fclose(ofp_file);
    // More differences than a 16-bit count holds still read as differences, never as -1/-2.
    return readGood ? std::int16_t(std::min(error, 32767L)) : -2;
}
