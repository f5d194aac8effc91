// The EEPROM block commands: the list (EA, EC, ED, SB, ES) with every refusal, RS and WS on
// the serial EEPROM, SS and BS between the target and block files, their packets at both
// kinds of block, and every failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "board/packet.h"
#include "cmdloop/input.h"
#include "files/eepblks.h"
#include "loop_fixture.h"
#include "support/temp_files.h"

namespace {

// The current directory is `dir` while it lives.
class InDir {
  public:
    explicit InDir(const std::string& dir) : old_(getcwd(nullptr, 0)) {
        if (chdir(dir.c_str()) != 0) ADD_FAILURE() << "cannot enter " << dir;
    }
    ~InDir() {
        if (chdir(old_) != 0) ADD_FAILURE() << "cannot return to " << old_;
        std::free(old_);
    }
    InDir(const InDir&) = delete;
    InDir& operator=(const InDir&) = delete;

  private:
    char* old_;
};

class EepCmds : public test::LoopTest {
  protected:
    // The list as SB shows it, rows 7 on, after the last command of the run.
    std::vector<std::string> shownBlocks(const test::Screen& s) const {
        std::vector<std::string> rows;
        for (int r = 7; r <= 20 && !s[std::size_t(r)].empty(); ++r)
            rows.push_back(s[std::size_t(r)]);
        return rows;
    }
    std::string message(std::size_t key) const { return term.atKey.at(key)[21]; }
    static std::string at20(const std::string& text) {
        return std::string(20, ' ') + text + " Press any key to continue";
    }

    test::TempDir dir;
};

TEST_F(EepCmds, AddListDeleteAndEveryRefusal) {
    run({"EA 1 600000 16 PARALLEL", "", "EA 2 40 300 s .abcde", "EA 3 123 4 x .b", "\ak",
         "EA 1 7 7 S .zz", "\ak", "EA 3 ABCDEF 512 serial .e", "SB", "ED 2", "ED 2", "\ak", "SB",
         "ED 3", "ED 3", "\ak", "SB"});
    ASSERT_EQ(term.atKey.size(), 4u);
    EXPECT_EQ(message(0), at20("Invalid type."));
    EXPECT_EQ(message(1), at20("Block already defined."));
    EXPECT_EQ(message(2), at20("Block not found."));
    EXPECT_EQ(message(3), at20("Block not found."));
    EXPECT_EQ(term.reverseAtKey[0][21], std::string(20, ' ') + std::string(39, 'R'));
    const test::Screen& first = beforeLine(7);  // after the first SB
    EXPECT_EQ(first[5], "Block #   Start   Size    Type     Ext'n");
    EXPECT_EQ(first[6], "----------------------------------------");
    const std::vector<std::string> all = {
        "    1    600000     16   PARALLEL   .blk",
        "    2    000040    300   SERIAL     .abc",
        "    3    ABCDEF    512   SERIAL       .e",
    };
    EXPECT_EQ(shownBlocks(first), all);
    EXPECT_EQ(shownBlocks(beforeLine(10)), (std::vector<std::string>{all[0], all[2]}));
    EXPECT_EQ(shownBlocks(beforeLine(13)), (std::vector<std::string>{all[0]}));
    EXPECT_EQ(args.eepBlks.numEepBlks, 1);
}

TEST_F(EepCmds, AThirteenthBlockIsRefusedAndItsWordsAreNoCommands) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 12; ++i) lines.push_back("EA " + std::to_string(i) + " 0 1 P x");
    lines.push_back("EA 13 0 1 CL P x");
    lines.push_back("\ak");
    lines.push_back("SB");
    run(lines);
    ASSERT_EQ(term.atKey.size(), 1u);  // CL, P and x were not taken as commands
    EXPECT_EQ(message(0), at20("EEPROM list full."));
    const test::Screen& s = beforeLine(14);
    EXPECT_EQ(s[18], "   12    000000      1   PARALLEL      x");
    EXPECT_EQ(s[19], "");
}

TEST_F(EepCmds, SaveBlocksWritesTheLinesThatRebuildTheList) {
    const std::string file = dir.path("blocks.bat");
    run({"ES", "\ak", "EA 7 600000 16 P", "", "EA 2 40 300 S .dat", "ES " + file, "EC", "SB", "ES",
         "\ak"});
    ASSERT_EQ(term.atKey.size(), 2u);
    EXPECT_EQ(message(0), at20("No configuration defined."));
    EXPECT_EQ(message(1), at20("No configuration defined."));  // EC emptied the list
    EXPECT_EQ(test::readText(file),
              "EC\r\nEA 7 600000 16 PARALLEL .blk\r\nEA 2     40 300 SERIAL .dat\r\n");
    EXPECT_EQ(beforeLine(7)[7], "");
    EXPECT_EQ(args.eepBlks.numEepBlks, 0);
}

