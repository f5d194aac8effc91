// What the console face and the screen face of the transfers share: the packet counter that
// every answered packet moves on, and the texts both show.
#pragma once

#include <cstdint>
#include <cstdio>

#include "board/progress.h"

// A face with a packet counter: every answered packet, of a burn or a load, shows its number.
class CountingProgress : public TransferProgress {
  public:
    // `showAddress`: a load section's line carries its start address.
    explicit CountingProgress(bool showAddress) : showAddress_(showAddress) {}
    // The counter at n.
    void burnPacketAnswered(std::uint64_t n, std::uint64_t, bool) final { showCount(long(n)); }
    // The counter at n.
    void loadPacketAnswered(std::int64_t n, bool) final { showCount(long(n)); }

  protected:
    // Shows `n` in the counter field.
    virtual void showCount(long n) = 0;

    const bool showAddress_;
};

// One line of a face's text.
struct FaceLine {
    char text[48];
};

// The burn's total line, "Total packets: %5llu".
inline FaceLine burnTotalLine(std::uint64_t packets) {
    FaceLine line;
    std::snprintf(line.text, sizeof line.text, "Total packets: %5llu",
                  static_cast<unsigned long long>(packets));
    return line;
}

// A load section's line, "Section: %2d  total packets: %5lld".
inline FaceLine sectionLine(std::int16_t section, std::int64_t packets) {
    FaceLine line;
    std::snprintf(line.text, sizeof line.text, "Section: %2d  total packets: %5lld", int(section),
                  static_cast<long long>(packets));
    return line;
}

// The burn's final message.
inline const char* burnVerdict(bool complete) {
    return complete ? "Burn complete" : "Burn aborted";
}

// The heading of verify's listing.
inline constexpr char kDifferenceHeading[] = "(addr)     (file)  (memory)";

// One entry of verify's listing: the target address, the file's word, the board's word.
inline FaceLine differenceLine(std::uint32_t address, std::uint32_t fileWord,
                               std::uint32_t boardWord) {
    FaceLine line;
    std::snprintf(line.text, sizeof line.text, "%06lX    %08lX %08lX",
                  static_cast<unsigned long>(address), static_cast<unsigned long>(fileWord),
                  static_cast<unsigned long>(boardWord));
    return line;
}

// The load's final message, once the run packet went out.
inline constexpr char kProgramStarted[] = "Load complete - Program started";
