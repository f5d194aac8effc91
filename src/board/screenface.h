// The loop's screen face of the transfers: the progress at fixed places of the work area
// (rows 8 to 11), and verify's listing of differences on rows 8 to 20, a page at a time.
#pragma once

#include "board/progress.h"

class ScreenProgress : public TransferProgress {
  public:
    // `showAddress`: a load section's line carries its start address.
    explicit ScreenProgress(bool showAddress) : showAddress_(showAddress) {}

    // "Total packets: %5d" on row 8 and "sent:" with the counter at 0 on row 9.
    void burnBegins(std::uint64_t packets) override;
    // The counter at n.
    void burnPacketAnswered(std::uint64_t n, std::uint64_t dataBytes, bool acknowledged) override;
    // "Burn complete" or "Burn aborted" on row 11.
    void burnEnds(bool complete) override;
    // The section line on row 8 (with "Address: %08X" when asked), "sent:" with the counter
    // at 0 on row 9.
    void sectionBegins(std::int16_t section, std::int64_t packets, std::int32_t address) override;
    // The counter at n.
    void loadPacketAnswered(std::int64_t n, bool acknowledged) override;
    // "Load complete - Program started" on row 11.
    void programStarted() override;
    // The listing's heading, twice on row 7; the listing starts afresh.
    void verifyBegins() override;
    // The next entry of the listing, down the left column, then the right; a full page (26
    // entries) asks for a key: Q stops (false), any other key clears the page.
    bool differenceFound(std::uint32_t address, std::uint32_t fileWord,
                         std::uint32_t boardWord) override;

  private:
    // Writes n with "%5ld" into the counter field.
    void showCount(long n) const;

    bool showAddress_;
    std::int16_t counterColumn_ = 0;  // row 9: where the counter field of the transfer starts
    std::int16_t entryRow_ = 20;      // where the last listing entry stands
    std::int16_t entryColumn_ = 45;
};
