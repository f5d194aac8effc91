// LM and SM: the offsets and their alignment, the chunks and jumps of a load, the runs of a
// store, whole words at widths 1 and 2, the round trip across 64K file boundaries, and every
// failure: a missing file, an unanswered packet, a file that cannot be written, lines that
// are no records.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "board/packet.h"
#include "loop_fixture.h"
#include "support/pty.h"
#include "support/temp_files.h"

namespace {

class LoadStore : public test::LoopTest {
  protected:
    // Target words as the WRITE_MEMORY packets put them: word i of a packet at aux, `span`
    // addresses a word.
    std::map<std::uint32_t, std::uint32_t> written(std::uint32_t span = 1) const {
        std::map<std::uint32_t, std::uint32_t> words;
        for (const test::SentPacket& p : sent(WRITE_MEMORY)) {
            for (int i = 0; i < p.dataBytes() / 4; ++i)
                words[p.aux() + std::uint32_t(i) * span] = p.dataWord(i);
        }
        return words;
    }
    std::string path(const std::string& name) const { return dir.path(name); }
    const test::Screen& lastKeyScreen() const { return term.atKey.back(); }

    test::TempDir dir;
};

std::uint32_t patternWord(std::uint32_t address) {
    return address * 0x9E3779B1u ^ 0xA5A5A5A5u;
}

// The data record of `bytes` at the 16-bit file address `addr`, with its right checksum.
std::string dataRecord(std::uint32_t addr, const std::vector<std::uint8_t>& bytes) {
    char text[16];
    std::snprintf(text, sizeof text, ":%02X%04X00", unsigned(bytes.size()), unsigned(addr));
    std::string line = text;
    unsigned sum = unsigned(bytes.size()) + (addr >> 8) + (addr & 0xFF);
    for (std::uint8_t b : bytes) {
        std::snprintf(text, sizeof text, "%02X", b);
        line += text;
        sum += b;
    }
    std::snprintf(text, sizeof text, "%02X\n", (0x100 - sum % 0x100) % 0x100);
    return line + text;
}

// The byte a test file holds at file address `a`.
std::uint8_t fileByte(std::uint32_t a) {
    return std::uint8_t(a * 7 + 3);
}

TEST_F(LoadStore, StoreThenLoadElsewhereMovesTheWords) {
    for (std::uint32_t a = 0x100; a <= 0x13F; ++a) link.memory[a] = patternWord(a);
    run({"SM 100 13F " + path("f.hex") + " 100", "\ak", "LM " + path("f.hex") + " 300", "\ak",
         "LM " + path("f.hex") + " .", "\ak"});
    const std::string file = test::readText(path("f.hex"));
    EXPECT_EQ(file.substr(0, 17), ":020000040000FA\r\n");
    EXPECT_NE(file.find("\r\n:1000F000"), std::string::npos);  // the last record at 0x0F0
    EXPECT_EQ(file.substr(file.size() - 13), ":00000001FF\r\n");
    const auto words = written();
    ASSERT_EQ(words.size(), 64u);
    for (std::uint32_t a = 0; a < 64; ++a) EXPECT_EQ(words.at(0x300 + a), patternWord(0x100 + a));
    const std::vector<test::SentPacket> writes = sent(WRITE_MEMORY);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].aux(), 0x300u);  // '.' kept the load offset
    ASSERT_EQ(term.atKey.size(), 3u);
    EXPECT_EQ(term.atKey[0][21], std::string(10, ' ') + "Store memory complete");
    EXPECT_EQ(term.atKey[0][22], std::string(30, ' ') + "Press any key to continue");
    EXPECT_EQ(term.reverseAtKey[0][22], std::string(30, ' ') + std::string(25, 'R'));
    EXPECT_EQ(term.reverseAtKey[0][21], "");
    EXPECT_EQ(term.atKey[0][5], std::string(29, ' ') + "Store memory in Progress");
    EXPECT_EQ(term.atKey[0][6], std::string(34, ' ') + path("f.hex"));
    EXPECT_EQ(term.atKey[1][21], std::string(10, ' ') + "Load memory complete");
    EXPECT_EQ(term.atKey[1][5], std::string(29, ' ') + "Load memory in Progress");
}

