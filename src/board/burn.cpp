#include <algorithm>
#include <cstdio>

#include "board/burnnote.h"
#include "board/ofpfile.h"
#include "board/progress.h"
#include "board/transfer.h"
#include "board/xmit.h"

std::int16_t burnOfp(const char* file, std::int16_t quiet, std::int16_t debug) {
    return burnOfp(file, *progressFace(quiet != 0, debug), debug);
}

// Returns 0 when the burn ran through, 1 at the first packet without an acknowledgement, -1 when
// the file cannot be opened. A garbled image ends the process inside the check.
std::int16_t burnOfp(const char* file, TransferProgress& progress, std::int16_t debug) {
    // The whole image first: a short or garbled one must not overwrite the board's program
    // with a part of itself.
    if (checkOfpFile(file, OfpUse::Burn, nullptr) != 0) return -1;
    std::FILE* ofp_file;
    if (openOfpFile(&ofp_file, file) != 0) return -1;
    const std::uint32_t total_ofp_words = Position_to_OFP_segment(ofp_file, debug);

    // Counted wide: a section of millions of words must not wrap to a short burn.
    const std::uint64_t total_bytes = std::uint64_t(total_ofp_words) * 4;
    // Rounds up: 300 words are 1200 bytes, sent as 512, 512 and 176.
    std::uint64_t total_packets = (total_bytes + kPacketDataBytes - 1) / kPacketDataBytes;
    if (total_packets == 1) total_packets = 2;  // a first and a last packet, always

    progress.burnBegins(total_packets);
    PACKET pack{};
    std::uint64_t num_bytes_sent = 0;
    std::int16_t result = 0;
    burnUnderWay(total_packets);
    for (std::uint64_t i = 1; i <= total_packets; ++i) {
        std::uint64_t bytes = kPacketDataBytes;
        BOOT_COMMAND_TYPE command = BURN_NEXT;
        if (i == 1) {
            command = BURN_FIRST;
            bytes = std::min<std::uint64_t>(total_bytes, kPacketDataBytes);
        } else if (i == total_packets) {
            command = BURN_LAST;
            // The rest, possibly nothing: 100 words go out whole in the first packet, and the last
            // carries its head alone.
            bytes = total_bytes - num_bytes_sent;
        }
        pack.head.command = std::int8_t(command);
        Read_file_bytes(ofp_file, pack.data, std::int16_t(bytes));
        pack.head.length = std::int16_t(kPacketHeadBytes + bytes);
        num_bytes_sent += bytes;
        const bool good = xmitPacket(&pack, ackWait(command), debug, std::int16_t(i)) != 0;
        progress.burnPacketAnswered(i, bytes, good);
        if (!good) {
            result = 1;
            break;
        }
        burnAcknowledged(i);
    }
    burnOver();
    progress.burnEnds(result == 0);
    std::fclose(ofp_file);
    return result;
}

bool programFits(std::uint32_t words, const OFP_STATUS* status) {
    // A negative promAvail sets no limit.
    return status->promAvail < 0 || words <= std::uint32_t(status->promAvail);
}
