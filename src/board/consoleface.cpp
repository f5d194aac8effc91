#include "board/consoleface.h"

#include "board/facetext.h"
#include "platform/console.h"

namespace {

void showCount(long n) {
    platform::conStatus("         sent: %5ld", n);
}

}  // namespace

void ConsoleProgress::burnBegins(std::uint64_t packets) {
    char line[48];
    burnTotalLine(line, packets);
    platform::conPrintf("\n%s\n", line);
    showCount(0);
}

void ConsoleProgress::burnPacketAnswered(std::uint64_t n, std::uint64_t /*dataBytes*/,
                                         bool /*acknowledged*/) {
    showCount(long(n));
}

void ConsoleProgress::burnEnds(bool complete) {
    platform::conPrintf("\n%s\n", burnVerdict(complete));
}

void ConsoleProgress::sectionBegins(std::int16_t section, std::int64_t packets,
                                    std::int32_t address) {
    char line[48];
    sectionLine(line, section, packets);
    platform::conPrintf("\n%s", line);
    if (showAddress_) platform::conPrintf("   Address: %08X", unsigned(address));
    platform::conPrintf("\n");
    showCount(0);
}

void ConsoleProgress::loadPacketAnswered(std::int64_t n, bool /*acknowledged*/) {
    showCount(long(n));
}

void ConsoleProgress::programStarted() {
    platform::conPrintf("\n%s\n", kProgramStarted);
}
