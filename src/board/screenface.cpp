// The loop's screen face of the transfers: the progress at fixed places of the work area
// (rows 8 to 11), and verify's listing of differences on rows 8 to 20, a page at a time.
#include <cstdio>

#include "board/counterface.h"
#include "board/progress.h"
#include "frame/screenio.h"

namespace {

constexpr std::int16_t kCounterRow = 9;
constexpr std::int16_t kLastEntryRow = 20;
constexpr std::uint8_t kNormal = 7;

class ScreenProgress : public CountingProgress {
  public:
    using CountingProgress::CountingProgress;

    void burnBegins(std::uint64_t packets) override {
        print(burnTotalLine(packets).text, 8, 10, kNormal);
        print("         sent:     0", kCounterRow, 10, kNormal);
        counterColumn_ = 25;
    }
    void burnEnds(bool complete) override { print(burnVerdict(complete), 11, 10, kNormal); }
    void sectionBegins(std::int16_t section, std::int64_t packets, std::int32_t address) override {
        print(sectionLine(section, packets).text, 8, 10, kNormal);
        if (showAddress_) printFormatted(8, 45, kNormal, "Address: %08X", unsigned(address));
        print("sent:     0", kCounterRow, 32, kNormal);
        counterColumn_ = 38;
    }
    void programStarted() override { print(kProgramStarted, 11, 10, kNormal); }

    // The heading twice on row 7; the entries fill the left column, then the right.
    void verifyBegins() override {
        print(kDifferenceHeading, 7, 5, kNormal);
        print(kDifferenceHeading, 7, 45, kNormal);
        entryRow_ = kLastEntryRow;
        entryColumn_ = 45;
    }
    // A full page (26 entries) asks for a key: Q stops, any other key clears the page.
    bool differenceFound(std::uint32_t address, std::uint32_t fileWord,
                         std::uint32_t boardWord) override {
        if (++entryRow_ > kLastEntryRow) {
            entryRow_ = 8;
            entryColumn_ = std::int16_t(50 - entryColumn_);
        }
        print(differenceLine(address, fileWord, boardWord).text, entryRow_, entryColumn_, kNormal);
        if (entryRow_ != kLastEntryRow || entryColumn_ != 45) return true;
        if (pagePrompt()) return false;
        clearBlock(8, 0, kLastEntryRow, 79, kNormal);
        return true;
    }

  private:
    void showCount(long n) override {
        printFormatted(kCounterRow, counterColumn_, kNormal, "%5ld", n);
    }

    std::int16_t counterColumn_ = 0;         // where the counter field of this transfer starts
    std::int16_t entryRow_ = kLastEntryRow;  // where the last listing entry stands
    std::int16_t entryColumn_ = 45;
};

}  // namespace

std::unique_ptr<TransferProgress> screenProgress(bool showAddress) {
    return std::make_unique<ScreenProgress>(showAddress);
}
