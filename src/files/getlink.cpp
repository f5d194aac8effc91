#include "files/getlink.h"

#include <algorithm>
#include <cstring>

#include "files/hexdigits.h"
#include "platform/console.h"

namespace {

// ":", count, address and type, the data, the checksum: the longest record needs no more
// characters; the rest of a longer line is read past and ignored.
constexpr std::size_t kLineKept = 1 + 8 + 2 * kHexRecordBytes + 2;
// A line of this length or less (its line end counted as one character) is not a record.
constexpr std::size_t kShortestRecord = 10;

// What the reader knows about the file it is reading.
struct Reader {
    std::uint8_t buffer[kHexRecordBytes];  // the current data record's bytes
    std::int16_t nChar = -1;       // bytes of buffer not yet delivered; -1 at the end of the data
    std::int16_t bufPos = 0;       // the next byte of buffer to deliver
    std::uint32_t address = 0;     // the address of buffer[bufPos]
    std::uint32_t curAddress = 0;  // where the current chunk continues
    std::uint32_t curUpperL = 0;   // extended linear address * 65536
    std::uint32_t curUpperS = 0;   // extended segment address * 16
    std::int32_t lineNo = 0;       // lines read from the file
    HEX_LINES skipped = {0, 0};
    HEX_LINES badChecksums = {0, 0};
};
Reader reader;

// One line of the file without its line end, cut to kLineKept characters.
struct Line {
    char text[kLineKept];
    std::size_t kept;    // characters in text
    std::size_t length;  // characters of the whole line, its line end counted as one
};

// The stream's bytes, read ahead in blocks: lines are found with memchr instead of a call per
// character, and a zero byte is a character like any other.
struct Input {
    std::FILE* from = nullptr;
    char bytes[1 << 16];
    std::size_t pos = 0;  // the next byte of bytes to read
    std::size_t end = 0;  // bytes read into bytes
};
Input input;

// Reads the next line; false at the end of the stream with nothing read.
bool readLine(std::FILE* in, Line* line) {
    if (input.from != in) {
        input.from = in;
        input.pos = input.end = 0;
    }
    line->kept = 0;
    std::size_t length = 0;
    bool ended = false;
    while (!ended) {
        if (input.pos == input.end) {
            input.pos = 0;
            input.end = std::fread(input.bytes, 1, sizeof input.bytes, in);
            if (input.end == 0) break;
        }
        const char* from = input.bytes + input.pos;
        const std::size_t left = input.end - input.pos;
        const auto* feed = static_cast<const char*>(std::memchr(from, '\n', left));
        const std::size_t n = feed ? std::size_t(feed - from) : left;
        const std::size_t keep = std::min(n, kLineKept - line->kept);
        std::memcpy(line->text + line->kept, from, keep);
        line->kept += keep;
        length += n;
        input.pos += feed ? n + 1 : n;
        ended = feed != nullptr;
    }
    if (!ended && length == 0) return false;
    // CR LF is one line end, as a text stream on DOS reads it.
    if (ended && length == line->kept && length > 0 && line->text[length - 1] == '\r') {
        --line->kept;
        --length;
    }
    line->length = length + (ended ? 1 : 0);
    return true;
}

// The byte whose two digits stand at text[at]; -1 when they are not both there and hex.
int byteAt(const Line& line, std::size_t at) {
    if (at + 2 > line.kept) return -1;
    const std::uint16_t b = hexdigits::byte(line.text + at);
    return b < hexdigits::kNotHex ? b : -1;
}

// The 16-bit value whose four digits stand at text[at]; -1 as byteAt.
long wordAt(const Line& line, std::size_t at) {
    const int hi = byteAt(line, at), lo = byteAt(line, at + 2);
    return hi < 0 || lo < 0 ? -1 : hi * 256L + lo;
}

// The count bytes whose digits stand from text[at] on into buf; false when they are not all
// there and hex (buf may then hold some of them).
bool bytesAt(const Line& line, std::size_t at, int count, std::uint8_t* buf) {
    if (at + 2 * std::size_t(count) > line.kept) return false;
    std::uint16_t bad = 0;
    for (int i = 0; i < count; ++i) {
        const std::uint16_t b = hexdigits::byte(line.text + at + 2 * std::size_t(i));
        bad |= b;
        buf[i] = std::uint8_t(b);
    }
    return bad < hexdigits::kNotHex;
}

void countLine(HEX_LINES& lines) {
    if (lines.records++ == 0) lines.firstLine = reader.lineNo;
}

void countSkipped() {
    countLine(reader.skipped);
}

// Counts the record of `count` data bytes when its checksum, the byte after the data, does
// not bring the sum of its bytes from the byte count on to 0 (a missing one neither).
void checkSum(const Line& line, int count) {
    unsigned sum = 0;
    for (int i = 0; i < 5 + count; ++i) {
        const int b = byteAt(line, 1 + 2 * std::size_t(i));
        if (b < 0) {
            countLine(reader.badChecksums);
            return;
        }
        sum += unsigned(b);
    }
    if ((sum & 0xFF) != 0) countLine(reader.badChecksums);
}

void printBytes(std::int16_t diagLevel) {
    if (diagLevel <= 4) return;
    for (std::int16_t i = 0; i < reader.nChar; ++i)
        platform::conPrintf("  %02x", reader.buffer[reader.bufPos + i]);
    platform::conPrintf("\n");
}

// Fills the buffer with the next data record.
void nextRecord(std::FILE* in, std::int16_t firstTime, const char* what, std::int16_t diagLevel) {
    std::int32_t at = 0;
    reader.nChar = getLine(in, &at, reader.buffer, firstTime);
    reader.address = std::uint32_t(at);
    reader.bufPos = 0;
    if (diagLevel > 3)
        platform::conPrintf("%sChar: %d, Addr: %08lx\n", what, reader.nChar,
                            static_cast<unsigned long>(reader.address));
    printBytes(diagLevel);
}

}  // namespace

