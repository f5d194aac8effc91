// The command prompt's history: its file (where, what mode, the last lines, each line as it
// is entered), and which lines reach it through the loop's input.
#include "cmdloop/history.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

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

bool isLink(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// `count` lines "RM 0", "RM 1", ... as a history file holds them.
std::string numberedLines(int count, const std::string& prefix = "RM ") {
    std::string text;
    for (int i = 0; i < count; ++i) text += prefix + std::to_string(i) + "\n";
    return text;
}

// The file's lines, without their line ends.
std::vector<std::string> fileLines(const std::string& path) {
    std::vector<std::string> lines;
    const std::string text = test::readText(path);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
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
    // A file where a folder should be.
    EXPECT_EQ(h.open(dir.path("plain/quendar/history")), "Not a directory");
    h.add("DS");
    EXPECT_EQ(h.lines(), std::vector<std::string>{"DS"});
}

TEST(HistoryFile, ALineEnteredBehindALastLineWithoutItsEndStandsOnItsOwn) {
    test::TempDir dir;
    const std::string path = dir.path("history");
    test::writeText(path, "RM 1000 4\nDS");
    {
        History h;
        h.open(path);
        h.add("BU app.ser");
    }
    EXPECT_EQ(test::readText(path), "RM 1000 4\nDS\nBU app.ser\n");
    History next;
    next.open(path);
    EXPECT_EQ(next.lines(), (std::vector<std::string>{"RM 1000 4", "DS", "BU app.ser"}));
}

// A full disk that takes only part of a line: the part is taken back, so neither this window
// nor another ever reads half a command as one of the history's lines.
TEST(HistoryFile, ALineAFullDiskCutsShortIsTakenBack) {
    test::TempDir dir;
    const std::string path = dir.path("history");
    test::writeText(path, "RM 1000 4\n");
    {
        History h;
        h.open(path);
        const test::FileSizeLimit full(14);  // room for "LM b" of the next line
        h.add("LM big.ser 0");
    }
    EXPECT_EQ(test::readText(path), "RM 1000 4\n");
}

TEST(HistoryFile, ThePlantedTrimFileLinkOfEarlierRunsIsLeftAlone) {
    test::TempDir dir;
    const std::string path = dir.path("history");
    test::writeText(path, numberedLines(1205));
    test::writeText(dir.path("notes.txt"), "my notes\n");
    ASSERT_EQ(symlink(dir.path("notes.txt").c_str(), (path + ".new").c_str()), 0);
    History h;
    EXPECT_EQ(h.open(path), "");
    EXPECT_EQ(test::readText(dir.path("notes.txt")), "my notes\n");
    EXPECT_FALSE(isLink(path));
    EXPECT_EQ(fileLines(path).size(), 1000u);
}

struct RefusedName {
    const char* what;
    std::string path;
    const char* why;
};

// A name that is no file of the user's own to keep is refused at once, the lines kept for the
// run; each case runs in a child that a blocked open could not hold past 10 s.
TEST(HistoryFile, ALinkAFifoADeviceOrAFolderIsRefusedWithoutBlocking) {
    test::TempDir dir;
    test::writeText(dir.path("notes.txt"), "my notes\n");
    ASSERT_EQ(symlink(dir.path("notes.txt").c_str(), dir.path("link").c_str()), 0);
    ASSERT_EQ(symlink(dir.path("none.txt").c_str(), dir.path("dangling").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.path("folder").c_str(), 0700), 0);
    ASSERT_EQ(link(dir.path("notes.txt").c_str(), dir.path("hardlink").c_str()), 0);
    const RefusedName cases[] = {
        {"a link to a file", dir.path("link"), "is a symbolic link"},
        {"a link to no file", dir.path("dangling"), "is a symbolic link"},
        {"a FIFO", dir.path("fifo"), "not a regular file"},
        {"a device", "/dev/zero", "not a regular file"},
        {"a folder", dir.path("folder"), "is a directory"},
        {"a second name of a file", dir.path("hardlink"), "has another name"},
    };
    for (const RefusedName& c : cases) {
        EXPECT_EXIT(
            {
                alarm(10);
                History h;
                const std::string why = h.open(c.path);
                h.add("DS");
                std::fprintf(stderr, "%s", why.c_str());
                std::exit(h.lines() == std::vector<std::string>{"DS"} ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), c.why)
            << c.what;
    }
    EXPECT_EQ(test::readText(dir.path("notes.txt")), "my notes\n");
    EXPECT_FALSE(exists(dir.path("none.txt")));
    EXPECT_TRUE(isLink(dir.path("link")));
}

struct Privacy {
    const char* what;
    mode_t folderMode;
    mode_t fileMode;
    mode_t folderAfter;
    mode_t fileAfter;
};

TEST(HistoryFile, AFolderOthersMayWriteOrAFileOthersMayReadIsMadePrivateFirst) {
    const Privacy cases[] = {
        {"a folder all may write", 0777, 0600, 0700, 0600},
        {"a folder its group may write", 0770, 0600, 0700, 0600},
        {"a file all may read", 0700, 0644, 0700, 0600},
        {"a file its group may write", 0700, 0620, 0700, 0600},
        {"a folder all may only read: as it is", 0755, 0600, 0755, 0600},
    };
    for (const Privacy& c : cases) {
        test::TempDir dir;
        const std::string folder = dir.path("quendar");
        const std::string path = folder + "/history";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        test::writeText(path, "DS\n");
        ASSERT_EQ(chmod(path.c_str(), c.fileMode), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        History h;
        EXPECT_EQ(h.open(path), "") << c.what;
        EXPECT_EQ(modeOf(folder), c.folderAfter) << c.what;
        EXPECT_EQ(modeOf(path), c.fileAfter) << c.what;
        EXPECT_EQ(h.lines(), std::vector<std::string>{"DS"}) << c.what;
    }
}

TEST(HistoryFile, AnOpenFolderOrFileOfAnotherUserIsNotUsed) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user takes root";
    test::TempDir dir;
    const std::string folder = dir.path("quendar");
    const std::string path = folder + "/history";
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(chown(folder.c_str(), 4242, 4242), 0);
    History h;
    EXPECT_EQ(h.open(path), "folder open to others and not yours");
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(modeOf(folder), 0777u);

    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    test::writeText(path, "DS\n");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(chown(path.c_str(), 4242, 4242), 0);
    History other;
    EXPECT_EQ(other.open(path), "file open to others and not yours");
    other.add("RM 1000");
    EXPECT_EQ(modeOf(path), 0644u);
    EXPECT_EQ(test::readText(path), "DS\n");
}

TEST(HistoryFile, TwoWindowsLoseNoLineWhenOneCutsTheFile) {
    test::TempDir dir;
    const std::string path = dir.path("history");
    test::writeText(path, numberedLines(1000));
    History first;
    first.open(path);
    first.add("RM 1");
    History second;  // its start cuts the file to 1000 lines
    second.open(path);
    first.add("RM 2");
    second.add("DS");
    first.add("RM 3");
    const std::vector<std::string> lines = fileLines(path);
    ASSERT_EQ(lines.size(), 1003u);
    EXPECT_EQ(lines.front(), "RM 1");  // line 0 of the thousand went at the cut
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{"RM 1", "RM 2", "DS", "RM 3"}));
}

