#include "board/debugface.h"

#include "board/ofpfile.h"
#include "platform/console.h"

namespace {

constexpr char kBurnErrorBox[] =
    "\n************************************************"
    "\n*   Error acknowledge - OFP burn discontinued   *"
    "\n************************************************\n";

constexpr char kLoadErrorBox[] =
    "\n************************************************"
    "\n*   Error acknowldge - Load & Run discontinued *"
    "\n************************************************\n";

constexpr char kRunWarningBox[] =
    "\n************************************************"
    "\n*  Warning: Allow enough time for processing   *"
    "\n*           if this program burns EEPROM.      *"
    "\n************************************************\n";

}  // namespace

void DebugProgress::burnBegins(std::uint64_t packets) {
    burnPackets_ = packets;
    platform::conPrintf("\ntotal packets %llu", static_cast<unsigned long long>(packets));
    _dos_gettime(&burnStart_);
}

void DebugProgress::burnPacketAnswered(std::uint64_t n, std::uint64_t dataBytes,
                                       bool acknowledged) {
    if (n == burnPackets_) {
        platform::conPrintf("\nsector %3lu. num bytes %4d", static_cast<unsigned long>(n),
                            int(dataBytes));
        platform::conPrintf("   sel_bin_file = %d", int(sel_bin_file));
    }
    if (!acknowledged) platform::conPrintf("%s", kBurnErrorBox);
}

void DebugProgress::burnEnds(bool /*complete*/) {
    _dostime_t end;
    _dos_gettime(&end);
    platform::conPrintf("\n...total burn time = %4.1f seconds...\n",
                        double(TimeDiff(burnStart_, end)));
}

void DebugProgress::loadPacketAnswered(std::int64_t /*n*/, bool acknowledged) {
    if (!acknowledged) platform::conPrintf("%s", kLoadErrorBox);
}

void DebugProgress::programStarted() {
    platform::conPrintf("%s", kRunWarningBox);
}
