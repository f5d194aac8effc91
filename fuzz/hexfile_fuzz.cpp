// Fuzzes the hex file reader. The first byte picks the chunk size (a power of two from 1 to
// 16384, bits 0..3), whether records are read one by one with getLine instead of in chunks
// (bit 4) and the diagnostic level (bits 5..7, less 1); the rest is the file. Every chunk
// must fit its size and its block.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "files/getlink.h"
#include "support/fake_terminal.h"

namespace {

void readRecords(std::FILE* f) {
    std::uint8_t buf[kHexRecordBytes];
    std::int32_t addr;
    for (std::int16_t n, first = 1; (n = getLine(f, &addr, buf, first)) >= 0; first = 0)
        if (n == 0 || n > kHexRecordBytes) __builtin_trap();
}

void readChunks(std::FILE* f, std::int16_t blkSize, std::int16_t diagLevel) {
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(blkSize));  // exact: overruns show
    for (bool first = true;; first = false) {
        std::int32_t addr = 0;
        std::int16_t n = -1;
        const std::int16_t result = getLink(f, &addr, &n, buf.data(), blkSize, first, diagLevel);
        if (n < 0 || n > blkSize || (result != 0 && result != -1)) __builtin_trap();
        if (n == 0) break;
        const std::uint32_t from = std::uint32_t(addr), last = from + std::uint32_t(n) - 1;
        if (from / std::uint32_t(blkSize) != last / std::uint32_t(blkSize)) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static test::FakeTerminal term;  // diagnostics stay in memory
    if (size < 1) return 0;
    std::FILE* f =
        size > 1 ? fmemopen(const_cast<std::uint8_t*>(data + 1), size - 1, "r") : std::tmpfile();
    if (!f) return 0;
    if (data[0] & 0x10)
        readRecords(f);
    else
        readChunks(f, std::int16_t(1 << (data[0] & 0x0F) % 15), std::int16_t((data[0] >> 5) - 1));
    std::fclose(f);
    term.clearOutput();
    return 0;
}
