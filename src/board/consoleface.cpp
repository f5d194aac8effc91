// The console line face of the transfers (the command-line burn): plain console lines, and a
// counter line that is rewritten in place on a terminal and written once into a log.
#include "board/counterface.h"
#include "board/progress.h"
#include "platform/console.h"

namespace {

// Verify's differences listed on the console: what a screen shows, the rest only counted.
constexpr long kListedDifferences = 20;

class ConsoleProgress : public CountingProgress {
  public:
    using CountingProgress::CountingProgress;

    void burnBegins(std::uint64_t packets) override {
        platform::conPrintf("\n%s\n", burnTotalLine(packets).text);
        showCount(0);
    }
    void burnEnds(bool complete) override { platform::conPrintf("\n%s\n", burnVerdict(complete)); }
    void sectionBegins(std::int16_t section, std::int64_t packets, std::int32_t address) override {
        platform::conPrintf("\n%s", sectionLine(section, packets).text);
        if (showAddress_) platform::conPrintf("   Address: %08X", unsigned(address));
        platform::conPrintf("\n");
        showCount(0);
    }
    void programStarted() override { platform::conPrintf("\n%s\n", kProgramStarted); }
    // The heading comes with the first difference, so a good verify lists nothing.
    bool differenceFound(std::uint32_t address, std::uint32_t fileWord,
                         std::uint32_t boardWord) override {
        ++differences_;
        if (differences_ == 1) platform::conPrintf("%s\n", kDifferenceHeading);
        if (differences_ <= kListedDifferences)
            platform::conPrintf("%s\n", differenceLine(address, fileWord, boardWord).text);
        if (differences_ == kListedDifferences + 1)
            platform::conPrintf("... only the first %ld differences are listed\n",
                                kListedDifferences);
        return true;
    }

  private:
    void showCount(long n) override { platform::conStatus("         sent: %5ld", n); }

    long differences_ = 0;
};

}  // namespace

std::unique_ptr<TransferProgress> consoleProgress(bool showAddress) {
    return std::make_unique<ConsoleProgress>(showAddress);
}
