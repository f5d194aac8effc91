// The line editor on the fake terminal: key sequences and the line, cursor and row they
// leave; the buffer's limit; the history walk and its reverse search; Tab's completion.
#include "cmdloop/lineedit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "frame/screenio.h"
#include "support/fake_terminal.h"
#include "support/temp_files.h"

namespace {

using platform::Key;

// The second member tells a special key's code from a character's.
const Key kLeftKey{platform::kLeft, true};
const Key kRightKey{platform::kRight, true};
const Key kHomeKey{platform::kHome, true};
const Key kEndKey{platform::kEnd, true};
const Key kDelKey{platform::kDel, true};
const Key kUpKey{platform::kUp, true};
const Key kDownKey{platform::kDown, true};
// With false instead of true, code 63 would be a typed question mark.
const Key kF5Key{63, true};
const Key kUnknownKey{0, true};  // Alt-letter, a mouse report, a sequence of no known key
const Key kEsc{platform::kEscKey, false};
const Key kBackspace{0x7F, false};

// Keeps the low five bits, as a terminal does for Ctrl with a letter: 'A' (0x41) gives 1, 'H'
// (0x48) gives 8.
Key ctrl(char letter) {
    return Key{letter & 0x1F, false};
}

// Keys: a string is its characters typed, a Key itself.
void append(std::vector<Key>&) {}
// Declared ahead because the overload for a Key may have to pass on a string next.
// Argument-dependent lookup would not search this unnamed namespace, so the later definition would
// not be found from there.
template <typename... Rest>
void append(std::vector<Key>& out, const char* text, Rest... rest);
template <typename... Rest>
void append(std::vector<Key>& out, Key key, Rest... rest) {
    out.push_back(key);
    append(out, rest...);
}
template <typename... Rest>
void append(std::vector<Key>& out, const char* text, Rest... rest) {
    // Without the cast a byte of 0x80 or more could turn negative where char is signed, and 0xFF
    // would become -1, the code for the end of input.
    for (const char* p = text; *p; ++p) out.push_back(Key{static_cast<unsigned char>(*p), false});
    append(out, rest...);
}
// Strings and keys may be mixed in the order pressed: keys("ab", kLeftKey, "x") gives four keys. A
// std::string has to come in through c_str().
template <typename... Parts>
std::vector<Key> keys(Parts... parts) {
    std::vector<Key> out;
    append(out, parts...);
    return out;
}

constexpr const char* kPrompt = "Enter Command : ";
constexpr std::int16_t kRow = 3;
// Must equal the length of kPrompt, since the line starts right behind it.
constexpr std::int16_t kColumn = 16;

class EditorTest : public ::testing::Test {
  protected:
    // A drawn screen, so that a refused key rings the bell on the device.
    EditorTest() : term(true) {
        int rows = 0;
        int cols = 0;
        platform::screenTakeOver(rows, cols);
        // The editor is told just a row and a column, so the prompt has to be drawn here before a
        // test looks at the whole row.
        print(kPrompt, kRow, 0, 0x07);
    }
    // Gives the outcome of the last key alone; an earlier Entered or Ended is overwritten and the
    // keys after it are still pressed. The editor keeps its state, so a test can go on with a
    // second call.
    LineEditor::Outcome press(LineEditor& ed, const std::vector<Key>& ks) {
        LineEditor::Outcome last = LineEditor::Outcome::Editing;
        for (const Key& k : ks) last = ed.press(k);
        return last;
    }
    // Counts over all output since the terminal was made, so the totals a test expects add up from
    // step to step.
    int bells() const {
        int n = 0;
        for (char c : term.out()) n += c == '\a';
        return n;
    }
    test::FakeTerminal term;
};

struct EditCase {
    const char* name;
    std::vector<Key> typed;
    const char* line;
    // An index into the line, from 0 to its length; the screen column is kColumn more.
    std::size_t cursor;
};

TEST_F(EditorTest, KeysEditAtTheCursorAndNoSequenceBecomesText) {
    const EditCase cases[] = {
        {"typed text", keys("RM 1000"), "RM 1000", 7},
        {"Left twice, then text", keys("RM 8098", kLeftKey, kLeftKey, "1"), "RM 80198", 6},
        {"Left at the start stays", keys("ab", kLeftKey, kLeftKey, kLeftKey, "x"), "xab", 1},
        {"Right at the end stays", keys("ab", kLeftKey, kRightKey, kRightKey, "c"), "abc", 3},
        {"Home and End", keys("M 1", kHomeKey, "R", kEndKey, "0"), "RM 10", 5},
        {"Ctrl-A and Ctrl-E", keys("M 1", ctrl('A'), "R", ctrl('E'), "0"), "RM 10", 5},
        {"Ctrl-B and Ctrl-F", keys("RM 1", ctrl('B'), ctrl('B'), ctrl('F'), "x"), "RM x1", 4},
        {"Backspace before the cursor", keys("RMM 1", kLeftKey, kLeftKey, kBackspace), "RM 1", 2},
        {"Backspace at the start", keys("RM", kHomeKey, kBackspace), "RM", 0},
        {"Ctrl-H is Backspace", keys("RMx", ctrl('H')), "RM", 2},
        {"Delete under the cursor", keys("RMX 1", kLeftKey, kLeftKey, kLeftKey, kDelKey), "RM 1",
         2},
        {"Delete at the end", keys("RM", kDelKey), "RM", 2},
        {"Ctrl-D on a line deletes", keys("RMX", kLeftKey, ctrl('D')), "RM", 2},
        {"Ctrl-D at the start of a line deletes", keys("XRM", kHomeKey, ctrl('D')), "RM", 0},
        {"Ctrl-U to the start", keys("xx RM 1", kLeftKey, kLeftKey, ctrl('U')), " 1", 0},
        {"Ctrl-K to the end",
         keys("RM 1 junk", kLeftKey, kLeftKey, kLeftKey, kLeftKey, kLeftKey, ctrl('K')), "RM 1", 4},
        {"Ctrl-W the word before", keys("RM 1000 10", ctrl('W')), "RM 1000 ", 8},
        {"Ctrl-W over blanks", keys("RM 1000   ", ctrl('W')), "RM ", 3},
        {"Ctrl-Y what Ctrl-W took", keys("RM 1000", ctrl('W'), "2000 ", ctrl('Y')), "RM 2000 1000",
         12},
        {"Ctrl-Y what Ctrl-K took", keys("10 RM", kHomeKey, ctrl('K'), ctrl('E'), ctrl('Y')),
         "10 RM", 5},
        {"Ctrl-Y with nothing killed", keys("RM", ctrl('Y')), "RM", 2},
        {"function key, Page Up, Insert, Alt-x",
         keys("RM", kF5Key, Key{platform::kPgUp, true}, Key{platform::kIns, true}, kUnknownKey,
              " 1"),
         "RM 1", 4},
        {"unbound control keys", keys("R", ctrl('T'), ctrl('L'), ctrl('O'), "M"), "RM", 2},
        {"Esc cancels the line", keys("WM 8098", kEsc, "RM"), "RM", 2},
        {"Up and Down without a history", keys("RM", kUpKey, kDownKey), "RM", 2},
    };
    for (const EditCase& c : cases) {
        print("                                                                ", kRow, kColumn,
              0x07);
        LineEditor ed(kRow, kColumn, 99, nullptr, nullptr);
        EXPECT_EQ(press(ed, c.typed), LineEditor::Outcome::Editing) << c.name;
        EXPECT_EQ(ed.text(), c.line) << c.name;
        EXPECT_EQ(ed.cursor(), c.cursor) << c.name;
        std::string shown = std::string(kPrompt) + c.line;
        shown.erase(shown.find_last_not_of(' ') + 1);
        EXPECT_EQ(term.rowText(kRow), shown) << c.name;
        EXPECT_EQ(term.cursorRow(), kRow) << c.name;
        EXPECT_EQ(term.cursorCol(), kColumn + int(c.cursor)) << c.name;
    }
}

TEST_F(EditorTest, EnterGivesTheLineAndTheEndOfInputOnlyAnEmptyOne) {
    LineEditor ed(kRow, kColumn, 99, nullptr, nullptr);
    // The cursor is before the "1" when Enter comes, yet the whole line is taken.
    EXPECT_EQ(press(ed, keys("RM 1", kLeftKey, "0", Key{'\n', false})),
              LineEditor::Outcome::Entered);
    EXPECT_EQ(ed.text(), "RM 01");
    LineEditor cr(kRow, kColumn, 99, nullptr, nullptr);
    EXPECT_EQ(press(cr, keys("RM", Key{'\r', false})), LineEditor::Outcome::Entered);
    LineEditor empty(kRow, kColumn, 99, nullptr, nullptr);
    EXPECT_EQ(press(empty, {ctrl('D')}), LineEditor::Outcome::Ended);
    LineEditor ended(kRow, kColumn, 99, nullptr, nullptr);
    // Unlike Ctrl-D, which deletes when there is text, the key code -1 ends the input even with
    // "RM" on the line.
    EXPECT_EQ(press(ended, keys("RM", Key{-1, false})), LineEditor::Outcome::Ended);
}

TEST_F(EditorTest, ReadLeavesTheCursorOnTheNextRowAsATypedLineDoes) {
    term.addKeys("RM 1000\n");
    LineEditor ed(kRow, kColumn, 99, nullptr, nullptr);
    std::string line;
    ASSERT_TRUE(ed.read(line));
    EXPECT_EQ(line, "RM 1000");
    EXPECT_EQ(term.rowText(kRow), "Enter Command : RM 1000");
    EXPECT_EQ(term.cursorRow(), kRow + 1);
    EXPECT_EQ(term.cursorCol(), 0);
    term.endInput();
    LineEditor atEnd(kRow, kColumn, 99, nullptr, nullptr);
    // line still holds "RM 1000" from the first read, so the empty text afterwards shows that a
    // read at the end of input clears it.
    EXPECT_FALSE(atEnd.read(line));
    EXPECT_EQ(line, "");
}

TEST_F(EditorTest, AKeyPastTheLimitIsRefusedWithTheBellNotCut) {
    LineEditor ed(kRow, kColumn, 6, nullptr, nullptr);
    press(ed, keys("RM 100"));
    EXPECT_EQ(bells(), 0);
    // The line is full at six characters, so both the "0" at its end and the "x" at its start are
    // refused, one bell each.
    press(ed, keys("0", kHomeKey, "x"));
    EXPECT_EQ(ed.text(), "RM 100");
    EXPECT_EQ(bells(), 2);
    // Ctrl-W takes "100" and leaves "RM ", and "12" makes five characters. One more would fit, but
    // the yank needs three, so none of it goes in and the bell rings once.
    press(ed, keys(kEndKey, ctrl('W'), "12", ctrl('Y')));  // a yank that does not fit whole
    EXPECT_EQ(ed.text(), "RM 12");
    EXPECT_EQ(bells(), 3);
}

TEST_F(EditorTest, ALongLineScrollsWithinTheRow) {
    const std::string longLine = "DT 1 1 " + std::string(70, 'a') + "bcd";  // 80 characters
    LineEditor ed(kRow, kColumn, 99, nullptr, nullptr);
    // Behind the prompt there are 64 columns. The cursor needs the last one for itself, so 63
    // characters show and the first 17 of the 80 are scrolled off.
    press(ed, keys(longLine.c_str()));
    // The cursor stands behind the last character, on the row's last column.
    EXPECT_EQ(term.rowText(kRow), std::string(kPrompt) + longLine.substr(17));
    EXPECT_EQ(term.cursorCol(), 79);
    EXPECT_EQ(term.rowText(kRow + 1), "");
    press(ed, {kHomeKey});
    // With the cursor back at the start no column is set aside for it at the end, so 64 characters
    // show.
    EXPECT_EQ(term.rowText(kRow), std::string(kPrompt) + longLine.substr(0, 64));
    EXPECT_EQ(term.cursorCol(), kColumn);
    press(ed, {ctrl('K')});  // the whole line gone: the row blank behind the prompt
    EXPECT_EQ(term.rowText(kRow), "Enter Command :");
    EXPECT_EQ(ed.text(), "");
}

class HistoryWalk : public EditorTest {
  protected:
    // Oldest first, so Up starts at "DS" and the walk ends at the BU line.
    const std::vector<std::string> history = {"BU build/out/app.ser", "RM 1000 4",
                                              "VE build/out/app.ser", "DS"};
};

TEST_F(HistoryWalk, UpAndDownWalkTheLinesAndKeepWhatWasTyped) {
    LineEditor ed(kRow, kColumn, 99, &history, nullptr);
    press(ed, keys("RM 8", kUpKey));
    EXPECT_EQ(ed.text(), "DS");
    EXPECT_EQ(ed.cursor(), 2u);
    press(ed, {kUpKey, kUpKey, ctrl('P')});
    EXPECT_EQ(term.rowText(kRow), "Enter Command : BU build/out/app.ser");
    press(ed, {kUpKey});  // the oldest line stays
    EXPECT_EQ(ed.text(), "BU build/out/app.ser");
    // Ctrl-W goes back to a blank, not to a slash, so it takes the whole path and leaves "BU ".
    press(ed, keys(ctrl('W'), "x.ser", kDownKey, kUpKey));  // an old line's edit, kept while here
    EXPECT_EQ(ed.text(), "BU x.ser");
    // Four steps down from the oldest of four lines: three reach "DS", the fourth the new line.
    press(ed, {kDownKey, ctrl('N'), kDownKey, kDownKey});
    EXPECT_EQ(ed.text(), "RM 8");  // the line typed, as it was left
    EXPECT_EQ(press(ed, keys("0", Key{'\n', false})), LineEditor::Outcome::Entered);
    EXPECT_EQ(ed.text(), "RM 80");
    EXPECT_EQ(history.front(), "BU build/out/app.ser");  // walking changed no history line
}

TEST_F(HistoryWalk, CtrlRSearchesBackShowingTheMatchAndTheSearchText) {
    LineEditor ed(kRow, kColumn, 99, &history, nullptr);
    press(ed, keys("xy", ctrl('R'), "app"));
    EXPECT_EQ(ed.text(), "VE build/out/app.ser");
    // The cursor stands where the match begins: "app" starts at index 13 of the line.
    EXPECT_EQ(ed.cursor(), 13u);
    EXPECT_EQ(term.rowText(21), "                    (reverse-i-search)`app'");
    EXPECT_EQ(term.attr(21, 20), 0x70);
    press(ed, {ctrl('R')});
    EXPECT_EQ(ed.text(), "BU build/out/app.ser");
    press(ed, {ctrl('R')});  // no earlier line: the match stays, the search says it failed
    EXPECT_EQ(ed.text(), "BU build/out/app.ser");
    EXPECT_EQ(term.rowText(21), "                    (failed reverse-i-search)`app'");
    EXPECT_EQ(bells(), 1);
    // The match shown is the oldest line, and "RM 1000 4" is newer. Finding it means the search
    // went back to the newest line when its text changed.
    press(ed, {kBackspace, kBackspace, kBackspace, Key{'1', false}});
    EXPECT_EQ(ed.text(), "RM 1000 4");  // a new text searches again from the start
    EXPECT_EQ(press(ed, {Key{'\n', false}}), LineEditor::Outcome::Entered);
    EXPECT_EQ(ed.text(), "RM 1000 4");
    EXPECT_EQ(term.rowText(21), "");
}

TEST_F(HistoryWalk, ASearchCancelledGoesBackAndAnotherKeyEditsTheMatch) {
    LineEditor ed(kRow, kColumn, 99, &history, nullptr);
    press(ed, keys("xy", kLeftKey, ctrl('R'), "DS"));
    EXPECT_EQ(ed.text(), "DS");
    // Cancelling restores the cursor as well as the text: it was at 1 after the Left.
    press(ed, {ctrl('G')});
    EXPECT_EQ(ed.text(), "xy");
    EXPECT_EQ(ed.cursor(), 1u);
    EXPECT_EQ(term.rowText(21), "");
    press(ed, keys(ctrl('R'), "RM", kEsc));  // Esc cancels the search as Ctrl-G does
    EXPECT_EQ(ed.text(), "xy");
    // End closes the search, keeps the match and still does its own work: the cursor goes from the
    // match to the end of the line, where " 8" is added.
    press(ed, keys(ctrl('R'), "1000", kEndKey, " 8"));
    EXPECT_EQ(ed.text(), "RM 1000 4 8");
    EXPECT_EQ(term.rowText(21), "");
    // Back on the new line, an empty search takes the last text, and finds the line as edited.
    press(ed, keys(kDownKey, kDownKey, kDownKey, ctrl('R'), ctrl('R')));
    EXPECT_EQ(ed.text(), "RM 1000 4 8");
}

class Completion : public EditorTest {
  protected:
    // Two names share the start "ap", for the case of several matches; the others stand for a
    // hidden name, a name with a blank and a folder.
    Completion() {
        test::writeText(dir.path("app.ser"), "");
        test::writeText(dir.path("apx.ser"), "");
        test::writeText(dir.path(".hidden"), "");
        test::writeText(dir.path("with blank"), "");
        mkdir(dir.path("build").c_str(), 0700);
    }
    // Gives the line after a single Tab, with a new completer and editor each time. The editor
    // holds a pointer to the completer, which is therefore declared first and outlives it.
    std::string tabbed(const char* prompt, bool command, const std::string& typed) {
        const Completer completer(prompt, command);
        LineEditor ed(kRow, kColumn, 99, nullptr, &completer);
        press(ed, keys(typed.c_str(), Key{'\t', false}));
        return ed.text();
    }
    test::TempDir dir;
};

TEST_F(Completion, TabCompletesTheMnemonicAndListsThemWhenItCannotChoose) {
    // A single match replaces what was typed, in capitals, and adds a blank ready for the first
    // argument.
    EXPECT_EQ(tabbed(kPrompt, true, "bu"), "BU ");
    EXPECT_EQ(tabbed(kPrompt, true, "h"), "HE ");
    EXPECT_EQ(tabbed(kPrompt, true, "B"), "B");
    EXPECT_EQ(term.rowText(21), "BA  BO  BS  BU");
    EXPECT_EQ(tabbed(kPrompt, true, "CS"), "CS");        // not recognised, so not offered
    EXPECT_EQ(tabbed(kPrompt, true, "RM 10"), "RM 10");  // no file argument there
    // Three of the calls left the line as it was, but the bell rang for two.
    EXPECT_EQ(bells(), 2);
}

TEST_F(Completion, TabCompletesAPathAtAFileArgumentAndAtAFilePrompt) {
    const std::string d = dir.path("");
    // A folder gets a slash and no blank, so that typing can go on inside it.
    EXPECT_EQ(tabbed(kPrompt, true, "BU " + d + "b"), "BU " + d + "build/");
    // The mnemonic is recognised in small letters too, and stays as typed when a path is
    // completed.
    EXPECT_EQ(tabbed(kPrompt, true, "ve " + d + "app"), "ve " + d + "app.ser ");
    EXPECT_EQ(tabbed(kPrompt, true, "SM 0 10 " + d + "apx"), "SM 0 10 " + d + "apx.ser ");
    EXPECT_EQ(tabbed(kPrompt, true, "SM " + d + "apx"), "SM " + d + "apx");  // an address
    EXPECT_EQ(tabbed("File name: ", false, d + "apx"), d + "apx.ser ");
    // Hidden names are offered once the dot is typed. The name is completed whole, so "." and ".."
    // are not among the candidates.
    EXPECT_EQ(tabbed("Batch Filename : ", false, d + "."), d + ".hidden ");
    EXPECT_EQ(tabbed("Count : ", false, d + "apx"), d + "apx");
    // Blanks separate answers, so this name could not be read back as one and is not completed.
    EXPECT_EQ(tabbed("File name: ", false, d + "w"), d + "w");  // a name of two words
    // Several: the common part, then on the next Tab the names on the message rows.
    const Completer completer("Load file: ", false);
    LineEditor ed(kRow, kColumn, 99, nullptr, &completer);
    press(ed, keys((d + "a").c_str(), Key{'\t', false}));
    // A Tab that can still lengthen the line does that and lists nothing; the next one, with
    // nothing to add, shows the names.
    EXPECT_EQ(ed.text(), d + "ap");
    EXPECT_EQ(term.rowText(21), "");
    press(ed, {Key{'\t', false}});
    EXPECT_EQ(term.rowText(21), "app.ser  apx.ser");
    EXPECT_EQ(press(ed, {Key{'\n', false}}), LineEditor::Outcome::Entered);
    EXPECT_EQ(ed.text(), d + "ap");
}

struct ListCase {
    const char* name;
    std::vector<Key> typed;  // after "B" Tab has listed the candidates
    const char* line;
    const char* row21;
};

// Tab's list goes with the next key, whatever it does to the line; only a Tab that still
// cannot choose shows it again.
TEST_F(Completion, TheListGoesWithTheNextKeyButATabThatListsAgain) {
    const std::string listed = "BA  BO  BS  BU";
    const ListCase cases[] = {
        {"a letter", keys("U"), "BU", ""},
        {"Backspace", {kBackspace}, "", ""},
        {"Esc", {kEsc}, "", ""},
        {"an arrow", {kLeftKey}, "B", ""},
        {"Enter", keys("\n"), "B", ""},
        {"a Tab with no match", keys("X", Key{'\t', false}), "BX", ""},
        {"a Tab that still cannot choose", keys("\t"), "B", listed.c_str()},
    };
    for (const ListCase& c : cases) {
        const Completer completer(kPrompt, true);
        LineEditor ed(kRow, kColumn, 99, nullptr, &completer);
        press(ed, keys("B", Key{'\t', false}));
        ASSERT_EQ(term.rowText(21), listed) << c.name;
        press(ed, c.typed);
        EXPECT_EQ(ed.text(), c.line) << c.name;
        EXPECT_EQ(term.rowText(21), c.row21) << c.name;
        clearBlock(21, 0, 24, 79, 0x07);
    }
}

TEST_F(Completion, AListLongerThanTheMessageRowsSaysHowManyMore) {
    // Starting at 100 gives all the names the same width, and makes their alphabetical order the
    // order of their numbers.
    for (int i = 0; i < 60; ++i) test::writeText(dir.path("f" + std::to_string(100 + i)), "");
    const Completer completer("File name: ", false);
    LineEditor ed(kRow, kColumn, 99, nullptr, &completer);
    // The first Tab adds the "1" common to all sixty names, the second brings up the list.
    press(ed, keys(dir.path("f").c_str(), Key{'\t', false}, Key{'\t', false}));
    // Four-character names in cells of six: thirteen a row, the last cell the rest.
    EXPECT_EQ(term.rowText(21).substr(0, 18), "f100  f101  f102  ");
    // Three full rows hold 39 names, f100 to f138. The last row has 12 more and gives its
    // thirteenth cell to the count: 60 - 51 = 9.
    EXPECT_EQ(term.rowText(24),
              "f139  f140  f141  f142  f143  f144  f145  f146  f147  f148  f149  f150  (9 more)");
}

}  // namespace
