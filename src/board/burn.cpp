#include <algorithm>
#include <cstdio>

#include "board/burnnote.h"
#include "board/ofpfile.h"
#include "board/progress.h"
#include "board/transfer.h"
#include "board/xmit.h"
#include "frame/screenio.h"
#include "frame/uttime1.h"
#include "platform/console.h"

namespace {

constexpr char kBurnErrorBox[] =
    "\n************************************************"
    "\n*   Error acknowledge - OFP burn discontinued   *"
    "\n************************************************\n";

}  // namespace

std::int16_t burnOfp(const char* file, std::int16_t standAlone, std::int16_t quiet,
                     std::int16_t debug) {
    // The whole image first: a short or garbled one must not overwrite the board's program
    // with a part of itself.
    if (checkOfpFile(file, OfpUse::Burn, nullptr) != 0) return -1;
    std::FILE* ofp_file;
    if (openOfpFile(&ofp_file, file) != 0) return -1;
    const std::uint32_t total_ofp_words = Position_to_OFP_segment(ofp_file, debug);

    // Counted wide: a section of millions of words must not wrap to a short burn.
    const std::uint64_t total_bytes = std::uint64_t(total_ofp_words) * 4;
    std::uint64_t total_packets = (total_bytes + kPacketDataBytes - 1) / kPacketDataBytes;
    if (total_packets == 1) total_packets = 2;  // a first and a last packet, always

    const bool progress = debug <= 0 && !quiet;
    ProgressCounter counter{9, 25};
    if (debug > 0) {
        platform::conPrintf("\ntotal packets %llu", static_cast<unsigned long long>(total_packets));
    } else if (progress && standAlone) {
        platform::conPrintf("\nTotal packets: %5llu\n",
                            static_cast<unsigned long long>(total_packets));
        counter = consoleCounter("         sent: ");
    } else if (progress) {
        char line[40];
        std::snprintf(line, sizeof line, "Total packets: %5llu",
                      static_cast<unsigned long long>(total_packets));
        print(line, 8, 10, 7);
        print("         sent:     0", 9, 10, 7);
    }

    _dostime_t t0, t1;
    _dos_gettime(&t0);
    PACKET pack{};
    std::uint64_t num_bytes_sent = 0;
    std::int16_t result = 0;
    burnUnderWay(total_packets);
    for (std::uint64_t i = 1; i <= total_packets; ++i) {
        burn_sec = std::int16_t(i);
        std::uint64_t bytes = kPacketDataBytes;
        BOOT_COMMAND_TYPE command = BURN_NEXT;
        if (i == 1) {
            command = BURN_FIRST;
            bytes = std::min<std::uint64_t>(total_bytes, kPacketDataBytes);
        } else if (i == total_packets) {
            command = BURN_LAST;
            bytes = total_bytes - num_bytes_sent;
        }
        pack.head.command = std::int8_t(command);
        Read_file_bytes(ofp_file, pack.data, std::int16_t(bytes));
        pack.head.length = std::int16_t(kPacketHeadBytes + bytes);
        num_bytes_sent += bytes;
        const std::int16_t good = xmitPacket(&pack, ackWait(command), debug);
        if (progress) showCount(counter, long(i));
        if (debug > 0 && i == total_packets) {
            platform::conPrintf("\nsector %3lu. num bytes %4d", static_cast<unsigned long>(i),
                                int(bytes));
            platform::conPrintf("   sel_bin_file = %d", int(sel_bin_file));
        }
        if (!good) {
            if (debug > 0) platform::conPrintf("%s", kBurnErrorBox);
            result = 1;
            break;
        }
        burnAcknowledged(i);
    }
    burnOver();
    _dos_gettime(&t1);

    const char* verdict = result == 1 ? "Burn aborted" : "Burn complete";
    if (debug > 0) {
        platform::conPrintf("\n...total burn time = %4.1f seconds...\n", double(TimeDiff(t0, t1)));
    } else if (!quiet && standAlone) {
        platform::conPrintf("\n%s\n", verdict);
    } else if (!quiet) {
        print(verdict, 11, 10, 7);
    }
    std::fclose(ofp_file);
    return result;
}

bool programFits(std::uint32_t words, const OFP_STATUS* status) {
    return status->promAvail < 0 || words <= std::uint32_t(status->promAvail);
}