TEST_F(LoadStore, StoreReadsInRunsOf128WordsAndEndsTheFileOnce) {
    struct Case {
        std::string line;
        std::vector<std::pair<std::uint32_t, int>> reads;  // address, words
        std::size_t dataRecords;
        const char* firstRecord;
    };
    const Case cases[] = {
        {"SM 1000 10C7", {{0x1000, 128}, {0x1080, 72}}, 50, ":10000000"},
        {"SM 1000 107F", {{0x1000, 128}}, 32, ":10000000"},
        {"SM 2000 1000", {{0x2000, 1}}, 1, ":04000000"},  // the end below the start: one word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        test::FakeLink fresh;
        test::RecordingTerminal t;
        t.script({c.line + " " + path("r.hex") + " .", "\ak"});
        cmdLoop(kHeading, 0, "", &status, &args.mem, &args.eepBlks, &args.fNames, &args.comments,
                -1);
        ASSERT_EQ(fresh.sent.size(), c.reads.size());
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            EXPECT_EQ(fresh.sent[i].command(), READ_MEMORY);
            EXPECT_EQ(fresh.sent[i].aux(), c.reads[i].first);
            EXPECT_EQ(fresh.sent[i].blockNum(), c.reads[i].second & 0xFF);
        }
        const std::string file = test::readText(path("r.hex"));
        std::size_t records = 0, ends = 0;
        for (std::size_t at = 0; (at = file.find("\r\n:", at)) != std::string::npos; ++at) {
            if (file.compare(at + 9, 2, "00") == 0) ++records;
        }
        for (std::size_t at = 0; (at = file.find(":00000001FF", at)) != std::string::npos; ++at)
            ++ends;
        EXPECT_EQ(records, c.dataRecords);  // '.' as the offset: the file starts at 0
        EXPECT_EQ(file.substr(0, 26), std::string(":020000040000FA\r\n") + c.firstRecord);
        EXPECT_EQ(ends, 1u);
    }
}

TEST_F(LoadStore, NarrowStoresTakeWholeWordsAndAlignTheirEnds) {
    addBlock(0x100, 0x1FF, 1);
    addBlock(0x200, 0x2FF, 2);
    link.readStep = 1;
    run({"SM 103 106 " + path("a.hex") + " 101", "\ak", "SM 203 207 " + path("b.hex") + " .",
         "\ak"});
    const std::vector<test::SentPacket> reads = sent(READ_MEMORY);
    ASSERT_EQ(reads.size(), 2u);
    // Width 1: 0x100 (aligned) through the word holding 0x106, two words; offset 0x101 -> 0x100.
    EXPECT_EQ(reads[0].aux(), 0x100u);
    EXPECT_EQ(reads[0].blockNum(), 2);
    EXPECT_EQ(test::readText(path("a.hex")),
              ":020000040000FA\r\n:080000000000000000000000F8\r\n:00000001FF\r\n");
    // Width 2: 0x202 through the word holding 0x206, three words, the file from 0.
    EXPECT_EQ(reads[1].aux(), 0x202u);
    EXPECT_EQ(reads[1].blockNum(), 3);
    EXPECT_NE(test::readText(path("b.hex")).find(":0C000000"), std::string::npos);
}

