// The loop's frame: its start and end, the command lookup, the message of an unknown command,
// the end of input, and the screen and control commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>

#include "cmdloop/commands.h"
#include "loop_fixture.h"
#include "support/help_screen.h"

namespace {

using test::LoopTest;

TEST(CommandTable, FortyThreeRowsWithDistinctCodesAndMnemonics) {
    std::set<int> codes;
    std::set<std::string> mnemonics;
    for (const COMMAND& row : commandTable) {
        codes.insert(row.comm);
        mnemonics.insert(row.cmd);
        EXPECT_EQ(std::string(row.cmd).size(), 2u) << row.cmd;
        // A recognised row runs its parameter phase; the others never reach the dispatch, so
        // an operation, a record or a file word there would never be reached either.
        const bool recognised = (row.targets & 1) != 0;
        EXPECT_EQ(recognised, row.params != nullptr) << row.cmd;
        EXPECT_TRUE(row.recorded.name == nullptr || row.operation != nullptr) << row.cmd;
        EXPECT_TRUE(recognised || (row.operation == nullptr && row.fileWord == 0)) << row.cmd;
    }
    EXPECT_EQ(numberOfCommands, 43);
    EXPECT_EQ(codes.size(), 43u);
    EXPECT_EQ(mnemonics.size(), 43u);
}

TEST(CommandTable, EachOperationAndEachRecordNameBelongsToOneRow) {
    std::set<OperationHandler> operations;
    std::set<std::string> recordNames;
    for (const COMMAND& row : commandTable) {
        if (row.operation != nullptr) {
            EXPECT_TRUE(operations.insert(row.operation).second) << row.cmd;
        }
        if (row.recorded.name != nullptr) {
            EXPECT_TRUE(recordNames.insert(row.recorded.name).second) << row.cmd;
        }
    }
}

TEST(CommandTable, LookupComparesTwoCharactersOfRecognisedRows) {
    struct Case {
        const char* token;
        CMD code;
    } cases[] = {
        {"RM", CMD_RM},      {"RMX", CMD_RM},      {"R", CMD_INVALID},  {"", CMD_INVALID},
        {"rm", CMD_INVALID},  // the loop upper-cases first
        {"CS", CMD_INVALID}, {"CX", CMD_INVALID},  {"AU", CMD_INVALID}, {"CB", CMD_INVALID},
        {"**", CMD_COMMENT}, {"***", CMD_COMMENT}, {"QU", CMD_QU},      {"MP", CMD_MP},
    };
    for (const Case& c : cases) EXPECT_EQ(lookupCommand(c.token), c.code) << c.token;
}

TEST_F(LoopTest, StartsWithTheHeadingAndEndsTerminatedAtTheEndOfInput) {
    EXPECT_EQ(run({}), 0);
    const test::Screen& first = beforeLine(0);
    EXPECT_EQ(first[0], std::string(10, ' ') + kHeading);
    EXPECT_EQ(first[3], "Enter Command :");
    EXPECT_EQ(term.cursorRow(), 5);
    EXPECT_EQ(term.cursorCol(), 0);
    const test::Screen last = term.snapshot();
    EXPECT_EQ(last[0], std::string(10, ' ') + kHeading);
    EXPECT_EQ(last[2], "          Terminated");
    for (int r = 3; r < 25; ++r) EXPECT_EQ(last[r], "") << r;
    EXPECT_TRUE(term.atKey.empty());  // no key wait at diagnostic level -1
}

TEST_F(LoopTest, QuitEndsTheLoopAndLeavesTheRestUnread) {
    EXPECT_EQ(run({"qu", "RM 0 1"}), 0);
    EXPECT_EQ(term.atLine.size(), 1u);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(term.pending(), 2u);  // "RM 0 1" and the end stay in the script
}

TEST_F(LoopTest, DiagnosticStartWaitsForAKeyOnTheConsoleFirst) {
    term.addKey('x');
    run({}, 0);
    EXPECT_EQ(term.out().rfind("\nPress any key to continue\n", 0), 0u) << term.out();
    ASSERT_FALSE(term.atKey.empty());
    EXPECT_EQ(term.atLine.size(), 1u);
}

TEST_F(LoopTest, UnrecognisedCommandsShowTheMessageAndDropTheirLine) {
    // An empty line, blanks only, one character, a disabled row, control characters.
    run({"", "\ak", "    ", "\ak", "R 0 1", "\ak", "CS", "\ak", "\x01\x1b[2J\t", "\ak", "xx RM 0 1",
         "\ak"});
    ASSERT_EQ(term.atKey.size(), 6u);
    for (const test::Screen& s : term.atKey) {
        EXPECT_EQ(s[21], std::string(20, ' ') + "Invalid command.  Press any key to continue");
    }
    EXPECT_EQ(term.reverseAtKey[0][21], std::string(20, ' ') + std::string(43, 'R'));
    EXPECT_EQ(term.reverseAtLine[1][21], "");  // cleared again after the key
    EXPECT_TRUE(link.sent.empty());            // "RM 0 1" behind them never ran
    EXPECT_EQ(term.atLine.size(), 7u);
}

TEST_F(LoopTest, ClearTakesTheRestOfTheLineAsTheNextCommand) {
    run({"DT 0 0 text", "CL XX"});
    EXPECT_EQ(beforeLine(1)[5], "text");
    ASSERT_EQ(term.atKey.size(), 1u);  // XX, unrecognised
    EXPECT_EQ(term.atKey[0][5], "");
    EXPECT_EQ(term.atLine.size(), 3u);
}

TEST_F(LoopTest, DisplayTextTakesTheRestOfTheColumnLine) {
    run({"DT 2 10 two  words", "DR 3 0 reverse", "DT 16 0 hidden", "DT 0 80 hidden", "DT 4", "20",
         "DT . 40 same row", "DT 5 5"});
    const test::Screen& s = beforeLine(6);
    EXPECT_EQ(s[7], std::string(10, ' ') + "two  words");
    EXPECT_EQ(s[8], "reverse");
    EXPECT_EQ(s[9], "");  // the text on a line of its own is the next command
    EXPECT_EQ(s[21], "");
    const test::Screen& after = beforeLine(7);
    // '.' kept the row of "DT 4" (row 9 on the screen).
    EXPECT_EQ(after[9], std::string(40, ' ') + "same row");
    for (int r = 10; r < 21; ++r) EXPECT_EQ(after[r], "") << r;
}

TEST_F(LoopTest, DisplayReverseUsesReverseVideo) {
    run({"DR 0 3 rev", "DT 1 3 norm"});
    ASSERT_EQ(term.atLine.size(), 3u);
    EXPECT_EQ(beforeLine(2)[5], "   rev");
    EXPECT_EQ(beforeLine(2)[6], "   norm");
    EXPECT_EQ(term.reverseAtLine[2][5], "   RRR");
    EXPECT_EQ(term.reverseAtLine[2][6], "");
}

// The screen of HE's `help` under `heading` with `typed` behind the command prompt.
test::Screen helpShown(const char* heading, const test::HelpScreen& help,
                       const std::string& typed) {
    test::Screen expected(platform::kScreenRows);
    expected[0] = std::string(10, ' ') + heading;
    expected[3] = "Enter Command :" + (typed.empty() ? "" : " " + typed);
    std::copy(help.rows.begin(), help.rows.end(), expected.begin() + test::kHelpFirstRow);
    if (help.more) expected[21] = std::string(20, ' ') + test::kHelpMore;
    return expected;
}

TEST_F(LoopTest, HelpAtLevelMinusOneListsTwentySixCommandsOnOneScreen) {
    const std::vector<test::HelpScreen> screens = test::helpScreens(-1);
    std::vector<std::string> lines{"HE"};
    for (std::size_t i = 1; i < screens.size(); ++i) lines.push_back("\ak");
    run(lines);
    ASSERT_EQ(term.atKey.size(), screens.size() - 1);
    for (std::size_t i = 0; i + 1 < screens.size(); ++i)
        EXPECT_EQ(term.atKey[i], helpShown(kHeading, screens[i], "HE")) << "screen " << i;
    EXPECT_EQ(beforeLine(1), helpShown(kHeading, screens.back(), "")) << "the last screen";
}

TEST_F(LoopTest, HelpAtLevelZeroPagesThirtyNineCommands) {
    // Level 0: every turn first waits for a key, then redraws.
    const std::vector<test::HelpScreen> screens = test::helpScreens(0);
    std::vector<std::string> lines{"DL 0", "\ak", "HE"};
    for (std::size_t i = 1; i < screens.size(); ++i) lines.push_back("\ab");
    lines.push_back("\ak");
    run(lines);
    ASSERT_EQ(term.atKey.size(), screens.size() + 1);
    for (std::size_t i = 0; i < screens.size(); ++i)
        EXPECT_EQ(term.atKey[i + 1], helpShown(kHeading, screens[i], "HE")) << "screen " << i;
    EXPECT_EQ(term.reverseAtKey[1][21], std::string(20, ' ') + std::string(37, 'R'));
}

class HelpQuit : public LoopTest, public ::testing::WithParamInterface<char> {};

TEST_P(HelpQuit, StopsAtTheFullScreen) {
    run({"DL 0", "\ak", "HE", std::string("\a") + GetParam(), "\ak"});
    ASSERT_EQ(term.atKey.size(), 3u);
    EXPECT_EQ(term.atKey[2][7], term.atKey[1][7]);  // the first screen stays
    EXPECT_EQ(term.atKey[2][21], "");
}
INSTANTIATE_TEST_SUITE_P(QAndq, HelpQuit, ::testing::Values('Q', 'q'));

TEST_F(LoopTest, DiagnosticLevelNegativeIsOffAndANonNumberKeepsTheLastAnswer) {
    term.addLine("DL 3");
    term.addKey('k');
    term.addLine("DL x");  // keeps resp 3: still on
    term.addKey('k');
    term.addLine("DL -5");
    term.addLine("HE");
    term.endInput();
    cmdLoop(kHeading, 0, "", &status, &args.mem, &args.eepBlks, &args.fNames, &args.comments, -1);
    EXPECT_EQ(term.atKey.size(), 2u);  // the two turns after DL 3 and DL x, none after DL -5
    EXPECT_EQ(term.atLine.size(), 5u);
    EXPECT_EQ(beforeLine(4)[7].substr(0, 19), "RM      Read memory");
}

TEST_F(LoopTest, EndOfInputAtAParameterPromptRunsNothingAndEnds) {
    for (const char* line : {"RM", "RM 1000", "WM 1000", "FM 0 10", "DT 1", "SF", "DL", "MP"}) {
        SCOPED_TRACE(line);
        link.sent.clear();
        term.atLine.clear();
        EXPECT_EQ(run({line}), 0);
        EXPECT_TRUE(link.sent.empty());
        EXPECT_EQ(term.snapshot()[2], "          Terminated");
    }
}

TEST_F(LoopTest, ALongLineIsCutToNinetyNineCharacters) {
    std::string line = "DT 0 0 " + std::string(10000, 'x');
    run({line, "DT 1 0 " + std::string(200, '\x7f') + "\t\x1b"});
    const test::Screen& s = beforeLine(1);
    EXPECT_EQ(s[5], std::string(80, 'x'));  // 92 characters of text, cut at the screen's edge
    EXPECT_EQ(s[6], "");
    EXPECT_EQ(term.atLine.size(), 3u);
}

}  // namespace

