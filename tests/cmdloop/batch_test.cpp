// Batch files in the loop: lines shown behind the prompt, the passes of MB and their counter,
// the start-up batch, no nested batch, key waits on the keyboard, WT on the clock, and files
// that are long, binary, without line ends, or gone between passes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "cmdloop/input.h"
#include "loop_fixture.h"
#include "support/fake_clock.h"
#include "support/images.h"
#include "support/temp_files.h"

namespace {

using test::FakeLink;
using test::Screen;
using test::SentPacket;

const std::string kAt21(20, ' ');

// The recording terminal, with a hook run before each key wait (its number from 0).
class HookTerminal : public test::RecordingTerminal {
  public:
    platform::Key readKey() override {
        if (hook) hook(atKey.size());
        return RecordingTerminal::readKey();
    }
    std::function<void(std::size_t)> hook;
};

class Batch : public ::testing::Test {
  protected:
    static constexpr const char* kHeading = "QUENDAR  test board";

    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir.path(name), std::ios::binary) << text;
    }
    // Types `lines` (see RecordingTerminal::script) and runs the loop; `startup` names a
    // start-up batch.
    std::int16_t run(const std::vector<std::string>& lines, const std::string& startup = "") {
        term.script(lines);
        return cmdLoop(input, kHeading, startup.empty() ? 0 : 1, startup.c_str(), &status,
                       &args.mem, &args.eepBlks, &args.fNames, &args.comments, -1);
    }
    std::string at(const std::string& name) const { return dir.path(name); }
    // The counter's columns 75 to 79 of row 0 of a screen.
    static std::string counter(const Screen& s) {
        return s[0].size() > 75 ? s[0].substr(75) : std::string();
    }
    std::size_t reads() const {
        std::size_t n = 0;
        for (const SentPacket& p : link.sent) n += p.command() == READ_MEMORY;
        return n;
    }

    test::TempDir dir;
    HookTerminal term;
    LoopInput input;
    FakeLink link;
    OFP_STATUS status{};
    ARGS args{};
};

TEST_F(Batch, LinesStandBehindThePromptAndCrLfReadsLikeLf) {
    write("job.bat", "dt 0 0 first words\r\nPA\r\nDT 1 0  last line, no line end  ");
    run({"BA " + at("job.bat")});
    ASSERT_EQ(term.atKey.size(), 1u);  // PA's
    const Screen& s = term.atKey[0];
    EXPECT_EQ(s[3], "Enter Command : PA");
    EXPECT_EQ(s[5], "first words");  // no CR left on it
    EXPECT_EQ(s[21], kAt21 + "Pause...   Press any key to continue");
    ASSERT_EQ(term.atLine.size(), 2u);  // BA typed, then the keyboard again after the last line
    const Screen& end = term.atLine[1];
    EXPECT_EQ(end[6], " last line, no line end");
    EXPECT_EQ(end[3], "Enter Command :");
    EXPECT_EQ(input.batchFileActive, 0);
    EXPECT_EQ(input.fpBatch, nullptr);
}

TEST_F(Batch, ParametersTheLineLacksComeFromTheNextLinesAndACommentCanBeOne) {
    write("job.bat", "RM\n1000\n5\n** a comment where a command stands RM 0 1\nRM 2000\n** note\n");
    run({"BA " + at("job.bat"), "\ak"});
    ASSERT_EQ(reads(), 2u);
    EXPECT_EQ(link.sent[0].aux(), 0x1000u);
    EXPECT_EQ(link.sent[0].blockNum(), 5);
    EXPECT_EQ(link.sent[1].aux(), 0x2000u);
    EXPECT_EQ(link.sent[1].blockNum(), 5);
    // "**" answered RM's count, which kept its value; the rest of that line, "note", was the
    // next command.
    ASSERT_EQ(term.atKey.size(), 1u);
    EXPECT_EQ(term.atKey[0][21], kAt21 + "Invalid command.  Press any key to continue");
}

TEST_F(Batch, AFileNameEndingALineIsReadTheSameInEveryPass) {
    args.mem.mem[0] = MEM_BLOCK{0, 0xFF, 4, 0};
    args.mem.nBlocks = 1;
    write("job.bat", "MS " + at("map.bat") + "\r\n");
    run({"MB " + at("job.bat") + " 2"});
    EXPECT_TRUE(term.atKey.empty());
    EXPECT_TRUE(std::ifstream(at("map.bat")).good());
    EXPECT_FALSE(
        std::ifstream(at("map.bat") + "\r").good());  // not in the first pass or the second
}