TEST_F(LoadStore, RoundTripsAtEveryWidthAcross64KFileBoundaries) {
    struct Case {
        std::int16_t width;
        std::uint32_t start, end, offset;
    };
    // 0x4000 words from file address 0xFC00 (width 4) and 0x3FF00 ranges at widths 1 and 2.
    const Case cases[] = {
        {4, 0x3F00, 0x7EFF, 0}, {2, 0x207E00, 0x20FDFE, 0x200000}, {1, 0x43F00, 0x4BEFC, 0x40000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const std::uint32_t span = 4u / std::uint32_t(c.width);
        test::FakeLink fresh;
        fresh.readStep = span;
        ARGS a{};
        a.mem.mem[a.mem.nBlocks++] = MEM_BLOCK{c.start - 0x100, c.end + 0x100, c.width, 0};
        for (std::uint32_t at = c.start; at <= c.end; at += span)
            fresh.memory[at] = patternWord(at);
        test::RecordingTerminal t;
        const std::string off = [&] {
            char b[16];
            std::snprintf(b, sizeof b, "%X", unsigned(c.offset));
            return std::string(b);
        }();
        char range[40];
        std::snprintf(range, sizeof range, "%X %X ", unsigned(c.start), unsigned(c.end));
        t.addLine("SM " + std::string(range) + path("w.hex") + " " + off);
        t.addKey('k');
        t.addLine("LM " + path("w.hex") + " " + off);
        t.addKey('k');
        t.endInput();
        cmdLoop(kHeading, 0, "", &status, &a.mem, &a.eepBlks, &a.fNames, &a.comments, -1);
        const std::string file = test::readText(path("w.hex"));
        EXPECT_NE(file.find(":02000004", 1), std::string::npos);  // it crosses 64K
        std::map<std::uint32_t, std::uint32_t> got;
        for (const test::SentPacket& p : fresh.sent) {
            if (p.command() != WRITE_MEMORY) continue;
            for (int i = 0; i < p.dataBytes() / 4; ++i)
                got[p.aux() + std::uint32_t(i) * span] = p.dataWord(i);
        }
        EXPECT_EQ(got.size(), (c.end - c.start) / span + 1);
        std::size_t misplaced = 0;
        for (std::uint32_t at = c.start; at <= c.end; at += span)
            misplaced += got[at] != patternWord(at);
        EXPECT_EQ(misplaced, 0u);
        ASSERT_EQ(t.atKey.size(), 2u);
        EXPECT_EQ(t.atKey[1][21], std::string(10, ' ') + "Load memory complete");
    }
}

TEST_F(LoadStore, LoadFollowsChunksJumpsAndTheAlignedOffset) {
    // 0x000..0x3FF, then a jump from 0xFF0 to 0x2000: records of 16 bytes.
    std::string hex = ":020000040000FA\n";
    auto record = [](std::uint32_t addr, std::uint8_t fill) {
        char line[64];
        std::uint32_t sum = 16 + (addr >> 8) + (addr & 0xFF) + 16u * fill;
        std::snprintf(line, sizeof line, ":10%04X00", unsigned(addr));
        std::string s = line;
        for (int i = 0; i < 16; ++i) {
            char b[3];
            std::snprintf(b, sizeof b, "%02X", fill);
            s += b;
        }
        char ck[8];
        std::snprintf(ck, sizeof ck, "%02X\n", unsigned(-sum & 0xFF));
        return s + ck;
    };
    for (std::uint32_t a = 0; a < 0x400; a += 16) hex += record(a, 1);
    hex += record(0xFF0, 2) + record(0x2000, 3) + ":00000001FF\n";
    test::writeText(path("j.hex"), hex);
    addBlock(0x5000, 0x5FFF, 2);
    run({"LM " + path("j.hex") + " 5003", "\ak"});
    const std::vector<test::SentPacket> writes = sent(WRITE_MEMORY);
    ASSERT_EQ(writes.size(), 4u);
    // The offset aligned down at width 2: 0x5002. Continuing chunks step by bytes / width.
    EXPECT_EQ(writes[0].aux(), 0x5002u);
    EXPECT_EQ(writes[0].dataBytes(), 512);
    EXPECT_EQ(writes[1].aux(), 0x5002u + 256);
    EXPECT_EQ(writes[2].aux(), 0x5002u + 0xFF0 / 4);
    EXPECT_EQ(writes[2].dataBytes(), 16);
    EXPECT_EQ(writes[3].aux(), 0x5002u + 0x800);  // after the jump: file address / 4 + offset
    for (const test::SentPacket& p : writes) {
        EXPECT_EQ(p.blockNum(), 0);
        EXPECT_EQ(p.length(), p.dataBytes() + kPacketHeadBytes);
    }
}

TEST_F(LoadStore, BytesThatBeginOrEndInsideAWordKeepTheRestOfIt) {
    // Six bytes at file addresses 0x101..0x106: the last three of word 0x40 and the first
    // three of word 0x41 (offset 0x1000); then one byte at 0x20A, inside word 0x82.
    test::writeText(path("odd.hex"), ":06010100A1A2A3A4A5A6B5\n:01020A00EEFF\n");
    link.memory[0x1040] = 0xDDCCBBAA;
    link.memory[0x1041] = 0x44332211;
    link.memory[0x1082] = 0x88776655;
    run({"LM " + path("odd.hex") + " 1000", "\ak"});
    const std::vector<test::SentPacket> reads = sent(READ_MEMORY);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].aux(), 0x1040u);
    EXPECT_EQ(reads[1].aux(), 0x1041u);
    EXPECT_EQ(reads[2].aux(), 0x1082u);  // one read for a byte inside one word
    const std::vector<test::SentPacket> writes = sent(WRITE_MEMORY);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].aux(), 0x1040u);
    ASSERT_EQ(writes[0].dataBytes(), 8);
    EXPECT_EQ(writes[0].dataWord(0), 0xA3A2A1AAu);
    EXPECT_EQ(writes[0].dataWord(1), 0x44A6A5A4u);
    EXPECT_EQ(writes[1].aux(), 0x1082u);
    ASSERT_EQ(writes[1].dataBytes(), 4);
    EXPECT_EQ(writes[1].dataWord(0), 0x88EE6655u);
    EXPECT_EQ(term.atKey[0][21], std::string(10, ' ') + "Load memory complete");
}

