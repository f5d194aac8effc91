// The command prompt's history: its file (where, what mode, the last lines, each line as it
// is entered), and which lines reach it through the loop's input.
#include "cmdloop/history.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "cmdloop/input.h"
#include "support/fake_terminal.h"
#include "support/temp_files.h"

namespace {

// XDG_STATE_HOME set to a folder of the test's own while it lives.
class StateHome {
  public:
    explicit StateHome(const std::string& dir) {
        if (const char* was = getenv("XDG_STATE_HOME")) saved_ = was;
        setenv("XDG_STATE_HOME", dir.c_str(), 1);
    }
    ~StateHome() {
        if (saved_.empty())
            unsetenv("XDG_STATE_HOME");
        else
            setenv("XDG_STATE_HOME", saved_.c_str(), 1);
    }

  private:
    std::string saved_;
};

mode_t modeOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 0777;
}

bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

TEST(HistoryPath, XdgStateHomeWhenAbsoluteElseTheHomesLocalState) {
    test::TempDir dir;
    StateHome state(dir.path());
    EXPECT_EQ(History::standardPath(), dir.path() + "/quendar/history");
    setenv("XDG_STATE_HOME", "relative/state", 1);  // not absolute: not a place to use
    const std::string home = getenv("HOME") ? getenv("HOME") : "";
    if (!home.empty() && home[0] == '/') {
        EXPECT_EQ(History::standardPath(), home + "/.local/state/quendar/history");
    }
}

TEST(HistoryFile, EachLineIsAppendedAsItIsEnteredWithModeSixHundred) {
    test::TempDir dir;
    const std::string path = dir.path("state/quendar/history");
    {
        History h;
        h.open(path);
        EXPECT_EQ(modeOf(dir.path("state/quendar")), 0700u);
        h.add("RM 1000 4");
        EXPECT_EQ(test::readText(path), "RM 1000 4\n");  // there before the run ends
        h.add("RM 1000 4");                              // the same line again: kept once
        h.add("   ");
        h.add("");
        h.add("DS");
        h.add("RM 1000 4");  // not the last one: kept again
        EXPECT_EQ(h.lines(), (std::vector<std::string>{"RM 1000 4", "DS", "RM 1000 4"}));
    }
    EXPECT_EQ(test::readText(path), "RM 1000 4\nDS\nRM 1000 4\n");
    EXPECT_EQ(modeOf(path), 0600u);
    History next;  // the next run starts with them, and keeps its first line once too
    next.open(path);
    next.add("RM 1000 4");
    EXPECT_EQ(next.lines(), (std::vector<std::string>{"RM 1000 4", "DS", "RM 1000 4"}));
}

TEST(HistoryFile, ARunStartsWithTheLastThousandLinesAndCutsTheFileToThem) {
    test::TempDir dir;
    const std::string path = dir.path("history");
    std::string text;
    for (int i = 0; i < 1205; ++i) text += "RM " + std::to_string(i) + "\n";
    text += "WM\033[D 1\n" + std::string(100, 'x') + "\n";  // lines nobody could have typed
    test::writeText(path, text);
    History h;
    h.open(path);
    ASSERT_EQ(h.lines().size(), 1000u);
    EXPECT_EQ(h.lines().front(), "RM 205");
    EXPECT_EQ(h.lines().back(), "RM 1204");
    h.add("DS");
    const std::string kept = test::readText(path);
    EXPECT_EQ(kept.substr(0, 7), "RM 205\n");
    EXPECT_EQ(kept.substr(kept.size() - 11), "RM 1204\nDS\n");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_FALSE(exists(path + ".new"));
}

TEST(HistoryFile, AFileThatCannotBeMadeKeepsTheLinesForTheRun) {
    test::TempDir dir;
    test::writeText(dir.path("plain"), "");
    History h;
    h.open(dir.path("plain/quendar/history"));  // a file where a folder should be
    h.add("DS");
    EXPECT_EQ(h.lines(), std::vector<std::string>{"DS"});
}

// The loop's input typed on a terminal, with the history in a folder of the test's own.
class TypedInput : public ::testing::Test {
  protected:
    TypedInput() : term(true), state(dir.path()) { term.setTyping(true); }
    std::string next(const char* prompt, std::int16_t row) {
        char answer[50];
        input.getInput(prompt, answer, row);
        return answer;
    }
    std::string historyFile() const { return dir.path("quendar/history"); }
    test::TempDir dir;
    test::FakeTerminal term;
    StateHome state;
    LoopInput input;
};

TEST_F(TypedInput, ArrowsEditTheLineAndNeverBecomeText) {
    term.addKeys("RM 8098");
    term.addKey(platform::kLeft, true);
    term.addKey(platform::kLeft, true);
    term.addKeys("1");
    term.addKey(platform::kEnd, true);
    term.addKeys(" 4\n");
    EXPECT_EQ(next("Enter Command : ", 3), "RM");
    EXPECT_EQ(next("Address (hex): ", 4), "80198");
    EXPECT_EQ(next("Count (decimal words): ", 4), "4");
    EXPECT_EQ(term.rowText(3), "Enter Command : RM 80198 4");
}

TEST_F(TypedInput, TheCommandPromptsLinesAreKeptAndComeBackInTheNextRun) {
    term.addKeys("RM 1000\n4\nDS\n");
    EXPECT_EQ(next("Enter Command : ", 3), "RM");
    EXPECT_EQ(next("Address (hex): ", 4), "1000");
    EXPECT_EQ(next("Count (decimal words): ", 4), "4");  // a parameter prompt's line
    EXPECT_EQ(next("Enter Command : ", 3), "DS");
    EXPECT_EQ(test::readText(historyFile()), "RM 1000\nDS\n");
    LoopInput nextRun;
    term.addKey(platform::kUp, true);
    term.addKey(platform::kUp, true);
    term.addKeys("\n");
    char answer[50];
    nextRun.getInput("Enter Command : ", answer, 3);
    EXPECT_STREQ(answer, "RM");
    EXPECT_EQ(test::readText(historyFile()), "RM 1000\nDS\nRM 1000\n");
}

TEST_F(TypedInput, BatchLinesAndTheEndOfInputLeaveTheHistoryAlone) {
    test::writeText(dir.path("run.bat"), "DS\n");
    input.fpBatch = std::fopen(dir.path("run.bat").c_str(), "r");
    input.batchFileActive = 1;
    input.batchCount = 1;
    EXPECT_EQ(next("Enter Command : ", 3), "DS");
    term.addKeys("CL");
    term.endInput();
    EXPECT_EQ(next("Enter Command : ", 3), "");  // the end of the batch, then of the keyboard
    EXPECT_TRUE(input.endOfInput());
    EXPECT_EQ(test::readText(historyFile()), "");
}

TEST(PipedInput, NeitherEditsNorTouchesTheHistory) {
    test::TempDir dir;
    StateHome state(dir.path());
    test::FakeTerminal term(true);  // keys from a pipe: the terminal's lines as they come
    term.addLine("RM 8098\033[D\033[D");
    LoopInput input;
    char answer[50];
    input.getInput("Enter Command : ", answer, 3);
    input.getInput("Address (hex): ", answer, 4);
    EXPECT_STREQ(answer, "8098\033[D\033[D");
    EXPECT_FALSE(exists(dir.path("quendar")));
}

}  // namespace
