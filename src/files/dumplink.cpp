#include "files/dumplink.h"

#include <cstring>

#include "files/hexdigits.h"
#include "platform/console.h"

namespace {

// The upper address half last announced. No half (0..0xFFFF) equals the start value, so the
// first data record of every file gets its extended linear address record.
constexpr std::uint32_t kNoUpper = 0x000FFFFF;
std::uint32_t curUpper = kNoUpper;

// ":" + count, address, type + 255 data bytes + checksum, two digits each, and CR LF.
constexpr std::size_t kLongestRecord = 1 + 2 * (4 + 255 + 1) + 2;

// Writes one record of `type` with the given address field and data, checksum and CR LF.
bool putRecord(std::FILE* out, std::uint16_t field, std::uint8_t type, const std::uint8_t* data,
               std::uint8_t count) {
    char line[kLongestRecord];
    char* p = line;
    *p++ = ':';
    const std::uint8_t head[4] = {count, std::uint8_t(field >> 8), std::uint8_t(field), type};
    unsigned sum = 0;
    for (std::uint8_t b : head) {
        hexdigits::put(p, b);
        p += 2;
        sum += b;
    }
    for (std::uint8_t i = 0; i < count; ++i) {
        hexdigits::put(p, data[i]);
        p += 2;
        sum += data[i];
    }
    hexdigits::put(p, std::uint8_t(-sum));
    p += 2;
    *p++ = '\r';
    *p++ = '\n';
    const std::size_t n = std::size_t(p - line);
    return std::fwrite(line, 1, n, out) == n;
}

}  // namespace

std::int16_t dumpLine(std::FILE* out, std::int32_t* addr, std::int16_t nChar,
                      const std::uint8_t* buf, std::int16_t firstTime) {
    if (nChar < 1 || nChar > 16) return 0;
    if (firstTime) curUpper = kNoUpper;
    const std::uint32_t at = std::uint32_t(*addr);
    std::int16_t lines = 0;
    if (at >> 16 != curUpper) {
        curUpper = at >> 16;
        const std::uint8_t upper[2] = {std::uint8_t(curUpper >> 8), std::uint8_t(curUpper)};
        if (!putRecord(out, 0, 4, upper, 2)) return -1;
        ++lines;
    }
    if (!putRecord(out, std::uint16_t(at), 0, buf, std::uint8_t(nChar))) return -1;
    *addr = std::int32_t(at + std::uint32_t(nChar));
    return std::int16_t(lines + 1);
}

std::int16_t dumpLink(std::FILE* out, std::int32_t addr, std::int16_t nBytes,
                      const std::uint8_t* dataBuf, std::int16_t flags, std::int16_t diagLevel) {
    if (diagLevel > 2)
        platform::conPrintf("Dumplink: Addr: %08lx Nchar: %d\n",
                            static_cast<unsigned long>(std::uint32_t(addr)), nBytes);
    // A stream that failed in an earlier run stays failed: its file already has a hole.
    if (std::ferror(out)) return -1;
    // Reset here, not only in dumpLine: a first run may hold no bytes.
    if (flags & kDumpFirstRun) curUpper = kNoUpper;
    std::int16_t lines = 0;
    for (std::int16_t left = nBytes; left > 0;) {
        const std::int16_t toBoundary = std::int16_t(16 - (std::uint32_t(addr) & 0xF));
        const std::int16_t n = left < toBoundary ? left : toBoundary;
        const std::int16_t written = dumpLine(out, &addr, n, dataBuf, 0);
        if (written < 0) return -1;
        lines = std::int16_t(lines + written);
        dataBuf += n;
        left = std::int16_t(left - n);
    }
    if (flags & kDumpLastRun) {
        if (!putRecord(out, 0, 1, nullptr, 0) || std::fflush(out) != 0) return -1;
        ++lines;
    }
    return lines;
}