TEST_F(LoadStore, LoadTellsWhatFailed) {
    test::writeText(path("empty.hex"), "just text\n:00000001FF\n");
    test::writeText(
        path("bad.hex"),
        ":020000040000FA\n:04000000DEADBEEFC4\n:04000400ZZ\n:0400080001020304EE\n:10\n");
    test::writeText(path("ok.hex"), ":0400000001020304F2\n");
    link.script[4] = {};  // ok.hex's packet goes unanswered
    run({"RM 0 1", "LM " + path("none.hex") + " 0", "\ak", "LM " + path("empty.hex") + " 0", "\ak",
         "LM " + path("bad.hex") + " 0", "\ak", "LM " + path("ok.hex") + " 0", "\ak"});
    ASSERT_EQ(term.atKey.size(), 4u);
    // A missing file: the target is not touched, the work area stays.
    EXPECT_EQ(term.atKey[0][21], std::string(10, ' ') + "Load error - press any key to continue");
    EXPECT_EQ(term.reverseAtKey[0][21], std::string(10, ' ') + std::string(38, 'R'));
    EXPECT_EQ(term.atKey[0][23],
              std::string(10, ' ') + "Cannot open " + path("none.hex") + ": no such file");
    EXPECT_EQ(term.atKey[0][5].substr(0, 10), "  000000: ");
    // No data record is no error.
    EXPECT_EQ(term.atKey[1][21], std::string(10, ' ') + "Load memory complete");
    EXPECT_EQ(term.atKey[1][23], "");
    // Lines that are no records are told, with where the first stood.
    EXPECT_EQ(term.atKey[2][21], std::string(10, ' ') + "Load memory complete");
    EXPECT_EQ(term.atKey[2][23],
              (std::string(10, ' ') + "Skipped 2 unreadable line(s), the first at line 3 of " +
               path("bad.hex"))
                  .substr(0, 80));
    // An unanswered packet.
    EXPECT_EQ(term.atKey[3][21],
              std::string(10, ' ') + "Load comm error - press any key to continue");
    EXPECT_EQ(sent(WRITE_MEMORY).size(), 3u);  // bad.hex: two chunks (a gap), ok.hex: one
    EXPECT_EQ(beforeLine(5)[21], "");
}

// The lead bytes of a file that begins inside a word count in the step to the next chunk: a
// later chunk one word low would overwrite the last word of the one before it.
TEST_F(LoadStore, ALoadThatBeginsInsideAWordPlacesEveryLaterChunk) {
    std::string hex;
    const std::uint32_t first = 2, end = 0x600;  // file addresses 2..0x5FF: three chunks
    for (std::uint32_t a = first; a < end;) {
        const std::uint32_t n = std::min<std::uint32_t>(16 - a % 16, end - a);
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t i = 0; i < n; ++i) bytes.push_back(fileByte(a + i));
        hex += dataRecord(a, bytes);
        a += n;
    }
    test::writeText(path("lead.hex"), hex);
    link.memory[0x1000] = 0x2211FFEE;
    run({"LM " + path("lead.hex") + " 1000", "\ak"});
    const auto words = written();
    ASSERT_EQ(words.size(), end / 4);
    EXPECT_EQ(words.at(0x1000) & 0xFFFF, 0xFFEEu);  // the word's bytes before the file's
    for (std::uint32_t a = first; a < end; ++a) {
        const std::uint32_t word = words.at(0x1000 + a / 4);
        ASSERT_EQ(std::uint8_t(word >> (8 * (a % 4))), fileByte(a)) << "file address " << a;
    }
    EXPECT_EQ(lastKeyScreen()[21], std::string(10, ' ') + "Load memory complete");
}

