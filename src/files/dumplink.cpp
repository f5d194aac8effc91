#include "files/dumplink.h"

#include "files/hexdigits.h"
#include "platform/console.h"

namespace {

// The upper address half last announced. No half (0..0xFFFF) equals the start value, so the
// first data record of every file gets its extended linear address record.
constexpr std::uint32_t kNoUpper = 0x000FFFFF;
std::uint32_t curUpper = kNoUpper;

// ":", count, address, type, 16 data bytes and the checksum, two digits each, and CR LF.
constexpr std::size_t kLongestRecord = 1 + 2 * (4 + 16 + 1) + 2;
// What one data record may take: itself and the extended linear address record before it.
constexpr std::size_t kLongestLine = 2 * kLongestRecord;

// Spells one record with its checksum and CR LF at out; the characters written.
std::size_t putRecord(char* out, std::uint16_t field, std::uint8_t type, const std::uint8_t* data,
                      std::uint8_t count) {
    char* p = out;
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
    return std::size_t(p - out);
}

// Spells the data record of nChar (1..16) bytes at `at`, after the extended linear address
// record it needs, at out (room for kLongestLine); the characters written. *lines counts them.
std::size_t putLine(char* out, std::uint32_t at, std::uint8_t nChar, const std::uint8_t* buf,
                    std::int16_t* lines) {
    std::size_t n = 0;
    if (at >> 16 != curUpper) {
        curUpper = at >> 16;
        const std::uint8_t upper[2] = {std::uint8_t(curUpper >> 8), std::uint8_t(curUpper)};
        n += putRecord(out, 0, 4, upper, 2);
        ++*lines;
    }
    n += putRecord(out + n, std::uint16_t(at), 0, buf, nChar);
    ++*lines;
    return n;
}

bool writeAll(std::FILE* out, const char* text, std::size_t n) {
    return std::fwrite(text, 1, n, out) == n;
}

}  // namespace

std::int16_t dumpLine(std::FILE* out, std::int32_t* addr, std::int16_t nChar,
                      const std::uint8_t* buf, std::int16_t firstTime) {
    if (nChar < 1 || nChar > 16) return 0;
    if (firstTime) curUpper = kNoUpper;
    char text[kLongestLine];
    std::int16_t lines = 0;
    const std::uint32_t at = std::uint32_t(*addr);
    if (!writeAll(out, text, putLine(text, at, std::uint8_t(nChar), buf, &lines))) return -1;
    *addr = std::int32_t(at + std::uint32_t(nChar));
    return lines;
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
    // The run's records are gathered and written a few kilobytes at a time, always with room
    // left for the end-of-file record.
    char text[8192];
    std::size_t used = 0;
    std::int16_t lines = 0;
    std::uint32_t at = std::uint32_t(addr);
    for (std::int16_t left = nBytes; left > 0;) {
        const std::int16_t toBoundary = std::int16_t(16 - (at & 0xF));
        const std::int16_t n = left < toBoundary ? left : toBoundary;
        if (used + kLongestLine + kLongestRecord > sizeof text) {
            if (!writeAll(out, text, used)) return -1;
            used = 0;
        }
        used += putLine(text + used, at, std::uint8_t(n), dataBuf, &lines);
        at += std::uint32_t(n);
        dataBuf += n;
        left = std::int16_t(left - n);
    }
    if (flags & kDumpLastRun) {
        used += putRecord(text + used, 0, 1, nullptr, 0);
        ++lines;
    }
    if (!writeAll(out, text, used)) return -1;
    if ((flags & kDumpLastRun) && std::fflush(out) != 0) return -1;
    return lines;
}
