#include "board/screenface.h"

#include <cstdio>

#include "board/facetext.h"
#include "frame/screenio.h"

namespace {

constexpr std::int16_t kCounterRow = 9;
constexpr std::int16_t kLastEntryRow = 20;
constexpr std::uint8_t kNormal = 7;

}  // namespace

void ScreenProgress::showCount(long n) const {
    char field[24];
    std::snprintf(field, sizeof field, "%5ld", n);
    print(field, kCounterRow, counterColumn_, kNormal);
}

void ScreenProgress::burnBegins(std::uint64_t packets) {
    char line[48];
    burnTotalLine(line, packets);
    print(line, 8, 10, kNormal);
    print("         sent:     0", kCounterRow, 10, kNormal);
    counterColumn_ = 25;
}

void ScreenProgress::burnPacketAnswered(std::uint64_t n, std::uint64_t /*dataBytes*/,
                                        bool /*acknowledged*/) {
    showCount(long(n));
}

void ScreenProgress::burnEnds(bool complete) {
    print(burnVerdict(complete), 11, 10, kNormal);
}

void ScreenProgress::sectionBegins(std::int16_t section, std::int64_t packets,
                                   std::int32_t address) {
    char line[48];
    sectionLine(line, section, packets);
    print(line, 8, 10, kNormal);
    if (showAddress_) {
        std::snprintf(line, sizeof line, "Address: %08X", unsigned(address));
        print(line, 8, 45, kNormal);
    }
    print("sent:     0", kCounterRow, 32, kNormal);
    counterColumn_ = 38;
}

void ScreenProgress::loadPacketAnswered(std::int64_t n, bool /*acknowledged*/) {
    showCount(long(n));
}

void ScreenProgress::programStarted() {
    print(kProgramStarted, 11, 10, kNormal);
}

void ScreenProgress::verifyBegins() {
    print("(addr)     (file)  (memory)", 7, 5, kNormal);
    print("(addr)     (file)  (memory)", 7, 45, kNormal);
    entryRow_ = kLastEntryRow;
    entryColumn_ = 45;
}

bool ScreenProgress::differenceFound(std::uint32_t address, std::uint32_t fileWord,
                                     std::uint32_t boardWord) {
    if (++entryRow_ > kLastEntryRow) {
        entryRow_ = 8;
        entryColumn_ = std::int16_t(50 - entryColumn_);
    }
    char entry[40];
    std::snprintf(entry, sizeof entry, "%06lX    %08lX %08lX", static_cast<unsigned long>(address),
                  static_cast<unsigned long>(fileWord), static_cast<unsigned long>(boardWord));
    print(entry, entryRow_, entryColumn_, kNormal);
    if (entryRow_ != kLastEntryRow || entryColumn_ != 45) return true;
    if (pagePrompt()) return false;
    clearBlock(8, 0, kLastEntryRow, 79, kNormal);
    return true;
}