TEST_F(Batch, KeyWaitsReadTheKeyboardNeverTheBatchFile) {
    write("job.bat", "PA\nDT 0 0 after the pause\n");
    run({"BA " + at("job.bat"), "\ax"});
    ASSERT_EQ(term.atKey.size(), 1u);
    EXPECT_EQ(term.pending(), 1u);  // the key went to PA; only the end is left
    EXPECT_EQ(term.atLine.back()[5], "after the pause");
}

TEST_F(Batch, MultiplePassesCountDownAtTheTopRightAndClearTheCounterAtTheEnd) {
    write("job.bat", "RM 1000 10\nPA");
    run({"MB " + at("job.bat") + " 3"});
    EXPECT_EQ(reads(), 3u);
    ASSERT_EQ(term.atKey.size(), 3u);
    EXPECT_EQ(counter(term.atKey[0]), "  003");
    EXPECT_EQ(counter(term.atKey[1]), "  002");
    EXPECT_EQ(counter(term.atKey[2]), "  001");
    EXPECT_EQ(term.reverseAtKey[1][0], std::string(77, ' ') + "RRR");
    EXPECT_NE(term.atKey[1][5].find("001000"), std::string::npos);  // shown in each pass
    EXPECT_EQ(counter(term.atLine.back()), "");
    EXPECT_EQ(term.reverseAtLine.back()[0], "");
}

TEST_F(Batch, CountsBelowOneOrNotANumberRunOnePass) {
    write("job.bat", "PA\n");
    run({"MB " + at("job.bat") + " 0", "\ak", "MB " + at("job.bat") + " -4", "\ak",
         "MB " + at("job.bat") + " x", "\ak"});
    ASSERT_EQ(term.atKey.size(), 3u);
    for (const Screen& s : term.atKey) EXPECT_EQ(counter(s), "  001");
}

TEST_F(Batch, CountsOfAThousandAndMoreWidenTheCounterToTheLeft) {
    write("job.bat", "PA\n");
    run({"MB " + at("job.bat") + " 1000"});
    ASSERT_EQ(term.atKey.size(), 1000u);
    EXPECT_EQ(counter(term.atKey[0]), " 1000");
    EXPECT_EQ(term.reverseAtKey[0][0], std::string(76, ' ') + "RRRR");
    EXPECT_EQ(counter(term.atKey[1]), "  999");  // column 76 blanked
    EXPECT_EQ(term.reverseAtKey[1][0], std::string(77, ' ') + "RRR");
    EXPECT_EQ(counter(term.atKey[999]), "  001");
    EXPECT_EQ(counter(term.atLine.back()), "");
}

TEST_F(Batch, AnEmptyFileEndsTheBatchAtTheFirstReopen) {
    write("empty.bat", "");
    run({"MB " + at("empty.bat") + " 3"});
    EXPECT_TRUE(term.atKey.empty());
    ASSERT_EQ(term.atLine.size(), 2u);  // the next command prompt is the keyboard's
    EXPECT_EQ(counter(term.atLine[1]), "");
    // The log shows the counter as it stood: 003 from MB, 002 when the second pass began.
    EXPECT_NE(term.out().find(" 003\n"), std::string::npos) << term.out();
    EXPECT_NE(term.out().find(" 002\n"), std::string::npos);
    EXPECT_EQ(term.out().find(" 001\n"), std::string::npos);
}

TEST_F(Batch, NoBatchInsideABatchTheNameIsTakenAsTheNextCommand) {
    write("inner.bat", "DT 0 0 inner ran\n");
    write("outer.bat", "BA " + at("inner.bat") + "\nMB " + at("inner.bat") + " 2\n");
    run({"BA " + at("outer.bat"), "\ak", "\ak"});
    ASSERT_EQ(term.atKey.size(), 2u);  // each name unrecognised, the rest of its line dropped
    for (const Screen& s : term.atKey)
        EXPECT_EQ(s[21], kAt21 + "Invalid command.  Press any key to continue");
    EXPECT_EQ(term.atLine.back()[5], "");
    EXPECT_EQ(counter(term.atKey[1]), "");
}

