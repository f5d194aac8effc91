/*
 * Keeps the simulated board's memories and status record, and carries out what packets ask of
 * them. Bus accesses go through placeOf, which turns a word address into a store, a byte offset
 * and a width from the current status record, so changing a status field moves the EEPROM windows
 * but not the stored bytes. A burn runs from BURN_FIRST to BURN_LAST with its progress in burning
 * and burnBytes, and the last packet fills in the program's status fields. Checksums read the
 * memory back through the same mapping. The serial EEPROM has its own addresses and bypasses
 * placeOf.
 */
#include "sim/core/board.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "board/packet.h"

namespace qsim {

namespace {

// Where the word at one address lives: which store, at which byte offset, how wide.
struct Place {
    // A member pointer rather than a reference, so one lookup serves both the const board of a
    // read and the writable board of a write.
    SparseBytes Board::*store;
    std::uint64_t offset;
    int width;
};

// Expects `addr` already masked to 24 bits. The size is in bytes but the window in addresses:
// 0x80000 bytes at width 4 span 0x20000 addresses, so a start of 0x400000 covers up to 0x41FFFF.
// `p` is set only on a match.
bool inRegion(std::uint32_t start, std::int32_t totalBytes, std::int32_t width, std::uint32_t addr,
              SparseBytes Board::*store, Place& p) {
    if (totalBytes <= 0) return false;
    int w = mappedWidth(width);
    std::uint32_t first = start & kAddressMask;
    std::uint64_t span = std::uint64_t(totalBytes) / w;
    // The lower bound is tested first because the unsigned subtraction would wrap for an address
    // below the window.
    if (addr < first || addr - first >= span) return false;
    p = {store, std::uint64_t(addr - first) * w, w};
    return true;
}

// The order settles overlaps: program EEPROM, then data EEPROM, then RAM for everything else.
Place placeOf(const Board& b, std::uint32_t addr) {
    const OFP_STATUS& s = b.status;
    addr &= kAddressMask;
    Place p{};
    if (inRegion(s.startAddr, s.totalBytes, s.width, addr, &Board::prom, p)) return p;
    // A dWidth of 0 or less means no data EEPROM; without this test mappedWidth would turn it into
    // 4.
    if (s.dWidth > 0 && inRegion(s.dStartAddr, s.dTotalBytes, s.dWidth, addr, &Board::drom, p))
        return p;
    return {&Board::ram, std::uint64_t(addr) * 4, 4};
}

// Byte offset of codeAddr in the program EEPROM; false when it lies outside it.
bool codeOffset(const Board& b, std::uint64_t& offset) {
    // With the defaults, 0x401000 lies 0x1000 addresses in at width 4, giving byte offset 0x4000.
    Place p = placeOf(b, b.status.codeAddr);
    if (p.store != &Board::prom) return false;
    offset = p.offset;
    return true;
}

std::uint32_t loadWord(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// CRC-32 of `words` words of memory from `addr` on, read a few pages at a time.
std::uint32_t memoryCrc(const Board& b, std::uint32_t addr, std::uint32_t words) {
    std::array<std::uint8_t, 4096> chunk;
    std::uint32_t crc = 0;
    while (words > 0) {
        std::uint32_t n = std::min<std::uint32_t>(words, chunk.size() / 4);
        // The next address must come from memoryRead, since the step depends on the width: 1024
        // words advance it by 1024 at width 4 but by 4096 at width 1.
        addr = memoryRead(b, addr, chunk.data(), int(n * 4));
        crc = crc32(crc, chunk.data(), n * 4);
        words -= n;
    }
    return crc;
}

std::uint32_t testPattern(int type, std::uint32_t addr) {
    switch (type) {
        case 1:
            return 0x00000000;
        case 2:
            return 0xFFFFFFFF;
        case 3:
            return 0xAAAAAAAA;
        case 4:
            return 0x55555555;
        case 5:
            // Address 0x21 gives bit 1, the value 2.
            return 1u << (addr % 32);  // walking one
        default:
            return addr;  // address as data
    }
}

}  // namespace

Board boardDefaults() {
    Board b;
    OFP_STATUS& s = b.status;
    std::memcpy(&s.version, "qsim", 4);
    std::memcpy(&s.release, "1.0", 4);  // with its zero byte: ends the identification text
    s.width = 4;
    s.pageSize = 128;
    s.totalBytes = 0x80000;
    s.map = 0x0001;
    s.startAddr = 0x400000;
    s.type = 0;
    s.active = -1;
    s.codeAddr = 0x401000;
    // Counted in words after the first 0x1000 addresses: (0x80000 - 0x4000) / 4 = 0x1F000.
    s.promAvail = (0x80000 - 0x1000 * 4) / 4;
    s.dWidth = 1;
    s.dPageSize = 64;
    s.dTotalBytes = 0x8000;
    s.dBankAddr = 0x0002;
    s.dStartAddr = 0x600000;
    s.dType = 0;
    return b;
}

// Callers divide by the result, so a zero or negative width in the status record must not come
// through.
int mappedWidth(std::int32_t width) {
    return width == 1 || width == 2 ? int(width) : 4;
}

std::uint32_t memoryRead(const Board& b, std::uint32_t addr, std::uint8_t* out, int n) {
    addr &= kAddressMask;
    for (int i = 0; i < n; i += 4) {
        // Looked up again for each word, because a transfer may run from one memory into another
        // of a different width.
        Place p = placeOf(b, addr);
        sparseRead(b.*p.store, p.offset, out + i, std::size_t(std::min(4, n - i)));
        addr = (addr + 4 / p.width) & kAddressMask;
    }
    return addr;
}

std::uint32_t memoryWrite(Board& b, std::uint32_t addr, const std::uint8_t* data, int n) {
    addr &= kAddressMask;
    for (int i = 0; i < n; i += 4) {
        Place p = placeOf(b, addr);
        for (int j = 0; j < 4 && i + j < n; ++j) sparseSet(b.*p.store, p.offset + j, data[i + j]);
        addr = (addr + 4 / p.width) & kAddressMask;
    }
    return addr;
}

bool serialRead(const Board& b, std::uint32_t addr, std::uint8_t* out, int n) {
    // Bytes round up to words, so 5 bytes need 2. The 64-bit sum keeps an address near 0xFFFFFFFF
    // from wrapping back into range.
    if (std::uint64_t(addr) + std::uint64_t(n + 3) / 4 > b.serialWords) return false;
    sparseRead(b.serial, std::uint64_t(addr) * 4, out, std::size_t(n));
    return true;
}

bool serialWrite(Board& b, std::uint32_t addr, const std::uint8_t* data, int n) {
    if (std::uint64_t(addr) + std::uint64_t(n + 3) / 4 > b.serialWords) return false;
    for (int i = 0; i < n; ++i) sparseSet(b.serial, std::uint64_t(addr) * 4 + i, data[i]);
    return true;
}

bool burnPacket(Board& b, int command, const std::uint8_t* data, int n) {
    // BURN_FIRST is accepted even during a burn and starts over at codeAddr.
    if (command != BURN_FIRST && !b.burning) return false;
    if (n % 4 != 0) return false;
    std::uint64_t base = 0;
    if (!codeOffset(b, base)) return false;
    std::uint64_t done = command == BURN_FIRST ? 0 : b.burnBytes;
    // The last check before anything changes, so a refused packet leaves the burn where it was.
    // With the defaults, base is 0x4000 and 0x7C000 bytes fit.
    if (base + done + std::uint64_t(n) > std::uint64_t(b.status.totalBytes)) return false;

    for (int i = 0; i < n; ++i) sparseSet(b.prom, base + done + i, data[i]);
    b.burning = command != BURN_LAST;
    b.burnBytes = std::uint32_t(done + n);
    if (command != BURN_LAST) return true;

    OFP_STATUS& s = b.status;
    std::uint32_t words = b.burnBytes / 4;
    std::uint8_t first[4];
    sparseRead(b.prom, base, first, 4);
    // The count survives eraseProgram, so a program burned after an erase still gets a new number.
    s.active = ++b.programCount;
    s.start = s.codeAddr;
    s.size = std::int32_t(words);
    s.build_ID = words > 0 ? loadWord(first) : 0;
    // Computed from the stored words, after start is set; an empty program gives 0.
    s.sChecksum = memoryCrc(b, s.start, words);
    s.checksum = s.sChecksum;
    return true;
}

void eraseProgram(Board& b) {
    std::uint64_t base = 0;
    // With codeAddr outside the program EEPROM, the whole EEPROM is erased.
    if (!codeOffset(b, base)) base = 0;
    sparseClear(b.prom, base, UINT64_MAX);
    OFP_STATUS& s = b.status;
    s.active = -1;
    s.start = 0;
    s.size = 0;
    s.build_ID = 0;
    s.checksum = 0;
    s.sChecksum = 0;
    b.burning = false;
}

OFP_STATUS currentStatus(const Board& b) {
    // Only this copy changes. sChecksum keeps the value from the burn, so the two differ once the
    // stored words have changed.
    OFP_STATUS s = b.status;
    // No more words than the EEPROM holds, whatever size the record was given.
    if (s.active >= 0 && s.size >= 0)
        s.checksum = memoryCrc(
            b, s.start,
            std::min<std::uint32_t>(s.size, std::uint32_t(std::max(0, s.totalBytes)) / 4));
    return s;
}

bool ramTest(Board& b, int type, std::uint32_t aux, TEST_STATUS& out) {
    // The top byte is an exponent: 10 means 1024 words, and 24 covers the whole address space.
    int bits = int(aux >> 24);
    if (type < 1 || type > 6 || bits > 24) return false;
    std::uint32_t start = aux & kAddressMask;
    std::uint32_t words = 1u << bits;
    std::uint32_t failures =
        std::min<std::uint32_t>(std::uint32_t(std::max(0, b.ramFailures)), words);
    // A record takes three words, so the default buffer of 0x400 words holds 341.
    std::uint32_t recorded = std::min(failures, b.failBufferWords / 3);
    for (std::uint32_t k = 0; k < recorded; ++k) {
        // Spreads the failures evenly: 3 in 1024 words lie 341 apart. The loop body runs only when
        // failures is above 0, so the division is defined.
        std::uint32_t addr = (start + k * (words / failures)) & kAddressMask;
        std::uint32_t expected = testPattern(type, addr);
        // The value read differs from the expected one in a single bit, which moves up with each
        // record.
        std::uint32_t record[3] = {addr, expected, expected ^ (1u << (k % 32))};
        memoryWrite(b, b.failBuffer + 3 * k, reinterpret_cast<const std::uint8_t*>(record), 12);
    }
    out = TEST_STATUS{1,
                      std::int32_t(failures),
                      type,
                      std::int32_t(start),
                      std::int32_t(words),
                      std::int32_t(b.failBuffer),
                      std::int32_t(recorded * 3),
                      std::int32_t(b.failBufferWords),
                      0,
                      0};
    return true;
}

// The order must match OFP_STATUS, because an index times 4 is used as the byte offset. The
// assertion below catches a changed size, not swapped names.
const char* const kStatusFields[24] = {
    "version",     "release",   "width",      "pageSize",  "totalBytes", "map",
    "startAddr",   "type",      "active",     "promAvail", "codeAddr",   "start",
    "size",        "build_ID",  "checksum",   "sChecksum", "dWidth",     "dPageSize",
    "dTotalBytes", "dBankAddr", "dStartAddr", "dType",     "spare1",     "spare2"};
static_assert(sizeof(OFP_STATUS) == sizeof kStatusFields / sizeof kStatusFields[0] * 4);

bool setStatusField(OFP_STATUS& s, const std::string& name, std::uint32_t value) {
    for (int i = 0; i < 24; ++i) {
        if (name != kStatusFields[i]) continue;
        std::memcpy(reinterpret_cast<std::uint8_t*>(&s) + 4 * i, &value, 4);
        return true;
    }
    return false;
}

std::uint32_t statusField(const OFP_STATUS& s, int index) {
    std::uint32_t v;
    std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(&s) + 4 * index, 4);
    return v;
}

bool parseNumber(const std::string& text, std::uint32_t& out) {
    const char* p = text.c_str();
    bool neg = *p == '-';
    if (neg) ++p;
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    // Refuses an empty text, a lone minus and a bare 0x.
    if (*p == 0) return false;
    unsigned long long v = 0;
    for (; *p; ++p) {
        int d =
            std::isxdigit(static_cast<unsigned char>(*p))
                ? (std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (*p | 0x20) - 'a' + 10)
                : 99;
        if (d >= base) return false;
        v = v * base + d;
        // Checked after every digit, so `v` cannot overflow its 64 bits however long the text is.
        if (v > 0xFFFFFFFFull) return false;
    }
    if (neg && (base != 10 || v > 0x80000000ull)) return false;
    // Negative values become two's complement: -2 gives 0xFFFFFFFE.
    out = neg ? std::uint32_t(0u - std::uint32_t(v)) : std::uint32_t(v);
    return true;
}

std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t n) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Undoes the final complement of the previous call, so data may be summed in pieces with the
    // same result as in one go.
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace qsim
