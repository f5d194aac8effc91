// The hex file reader: records and their addresses, the files it must read past, and the
// chunks it cuts.
#include "files/getlink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files/dumplink.h"
#include "hex_support.h"
#include "support/fake_terminal.h"

namespace {

using hextest::Chunk;
using hextest::Span;

// A data record (or any type) with its checksum.
std::string rec(std::uint16_t field, std::uint8_t type, const std::vector<std::uint8_t>& data) {
    // Count, address high byte, address low byte, type: the order in which a record's bytes stand
    // after the colon, and all of them go into the checksum along with the data.
    std::vector<std::uint8_t> b = {std::uint8_t(data.size()), std::uint8_t(field >> 8),
                                   std::uint8_t(field), type};
    b.insert(b.end(), data.begin(), data.end());
    std::string line = ":";
    unsigned sum = 0;
    // Two hex digits and the terminating zero.
    char two[3];
    for (std::uint8_t x : b) {
        std::snprintf(two, sizeof two, "%02X", x);
        line += two;
        sum += x;
    }
    // The checksum brings the sum of all bytes to a multiple of 256. For bytes 01 02 03 04 at
    // 0x0010 the sum is 0x1E, so E2 follows. The outer modulo matters when the sum is already such
    // a multiple: without it the value would be 0x100, three digits for a two-digit field.
    std::snprintf(two, sizeof two, "%02X", (0x100 - sum % 0x100) % 0x100);
    return line + two + "\r\n";
}
// Type 0. Only the low 16 bits of an address fit in `field`; anything above comes from an upperL
// or upperS record placed before it.
std::string data(std::uint16_t field, const std::vector<std::uint8_t>& bytes) {
    return rec(field, 0, bytes);
}
// Type 4: `v` counts in steps of 64K, high byte first. upperL(1) before data(0x20, ...) puts the
// bytes at 0x10020.
std::string upperL(std::uint16_t v) {
    return rec(0, 4, {std::uint8_t(v >> 8), std::uint8_t(v)});
}
// Type 2: `v` counts in steps of 16, so upperS(0x1000) adds 0x10000, the same as upperL(1).
std::string upperS(std::uint16_t v) {
    return rec(0, 2, {std::uint8_t(v >> 8), std::uint8_t(v)});
}
// Type 1 with no data: the bytes add up to 1, hence the checksum FF.
const std::string kEnd = ":00000001FF\r\n";

// The result of one getLine call, the address held unsigned so that 0xFFFFFFFC compares as written
// and not as a negative number. The defaulted comparison lets EXPECT_EQ compare whole vectors of
// records.
struct Record {
    std::uint32_t addr;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Record&) const = default;
};

// GoogleTest finds this through the argument's namespace, so it has to stay in the same one as
// Record.
void PrintTo(const Record& r, std::ostream* os) {
    *os << std::hex << r.addr << ":" << std::dec << r.bytes.size() << " bytes";
}

// Every data record getLine returns from `text`.
std::vector<Record> records(std::string text) {
    // fmemopen may refuse a length of 0, so an empty text is read from an empty temporary file.
    // The stream works directly on the bytes of `text`, which is why the string is taken by value
    // and must live until the fclose.
    std::FILE* f = text.empty() ? std::tmpfile() : fmemopen(text.data(), text.size(), "r");
    std::vector<Record> out;
    std::uint8_t buf[kHexRecordBytes];
    std::int32_t addr;
    // `first` is 1 for the opening call alone, which makes the reader begin afresh, and 0 from
    // then on. A negative count ends the loop before anything is stored, so `buf` and `addr` are
    // used just after a call that delivered a record.
    for (std::int16_t n, first = 1; (n = getLine(f, &addr, buf, first)) >= 0; first = 0)
        out.push_back({std::uint32_t(addr), {buf, buf + n}});
    std::fclose(f);
    return out;
}