TEST_F(EepCmds, SaveBlocksTellsWhenTheFileCannotBeMadeOrWritten) {
    auto refused = test::notRegularFiles(dir);  // BA would run none of them back
    refused.emplace_back(dir.path("no/dir.bat"), "no such file");
    std::vector<std::string> lines{"EA 1 0 1 P x"};
    for (const auto& [name, why] : refused) lines.insert(lines.end(), {"ES " + name, "\ak"});
    lines.insert(lines.end(), {"ES " + dir.path("full.bat"), "\ak"});
    {
        const test::FileSizeLimit full(0);  // a full disk for the file that is made
        run(lines);
    }
    ASSERT_EQ(term.atKey.size(), refused.size() + 1);
    for (std::size_t i = 0; i < refused.size(); ++i) {
        EXPECT_EQ(message(i), at20("Error opening file.")) << refused[i].first;
        EXPECT_EQ(term.atKey[i][23], std::string(10, ' ') + "Cannot create " + refused[i].first +
                                         ": " + refused[i].second);
    }
    EXPECT_EQ(message(refused.size()), at20("Error writing file."));
}

// A full disk leaves the list saved before as it was, and nothing beside it.
TEST_F(EepCmds, AFullDiskKeepsTheOldListWhole) {
    const std::string file = dir.path("blocks.bat");
    test::writeText(file, "EC\r\n");
    {
        const test::FileSizeLimit full(0);
        run({"EA 1 0 1 P x", "ES " + file, "\ak"});
    }
    ASSERT_EQ(term.atKey.size(), 1u);
    EXPECT_EQ(message(0), at20("Error writing file."));
    EXPECT_EQ(test::readText(file), "EC\r\n");
    EXPECT_EQ(test::namesIn(dir.path()), std::vector<std::string>{"blocks.bat"});
}

// ES writes a file to be run with BA, so it takes no name that BA could not take.
TEST_F(EepCmds, SavedBlocksAreRunBackWithBatchUnderAnyNameSaved) {
    const InDir in(dir.path());
    const std::string longest = std::string(kBatchNameSize - 5, 'n') + ".bat";
    const std::string tooLong = "n" + longest;
    run({"EA 4 600000 16 P .cal", "EA 2 40 300 S .dat", "ES " + tooLong, "\ak", "ES " + longest,
         "EC", "BA " + longest, "SB"});
    ASSERT_EQ(term.atKey.size(), 1u);
    EXPECT_EQ(message(0), at20("Error opening file."));
    EXPECT_NE(access(tooLong.c_str(), F_OK), 0);  // nothing written
    EXPECT_EQ(shownBlocks(term.atLine.back()),
              (std::vector<std::string>{"    4    600000     16   PARALLEL   .cal",
                                        "    2    000040    300   SERIAL     .dat"}));
}

TEST_F(EepCmds, ReadAndWriteTheSerialEeprom) {
    for (std::uint32_t a = 0; a < 64; ++a) link.memory[0x40 + a] = 0x41424300 + a;
    run({"RS 40 100", "WS 10 12345678", "WS + 1", "WS - 2", "WS . 3", "RS . ."});
    const std::vector<test::SentPacket> reads = sent(READ_SERIAL_EEPROM);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].aux(), 0x40u);
    EXPECT_EQ(reads[0].blockNum(), 64);  // clamped as RM
    const test::Screen& s = beforeLine(1);
    EXPECT_EQ(s[5].substr(0, 10), "  000040: ");
    EXPECT_EQ(s[20].substr(0, 10), "  00007C: ");  // 16 rows, 4 addresses apart
    const std::vector<test::SentPacket> writes = sent(WRITE_SERIAL_EEPROM);
    ASSERT_EQ(writes.size(), 4u);
    const std::pair<std::uint32_t, std::uint32_t> expected[] = {
        {0x10, 0x12345678}, {0x11, 1}, {0x10, 2}, {0x10, 3}};
    for (std::size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].aux(), expected[i].first) << i;
        EXPECT_EQ(writes[i].dataBytes(), 4) << i;
        EXPECT_EQ(writes[i].dataWord(0), expected[i].second) << i;
    }
}

TEST_F(EepCmds, SerialFailuresAreTold) {
    link.script[1] = {};  // packet 2 is the status query that brings the line back in step
    link.script[3] = {{test::kNakByte, 0.0}, {test::kNakByte, 0.0}};
    run({"RS 0 4", "\ak", "WS 0 1", "\ak"});
    ASSERT_EQ(term.atKey.size(), 2u);
    EXPECT_EQ(message(0), std::string(10, ' ') + "Comm error - press any key to continue");
    EXPECT_EQ(term.atKey[0][5], "");  // nothing displayed
    EXPECT_EQ(message(1), at20("Write error."));
}

