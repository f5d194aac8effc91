// The screen model and the console's two faces, seen through the fake terminal.
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "support/fake_terminal.h"

namespace {

using platform::conPrintf;
using platform::conStatus;
using platform::errPrintf;

// Takes the screen face on `term`, which must accept it.
void takeOver() {
    int rows = 0;
    int cols = 0;
    ASSERT_TRUE(platform::screenTakeOver(rows, cols));
}

bool hasEscape(const std::string& s) {
    return s.find('\033') != std::string::npos;
}

// ---- the line face ----

class LineFace : public ::testing::TestWithParam<bool> {};  // standard output a terminal?

TEST_P(LineFace, TextReachesTheDeviceAtOnceAndUnchanged) {
    test::FakeTerminal term(GetParam());
    const std::string cases[] = {
        "\nReset target system now ...",                        // a prompt without its line end
        "File, pr\xC3\xB6gramm-\xE2\x82\xAC.ser, not found\n",  // UTF-8 as typed
        std::string(300, 'w') + "\n",                           // neither cut nor wrapped
        "tab\there\r\n",
    };
    std::string all;
    for (const std::string& text : cases) {
        conPrintf("%s", text.c_str());
        all += text;
        EXPECT_EQ(term.out(), all) << "not at once: " << text;
    }
    EXPECT_FALSE(hasEscape(term.out()));
}

TEST_P(LineFace, TheModelFollowsForGetXyAndPositionedWritesReachOnlyIt) {
    test::FakeTerminal term(GetParam());
    conPrintf("%s", std::string(85, 'x').c_str());
    EXPECT_EQ(term.row(0), std::string(80, 'x'));
    EXPECT_EQ(term.rowText(1), "xxxxx");
    EXPECT_EQ(term.cursorRow(), 1);
    EXPECT_EQ(term.cursorCol(), 5);
    term.clearOutput();
    platform::screenMoveTo(3, 4);
    platform::screenPut('z', 0x70);
    platform::screenClear(0, 0, 24, 79, 7);
    platform::conFlush();
    EXPECT_EQ(term.out(), "");  // a line stream has no places to draw at
}

TEST_P(LineFace, EveryWayOutEndsTheLastLine) {
    std::string out;
    {
        test::FakeTerminal term(GetParam());
        conPrintf("...Exit: failed start-up handshake ...");
        platform::restoreTerminal();  // what a signal handler and the normal end do
        platform::restoreTerminal();  // twice changes nothing
        out = term.out();
        EXPECT_EQ(term.restores(), 2);
    }
    EXPECT_EQ(out, "...Exit: failed start-up handshake ...\n");
}

TEST_P(LineFace, StandardErrorGoesToItsOwnStreamAsItComes) {
    test::FakeTerminal term(GetParam());
    conPrintf("out ");
    errPrintf("err\n");
    conPrintf("more\n");
    EXPECT_EQ(term.err(), "err\n");
    EXPECT_EQ(term.out(), "out more\n");
    EXPECT_EQ(term.rowText(0), "out err");
    EXPECT_EQ(term.rowText(1), "more");
}

INSTANTIATE_TEST_SUITE_P(ToATerminalAndToAFile, LineFace, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Terminal" : "File"; });

// The in-place counter line.
TEST(StatusLine, IsRewrittenInPlaceOnATerminal) {
    test::FakeTerminal term(true);
    conPrintf("Total packets:     3\n");
    for (int i = 0; i <= 3; ++i) conStatus("   sent:%5d", i);
    conPrintf("\nBurn complete\n");
    EXPECT_EQ(term.out(),
              "Total packets:     3\n\r   sent:    0\r   sent:    1\r   sent:    2\r   sent:    3"
              "\nBurn complete\n");
    EXPECT_EQ(term.rowText(1), "   sent:    3");
}

TEST(StatusLine, ReachesALogOnceWithItsLastValue) {
    struct Case {
        const char* name;
        void (*after)();  // what follows the counter
        const char* log;  // standard output as a whole
        const char* err;
    };
    const Case cases[] = {
        {"the verdict", [] { conPrintf("\nBurn aborted\n"); }, "sent:    7\nBurn aborted\n", ""},
        {"text without a line end first", [] { conPrintf("Error - x"); }, "sent:    7\nError - x\n",
         ""},
        {"an error line", [] { errPrintf("quendar: interrupted\n"); }, "sent:    7\n",
         "quendar: interrupted\n"},
        {"nothing but the end (a signal)", [] {}, "sent:    7\n", ""},
    };
    for (const Case& c : cases) {
        std::string log;
        std::string err;
        {
            test::FakeTerminal term(false);
            for (int i = 0; i <= 7; ++i) conStatus("sent:%5d", i);
            EXPECT_EQ(term.out(), "") << c.name;
            c.after();
            platform::restoreTerminal();  // the end, as a signal handler or exit has it
            log = term.out();
            err = term.err();
        }
        EXPECT_EQ(log, c.log) << c.name;
        EXPECT_EQ(err, c.err) << c.name;
    }
}

TEST(StatusLine, AnErrorAfterItStartsOnALineOfItsOwnOnATerminal) {
    test::FakeTerminal term(true);
    conStatus("sent:%5d", 2);
    platform::conPrintf("Error - unexpected end of file -1 .");
    EXPECT_EQ(term.out(), "\rsent:    2\nError - unexpected end of file -1 .");
    EXPECT_EQ(term.rowText(0), "sent:    2");
    EXPECT_EQ(term.rowText(1), "Error - unexpected end of file -1 .");
}

// ---- the screen face ----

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

TEST(ScreenFace, DrawsWithEscapeSequencesAndReleasesTheLastScreen) {
    test::FakeTerminal term(true);
    conPrintf("before\n");
    term.clearOutput();
    takeOver();
    EXPECT_EQ(term.out(), "\033[1;25r\033[0m\033[H\033[2J");  // takes the screen, blank
    EXPECT_EQ(term.rowText(0), "");
    conPrintf("hi");
    platform::screenMoveTo(5, 10);
    platform::screenPut('R', 0x70);
    platform::screenMoveTo(5, 11);
    platform::screenPut('C', 0x1E);  // yellow (bright brown) on blue
    platform::conFlush();
    const std::string& o = term.out();
    EXPECT_NE(o.find("hi"), std::string::npos);
    EXPECT_NE(o.find("\033[6;11H\033[0;7mR"), std::string::npos);
    EXPECT_NE(o.find("\033[0;1;33;44mC"), std::string::npos);
    term.clearOutput();
    platform::screenMoveTo(4, 0);
    platform::screenRelease();
    // Plain attributes, the whole terminal scrolls again, the cursor where the model has it;
    // nothing is cleared: the last screen stays.
    EXPECT_EQ(term.out(), "\030\033[0m\033[r\033[?25h\033[5;1H");
    EXPECT_EQ(term.restores(), 1);
}

// The loop's terminal handed back at an end or a stop, the cursor inside a row: the line it
// leaves on ends with CR LF, so that what follows starts in column 0 also without the
// terminal's own LF to CR LF (stty -onlcr).
TEST(ScreenFace, AHandBackInsideARowEndsItWithCrLf) {
    const std::pair<const char*, void (*)()> ways[] = {
        {"the end", platform::restoreTerminal},
        {"a stop", platform::suspendTerminal},
    };
    for (const auto& [name, handBack] : ways) {
        test::FakeTerminal term(true);
        takeOver();
        platform::screenMoveTo(24, 10);
        platform::conFlush();
        term.clearOutput();
        handBack();
        const std::string& o = term.out();
        ASSERT_GE(o.size(), 2u) << name;
        EXPECT_EQ(o.substr(o.size() - 2), "\r\n") << name;
        platform::restoreTerminal();
    }
}

// A notice (a serial line lost) is a line of its own on standard error outside the loop, and
// the loop's bottom message row in reverse on its screen, where the cursor does not move.
TEST(Notice, IsALineOfItsOwnOrTheLastRowOfTheLoopsScreen) {
    test::FakeTerminal term(true);
    conPrintf("Reset target system now ...");
    platform::conNotice("Serial line %s lost", "/dev/x");
    EXPECT_EQ(term.err(), "\nSerial line /dev/x lost\n");
    takeOver();
    platform::screenMoveTo(3, 16);
    platform::conNotice("Serial line %s lost", "/dev/x");
    int row = 0, col = 0;
    platform::screenCursor(row, col);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(col, 16);
    EXPECT_EQ(term.rowText(24), "          Serial line /dev/x lost");
    EXPECT_EQ(platform::screenCell(24, 10).attr, platform::kReverseAttr);
    EXPECT_EQ(term.rowText(4), "");
    platform::screenRelease();
}

// A notice longer than the loop's row is broken at a blank onto rows 23 and 24; a lost line's
// name that even two rows cannot hold gives way to its end, never the reason. Standard error
// gets every notice whole, however long.
TEST(Notice, LongerThanARowKeepsItsReasonWhole) {
    const std::string byId = "/dev/serial/by-id/usb-Silicon_Labs_CP2102N_USB_to_UART_Bridge_" +
                             std::string(42, '0') + "-if00-port0";
    const std::string deep = "/tmp/" + std::string(300, 'd') + "/board";
    struct Case {
        const char* name;
        std::string line, why;
        std::string row23, row24;
    };
    const Case cases[] = {
        {"one row", "/dev/ttyUSB0", "hung up or removed", "",
         "Serial line /dev/ttyUSB0 lost: hung up or removed"},
        {"broken at a blank", "socket://127.0.0.1:14003",
         "the server says: Device open failure: Value or file not found",
         "Serial line socket://127.0.0.1:14003 lost: the server says: Device",
         "open failure: Value or file not found"},
        {"a by-id name", byId, "hung up or removed",
         "Serial line ..." + byId.substr(byId.size() - 55, 55), "lost: hung up or removed"},
        {"a name longer than both rows", deep, "hung up or removed",
         "Serial line ..." + deep.substr(deep.size() - 55, 55), "lost: hung up or removed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeTerminal term(true);
        platform::lostLineNotice(c.line.c_str(), c.why.c_str());
        EXPECT_EQ(term.err(), "Serial line " + c.line + " lost: " + c.why + "\n");
        takeOver();
        platform::lostLineNotice(c.line.c_str(), c.why.c_str());
        EXPECT_EQ(term.rowText(23), c.row23.empty() ? "" : std::string(10, ' ') + c.row23);
        EXPECT_EQ(term.rowText(24), std::string(10, ' ') + c.row24);
        EXPECT_EQ(term.rowText(22), "");
        platform::screenRelease();
    }
}

// A later notice takes the notice rows afresh: nothing of a longer one before it stays beside
// it. A name's control bytes are shown, never sent to the terminal.
TEST(Notice, ALaterNoticeReplacesTheRowsItTakesAndANameCannotDriveTheTerminal) {
    test::FakeTerminal term(true);
    takeOver();
    platform::lostLineNotice("socket://127.0.0.1:14003",
                             "the server says: Device open failure: Value or file not found");
    platform::conNotice("Target out of step: no clean status answer in %d tries", 4);
    EXPECT_EQ(term.rowText(24),
              std::string(10, ' ') + "Target out of step: no clean status answer in 4 tries");
    EXPECT_EQ(term.rowText(23), "");
    platform::screenRelease();
    term.clearOutput();
    platform::lostLineNotice("/dev/tty\033]0;owned\007S0", "hung up or removed");
    EXPECT_EQ(term.err(), "Serial line /dev/tty?]0;owned?S0 lost: hung up or removed\n");
}

// A hand-back for a last message blanks the message area that the screen's owner named and
// leaves the cursor at its start; where none is named (a new owner does not inherit the last
// one's) the screen and the cursor stay as they stand.
TEST(ScreenFace, AHandBackForAMessageBlanksOnlyTheNamedArea) {
    struct Case {
        const char* name;
        bool named;
        bool newOwner;  // released and taken again after naming it
        const char* row21;
        int row, col;  // the cursor afterwards
    };
    const Case cases[] = {
        {"named", true, false, "", 21, 0},
        {"none named", false, false, "          old message", 4, 16},
        {"named by the last owner", true, true, "          old message", 4, 16},
    };
    for (const Case& c : cases) {
        test::FakeTerminal term;
        takeOver();
        if (c.named) platform::screenSetMessageArea(21);
        if (c.newOwner) {
            platform::screenRelease();
            takeOver();
        }
        platform::screenMoveTo(3, 0);
        conPrintf("Burn in Progress");
        platform::screenMoveTo(21, 10);
        conPrintf("old message");
        platform::screenMoveTo(24, 0);
        conPrintf("more");
        platform::screenMoveTo(4, 16);
        platform::screenReleaseForMessage();
        EXPECT_FALSE(platform::screenTaken()) << c.name;
        EXPECT_EQ(term.rowText(3), "Burn in Progress") << c.name;
        EXPECT_EQ(term.rowText(21), c.row21) << c.name;
        EXPECT_EQ(term.rowText(24), c.named && !c.newOwner ? "" : "more") << c.name;
        EXPECT_EQ(term.cursorRow(), c.row) << c.name;
        EXPECT_EQ(term.cursorCol(), c.col) << c.name;
    }
}

TEST(ScreenFace, WritesNothingForCellsThatAlreadyShow) {
    test::FakeTerminal term(true);
    takeOver();
    platform::screenClear(21, 0, 24, 79, 7);  // blank already
    platform::conFlush();
    EXPECT_EQ(term.out().size(), std::string("\033[1;25r\033[0m\033[H\033[2J").size());
    platform::screenMoveTo(3, 0);
    conPrintf("Address  Data");
    platform::conFlush();
    term.clearOutput();
    platform::screenMoveTo(3, 0);
    conPrintf("Address  Data");  // the same again
    platform::screenMoveTo(3, 9);
    conPrintf("Dat");
    platform::conFlush();
    EXPECT_EQ(term.out().find("Data"), std::string::npos) << term.out();
}

TEST(ScreenFace, AFullScreenCostsAtMostTwiceItsVisibleCharacters) {
    test::FakeTerminal term(true);
    takeOver();
    term.clearOutput();
    std::size_t visible = 0;
    for (int r = 0; r < 25; ++r) {
        // Two columns of a help screen: a mnemonic, a gap, a description.
        const std::string left = "RM  read memory " + std::to_string(r);
        const std::string right = "WM  write memory " + std::to_string(r);
        platform::screenMoveTo(r, 2);
        conPrintf("%s", left.c_str());
        platform::screenMoveTo(r, 42);
        conPrintf("%s", right.c_str());
        for (char c : left + right) visible += c != ' ';
    }
    platform::conFlush();
    EXPECT_LE(term.out().size(), 2 * visible) << term.out();
}

TEST(ScreenFace, ClearsAndScrollsWithSequences) {
    test::FakeTerminal term(true);
    takeOver();
    for (int r : {4, 6, 21, 22}) {
        platform::screenMoveTo(r, 0);
        conPrintf("%s", std::string(80, 'o').c_str());
    }
    term.clearOutput();
    platform::screenClear(21, 0, 24, 79, 0x07);
    platform::screenClear(4, 16, 4, 20, 0x07);
    platform::screenClear(6, 0, 6, 1, 0x70);  // reverse blanks are drawn, not erased
    platform::conFlush();
    const std::string& o = term.out();
    EXPECT_NE(o.find("\033[22H\033[K\033[23H\033[K"), std::string::npos) << o;
    EXPECT_NE(o.find("\033[5;17H\033[5X"), std::string::npos) << o;
    EXPECT_NE(o.find("\033[7H\033[0;7m  "), std::string::npos) << o;
    platform::screenMoveTo(0, 0);
    term.clearOutput();
    for (int i = 0; i < 25; ++i) conPrintf("%d\n", i);
    EXPECT_NE(term.out().find("24\r\n"), std::string::npos) << term.out();  // one scroll
    EXPECT_EQ(term.rowText(23), "24");
}

TEST(ScreenFace, AResizeRedrawsFromTheModelAndANoticeStandsWhileTooSmall) {
    test::FakeTerminal term(true);
    takeOver();
    platform::screenMoveTo(5, 3);
    conPrintf("kept");
    platform::screenMoveTo(20, 7);
    platform::conFlush();
    term.clearOutput();

    term.setSize(20, 70);
    platform::screenChanged();
    EXPECT_FALSE(platform::keyWaiting());  // every wait looks for a change first
    EXPECT_EQ(term.out(), "\033[r\033[0m\033[H\033[2JEnlarge the terminal to 80x25 (it is 70x20)");
    term.clearOutput();
    conPrintf("drawn meanwhile");  // reaches the model only
    platform::screenMoveTo(10, 5);
    platform::conFlush();
    EXPECT_EQ(term.out(), "");

    term.setSize(30, 100);
    platform::screenChanged();
    platform::keyWaiting();
    const std::string& o = term.out();
    EXPECT_EQ(o.rfind("\033[1;25r\033[0m\033[H\033[2J", 0), 0u) << o;
    EXPECT_NE(o.find("\033[6;4Hkept"), std::string::npos) << o;
    EXPECT_NE(o.find("drawn meanwhile"), std::string::npos) << o;
    EXPECT_EQ(o.substr(o.size() - 7), "\033[11;6H") << "the cursor back where the model has it";
    term.clearOutput();
    platform::keyWaiting();
    EXPECT_EQ(term.out(), "") << "redrawn once per change";
}

TEST(ScreenFace, IntoALogWritesPlainRowsOnceAsTheyEnded) {
    test::FakeTerminal term(false);
    takeOver();
    conPrintf("a\n");
    platform::screenClear(0, 0, 24, 79, 0x70);
    platform::screenMoveTo(3, 4);
    platform::screenPut('z', 0x70);
    platform::screenPut('\n', 7);
    platform::screenMoveTo(7, 0);
    conPrintf("Progress:     ");
    for (int i = 0; i <= 100; i += 10) conPrintf("\b\b\b\b%3d%%", i);
    platform::conFlush();
    EXPECT_EQ(term.out(), "a\n");  // the rows are still being written
    conPrintf(" done\n");          // the row changed in place above it goes first, in screen order
    EXPECT_EQ(term.out(), "a\n    ?\nProgress: 100% done\n");
    EXPECT_EQ(term.ch(3, 4), '\n');  // the model keeps what was written
    platform::screenRelease();
    EXPECT_EQ(term.out(), "a\n    ?\nProgress: 100% done\n") << "each row once";
}

// What the loop does to its screen before a wait, and the log it must give: every row once,
// in screen order, each on a line of its own.
struct LogOrderCase {
    const char* name;
    void (*draw)();
    const char* log;
};

// A positioned write as the loop's print makes it: the cursor stays where it was.
void printAt(int row, int col, const char* text) {
    int cursorRow = 0;
    int cursorCol = 0;
    platform::screenCursor(cursorRow, cursorCol);
    for (; *text; ++text, ++col) {
        platform::screenMoveTo(row, col);
        platform::screenPut(static_cast<std::uint8_t>(*text), 0x07);
    }
    platform::screenMoveTo(cursorRow, cursorCol);
}

const LogOrderCase kLogOrder[] = {
    // A heading drawn with the cursor left at its row's start is no prompt: it is not left
    // open for a message below it, nor joined by the next row.
    {"HeadingAboveAMessage",
     [] {
         printAt(0, 10, "HEADING");
         printAt(21, 20, "Invalid command.");
         platform::screenMoveTo(0, 0);
         platform::readKey();
         platform::screenMoveTo(3, 0);
         conPrintf("Enter Command : DS\n");
     },
     "          HEADING\n                    Invalid command.\nEnter Command : DS\n"},
    // Diagnostics leave the cursor on a row the display then fills.
    {"CursorOnADisplayRow",
     [] {
         platform::screenMoveTo(9, 0);
         printAt(5, 5, "first");
         printAt(9, 7, "ninth");
         printAt(11, 5, "eleventh");
         platform::readKey();
     },
     "     first\n       ninth\n     eleventh\n"},
    // Text ended by a line feed below rows drawn in place comes after them.
    {"LineBelowRowsDrawnInPlace",
     [] {
         printAt(5, 0, "label");
         platform::screenMoveTo(8, 0);
         conPrintf("debug line\n");
     },
     "label\ndebug line\n"},
    // A prompt stays last and open while rows below it that the last command drew go out.
    {"PromptAboveOlderRows",
     [] {
         printAt(5, 2, "data");
         platform::screenMoveTo(3, 0);
         conPrintf("Enter Command : ");
         platform::readKey();
     },
     "  data\nEnter Command : \n"},
    // A prompt left open while the program waited is ended before another row is written.
    {"ARowAfterAnOpenPrompt",
     [] {
         conPrintf("Name : ");
         platform::readKey();
         printAt(21, 0, "message");
         platform::screenRelease();
     },
     "Name : \nmessage\n"},
};

class LogOrder : public ::testing::TestWithParam<LogOrderCase> {};

TEST_P(LogOrder, RowsGoOutOnceInScreenOrderEachOnItsOwnLine) {
    test::FakeTerminal term(false);
    term.addKey(' ');
    takeOver();
    GetParam().draw();
    platform::screenRelease();
    EXPECT_EQ(term.out(), GetParam().log);
}

INSTANTIATE_TEST_SUITE_P(Cases, LogOrder, ::testing::ValuesIn(kLogOrder),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenFace, APromptGoesOutBeforeInputAndTheAnswerJoinsItsLine) {
    test::FakeTerminal term(false);
    takeOver();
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

TEST(ScreenModel, ControlCharactersMoveTheCursorOrAreDropped) {
    test::FakeTerminal term;
    conPrintf(
        "ab\tc\x01\x7f"
        "d\bE\rZ");
    EXPECT_EQ(term.rowText(0), "Zb      cE");
    EXPECT_EQ(term.cursorCol(), 1);
}

// Text that filled column 79 leaves the cursor there with the wrap pending; a backspace then
// only drops the pending wrap, as a terminal (tmux) does, so the next character stands in
// column 79.
TEST(ScreenModel, ABackspaceRightAfterColumn79LeavesTheCursorThere) {
    test::FakeTerminal term;
    conPrintf("%s\bZ", std::string(80, 'a').c_str());
    EXPECT_EQ(term.rowText(0), std::string(79, 'a') + "Z");
    EXPECT_EQ(term.rowText(1), "");
    EXPECT_EQ(term.cursorRow(), 0);
}

TEST(ScreenModel, ScrollsAtTheLastRow) {
    test::FakeTerminal term;
    for (int i = 0; i < 30; ++i) conPrintf("line %d\n", i);
    EXPECT_EQ(term.rowText(0), "line 6");
    EXPECT_EQ(term.rowText(23), "line 29");
    EXPECT_EQ(term.rowText(24), "");
}

}  // namespace
