// The screen model and its two writers, seen through the fake terminal.
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "support/fake_terminal.h"

namespace {

using platform::conPrintf;
using platform::errPrintf;

TEST(ScreenText, WrapsAfterColumn79AndNeverWritesBeyondIt) {
    test::FakeTerminal term;
    conPrintf("%s", std::string(85, 'x').c_str());
    EXPECT_EQ(term.row(0), std::string(80, 'x'));
    EXPECT_EQ(term.rowText(1), "xxxxx");
    EXPECT_EQ(term.cursorRow(), 1);
    EXPECT_EQ(term.cursorCol(), 5);
}

TEST(ScreenText, EightyCharactersThenLineFeedGiveOneRow) {
    test::FakeTerminal term;
    conPrintf("%s\nnext", std::string(80, 'y').c_str());
    EXPECT_EQ(term.rowText(1), "next");
    conPrintf("\n");
    EXPECT_EQ(term.out(), std::string(80, 'y') + "\nnext\n");
}

TEST(ScreenText, ScrollsAtTheLastRowAndTheLogKeepsEveryLine) {
    test::FakeTerminal term;
    std::string expected;
    for (int i = 0; i < 30; ++i) {
        conPrintf("line %d\n", i);
        expected += "line " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(term.rowText(0), "line 6");
    EXPECT_EQ(term.rowText(23), "line 29");
    EXPECT_EQ(term.rowText(24), "");
    EXPECT_EQ(term.out(), expected);
}

TEST(ScreenText, ControlCharactersMoveTheCursorOrAreDropped) {
    test::FakeTerminal term;
    conPrintf(
        "ab\tc\x01\x7f"
        "d\bE\rZ");
    EXPECT_EQ(term.rowText(0), "Zb      cE");
    EXPECT_EQ(term.cursorCol(), 1);
}

TEST(ScreenText, TextOverwrittenInPlaceReachesTheLogOnceWithItsFinalState) {
    test::FakeTerminal term;
    conPrintf("Progress:     ");
    for (int i = 0; i <= 100; i += 10) conPrintf("\b\b\b\b%3d%%", i);
    platform::conFlush();
    EXPECT_EQ(term.out(), "");  // the row is still being written
    conPrintf(" done\n");
    EXPECT_EQ(term.out(), "Progress: 100% done\n");
}

TEST(ScreenText, EmptyLinesAndWrittenBlanksReachTheLog) {
    test::FakeTerminal term;
    conPrintf("a\n\n\nb   \n");
    EXPECT_EQ(term.out(), "a\n\n\nb   \n");
}

TEST(ScreenText, StandardErrorGoesToItsOwnStreamAsItComes) {
    test::FakeTerminal term;
    conPrintf("out ");
    errPrintf("err\n");
    conPrintf("more\n");
    EXPECT_EQ(term.err(), "err\n");
    // The output row went out before the error text, so a shared log keeps the order; what
    // standard error put on the screen is not repeated in standard output.
    EXPECT_EQ(term.out(), "out more\n");
    EXPECT_EQ(term.rowText(0), "out err");
    EXPECT_EQ(term.rowText(1), "more");
}

TEST(ScreenText, PendingTextGoesOutAtTheEnd) {
    std::string out;
    {
        test::FakeTerminal term;
        conPrintf("...Exit: failed start-up handshake ...");
        EXPECT_EQ(term.out(), "");
        platform::setTerminal(nullptr);  // what the end of the program does
        out = term.out();
    }
    EXPECT_EQ(out, "...Exit: failed start-up handshake ...");
}

TEST(ScreenText, PromptGoesOutBeforeInputAndTheAnswerJoinsItsLine) {
    test::FakeTerminal term;
    term.addLine("RM 1000 10");
    conPrintf("Enter Command : ");
    char buf[100];
    ASSERT_TRUE(platform::readLine(buf, sizeof buf));
    EXPECT_STREQ(buf, "RM 1000 10");
    EXPECT_EQ(term.rowText(0), "Enter Command : RM 1000 10");
    EXPECT_EQ(term.cursorRow(), 1);
    EXPECT_EQ(term.out(), "Enter Command : RM 1000 10\n");
}

TEST(ScreenModel, ClearAndPutKeepTheCursorAndClipToTheScreen) {
    test::FakeTerminal term;
    conPrintf("0123456789");
    platform::screenMoveTo(0, 3);
    platform::screenPut('X', 0x70);
    platform::screenClear(0, 6, 0, 200, 0x07);
    platform::screenClear(-5, 0, -1, 79, 0x07);  // nothing on the screen
    EXPECT_EQ(term.rowText(0), "012X45");
    EXPECT_EQ(term.attr(0, 3), 0x70);
    EXPECT_EQ(term.cursorCol(), 3);
    platform::screenMoveTo(30, 100);  // kept, shows nothing
    platform::screenPut('Q', 7);
    int r = 0;
    int c = 0;
    platform::screenCursor(r, c);
    EXPECT_EQ(r, 30);
    EXPECT_EQ(c, 100);
    for (int i = 0; i < platform::kScreenRows; ++i)
        EXPECT_EQ(term.row(i).find('Q'), std::string::npos);
}

TEST(TerminalWriter, DrawsWithEscapeSequencesAndRestoresAtTheEnd) {
    test::FakeTerminal term(true);
    conPrintf("hi");
    platform::screenMoveTo(5, 10);
    platform::screenPut('R', 0x70);
    platform::screenPut('C', 0x1E);  // yellow (bright brown) on blue
    platform::conFlush();
    const std::string& o = term.out();
    EXPECT_EQ(o.rfind("\033[1;25r\033[0m\033[H\033[2J", 0), 0u);  // takes the screen
    EXPECT_NE(o.find("hi"), std::string::npos);
    EXPECT_NE(o.find("\033[6;11H\033[0;7mR"), std::string::npos);
    EXPECT_NE(o.find("\033[0;1;33;44mC"), std::string::npos);
    term.clearOutput();
    platform::restoreTerminal();
    EXPECT_EQ(term.out(), "\030\033[0m\033[r\033[?25h\033[6;11H\r\n");
    EXPECT_EQ(term.restores(), 1);
}

TEST(TerminalWriter, ClearsAndScrollsWithSequences) {
    test::FakeTerminal term(true);
    platform::screenClear(21, 0, 24, 79, 0x07);
    platform::screenClear(4, 16, 4, 20, 0x07);
    platform::screenClear(6, 0, 6, 1, 0x70);  // reverse blanks are drawn, not erased
    platform::conFlush();
    const std::string& o = term.out();
    EXPECT_NE(o.find("\033[22;1H\033[2K\033[23;1H\033[2K"), std::string::npos);
    EXPECT_NE(o.find("\033[5;17H\033[5X"), std::string::npos);
    EXPECT_NE(o.find("\033[7;1H\033[0;7m  "), std::string::npos);
    term.clearOutput();
    for (int i = 0; i < 25; ++i) conPrintf("%d\n", i);
    EXPECT_NE(term.out().find("\033[25;1H\n"), std::string::npos);  // one scroll
    EXPECT_EQ(term.rowText(23), "24");
    EXPECT_EQ(term.out().find('\t'), std::string::npos);
}

TEST(TerminalWriter, WritesNoEscapeSequenceToAPlainOutput) {
    test::FakeTerminal term(false);
    conPrintf("a\n");
    platform::screenClear(0, 0, 24, 79, 0x70);
    platform::screenMoveTo(3, 4);
    platform::screenPut('z', 0x70);
    platform::screenMoveTo(7, 0);
    platform::conFlush();
    EXPECT_EQ(term.out(), "a\n    z\n");
}

TEST(TerminalWriter, NonPrintableCellsShowAsQuestionMarks) {
    test::FakeTerminal term;
    platform::screenPut('\n', 7);
    platform::screenMoveTo(1, 0);
    platform::conFlush();
    EXPECT_EQ(term.ch(0, 0), '\n');
    EXPECT_EQ(term.out(), "?\n");
}

}  // namespace

namespace {

TEST(ScreenTakeOver, RefusesATerminalSmallerThan80x25AndNamesItsSize) {
    struct Case {
        int rows, cols;
        bool taken;
    };
    const Case cases[] = {{25, 80, true}, {50, 132, true}, {24, 80, false}, {25, 79, false}};
    for (const Case& c : cases) {
        test::FakeTerminal term(true);
        term.setSize(c.rows, c.cols);
        int rows = 0;
        int cols = 0;
        EXPECT_EQ(platform::screenTakeOver(rows, cols), c.taken) << c.rows << "x" << c.cols;
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(cols, c.cols);
        if (!c.taken) {
            EXPECT_EQ(term.out(), "") << "drew on a terminal it refused";
        }
    }
}

}  // namespace