TEST_F(Batch, AFileThatCannotBeOpenedIsSaidAndTheKeyboardReadsOn) {
    // A name too long for the batch's 49 characters, whose first 49 name a file that exists.
    const std::string tooLong = at(std::string(60, 'b'));
    std::ofstream(tooLong.substr(0, kBatchNameSize - 1)) << "DT 0 0 the wrong file\n";
    run({"BA " + at("none.bat"), "\ak", "MB " + at("none.bat") + " 3", "\ak", "\ak",
         "BA " + dir.path(""), "\ak", "BA " + tooLong, "\ak", "DT 0 0 typed"});
    ASSERT_EQ(term.atKey.size(), 5u);
    for (std::size_t k : {0, 1, 3, 4})
        EXPECT_EQ(term.atKey[k][21], kAt21 + "Error Opening File. Press any key to continue");
    // A failed MB asks for no count: the 3 on its line is the next command.
    EXPECT_EQ(term.atKey[2][21], kAt21 + "Invalid command.  Press any key to continue");
    // After the failed MB the counter 000 stands until the next line is asked for.
    ASSERT_GE(term.atLine.size(), 3u);
    EXPECT_EQ(counter(term.atKey[1]), "");
    EXPECT_EQ(counter(term.atLine[2]), "");
    EXPECT_NE(term.out().find("000\n"), std::string::npos);
    EXPECT_EQ(term.atLine.back()[5], "typed");
}

// A device that never ends (a log filled without end) or a FIFO (the loop blocked) is not
// read as a batch: only a regular file is, and the note says why another is not.
TEST_F(Batch, OnlyARegularFileRunsAsABatch) {
    auto cases = test::notRegularFiles(dir);
    cases.push_back({at("none.bat"), "no such file"});
    std::vector<std::string> lines;
    for (const auto& c : cases) lines.insert(lines.end(), {"BA " + c.first, "\ak"});
    lines.push_back("DT 0 0 typed");
    run(lines);
    ASSERT_EQ(term.atKey.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(term.atKey[i][21], kAt21 + "Error Opening File. Press any key to continue");
        EXPECT_EQ(term.atKey[i][23],
                  std::string(10, ' ') + "Cannot open " + cases[i].first + ": " + cases[i].second);
    }
    EXPECT_EQ(term.atLine.back()[5], "typed");
    EXPECT_EQ(term.atLine.back()[23], "");
}

// The start-up batch reaches BA as a line: a name with a blank would run the file of its
// first word and type the rest as a command. It is refused as a file that cannot be opened.
TEST_F(Batch, AStartUpBatchNameWithABlankIsRefused) {
    write("my", "DT 0 0 the wrong file\n");
    run({"\ak", "DT 0 0 typed"}, at("my job.bat"));
    ASSERT_EQ(term.atKey.size(), 1u);
    EXPECT_EQ(term.atKey[0][21], kAt21 + "Error Opening File. Press any key to continue");
    EXPECT_EQ(term.atKey[0][23], (std::string(10, ' ') + "Cannot open " + at("my job.bat") +
                                  ": a batch file name cannot hold a blank")
                                     .substr(0, 80));
    ASSERT_EQ(term.atLine.size(), 2u);  // the command, then the end of input
    EXPECT_EQ(term.atLine[1][5], "typed");
    EXPECT_EQ(term.atLine[1][21], "");
}

TEST_F(Batch, StartUpBatchRunsWithoutShowingItsPrompts) {
    write("start.bat", "DT 0 0 from the start-up batch\n");
    run({}, at("start.bat"));
    ASSERT_EQ(term.atLine.size(), 1u);
    const Screen& s = term.atLine[0];
    EXPECT_EQ(s[5], "from the start-up batch");
    EXPECT_EQ(s[4], "");  // no "Batch Filename : " shown
    EXPECT_EQ(s[3], "Enter Command :");
}

TEST_F(Batch, StartUpBatchThatDoesNotExistSaysSoThenTheKeyboardReads) {
    run({"\ak", "DT 0 0 typed"}, at("missing.bat"));
    ASSERT_EQ(term.atKey.size(), 1u);
    EXPECT_EQ(term.atKey[0][21], kAt21 + "Error Opening File. Press any key to continue");
    EXPECT_EQ(term.atLine.back()[5], "typed");
}

