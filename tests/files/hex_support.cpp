/*
 * Turns runs of bytes into hex text, and hex text back into chunks or runs, all through streams.
 * dump hands each run to dumpLink on one stream; chunks calls getLink until a call delivers no
 * bytes; contents takes those chunks and joins the ones whose addresses follow on. pattern
 * supplies repeatable bytes for both directions.
 */
#include "hex_support.h"

#include <cstdio>
#include <stdexcept>

#include "files/dumplink.h"
#include "files/getlink.h"

namespace hextest {

void PrintTo(const Chunk& c, std::ostream* os) {
    *os << std::hex << "{0x" << c.addr << ", " << std::dec << c.bytes.size() << " bytes, "
        << c.result << "}";
}

void PrintTo(const Span& s, std::ostream* os) {
    *os << std::hex << "{0x" << s.addr << ", " << std::dec << s.bytes.size() << " bytes}";
}

std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed) {
    std::vector<std::uint8_t> bytes(n);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        // The byte comes from bits 16 to 23 because the low bits of such a generator repeat
        // quickly: the lowest merely alternates.
        x = x * 1103515245u + 12345u;
        b = std::uint8_t(x >> 16);
    }
    return bytes;
}

std::string dump(const std::vector<Span>& runs) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&text, &size);
    if (!f) throw std::runtime_error("open_memstream failed");
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // A single run carries both flags.
        std::int16_t flags =
            (i == 0 ? kDumpFirstRun : 0) | (i + 1 == runs.size() ? kDumpLastRun : 0);
        dumpLink(f, std::int32_t(runs[i].addr), std::int16_t(runs[i].bytes.size()),
                 runs[i].bytes.data(), flags, -1);
    }
    // Closing brings `text` and `size` up to date, so it must come before they are read. The
    // buffer is the caller's to free.
    std::fclose(f);
    std::string out(text, size);
    std::free(text);
    return out;
}

std::vector<Chunk> chunks(const std::string& text, std::int16_t blkSize) {
    std::string copy = text;
    std::FILE* f = copy.empty() ? std::tmpfile() : fmemopen(copy.data(), copy.size(), "r");
    if (!f) throw std::runtime_error("fmemopen failed");
    std::vector<Chunk> out;
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(blkSize));
    for (bool first = true;; first = false) {
        std::int32_t addr = 0;
        std::int16_t n = -1;
        std::int16_t result = getLink(f, &addr, &n, buf.data(), blkSize, first, -1);
        // The last chunk can bring its bytes together with a result of -1, so the count, not the
        // result, ends the loop.
        if (n <= 0) break;
        out.push_back({std::uint32_t(addr), {buf.begin(), buf.begin() + n}, result});
    }
    std::fclose(f);
    return out;
}

std::vector<Span> contents(const std::string& text) {
    std::vector<Span> runs;
    for (const Chunk& c : chunks(text)) {
        if (!runs.empty() && runs.back().addr + runs.back().bytes.size() == c.addr)
            runs.back().bytes.insert(runs.back().bytes.end(), c.bytes.begin(), c.bytes.end());
        else
            runs.push_back({c.addr, c.bytes});
    }
    return runs;
}

}  // namespace hextest