// The expected addresses are sums: upperL(2), upperS(0x10) and field 5 give 0x20000 + 0x100 + 5 =
// 0x20105. Setting one kind leaves the other in force: after upperL(1) and upperS(1) a field of 0
// means 0x10010, and upperL(0) then brings it down to 0x10, not to 0.
TEST(GetLine, RecordsAndTheirAddresses) {
    const auto b4 = hextest::pattern(4), b16 = hextest::pattern(16, 2);
    const auto b33 = hextest::pattern(33, 3), b255 = hextest::pattern(255, 4);
    const std::string lower = ":04001000abcdef01c8\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<Record> want;
    };
    // In the row without a final line end, the record of 4 bytes has 19 characters (colon, 8
    // header digits, 8 data digits, 2 checksum digits), so substr(0, 19) drops just the CR LF.
    const Case cases[] = {
        {"plain data records", data(0x10, b4) + data(0x20, b16) + kEnd, {{0x10, b4}, {0x20, b16}}},
        {"extended linear address 0001", upperL(1) + data(0x20, b4) + kEnd, {{0x10020, b4}}},
        {"extended segment address 1000", upperS(0x1000) + data(0x20, b4) + kEnd, {{0x10020, b4}}},
        {"both kinds add up", upperL(2) + upperS(0x10) + data(0x5, b4) + kEnd, {{0x20105, b4}}},
        {"each kind keeps its value until the next of its kind",
         upperL(1) + data(0, b4) + upperS(1) + data(0, b4) + upperL(0) + data(0, b4),
         {{0x10000, b4}, {0x10010, b4}, {0x10, b4}}},
        {"highest addresses", upperL(0xFFFF) + data(0xFFFC, b4), {{0xFFFFFFFC, b4}}},
        {"start addresses, blank and comment lines change nothing",
         "\r\n# comment\r\n" + rec(0, 3, {0, 0, 0x12, 0x34}) + data(0x10, b4) + "\n" +
             rec(0, 5, {0, 0x80, 0, 0}) + "; note\r\n" + rec(0, 0x07, {1, 2}) + data(0x14, b4) +
             kEnd,
         {{0x10, b4}, {0x14, b4}}},
        {"nothing after the end-of-file record is read",
         data(0, b4) + kEnd + data(0x10, b4),
         {{0, b4}}},
        {"no end-of-file record", data(0, b4) + data(4, b4), {{0, b4}, {4, b4}}},
        {"last line without a line end",
         data(0, b4) + data(4, b4).substr(0, 19),
         {{0, b4}, {4, b4}}},
        {"LF line ends", ":0400100001020304E2\n:00000001FF\n", {{0x10, {1, 2, 3, 4}}}},
        {"lower-case digits", lower, {{0x10, {0xAB, 0xCD, 0xEF, 0x01}}}},
        {"a wrong checksum is accepted", ":0400100001020304FF\r\n", {{0x10, {1, 2, 3, 4}}}},
        {"a record without its checksum is accepted",
         ":0400100001020304\r\n",
         {{0x10, {1, 2, 3, 4}}}},
        {"records of 33 and 255 bytes are read in full",
         data(0, b33) + data(0x100, b255),
         {{0, b33}, {0x100, b255}}},
        {"a data record of 0 bytes is passed over",
         data(0, {}) + data(0x10, b4) + data(0, {}),
         {{0x10, b4}}},
        {"no data records", upperL(3) + kEnd, {}},
        {"an empty file", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(records(c.text), c.want) << c.name;
}

// Files cut short or spoilt: nothing crashes, every record that can be read is, and the rest
// is passed over and counted.
TEST(GetLine, MalformedFiles) {
    const auto b4 = hextest::pattern(4);
    const std::string good = data(0x20, b4);
    const std::string noise(10000, 'x');
    std::string longRecord = data(0x30, b4);
    // The zeros go in ahead of the CR LF, after a complete record, and bring the line to exactly
    // 10,000 characters with its line end.
    longRecord.insert(longRecord.size() - 2, std::string(10000 - longRecord.size(), '0'));
    struct Case {
        const char* name;
        std::string text;
        std::vector<Record> want;
        // How many records were passed over and the line of the first, counted from 1; {0, 0} when
        // there was none.
        HEX_LINES skipped;
    };
    // Lines that do not start with a colon are ignored without being counted, however long, while
    // a colon with something unreadable behind it counts as a skipped record. The edits rely on
    // fixed positions: index 9 is the first data digit, so replace(9, 1, "g") spoils the new upper
    // address and the old one, 0x10000, must stay. The text with a zero byte is given its length,
    // 13, because a plain literal would end at that zero.
    const Case cases[] = {
        {"a non-hex digit in the data", ":04001000010G0304E2\r\n" + good, {{0x20, b4}}, {1, 1}},
        {"a non-hex digit in the byte count",
         ":0Z00100001020304E2\r\n" + good,
         {{0x20, b4}},
         {1, 1}},
        {"a non-hex digit in the address",
         good + ":04-0100001020304E2\r\n" + good,
         {{0x20, b4}, {0x20, b4}},
         {1, 2}},
        {"a space inside a record", ":04001000 01020304E2\r\n", {}, {1, 1}},
        {"fewer digits than the count announces",
         good + ":1000100001020304E2\r\n" + good,
         {{0x20, b4}, {0x20, b4}},
         {1, 2}},
        {"cut short inside the last record", good + good.substr(0, 14), {{0x20, b4}}, {1, 2}},
        {"cut short inside the header", good + ":0400100", {{0x20, b4}}, {1, 2}},
        {"a spoilt extended address keeps the one before",
         upperL(1) + rec(0, 4, {0x00, 0x02}).replace(9, 1, "g") + good,
         {{0x10020, b4}},
         {1, 2}},
        {"short extended address records",
         upperL(1) + ":02000004\r\n" + ":0200000400\r\n" + good,
         {{0x10020, b4}},
         {2, 2}},
        {"10 characters with the line end are too short for a record",
         ":00000001\r\n" + good,
         {{0x20, b4}},
         {1, 1}},
        {"a line of 10,000 characters", noise + "\n" + good, {{0x20, b4}}, {0, 0}},
        {"a record inside a long line is not a record",
         noise.substr(0, 79) + good.substr(0, good.size() - 2) + noise + "\n" + good,
         {{0x20, b4}},
         {0, 0}},
        {"a record followed by 10,000 characters: the rest of its line is not a record",
         longRecord + good,
         {{0x30, b4}, {0x20, b4}},
         {0, 0}},
        {"a line of 10,000 characters after a colon",
         ":" + noise + "\r\n" + good,
         {{0x20, b4}},
         {1, 1}},
        {"a zero byte inside a line does not end it",
         std::string(":0400100001\0\n", 13) + good,
         {{0x20, b4}},
         {1, 1}},
        {"CR alone is not a line end",
         good.substr(0, good.size() - 1) + good,
         {{0x20, b4}},
         {0, 0}},
    };
    // records has to run first, since the counters are asked for after the reading. Each row
    // expects the counts of its own text alone, so they must start again from zero with every new
    // file.
    for (const Case& c : cases) {
        EXPECT_EQ(records(c.text), c.want) << c.name;
        EXPECT_EQ(hexSkipped().records, c.skipped.records) << c.name;
        EXPECT_EQ(hexSkipped().firstLine, c.skipped.firstLine) << c.name;
    }
}

// A wrong or missing checksum does not keep a record from being read (the table above), but
// it is counted with the line of the first, in every kind of record the reader follows.
TEST(GetLine, CountsRecordsWithAWrongChecksum) {
    const auto b4 = hextest::pattern(4);
    const std::string good = data(0x20, b4);
    std::string wrongUpper = upperL(1);
    // The last four characters are the two checksum digits and CR LF. The right checksum here is
    // F9, from 02 + 04 + 01 = 7, so 00 is certain to be wrong.
    wrongUpper.replace(wrongUpper.size() - 4, 2, "00");
    struct Case {
        const char* name;
        std::string text;
        HEX_LINES bad;
    };
    const Case cases[] = {
        {"all right", upperL(1) + upperS(2) + good + kEnd, {0, 0}},
        {"a data record", good + ":0400100001020304FF\r\n" + good, {1, 2}},
        {"a data record without one", good + good + ":0400100001020304\r\n", {1, 3}},
        {"an extended address record", good + wrongUpper + good, {1, 2}},
        {"the end-of-file record", good + ":00000001FE\r\n", {1, 2}},
        {"lower-case digits are no fault", ":0400100001020304e2\r\n", {0, 0}},
        {"several", ":0400100001020304FF\r\n" + good + ":0400100001020304\r\n", {2, 1}},
    };
    for (const Case& c : cases) {
        // The records themselves are dropped here; the call is made for the counters it leaves
        // behind.
        records(c.text);
        EXPECT_EQ(hexBadChecksums().records, c.bad.records) << c.name;
        EXPECT_EQ(hexBadChecksums().firstLine, c.bad.firstLine) << c.name;
    }
}

// The reader takes the stream in blocks of 64K: lines split at every place by a block's end,
// and a line longer than a block, read as they are.
TEST(GetLine, LinesAcrossBlocks) {
    const auto b16 = hextest::pattern(16);
    const std::string rec1 = data(0x10, b16), rec2 = data(0x20, b16);
    // The comment line takes `pad` bytes with its LF, so rec1 starts at offset `pad`. A record of
    // 16 bytes is 45 characters long: the first round starts it at 65489 and ends it two bytes
    // short of the block's end, which then cuts rec2. Later rounds move the cut back through all
    // of rec1, and the last two put it inside the comment line.
    for (std::size_t pad = 65536 - rec1.size() - 2; pad <= 65536 + 2; ++pad) {
        const std::string text = std::string(pad - 1, '#') + "\n" + rec1 + rec2;
        EXPECT_EQ(records(text), (std::vector<Record>{{0x10, b16}, {0x20, b16}})) << pad;
    }
    std::string longLine = rec1;
    // With 200,000 zeros before its line end the line runs over more than three blocks. Its record
    // must still come out once, and rec2 be found at the right place after it.
    longLine.insert(longLine.size() - 2, std::string(200000, '0'));
    EXPECT_EQ(records(longLine + rec2), (std::vector<Record>{{0x10, b16}, {0x20, b16}}));
}

TEST(GetLink, Chunks) {
    const auto b16 = hextest::pattern(16), b255 = hextest::pattern(255, 2);
    auto join = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // `n` bytes of `v` starting at `from`; the caller keeps from + n within the vector.
    auto part = [](const std::vector<std::uint8_t>& v, std::size_t from, std::size_t n) {
        return std::vector<std::uint8_t>(v.begin() + long(from), v.begin() + long(from + n));
    };
    std::string contiguous;
    std::vector<std::uint8_t> all;
    // 80 records of 16 bytes make 1280, which is 512 + 512 + 256. Each record is seeded with its
    // own address, so one that is lost, doubled or swapped changes the bytes.
    for (std::uint16_t a = 0; a < 0x500; a += 16) {
        auto b = hextest::pattern(16, a);
        contiguous += data(a, b);
        all.insert(all.end(), b.begin(), b.end());
    }
    struct Case {
        const char* name;
        std::string text;
        std::vector<Chunk> want;
    };
    // The third value of a chunk is getLink's result: 0 while data follows, -1 with the chunk that
    // met the end. Cuts depend on the address, not on the bytes gathered: 16 bytes at 0x1F8 give 8
    // up to 0x200 and 8 from there. At 0x100, 255 bytes reach 0x1FF, so one byte of the next
    // record completes the first chunk and 254 remain.
    const Case cases[] = {
        {"0x0000..0x04FF: cut at every multiple of 512",
         contiguous + kEnd,
         {{0, part(all, 0, 512), 0},
          {0x200, part(all, 512, 512), 0},
          {0x400, part(all, 1024, 256), -1}}},
        {"a gap ends a chunk",
         data(0, b16) + data(0x10, b16) + data(0x30, b16),
         {{0, join({b16, b16}), 0}, {0x30, b16, -1}}},
        {"an address that goes back ends a chunk",
         data(0x10, b16) + data(0, b16),
         {{0x10, b16, 0}, {0, b16, -1}}},
        {"a record across a multiple of 512 is split",
         data(0x1F8, b16) + kEnd,
         {{0x1F8, part(b16, 0, 8), 0}, {0x200, part(b16, 8, 8), -1}}},
        {"255-byte records across blocks",
         data(0x100, b255) + data(0x1FF, b255) + kEnd,
         {{0x100, join({b255, part(b255, 0, 1)}), 0}, {0x200, part(b255, 1, 254), -1}}},
        {"a 64K boundary crossed by extended linear address records",
         data(0xFFF0, b16) + upperL(1) + data(0, b16),
         {{0xFE00 + 0x1F0, b16, 0}, {0x10000, b16, -1}}},
        {"the same boundary by extended segment address records",
         data(0xFFF0, b16) + upperS(0x1000) + data(0, b16),
         {{0xFFF0, b16, 0}, {0x10000, b16, -1}}},
        {"the top of the address space does not wrap into a chunk at 0",
         upperL(0xFFFF) + data(0xFFF8, b16),
         {{0xFFFFFFF8, part(b16, 0, 8), 0}, {0, part(b16, 8, 8), -1}}},
        {"no data records", upperL(1) + kEnd, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(hextest::chunks(c.text), c.want) << c.name;
    // The same rule with another chunk size: from 0x1C it is 4 bytes to the next multiple of 16,
    // and the other 12 start at 0x20.
    EXPECT_EQ(hextest::chunks(data(0x1C, b16), 16),
              (std::vector<Chunk>{{0x1C, part(b16, 0, 4), 0}, {0x20, part(b16, 4, 12), -1}}));
}

TEST(GetLink, EndOfDataStaysUntilTheNextFile) {
    // The record at 0x100 stands behind the end-of-file record and must not show up in any chunk.
    std::string one = data(0, hextest::pattern(8)) + kEnd + data(0x100, hextest::pattern(4));
    std::string two = data(0x40, hextest::pattern(4, 5)) + data(0x100, hextest::pattern(4));
    std::FILE* f1 = fmemopen(one.data(), one.size(), "r");
    std::FILE* f2 = fmemopen(two.data(), two.size(), "r");
    std::uint8_t buf[512];
    std::int32_t addr = -1;
    std::int16_t n = -1;
    // Two chunks of 4; the end is met by the call after the last byte.
    EXPECT_EQ(getLink(f1, &addr, &n, buf, 4, 1, -1), 0);
    EXPECT_EQ(n, 4);
    // This chunk is filled by the last byte, so the end has not been met yet and the result is
    // still 0.
    EXPECT_EQ(getLink(f1, &addr, &n, buf, 4, 0, -1), 0);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(addr, 4);
    for (int again = 0; again < 3; ++again) {
        EXPECT_EQ(getLink(f1, &addr, &n, buf, 4, 0, -1), -1);
        EXPECT_EQ(n, 0);
    }
    // A first call begins again: the same stream from its start (what was read ahead after
    // the end-of-file record does not count), then another stream in mid-file.
    rewind(f1);
    // With room for 512 bytes the reader meets the end while still filling, so the 8 bytes and the
    // -1 arrive in the same call.
    EXPECT_EQ(getLink(f1, &addr, &n, buf, 512, 1, -1), -1);
    EXPECT_EQ(addr, 0);
    EXPECT_EQ(n, 8);
    // The jump from 0x44 to 0x100 closes this chunk after 4 bytes with data still to come, hence
    // 0. Nothing of f1's finished state may carry over.
    EXPECT_EQ(getLink(f2, &addr, &n, buf, 512, 1, -1), 0);
    EXPECT_EQ(addr, 0x40);
    EXPECT_EQ(n, 4);
    std::fclose(f1);
    std::fclose(f2);
}

TEST(GetLink, NoChunkBeforeTheFirstCall) {
    // A reader never begun has nothing to deliver, and a size below 1 delivers nothing.
    std::string text = data(0, hextest::pattern(8));
    std::FILE* f = fmemopen(text.data(), text.size(), "r");
    std::uint8_t buf[8];
    std::int32_t addr = 0;
    std::int16_t n = -1;
    // The result is 0, not -1: no bytes were delivered, but the end was not reached either. `n`
    // starts at -1 so that the 0 is known to come from the call.
    EXPECT_EQ(getLink(f, &addr, &n, buf, 0, 1, -1), 0);
    EXPECT_EQ(n, 0);
    std::fclose(f);
}

TEST(GetLink, ReadsBackWhatDumpLinkWrote) {
    // Runs as stores write them, across 64K boundaries and with jumps between them, and one
    // of the longest a call takes.
    const std::vector<Span> runs = {{0xFF00, hextest::pattern(0x300, 1)},
                                    {0x10200, hextest::pattern(0x1FD, 2)},
                                    {0x3FFFE, hextest::pattern(3, 3)},
                                    {0x12345, hextest::pattern(1000, 4)},
                                    {0x7FFF8, hextest::pattern(32767, 5)}};
    const std::string file = hextest::dump(runs);
    const auto got = hextest::chunks(file);
    // Without chunks this loop would check nothing; the comparison of contents at the end catches
    // that case.
    for (std::size_t i = 0; i < got.size(); ++i) {
        const std::uint32_t end = got[i].addr + std::uint32_t(got[i].bytes.size());
        // `end` is one past the last byte, so end - 1 is used to test that both ends lie in the
        // same 512-byte block. The run at 0x12345, for one, has to be cut at 0x12400, after 187
        // bytes.
        EXPECT_EQ(got[i].addr / 512, (end - 1) / 512) << std::hex << got[i].addr;
        // Cut only where it must be: at a multiple of 512 or where the data jumps.
        if (i + 1 < got.size() && end % 512 != 0) {
            EXPECT_NE(got[i + 1].addr, end) << i;
        }
    }
    // The first and the second run touch: their bytes read as one.
    std::vector<Span> want = {{0xFF00, runs[0].bytes}, runs[2], runs[3], runs[4]};
    // 0xFF00 + 0x300 = 0x10200, exactly where the second run starts, so five runs come back as
    // four.
    want[0].bytes.insert(want[0].bytes.end(), runs[1].bytes.begin(), runs[1].bytes.end());
    EXPECT_EQ(hextest::contents(file), want);
}

TEST(GetLink, Diagnostics) {
    // Set up before the call, so that what getLink prints ends up in term.out().
    test::FakeTerminal term;
    std::string text = ":0200100001020A\r\n";
    std::FILE* f = fmemopen(text.data(), text.size(), "r");
    std::uint8_t buf[512];
    std::int32_t addr;
    std::int16_t n;
    getLink(f, &addr, &n, buf, 512, 1, 5);
    std::fclose(f);
    // The first line shows what the last file left; the rest is this one's.
    const std::string out = term.out();
    EXPECT_EQ(out.substr(0, 15), "Getlink: Addr: ");
    // Past the first line the output is compared exactly. CurAddr 00000012 is the address after
    // the last byte, 0x10 + 2.
    EXPECT_EQ(out.substr(out.find('\n') + 1),
              "Char: 2, Addr: 00000010\n  01  02\n"
              " -- Char: -1, Addr: 00000000\n\n"
              "Getlink end: Addr: 00000000 CurAddr: 00000012 Nchar: -1\n");
}

}  // namespace