TEST_F(Batch, AFileGoneOrReplacedBetweenPassesIsHandled) {
    write("job.bat", "PA\n");
    term.hook = [&](std::size_t n) {
        if (n == 0) {  // as an editor saves: a new file in the old one's place
            write("new.bat", "DT 0 0 replaced\nPA\n");
            std::rename(at("new.bat").c_str(), at("job.bat").c_str());
        }
        if (n == 1) std::remove(at("job.bat").c_str());
    };
    run({"MB " + at("job.bat") + " 3"});
    ASSERT_EQ(term.atKey.size(), 3u);
    EXPECT_EQ(term.atKey[1][5], "replaced");  // the second pass read the new file
    EXPECT_EQ(counter(term.atKey[2]), "  001");
    EXPECT_EQ(term.atKey[2][21], kAt21 + "Error Opening File. Press any key to continue");
    ASSERT_EQ(term.atLine.size(), 2u);
    EXPECT_EQ(term.atLine[1][21], "");
    EXPECT_EQ(counter(term.atLine[1]), "");
}

TEST_F(Batch, ALineOfSeventyNineCharactersIsOneLineAndLongerOnesGoOnAsTheNext) {
    const std::string text79 = "DT 0 0 " + std::string(72, 'y');
    write("exact.bat", text79 + "\n" + text79 + "\r\nPA\n");
    write("long.bat", "DT 1 0 " + std::string(993, 'x') + "\n");
    run({"BA " + at("exact.bat"), "\ak", "BA " + at("long.bat")});
    // Exactly 79: no empty line behind either (which would be an unrecognised command).
    ASSERT_GE(term.atKey.size(), 1u);
    EXPECT_EQ(term.atKey[0][21], kAt21 + "Pause...   Press any key to continue");
    EXPECT_EQ(term.atKey[0][5], std::string(72, 'y'));
    // 1000: the first 79 are DT's line, then 11 lines of 79 and one of 52 x, each a command.
    ASSERT_EQ(term.atKey.size(), 13u);
    EXPECT_EQ(term.atKey[12][3], "Enter Command : " + std::string(52, 'x'));
    EXPECT_EQ(term.atKey[12][6], std::string(72, 'x'));
}

TEST_F(Batch, BinaryBytesRunToTheEnd) {
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary += char((i * 151 + 7) & 0xFF);
    write("binary.bat", binary);
    EXPECT_EQ(run({"BA " + at("binary.bat")}), 0);
    EXPECT_EQ(term.atLine.size(), 2u);                      // the keyboard's prompt after the batch
    EXPECT_EQ(term.out().find('\x1b'), std::string::npos);  // nothing of it acts on a device
}

TEST_F(Batch, AFileWithoutLineEndsRunsToTheEnd) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "WT 0 ";
    write("noend.bat", text);
    EXPECT_EQ(run({"BA " + at("noend.bat")}), 0);
    EXPECT_EQ(term.atLine.size(), 2u);
}

TEST_F(Batch, TenThousandLinesRunToTheEnd) {
    std::string text;
    for (int i = 0; i < 10000; ++i) text += "** line " + std::to_string(i) + "\n";
    write("many.bat", text + "DT 0 0 last\n");
    run({"BA " + at("many.bat")});
    ASSERT_EQ(term.atLine.size(), 2u);
    EXPECT_EQ(term.atLine[1][5], "last");
}

TEST_F(Batch, WaitSleepsOnTheClockForItsSecondsAlsoAcrossMidnight) {
    test::FakeClock clk(86400.0 - 0.5);  // half a second before midnight
    run({"WT 2", "WT 0", "WT -1", "WT x"});
    EXPECT_GE(clk.waited(), 2.0);
    EXPECT_LT(clk.waited(), 2.1);
}

TEST_F(Batch, ANotANumberWaitKeepsThePreviousSeconds) {
    test::FakeClock clk;
    run({"WT 1", "WT x"});
    EXPECT_GE(clk.waited(), 2.0);
    EXPECT_LT(clk.waited(), 2.1);
}

}  // namespace