std::int16_t getLine(std::FILE* in, std::int32_t* addr, std::uint8_t* buf, std::int16_t firstTime) {
    if (firstTime) {
        input.from = nullptr;  // nothing read ahead from an earlier file counts
        reader.curUpperL = reader.curUpperS = 0;
        reader.lineNo = 0;
        reader.skipped = {0, 0};
        reader.badChecksums = {0, 0};
    }
    Line line;
    while (readLine(in, &line)) {
        ++reader.lineNo;
        if (line.kept == 0 || line.text[0] != ':') continue;
        const int count = byteAt(line, 1);
        const long field = wordAt(line, 3);
        const int type = byteAt(line, 7);
        if (line.length <= kShortestRecord || count < 0 || field < 0 || type < 0) {
            countSkipped();
            continue;
        }
        switch (type) {
            case 0x00: {
                if (count == 0) break;
                if (!bytesAt(line, 9, count, buf)) {
                    countSkipped();
                    break;
                }
                checkSum(line, count);
                *addr = std::int32_t(reader.curUpperL + reader.curUpperS + std::uint32_t(field));
                return std::int16_t(count);
            }
            case 0x01:
                checkSum(line, count);
                return -1;
            case 0x02:
            case 0x04: {
                const long upper = wordAt(line, 9);
                if (upper < 0) {
                    countSkipped();
                    break;
                }
                checkSum(line, count);
                if (type == 0x02)
                    reader.curUpperS = std::uint32_t(upper) << 4;
                else
                    reader.curUpperL = std::uint32_t(upper) << 16;
                break;
            }
            default:  // start addresses (03, 05) and types of no meaning here
                break;
        }
    }
    return -1;
}

std::int16_t getLink(std::FILE* in, std::int32_t* addr, std::int16_t* nBytes, std::uint8_t* dataBuf,
                     std::int16_t blkSize, std::int16_t firstTime, std::int16_t diagLevel) {
    if (diagLevel > 2)
        platform::conPrintf("Getlink: Addr: %08lx CurAddr: %08lx Nchar: %d\n",
                            static_cast<unsigned long>(reader.address),
                            static_cast<unsigned long>(reader.curAddress), reader.nChar);
    *nBytes = 0;
    if (blkSize < 1) return 0;
    if (firstTime || reader.nChar == 0) {
        nextRecord(in, firstTime, "", diagLevel);
        reader.curAddress = reader.address;
    }
    const std::uint32_t blk = std::uint32_t(blkSize);
    const std::uint32_t blockStart = reader.curAddress - reader.curAddress % blk;
    *addr = std::int32_t(reader.curAddress);
    std::int16_t result = 0;
    std::int16_t delivered = 0;
    while (delivered < blkSize) {
        if (reader.nChar == 0) nextRecord(in, 0, " -- ", diagLevel);
        if (reader.nChar < 0) {
            result = -1;
            break;
        }
        const std::uint32_t intoBlock = reader.address - blockStart;
        if (reader.address != reader.curAddress || intoBlock >= blk) {
            // The data jumps, or runs on into the next block: the rest waits for the next call.
            reader.curAddress = reader.address;
            break;
        }
        const std::uint32_t room = blk - intoBlock;
        const std::int16_t n =
            std::int16_t(room < std::uint32_t(reader.nChar) ? room : std::uint32_t(reader.nChar));
        std::memcpy(dataBuf + delivered, reader.buffer + reader.bufPos, std::size_t(n));
        delivered = std::int16_t(delivered + n);
        reader.bufPos = std::int16_t(reader.bufPos + n);
        reader.nChar = std::int16_t(reader.nChar - n);
        reader.address += std::uint32_t(n);
        reader.curAddress = reader.address;
    }
    *nBytes = delivered;
    if (diagLevel > 2)
        platform::conPrintf("Getlink end: Addr: %08lx CurAddr: %08lx Nchar: %d\n",
                            static_cast<unsigned long>(reader.address),
                            static_cast<unsigned long>(reader.curAddress), reader.nChar);
    return result;
}

HEX_LINES hexSkipped() {
    return reader.skipped;
}

HEX_LINES hexBadChecksums() {
    return reader.badChecksums;
}
