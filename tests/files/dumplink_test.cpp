// The hex dump writer: the records it writes, the line counts, and its write errors.
#include "files/dumplink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hex_support.h"
#include "support/fake_terminal.h"

namespace {

using hextest::Span;

// The five words 1..5, least significant byte first.
std::vector<std::uint8_t> words1to5() {
    std::vector<std::uint8_t> b;
    for (std::uint8_t w = 1; w <= 5; ++w) b.insert(b.end(), {w, 0, 0, 0});
    return b;
}

TEST(DumpLink, FilesAsWritten) {
    struct Case {
        const char* name;
        std::vector<Span> runs;
        std::string file;
    };
    const std::vector<std::uint8_t> abcd = {0x44, 0x43, 0x42, 0x41};
    const Case cases[] = {
        {"five words from 0x10",
         {{0x10, words1to5()}},
         ":020000040000FA\r\n"
         ":1000100001000000020000000300000004000000D6\r\n"
         ":0400200005000000D7\r\n"
         ":00000001FF\r\n"},
        {"checksum E2",
         {{0x10, abcd}},
         ":020000040000FA\r\n:0400100044434241E2\r\n:00000001FF\r\n"},
        {"an empty first and last run: the end-of-file record alone",
         {{0x1234, {}}},
         ":00000001FF\r\n"},
        {"4 bytes from 0x1C: one record",
         {{0x1C, abcd}},
         ":020000040000FA\r\n:04001C0044434241D6\r\n:00000001FF\r\n"},
        {"upper half of the first record announced, whatever it is",
         {{0xABCD0000u, {0xFF}}},
         ":02000004ABCD82\r\n:01000000FF00\r\n:00000001FF\r\n"},
        {"upper halves change within a run at the 64K boundary",
         {{0xFFFF, {1, 2}}},
         ":020000040000FA\r\n:01FFFF000100\r\n:020000040001F9\r\n:0100000002FD\r\n"
         ":00000001FF\r\n"},
        {"a later run at another upper half",
         {{0x0, {7}}, {0x30000, {8}}},
         ":020000040000FA\r\n:0100000007F8\r\n:020000040003F7\r\n:0100000008F7\r\n"
         ":00000001FF\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(hextest::dump(c.runs), c.file) << c.name;
}

// The record lengths and their addresses, without the extended address records.
std::vector<std::pair<std::string, int>> dataRecords(const std::string& file) {
    std::vector<std::pair<std::string, int>> recs;
    for (std::size_t at = 0; (at = file.find(':', at)) != std::string::npos; ++at)
        if (file.compare(at + 7, 2, "00") == 0)
            recs.push_back(
                {file.substr(at + 3, 4), std::stoi(file.substr(at + 1, 2), nullptr, 16)});
    return recs;
}

TEST(DumpLink, RecordsNeverCrossAMultipleOf16) {
    using Recs = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(dataRecords(hextest::dump({{0x1C, hextest::pattern(20)}})),
              (Recs{{"001C", 4}, {"0020", 16}}));
    EXPECT_EQ(dataRecords(hextest::dump({{0xFFF0, hextest::pattern(32)}})),
              (Recs{{"FFF0", 16}, {"0000", 16}}));
    EXPECT_EQ(dataRecords(hextest::dump({{0x105, hextest::pattern(40)}})),
              (Recs{{"0105", 11}, {"0110", 16}, {"0120", 13}}));
}

TEST(DumpLink, EveryFileBeginsWithItsUpperHalf) {
    // The second file's first record is below 64K like the first file's last one.
    const std::string one = hextest::dump({{0x100, {1}}});
    const std::string two = hextest::dump({{0x200, {2}}});
    EXPECT_EQ(one.substr(0, 17), ":020000040000FA\r\n");
    EXPECT_EQ(two.substr(0, 17), ":020000040000FA\r\n");
    // Also when the file's first run holds no bytes.
    const std::string three = hextest::dump({{0x300, {}}, {0x310, {3}}});
    EXPECT_EQ(three.substr(0, 17), ":020000040000FA\r\n");
}

TEST(DumpLink, CountsTheLinesItWrites) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    const auto data = hextest::pattern(800);
    // 200 words as the store sends them: 512 bytes, then 288 bytes as the last run.
    EXPECT_EQ(dumpLink(f, 0, 512, data.data(), kDumpFirstRun, -1), 1 + 32);
    EXPECT_EQ(dumpLink(f, 512, 288, data.data() + 512, kDumpLastRun, -1), 18 + 1);
    EXPECT_EQ(dumpLink(f, 0xFFF8, 16, data.data(), kDumpFirstRun | kDumpLastRun, -1), 5);
    std::fclose(f);
}

TEST(DumpLine, OneRecordAndTheAddressAfterIt) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&text, &size);
    const std::uint8_t bytes[17] = {0xAA};
    std::int32_t addr = 0x2FFF8;
    EXPECT_EQ(dumpLine(f, &addr, 8, bytes, 1), 2);
    EXPECT_EQ(addr, 0x30000);
    EXPECT_EQ(dumpLine(f, &addr, 16, bytes, 0), 2);  // a new upper half
    EXPECT_EQ(dumpLine(f, &addr, 1, bytes, 0), 1);
    EXPECT_EQ(addr, 0x30011);
    for (std::int16_t bad : {0, 17, -1}) {
        EXPECT_EQ(dumpLine(f, &addr, bad, bytes, 0), 0) << bad;
        EXPECT_EQ(addr, 0x30011) << bad;
    }
    std::fclose(f);
    EXPECT_EQ(std::string(text, size),
              ":020000040002F8\r\n:08FFF800AA0000000000000057\r\n"
              ":020000040003F7\r\n:10000000AA00000000000000000000000000000046\r\n"
              ":01001000AA45\r\n");
    std::free(text);
}

