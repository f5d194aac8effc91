// The loop's screen face of the transfers: the progress at fixed places of the work area
// (rows 8 to 11), and verify's listing of differences on rows 8 to 20, a page at a time.
#include "cmdloop/screenface.h"

#include "board/counterface.h"
#include "cmdloop/layout.h"
#include "frame/screenio.h"

namespace {

constexpr std::int16_t kBurnCounterColumn = 25;     // the burn's counter field, after "sent:"
constexpr std::int16_t kSectionSentColumn = 32;     // a load section's "sent:"
constexpr std::int16_t kSectionCounterColumn = 38;  // a load section's counter field
constexpr std::int16_t kAddressColumn = 45;         // a load section's "Address:"
constexpr std::int16_t kLeftEntryColumn = 5;        // the listing's two columns
constexpr std::int16_t kRightEntryColumn = 45;

class ScreenProgress : public CountingProgress {
  public:
    using CountingProgress::CountingProgress;

    void burnBegins(std::uint64_t packets) override {
        print(burnTotalLine(packets).text, kProgressRow, kResultColumn, kNormal);
        print("         sent:     0", kCounterRow, kResultColumn, kNormal);
        counterColumn_ = kBurnCounterColumn;
    }
    void burnEnds(bool complete) override {
        print(burnVerdict(complete), kTransferEndRow, kResultColumn, kNormal);
    }
    void sectionBegins(std::int16_t section, std::int64_t packets, std::int32_t address) override {
        print(sectionLine(section, packets).text, kProgressRow, kResultColumn, kNormal);
        if (showAddress_)
            printFormatted(kProgressRow, kAddressColumn, kNormal, "Address: %08X",
                           unsigned(address));
        print("sent:     0", kCounterRow, kSectionSentColumn, kNormal);
        counterColumn_ = kSectionCounterColumn;
    }
    void programStarted() override {
        print(kProgramStarted, kTransferEndRow, kResultColumn, kNormal);
    }

    // The heading twice on row 7; the entries fill the left column, then the right.
    void verifyBegins() override {
        print(kDifferenceHeading, kListingHeadingRow, kLeftEntryColumn, kNormal);
        print(kDifferenceHeading, kListingHeadingRow, kRightEntryColumn, kNormal);
        entryRow_ = kWorkLastRow;
        entryColumn_ = kRightEntryColumn;
    }
    // A full page (26 entries) asks for a key: Q stops, any other key clears the page.
    bool differenceFound(std::uint32_t address, std::uint32_t fileWord,
                         std::uint32_t boardWord) override {
        if (++entryRow_ > kWorkLastRow) {
            entryRow_ = kListingFirstRow;
            entryColumn_ = entryColumn_ == kLeftEntryColumn ? kRightEntryColumn : kLeftEntryColumn;
        }
        print(differenceLine(address, fileWord, boardWord).text, entryRow_, entryColumn_, kNormal);
        if (entryRow_ != kWorkLastRow || entryColumn_ != kRightEntryColumn) return true;
        if (pagePrompt()) return false;
        clearBlock(kListingFirstRow, 0, kWorkLastRow, kLastColumn, kNormal);
        return true;
    }

  private:
    void showCount(long n) override {
        printFormatted(kCounterRow, counterColumn_, kNormal, "%5ld", n);
    }

    std::int16_t counterColumn_ = 0;        // where the counter field of this transfer starts
    std::int16_t entryRow_ = kWorkLastRow;  // where the last listing entry stands
    std::int16_t entryColumn_ = kRightEntryColumn;
};

}  // namespace

std::unique_ptr<TransferProgress> screenProgress(bool showAddress) {
    return std::make_unique<ScreenProgress>(showAddress);
}

std::unique_ptr<TransferProgress> loopProgressFace(std::int16_t debug) {
    if (debug > 0) return debugProgress();
    return screenProgress(debug == 0);
}