// One window types while others start and cut the file, as fast as they can: the file ends
// with every line typed since its oldest one it still holds, none lost or broken.
TEST(HistoryFile, AWindowsLinesAllLandWhileOthersStartAndCut) {
    test::TempDir dir;
    const std::string path = dir.path("history");
    test::writeText(path, numberedLines(1000, "RM 1 "));
    constexpr int kTyped = 2000;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t typist = fork();
    ASSERT_GE(typist, 0);
    if (typist == 0) {
        History h;
        h.open(path);
        if (write(ready[1], "r", 1) != 1) _exit(1);
        for (int i = 0; i < kTyped; ++i) h.add("WM 1000 " + std::to_string(i));
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);
    int status = 0;
    while (waitpid(typist, &status, WNOHANG) == 0) {
        History starting;
        starting.open(path);
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::vector<std::string> lines = fileLines(path);
    std::size_t first = 0;
    while (first < lines.size() && lines[first].rfind("RM 1 ", 0) == 0) ++first;
    ASSERT_LT(first, lines.size());
    const int oldest = kTyped - static_cast<int>(lines.size() - first);
    for (std::size_t i = first; i < lines.size(); ++i)
        ASSERT_EQ(lines[i], "WM 1000 " + std::to_string(oldest + int(i - first))) << "line " << i;
}

struct HugeFile {
    const char* what;
    std::string text;
    std::vector<std::string> front;  // the first lines loaded
    std::size_t loaded;
    std::string last;
};

// A run reads no more of the file than its last thousand lines can fill, and cuts it to what it
// loaded, so the next run reads no more either.
TEST(HistoryFile, OnlyTheTailIsReadAndNoLineOverNinetyNineCharactersKept) {
    const std::string bigLine(50 << 20, 'x');
    const std::string line99(95, 'a');
    std::string full;  // 1500 lines of 99 characters, the longest the editor gives
    for (int i = 1000; i < 2500; ++i) full += line99 + std::to_string(i) + "\n";
    const HugeFile cases[] = {
        {"50 MB in one line, then a line", bigLine + "\nDS\n", {"DS"}, 1, "DS"},
        {"a thousand lines before the big one",
         numberedLines(1000) + bigLine + "\nDS",
         {"DS"},
         1,
         "DS"},
        {"lines of 99 characters fill the window",
         full,
         {line99 + "1500", line99 + "1501"},
         1000,
         line99 + "2499"},
        {"a line of 100 characters", "RM 1\n" + std::string(100, 'b') + "\n", {"RM 1"}, 1, "RM 1"},
    };
    for (const HugeFile& c : cases) {
        test::TempDir dir;
        const std::string path = dir.path("history");
        test::writeText(path, c.text);
        {
            History h;
            EXPECT_EQ(h.open(path), "") << c.what;
            ASSERT_EQ(h.lines().size(), c.loaded) << c.what;
            EXPECT_EQ(std::vector<std::string>(h.lines().begin(),
                                               h.lines().begin() + long(c.front.size())),
                      c.front)
                << c.what;
            EXPECT_EQ(h.lines().back(), c.last) << c.what;
            for (const std::string& line : h.lines()) EXPECT_LE(line.size(), 99u) << c.what;
        }
        History next;
        next.open(path);
        EXPECT_LE(test::readText(path).size(), 1000u * 100u) << c.what;
    }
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

TEST_F(TypedInput, AHistoryThatIsALinkIsNamedOnTheLastRowAndTheLoopGoesOn) {
    ASSERT_EQ(mkdir(dir.path("quendar").c_str(), 0700), 0);
    test::writeText(dir.path("notes.txt"), "my notes\n");
    ASSERT_EQ(symlink(dir.path("notes.txt").c_str(), historyFile().c_str()), 0);
    term.addKeys("DS\n");
    EXPECT_EQ(next("Enter Command : ", 3), "DS");
    EXPECT_EQ(term.rowText(24), "History not kept, is a symbolic link: " + historyFile());
    EXPECT_EQ(test::readText(dir.path("notes.txt")), "my notes\n");
    term.addKey(platform::kUp, true);  // the line is still there to walk back to
    term.addKeys("\n");
    EXPECT_EQ(next("Enter Command : ", 3), "DS");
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