// A first record written with firstTime set begins a new file: it announces its upper half
// even when the file before ended in the same one.
TEST(DumpLine, AFirstRecordAnnouncesItsUpperHalfInEveryFile) {
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    for (std::int32_t start : {0x100, 0x200}) {
        char* text = nullptr;
        std::size_t size = 0;
        std::FILE* f = open_memstream(&text, &size);
        std::int32_t addr = start;
        EXPECT_EQ(dumpLine(f, &addr, 4, bytes, 1), 2) << start;
        std::fclose(f);
        EXPECT_EQ(std::string(text, size).substr(0, 17), ":020000040000FA\r\n") << start;
        std::free(text);
    }
}

TEST(DumpLink, DiagnosticsNameTheRun) {
    test::FakeTerminal term;
    std::FILE* f = std::tmpfile();
    const std::uint8_t b[2] = {1, 2};
    dumpLink(f, 0x12345678, 2, b, kDumpFirstRun, 3);
    dumpLink(f, 0x12345680, 2, b, 0, 2);
    std::fclose(f);
    EXPECT_EQ(term.out(), "Dumplink: Addr: 12345678 Nchar: 2\n");
}

// A write that fails is the caller's to know: the store must not call its file complete.
TEST(DumpLink, WriteErrorsAreReported) {
    const auto data = hextest::pattern(512);
    {
        // Disk full, found when the last run flushes the stream.
        std::FILE* f = std::fopen("/dev/full", "w");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(dumpLink(f, 0, 64, data.data(), kDumpFirstRun | kDumpLastRun, -1), -1);
        std::fclose(f);
    }
    {
        // Disk full in the middle of a store: that run fails, and so does every later one,
        // even one whose records would fit into the stream's buffer.
        std::FILE* f = std::fopen("/dev/full", "w");
        ASSERT_NE(f, nullptr);
        char buffer[256];
        std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
        EXPECT_EQ(dumpLink(f, 0, 512, data.data(), kDumpFirstRun, -1), -1);
        EXPECT_EQ(dumpLink(f, 512, 1, data.data(), 0, -1), -1);
        EXPECT_EQ(dumpLink(f, 513, 0, data.data(), kDumpLastRun, -1), -1);
        std::fclose(f);
    }
    {
        // A stream that cannot be written at all.
        std::FILE* f = std::fopen("/dev/null", "r");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(dumpLink(f, 0, 16, data.data(), kDumpFirstRun | kDumpLastRun, -1), -1);
        std::fclose(f);
    }
}

}  // namespace