namespace {

TEST(LoopTerminal, ASmallerTerminalIsRefusedWithBothSizes) {
    test::FakeTerminal term(true);
    term.setSize(24, 132);
    term.addLine("QU");
    OFP_STATUS status{};
    ARGS args{};
    EXPECT_EQ(
        cmdLoop("H", 0, "", &status, &args.mem, &args.eepBlks, &args.fNames, &args.comments, -1),
        1);
    // Columns by rows, as terminal sizes are said.
    EXPECT_EQ(term.rowText(0),
              "quendar: terminal 132x24 is smaller than the 80x25 the command loop needs");
    EXPECT_EQ(term.pending(), 1u);   // nothing read
    EXPECT_EQ(term.rowText(2), "");  // no heading drawn
}

}  // namespace

namespace {

TEST_F(LoopTest, AStartUpBatchFileIsTheFirstCommand) {
    term.addKey('k');
    term.endInput();
    cmdLoop(kHeading, 1, "start.bat", &status, &args.mem, &args.eepBlks, &args.fNames,
            &args.comments, -1);
    ASSERT_EQ(term.atKey.size(), 1u);
    EXPECT_EQ(term.atKey[0][21],
              std::string(20, ' ') + "Error Opening File. Press any key to continue");
    EXPECT_EQ(term.atKey[0][3], "");    // no prompt: BA and its file came from the line
    EXPECT_EQ(term.atLine.size(), 1u);  // the file name was not taken as a command
}

}  // namespace
