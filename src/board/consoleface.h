// The console line face of the transfers (the command-line burn): plain console lines, and a
// counter line that is rewritten in place on a terminal and written once into a log.
#pragma once

#include "board/progress.h"

class ConsoleProgress : public TransferProgress {
  public:
    // `showAddress`: a load section's line carries its start address.
    explicit ConsoleProgress(bool showAddress) : showAddress_(showAddress) {}

    // "\nTotal packets: %5d\n", then the counter line at 0.
    void burnBegins(std::uint64_t packets) override;
    // The counter line at n.
    void burnPacketAnswered(std::uint64_t n, std::uint64_t dataBytes, bool acknowledged) override;
    // "\nBurn complete\n" or "\nBurn aborted\n".
    void burnEnds(bool complete) override;
    // The section line (with "   Address: %08X" when asked), then the counter line at 0.
    void sectionBegins(std::int16_t section, std::int64_t packets, std::int32_t address) override;
    // The counter line at n.
    void loadPacketAnswered(std::int64_t n, bool acknowledged) override;
    // "\nLoad complete - Program started\n".
    void programStarted() override;

  private:
    bool showAddress_;
};
