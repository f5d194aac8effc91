// The history file: the input is the file's bytes, read as a run's start reads them. Every line
// kept could have been typed, no more than the history's lines are kept, and the next start
// reads the same lines from the file this one left, then the line added behind them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cmdloop/history.h"
#include "cmdloop/input.h"
#include "support/temp_files.h"

namespace {

bool typable(const std::string& line) {
    if (line.empty() || line.size() >= kInputLineSize) return false;
    for (unsigned char c : line) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const test::TempDir dir;
    static const std::string path = dir.path("history");
    test::writeText(path, std::string(reinterpret_cast<const char*>(data), size));

    std::vector<std::string> first;
    {
        History h;
        if (!h.open(path).empty()) std::abort();
        first = h.lines();
    }
    if (first.size() > kHistoryLines) std::abort();
    for (const std::string& line : first) {
        if (!typable(line)) std::abort();
    }
    History next;
    if (!next.open(path).empty()) std::abort();
    if (next.lines() != first) std::abort();
    next.add("DS");
    History third;
    third.open(path);
    if (third.lines().empty() || third.lines().back() != "DS") std::abort();
    return 0;
}
