// The debug face of the transfers (debug level above 0): console lines of totals, timing and
// the boxes that say a transfer was discontinued, beside the exchange's own debug lines.
#pragma once

#include "board/progress.h"
#include "frame/uttime1.h"

class DebugProgress : public TransferProgress {
  public:
    // "\ntotal packets %d"; the burn's time runs from here.
    void burnBegins(std::uint64_t packets) override;
    // After the last packet "\nsector %3d. num bytes %4d   sel_bin_file = %d"; the burn's
    // error box when the packet had no ACK.
    void burnPacketAnswered(std::uint64_t n, std::uint64_t dataBytes, bool acknowledged) override;
    // "\n...total burn time = %4.1f seconds...\n".
    void burnEnds(bool complete) override;
    // The load's error box when the packet had no ACK.
    void loadPacketAnswered(std::int64_t n, bool acknowledged) override;
    // The warning box: a program that burns the EEPROM needs its time.
    void programStarted() override;

  private:
    std::uint64_t burnPackets_ = 0;
    _dostime_t burnStart_{};
};
