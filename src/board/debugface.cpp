// The debug face of the transfers (debug level above 0): console lines of totals, timing and
// the boxes that say a transfer was discontinued, beside the exchange's own debug lines.
#include "board/ofpfile.h"
#include "board/progress.h"
#include "frame/uttime1.h"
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

class DebugProgress : public TransferProgress {
  public:
    // The burn's time runs from its total line to its end.
    void burnBegins(std::uint64_t packets) override {
        burnPackets_ = packets;
        platform::conPrintf("\ntotal packets %llu", static_cast<unsigned long long>(packets));
        _dos_gettime(&burnStart_);
    }
    void burnPacketAnswered(std::uint64_t n, std::uint64_t dataBytes, bool acknowledged) override {
        if (n == burnPackets_) {
            platform::conPrintf("\nsector %3lu. num bytes %4d", static_cast<unsigned long>(n),
                                int(dataBytes));
            platform::conPrintf("   sel_bin_file = %d", int(sel_bin_file));
        }
        if (!acknowledged) platform::conPrintf("%s", kBurnErrorBox);
    }
    void burnEnds(bool) override {
        _dostime_t end;
        _dos_gettime(&end);
        platform::conPrintf("\n...total burn time = %4.1f seconds...\n",
                            double(TimeDiff(burnStart_, end)));
    }

    void loadPacketAnswered(std::int64_t, bool acknowledged) override {
        if (!acknowledged) platform::conPrintf("%s", kLoadErrorBox);
    }
    // A program that burns the EEPROM needs its time before the board answers again.
    void programStarted() override { platform::conPrintf("%s", kRunWarningBox); }

  private:
    std::uint64_t burnPackets_ = 0;
    _dostime_t burnStart_{};
};

}  // namespace

std::unique_ptr<TransferProgress> debugProgress() {
    return std::make_unique<DebugProgress>();
}