// Records whose checksum is wrong or missing are loaded, as the reader takes them, but never
// in silence: they are counted beside the lines skipped.
TEST_F(LoadStore, LoadCountsRecordsWithAWrongChecksum) {
    test::writeText(path("sums.hex"), dataRecord(0, {1, 2, 3, 4}) +  // right
                                          ":0400040005060708DD\n" +  // wrong
                                          ":04000800ZZ\n" +          // unreadable
                                          ":04000C000D0E0F10\n" +    // none
                                          dataRecord(0x10, {9, 9, 9, 9}));
    test::writeText(path("good.hex"), dataRecord(0, {1, 2, 3, 4}) + ":00000001FF\n");
    run({"LM " + path("sums.hex") + " 0", "\ak", "LM " + path("good.hex") + " 0", "\ak"});
    ASSERT_EQ(term.atKey.size(), 2u);
    EXPECT_EQ(term.atKey[0][21], std::string(10, ' ') + "Load memory complete");
    EXPECT_EQ(term.atKey[0][23],
              (std::string(10, ' ') + "Skipped 1 unreadable line(s), the first at line 3 of " +
               path("sums.hex"))
                  .substr(0, 80));
    EXPECT_EQ(term.atKey[0][24],
              (std::string(10, ' ') + "2 records with a wrong checksum, the first at line 2 of " +
               path("sums.hex"))
                  .substr(0, 80));
    const auto words = written();
    EXPECT_EQ(words.at(1), 0x08070605u);  // loaded all the same
    EXPECT_EQ(words.at(3), 0x100F0E0Du);
    EXPECT_EQ(term.atKey[1][23], "");
    EXPECT_EQ(term.atKey[1][24], "");
}

// A device or a FIFO named as the file would feed the load without end or block it: only a
// regular file is read, and the note says why another is not.
TEST_F(LoadStore, LoadReadsOnlyARegularFile) {
    const auto cases = test::notRegularFiles(dir);
    std::vector<std::string> lines;
    for (const auto& c : cases) lines.insert(lines.end(), {"LM " + c.first + " 0", "\ak"});
    run(lines);
    ASSERT_EQ(term.atKey.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(term.atKey[i][21],
                  std::string(10, ' ') + "Load error - press any key to continue");
        EXPECT_EQ(term.atKey[i][23],
                  std::string(10, ' ') + "Cannot open " + cases[i].first + ": " + cases[i].second);
    }
    EXPECT_TRUE(link.sent.empty());
}

// A name longer than the field is refused, saying so; the answers after it on the line are
// taken by their prompts, not run as commands.
TEST_F(LoadStore, FileNamesLongerThanTheFieldAreRefusedSayingSo) {
    const std::string tooLong(80, 'n');  // one more than the field holds
    run({"LM " + tooLong + " 0", "\ak", "SM 0 3 " + tooLong + " 0", "\ak", "DT 0 0 next"});
    ASSERT_EQ(term.atKey.size(), 2u);
    const std::string why =
        std::string(10, ' ') + "The file name is longer than the 79 characters it may have";
    EXPECT_EQ(term.atKey[0][21], std::string(10, ' ') + "Load error - press any key to continue");
    EXPECT_EQ(term.atKey[0][23], why);
    EXPECT_EQ(term.atKey[1][21], std::string(10, ' ') + "Store error - press any key to continue");
    EXPECT_EQ(term.atKey[1][23], why);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(term.atLine.back()[5], "next");
}