// A block saved with SS and burned back with BS: the packets at both kinds of block, the
// file, its name on the screen.
TEST_F(EepCmds, SaveAndBurnABlockOfEachKind) {
    const InDir in(dir.path());  // SS writes into the current directory
    addBlock(0x600000, 0x607FFF, 1);
    for (std::uint32_t i = 0; i < 300; ++i) {
        link.memory[0x40 + i] = 0xC0DE0000 + i;          // serial: one address a word
        link.memory[0x600000 + 4 * i] = 0xBEEF0000 + i;  // parallel, width 1
    }
    link.readStep = 1;
    run({"EA 3 40 300 S", "", "SS 3 two  words", "\ak"});
    // 300 words: reads of 128, 128 and 44 from 0x40, 0xC0, 0x140.
    const std::vector<test::SentPacket> reads = sent(READ_SERIAL_EEPROM);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[1].aux(), 0xC0u);
    EXPECT_EQ(reads[2].aux(), 0x140u);
    EXPECT_EQ(reads[2].blockNum(), 44);
    ASSERT_EQ(term.atKey.size(), 1u);
    const std::string shown = message(0);
    const std::string prefix = std::string(10, ' ') + "Block 3 saved in I";
    ASSERT_EQ(shown.substr(0, prefix.size()), prefix);
    const std::string name = shown.substr(prefix.size() - 1);
    EXPECT_EQ(name.size(), 12u);
    EXPECT_EQ(name.substr(8), ".blk");
    EXPECT_EQ(term.atKey[0][22], std::string(30, ' ') + "Press any key to continue");
    const std::string file = test::readText(dir.path(name));
    ASSERT_EQ(file.size(), 512u + 1200u);
    EXPECT_EQ(file.substr(4, 10), std::string("two  words", 10));
    EXPECT_EQ(file[14], '\0');
    std::uint32_t w = 0;
    std::memcpy(&w, file.data() + 512 + 4 * 299, 4);
    EXPECT_EQ(w, 0xC0DE0000u + 299);

    // The same file burned into a parallel block of width 1: WRITE_MEMORY, 4 addresses a word.
    test::FakeLink burnLink;
    test::RecordingTerminal burnTerm;
    burnTerm.addLine("EA 5 600000 300 P .x");
    burnTerm.addLine("BS " + name + " 5");
    burnTerm.endInput();
    ARGS a{};
    a.mem = args.mem;
    cmdLoop(kHeading, 0, "", &status, &a.mem, &a.eepBlks, &a.fNames, &a.comments, -1);
    ASSERT_EQ(burnLink.sent.size(), 3u);
    const std::uint32_t auxes[] = {0x600000, 0x600200, 0x600400};
    const int sizes[] = {512, 512, 176};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(burnLink.sent[std::size_t(i)].command(), WRITE_MEMORY);
        EXPECT_EQ(burnLink.sent[std::size_t(i)].aux(), auxes[i]);
        EXPECT_EQ(burnLink.sent[std::size_t(i)].dataBytes(), sizes[i]);
    }
    EXPECT_EQ(burnLink.sent[2].dataWord(43), 0xC0DE0000u + 299);
    EXPECT_FLOAT_EQ(burnLink.waits.back(), 6.5f);
    EXPECT_TRUE(burnTerm.atKey.empty());  // success shows nothing
}

