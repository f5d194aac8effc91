// What the program image transfers tell while they run, and the faces that show it: the
// console line of the command-line burn, the loop's screen, the debug lines. The transfers
// report events; a face decides what the operator sees of them.
#pragma once

#include <cstdint>
#include <memory>

// The events of the burn, the load and the verify. A face overrides what it shows; every
// other event shows nothing (this base itself is the quiet burn's face).
class TransferProgress {
  public:
    virtual ~TransferProgress() = default;

    // A burn of `packets` packets begins.
    virtual void burnBegins(std::uint64_t /*packets*/) {}
    // Burn packet `n` (from 1), carrying `dataBytes`, was answered: ACK or not.
    virtual void burnPacketAnswered(std::uint64_t /*n*/, std::uint64_t /*dataBytes*/,
                                    bool /*acknowledged*/) {}
    // The burn is over: complete, or abandoned at a packet without ACK.
    virtual void burnEnds(bool /*complete*/) {}

    // Load section `section` (from 1) of `packets` packets begins at word address `address`.
    virtual void sectionBegins(std::int16_t /*section*/, std::int64_t /*packets*/,
                               std::int32_t /*address*/) {}
    // Load packet `n` (from 1, within its section) was answered: ACK or not.
    virtual void loadPacketAnswered(std::int64_t /*n*/, bool /*acknowledged*/) {}
    // Every section was loaded and the board acknowledged the run packet.
    virtual void programStarted() {}

    // A packet of an EEPROM block transfer was answered (a read's also when it failed).
    virtual void blockPacketAnswered() {}
    // The block file of an EEPROM block write was read, before any packet.
    virtual void blockFileRead() {}

    // The file of an Intel HEX load or store was opened, before any packet.
    virtual void hexFileOpened() {}

    // The comparison of the file with the board begins.
    virtual void verifyBegins() {}
    // The word at target address `address` differs: `fileWord` in the file, `boardWord` on the
    // board. False when the operator asked to stop the comparison.
    virtual bool differenceFound(std::uint32_t /*address*/, std::uint32_t /*fileWord*/,
                                 std::uint32_t /*boardWord*/) {
        return true;
    }
};

// The console line face (the command-line burn): "Total packets" or the section line, then
// the counter line "sent:", rewritten in place on a terminal; the final message on a line of its
// own; verify's differences a line each, the first 20 of them. `showAddress`: a section's line
// carries its start address.
std::unique_ptr<TransferProgress> consoleProgress(bool showAddress);
// The loop's screen face: the total or the section line on row 8, the counter on row 9, the
// final message on row 11; verify's listing on rows 7 to 20, 26 entries to a page, Q to stop.
std::unique_ptr<TransferProgress> screenProgress(bool showAddress);
// The debug face: the burn's total, last packet and time; the boxes of a discontinued burn or
// load and the warning after the run packet.
std::unique_ptr<TransferProgress> debugProgress();
// The face of a transfer called with these flags: the debug lines above debug level 0,
// nothing when `quiet`, the console line when `standAlone`, the loop's screen otherwise. A
// load section's address shows at debug level 0 exactly.
std::unique_ptr<TransferProgress> progressFace(bool standAlone, bool quiet, std::int16_t debug);