TEST_F(LoadStore, StoreFailuresAreNeverComplete) {
    link.memory[0x10] = 1;
    link.script[3] = {};  // the second read of the second store goes unanswered
    const std::string good = ":020000040000FA\r\n:0400000001000000FB\r\n:00000001FF\r\n";
    test::writeText(path("cut.hex"), good);
    run({"SM 0 0 /dev/full 0", "\ak", "SM 0 FF " + path("cut.hex") + " 0", "\ak",
         "SM 0 0 " + path("no/such/dir.hex") + " 0", "\ak"});
    ASSERT_EQ(term.atKey.size(), 3u);
    // The full disk shows at the flush of the last run.
    EXPECT_EQ(term.atKey[0][21], std::string(10, ' ') + "Store error - press any key to continue");
    EXPECT_EQ(term.atKey[0][23],
              std::string(10, ' ') + "Writing /dev/full: No space left on device");
    // A read that fails: the old file is as it was, and nothing is left beside it.
    EXPECT_EQ(term.atKey[1][21],
              std::string(10, ' ') + "Store comm error - press any key to continue");
    EXPECT_EQ(test::readText(path("cut.hex")), good);
    EXPECT_EQ(test::namesIn(dir.path()), std::vector<std::string>{"cut.hex"});
    EXPECT_EQ(term.atKey[2][21], std::string(10, ' ') + "Store error - press any key to continue");
    EXPECT_EQ(term.atKey[2][23].substr(0, 24), std::string(10, ' ') + "Cannot create ");
    EXPECT_EQ(sent(READ_MEMORY).size(), 3u);  // the last store read nothing
}

// A store that succeeds over an old file writes what it writes onto a new name; a full disk
// leaves the old file whole and nothing beside it.
TEST_F(LoadStore, AStoreReplacesAnOldFileOnlyWhenItIsWhole) {
    for (std::uint32_t a = 0; a < 0x400; ++a) link.memory[a] = patternWord(a);
    const std::string old = ":020000040000FA\r\n:00000001FF\r\n";
    test::writeText(path("over.hex"), old);
    test::writeText(path("full.hex"), old);
    {
        const test::FileSizeLimit full(8192);  // a store of 512 words fits, of 1024 not
        run({"SM 0 1FF " + path("fresh.hex") + " 0", "\ak", "SM 0 1FF " + path("over.hex") + " 0",
             "\ak", "SM 0 3FF " + path("full.hex") + " 0", "\ak"});
    }
    ASSERT_EQ(term.atKey.size(), 3u);
    EXPECT_EQ(term.atKey[1][21], std::string(10, ' ') + "Store memory complete");
    const std::string fresh = test::readText(path("fresh.hex"));
    EXPECT_EQ(fresh.substr(fresh.size() - 13), ":00000001FF\r\n");
    EXPECT_EQ(test::readText(path("over.hex")), fresh);
    EXPECT_EQ(term.atKey[2][21], std::string(10, ' ') + "Store error - press any key to continue");
    EXPECT_EQ(term.atKey[2][23],
              std::string(10, ' ') + "Writing " + path("full.hex") + ": File too large");
    EXPECT_EQ(test::readText(path("full.hex")), old);
    EXPECT_EQ(test::namesIn(dir.path()),
              (std::vector<std::string>{"fresh.hex", "full.hex", "over.hex"}));
}

// SM writes a regular file, or the discard and the full disk; no FIFO (one no one reads must
// not block it), terminal, other device or directory, each refused with why.
TEST_F(LoadStore, StoreRefusesWhatIsNoFileButTakesTheDiscard) {
    const test::Pty pty;
    ASSERT_TRUE(pty.ok());
    link.memory[0x10] = 1;
    auto refused = test::notRegularFiles(dir);
    refused.emplace_back(pty.slaveName(), "not a regular file");
    std::vector<std::string> lines;
    for (const auto& [name, why] : refused)
        lines.insert(lines.end(), {"SM 10 10 " + name + " 0", "\ak"});
    lines.insert(lines.end(), {"SM 10 10 /dev/null 0", "\ak"});
    run(lines);
    ASSERT_EQ(term.atKey.size(), refused.size() + 1);
    for (std::size_t i = 0; i < refused.size(); ++i) {
        EXPECT_EQ(term.atKey[i][21],
                  std::string(10, ' ') + "Store error - press any key to continue")
            << refused[i].first;
        EXPECT_EQ(term.atKey[i][23], std::string(10, ' ') + "Cannot create " + refused[i].first +
                                         ": " + refused[i].second);
    }
    EXPECT_EQ(term.atKey.back()[21], std::string(10, ' ') + "Store memory complete");
    EXPECT_EQ(sent(READ_MEMORY).size(), 1u);  // the discard's store alone read the board
}

}  // namespace