TEST_F(EepCmds, SaveAndBurnRefusals) {
    const InDir in(dir.path());
    std::string head(512, '\0');
    test::writeText(dir.path("long.blk"), head + std::string(4 * 3, 'a'));
    test::writeText(dir.path("stray.blk"), head + std::string(4 * 2 + 1, 'a'));
    test::writeText(dir.path("short.blk"), "head");
    link.script[1] = {};  // the read of SS 1, the only packet
    run({"EA 1 0 2 S",    "",    "EA 2 0 513 P",   "",    "SS 9",           "\ak",
         "BS x.blk 9",    "\ak", "SS 2",           "\ak", "BS none.blk 1",  "\ak",
         "BS long.blk 1", "\ak", "BS stray.blk 1", "\ak", "BS short.blk 1", "\ak",
         "SS 1",          "\ak"});
    const std::string expected[] = {
        std::string(20, ' ') + "Bad block number.  Press any key to continue",
        std::string(20, ' ') + "Bad block number.  Press any key to continue",
        at20("Block size not 0 to 512 words."),
        at20("File not found."),
        at20("File size incorrect."),
        at20("File size incorrect."),
        at20("File size incorrect."),
        std::string(10, ' ') + "Comm error - press any key to continue",
    };
    ASSERT_EQ(term.atKey.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(message(i), expected[i]) << i;
    EXPECT_TRUE(sent(WRITE_SERIAL_EEPROM).empty());
    EXPECT_EQ(sent(READ_MEMORY).size(), 0u);  // the block of 513 words was never read
}

// Two saves within one 8-second step make two files, each under the name shown.
TEST_F(EepCmds, TwoSavesMakeTwoFilesUnderTheNamesShown) {
    const InDir in(dir.path());
    link.memory[0x40] = 0x11111111;
    link.memory[0x41] = 0x22222222;
    run({"EA 1 40 1 S", "", "EA 2 41 1 S", "", "SS 1 first", "\ak", "SS 2 second", "\ak"});
    ASSERT_EQ(term.atKey.size(), 2u);
    std::string names[2];
    for (int i = 0; i < 2; ++i) {
        const std::string prefix =
            std::string(10, ' ') + "Block " + std::to_string(i + 1) + " saved in ";
        ASSERT_EQ(message(std::size_t(i)).substr(0, prefix.size()), prefix);
        names[i] = message(std::size_t(i)).substr(prefix.size());
    }
    EXPECT_NE(names[0], names[1]);
    EXPECT_EQ(test::readText(dir.path(names[0])).substr(4, 6), std::string("first\0", 6));
    EXPECT_EQ(test::readText(dir.path(names[0])).substr(512), std::string(4, '\x11'));
    EXPECT_EQ(test::readText(dir.path(names[1])).substr(4, 7), std::string("second\0", 7));
    EXPECT_EQ(test::readText(dir.path(names[1])).substr(512), std::string(4, '\x22'));
}

// With the stamp's name and every one after it that a save tries taken, the message names the
// stamp's own file, the one the operator looks for.
TEST_F(EepCmds, ASaveWithNoFreeNameNamesTheStampsFile) {
    const InDir in(dir.path());
    const std::uint32_t before = std::uint32_t(std::time(nullptr)) >> 3;
    char name[kEepNameSize];
    for (std::uint32_t step = before; step <= before + kEepNameSteps + 1; ++step) {
        eepFileName(name, step << 3, ".b");  // one step more, should the clock step on
        test::writeText(name, "");
    }
    run({"EA 1 40 1 S .b", "SS 1", "\ak"});
    const std::uint32_t after = std::uint32_t(std::time(nullptr)) >> 3;
    ASSERT_EQ(term.atKey.size(), 1u);
    const std::string prefix = std::string(10, ' ') + "Cannot create ";
    const std::string suffix = " - press any key to continue";
    ASSERT_EQ(message(0).substr(0, prefix.size()), prefix);
    eepFileName(name, before << 3, ".b");
    std::string expected = prefix + name + suffix;
    if (message(0) != expected && after != before) {
        eepFileName(name, after << 3, ".b");
        expected = prefix + name + suffix;
    }
    EXPECT_EQ(message(0), expected);
}

// BS reads only a regular file, and names why it takes no other, or a name too long.
TEST_F(EepCmds, BurnTellsWhyItTakesNoFile) {
    const InDir in(dir.path());
    const std::string tooLong(80, 'n');
    run({"EA 1 0 2 S", "", "BS /dev/zero 1", "\ak", "BS . 1", "\ak", "BS " + tooLong + " 1",
         "\ak"});
    const std::pair<std::string, std::string> expected[] = {
        {at20("File not found."), "Cannot open /dev/zero: not a regular file"},
        {at20("File not found."), "Cannot open .: is a directory"},
        {at20("File not found."), "The file name is longer than the 79 characters it may have"},
    };
    ASSERT_EQ(term.atKey.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(message(i), expected[i].first) << i;
        EXPECT_EQ(term.atKey[i][23], std::string(10, ' ') + expected[i].second) << i;
    }
    EXPECT_TRUE(link.sent.empty());
}

TEST_F(EepCmds, ABurnStopsAtTheFirstUnansweredPacket) {
    const InDir in(dir.path());
    test::writeText(dir.path("b.blk"), std::string(512, '\0') + std::string(4 * 512, 'b'));
    link.script[3] = {};
    run({"EA 4 100 512 S", "", "BS b.blk 4", "\ak"});
    ASSERT_EQ(term.atKey.size(), 1u);
    EXPECT_EQ(message(0), at20("Write error."));
    EXPECT_EQ(sent(WRITE_SERIAL_EEPROM).size(), 3u);  // 128 words at 0x100, 0x180, then none
}

}  // namespace
