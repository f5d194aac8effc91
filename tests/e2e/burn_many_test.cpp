// scripts/burn-many.sh against quendar-sim boards: one verdict line a board, its exit status,
// what each board holds afterwards, and the lists it refuses before any board is woken.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "board/packet.h"
#include "e2e_support.h"
#include "support/images.h"

namespace {

constexpr std::uint32_t kProgramWords = 300;

struct Verdict {
    std::string result, status, said;
};

// The verdict lines by board: four fields apart by tabs, the board's line first.
std::map<std::string, Verdict> verdictsOf(const std::string& out, int& lines) {
    std::map<std::string, Verdict> v;
    std::istringstream in(out);
    std::string line;
    lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
        if (f.size() == 3) f.emplace_back();  // nothing said: the line ends in its tab
        EXPECT_EQ(f.size(), 4u) << line;
        if (f.size() == 4) v[f[0]] = {f[1], f[2], f[3]};
    }
    return v;
}

class BurnMany : public ::testing::Test {
  protected:
    // A board of its own in `name`'s folder, its line also reachable as dir/name.
    e2e::Sim& board(const std::string& name, std::vector<std::string> options = {}) {
        const std::string home = dir.path("sim" + std::to_string(sims.size()));
        std::filesystem::create_directories(home);
        options.insert(options.end(),
                       {"--status", "active=-1", "--status", "size=0", "--link", dir.path(name)});
        sims.push_back(std::make_unique<e2e::Sim>(home, options));
        EXPECT_TRUE(sims.back()->ok()) << sims.back()->error();
        return *sims.back();
    }
    void list(const std::string& text) { std::ofstream(dir.path("boards.txt")) << text; }
    static std::vector<std::string> command(const std::vector<std::string>& args) {
        std::vector<std::string> c = {std::string(e2e::sourceDir()) + "/scripts/burn-many.sh",
                                      "--quendar", e2e::quendarPath()};
        c.insert(c.end(), args.begin(), args.end());
        return c;
    }
    e2e::Run run(const std::vector<std::string>& args) {
        return e2e::runProgram(command(args), 60);
    }
    // Waits, sleeping, until `sim` has seen the wake-up pattern; false after `seconds`.
    static bool beingWoken(const e2e::Sim& sim, double seconds) {
        return sim.traceShows("rx CXCXC", seconds);
    }
    // The program size the board keeps once it is stopped: 0 for none burned.
    static long long programWords(e2e::Sim& sim) {
        sim.stop();
        return sim.statusField("size");
    }

    test::TempDir dir;
    std::vector<std::unique_ptr<e2e::Sim>> sims;
};

// A good board (named with blanks), one that NAKs the first burn packet, one that keeps a
// word wrong and a line that is not there: a verdict each, the failures told by their kind
// and in quendar's words, status 1; the options reach every quendar. The comment too long
// for its field makes each quendar warn first: the warning is not the reason.
TEST_F(BurnMany, GivesEachBoardItsVerdictAndFailsWhenAnyFailed) {
    e2e::Sim& good = board("board one");
    e2e::Sim& naks = board("naks", {"--fault", "nak@2"});
    board("weak", {"--fault", "weak@2"});
    const std::string image = dir.path("the image.ser");
    test::writeImage(image, test::burnImage(kProgramWords), true);
    const std::string good_line = dir.path("board one"), naks_line = dir.path("naks"),
                      weak_line = dir.path("weak"), missing = dir.path("not there");
    list("# the bench\n\n  " + good_line + "  \n" + naks_line + "\r\n   # off for now\n" +
         weak_line + "\n" + missing);

    const e2e::Run r = run({"--logs", dir.path("logs"), dir.path("boards.txt"), image, "--verify",
                            "-z", std::string(60, 'c')});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    int lines = 0;
    std::map<std::string, Verdict> v = verdictsOf(r.out, lines);
    EXPECT_EQ(lines, 4) << r.out;
    EXPECT_EQ(v[good_line].result, "ok") << r.out;
    EXPECT_EQ(v[good_line].status, "status 0 (burned)");
    EXPECT_EQ(v[good_line].said, "Verify complete: 0 errors.");
    EXPECT_EQ(v[naks_line].result, "failed") << r.out;
    EXPECT_EQ(v[naks_line].status, "status 1 (the burn failed)");
    EXPECT_EQ(v[naks_line].said, "Error during burn of file: " + image);
    EXPECT_EQ(v[weak_line].result, "failed") << r.out;
    EXPECT_EQ(v[weak_line].status, "status 1 (the verify failed)");
    EXPECT_EQ(v[weak_line].said, "Verify complete: 1 error.");
    EXPECT_EQ(v[missing].result, "failed") << r.out;
    EXPECT_EQ(v[missing].status, "status 1 (the line cannot be opened)");
    EXPECT_EQ(v[missing].said, "Cannot open serial line " + missing + ": no such device");
    EXPECT_EQ(r.err, "burn-many.sh: 3 of 4 boards failed\n");
    EXPECT_EQ(e2e::fileText(dir.path("logs/7.err")).rfind("quendar: warning: ", 0), 0u)
        << e2e::fileText(dir.path("logs/7.err"));

    // Each board's output is kept under its line's number in the list.
    EXPECT_NE(e2e::fileText(dir.path("logs/3.out")).find("Burn complete"), std::string::npos);
    EXPECT_NE(e2e::fileText(dir.path("logs/4.err")).find("Error during burn"), std::string::npos);
    EXPECT_EQ(programWords(good), kProgramWords);
    EXPECT_EQ(programWords(naks), 0);
}

// Every board burned: status 0 and nothing on standard error; -j 1 burns them in turn, and an
// option with a blank reaches quendar as one word.
TEST_F(BurnMany, SucceedsWhenEveryBoardIsBurned) {
    e2e::Sim& a = board("a");
    e2e::Sim& b = board("b");
    const std::string image = dir.path("prog.bin");
    test::writeImage(image, test::burnImage(kProgramWords), false);
    list(dir.path("a") + "\n" + dir.path("b") + "\n");

    const e2e::Run r = run({"-j", "1", "--logs", dir.path("logs"), dir.path("boards.txt"), image,
                            "-d0", "-f", "two words"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    int lines = 0;
    std::map<std::string, Verdict> v = verdictsOf(r.out, lines);
    EXPECT_EQ(lines, 2) << r.out;
    for (const std::string& line : {dir.path("a"), dir.path("b")}) {
        EXPECT_EQ(v[line].result, "ok") << r.out;
        EXPECT_EQ(v[line].status, "status 0 (burned)");
    }
    EXPECT_NE(e2e::fileText(dir.path("logs/1.err")).find(": two words\n"), std::string::npos)
        << e2e::fileText(dir.path("logs/1.err"));
    EXPECT_EQ(programWords(a), kProgramWords);
    EXPECT_EQ(programWords(b), kProgramWords);
}

// A list or a command line the runner cannot use: status 2, its reason, and no board woken.
TEST_F(BurnMany, RefusesWhatItCannotUseBeforeAnyBoardIsWoken) {
    e2e::Sim& sim = board("board");
    const std::string image = dir.path("prog.ser");
    test::writeImage(image, test::burnImage(kProgramWords), true);
    const std::string line = dir.path("board");
    const std::string alias = dir.path("alias");
    ASSERT_EQ(symlink(line.c_str(), alias.c_str()), 0);
    const std::string boards = dir.path("boards.txt");
    const std::string missing = dir.path("missing.ser"), short_image = dir.path("short.ser");
    std::vector<test::Section> three = test::burnImage(kProgramWords);
    three.resize(3);
    test::writeImage(short_image, three, true, false);
    struct Case {
        const char* name;
        std::string list;
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {"the same line twice",
         line + "\n# spare\n" + line + "\n",
         {boards, image},
         boards + ":3: '" + line + "' is the same line as line 1 ('" + line + "')\n"},
        {"a link to a listed line",
         line + "\n" + alias + "\n",
         {boards, image},
         boards + ":2: '" + alias + "' is the same line as line 1 ('" + line + "')\n"},
        {"no line", "# nothing yet\n\n", {boards, image}, "lists no line"},
        {"no list", "", {dir.path("none.txt"), image}, "cannot read the list of boards"},
        {"no image", line + "\n", {boards}, "BOARDS and IMAGE are needed"},
        {"help for quendar",
         line + "\n",
         {boards, image, "--help"},
         "'--help' would burn no board"},
        {"a bad -j", line + "\n", {"-j", "all", boards, image}, "-j takes a number"},
        {"logs into a file",
         line + "\n",
         {"--logs", image, boards, image},
         "cannot write logs into " + image},
        // The image and the options are checked once, by quendar, before any board.
        {"a missing image",
         line + "\n",
         {boards, missing},
         "File, " + missing + ", not found\nquendar: " + missing + ": no such file\n" +
             "burn-many.sh: " + missing + " cannot be burned; no board was touched\n"},
        {"a short image",
         line + "\n",
         {boards, short_image},
         "Error - unexpected end of file -1 .\nquendar: " + short_image +
             ": ends after section 3, but a program image has five sections, the fifth the "
             "program\nburn-many.sh: " +
             short_image + " cannot be burned; no board was touched\n"},
        {"a line's own reset that quendar refuses",
         line + "\t--reset dtr,bogus\n",
         {boards, image},
         boards + ":1: quendar: --reset 'dtr,bogus': 'bogus' is no step"},
        {"something else after the tab",
         line + "\t-q\n",
         {boards, image},
         boards + ":1: after the tab a line takes --reset SEQUENCE or --reset-command COMMAND, "
                  "not '-q'\n"},
        {"an option quendar refuses",
         line + "\n",
         {boards, image, "--verbose"},
         "quendar refuses these options; no board was touched\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list(c.list);
        const e2e::Run r = run(c.args);
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_EQ(sim.trace(), "");
}

// A line's own reset replaces the runner's for its board, the runner's reaches the others, and
// --after boot follows each burn; a board whose line cannot do its reset is told by that kind.
TEST_F(BurnMany, ALinesOwnResetReplacesTheRunnersAndAfterBootPassesThrough) {
    e2e::Sim& own = board("own");
    e2e::Sim& shared = board("shared one");
    board("pty");
    const std::string image = dir.path("prog.ser");
    test::writeImage(image, test::burnImage(kProgramWords), true);
    const std::string resets = dir.path("resets.txt");
    const std::string ownLine = dir.path("own"), sharedLine = dir.path("shared one"),
                      ptyLine = dir.path("pty");
    list(ownLine + "\t--reset-command  echo own \"$QUENDAR_LINE\" >> '" + resets + "'  \n" +
         sharedLine + "\n" + ptyLine + " \t --reset -dtr,wait:10\n");

    const e2e::Run r =
        run({dir.path("boards.txt"), image, "--reset-command",
             "echo runner \"$QUENDAR_LINE\" >> '" + resets + "'", "--after", "boot"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    int lines = 0;
    std::map<std::string, Verdict> v = verdictsOf(r.out, lines);
    EXPECT_EQ(lines, 3) << r.out;
    EXPECT_EQ(v[ownLine].result, "ok") << r.out;
    EXPECT_EQ(v[ownLine].said, "Target system booted");
    EXPECT_EQ(v[sharedLine].result, "ok") << r.out;
    EXPECT_EQ(v[ptyLine].status, "status 1 (the board could not be reset)") << r.out;
    EXPECT_EQ(v[ptyLine].said, "quendar: reset step '-dtr' failed on " + ptyLine +
                                   ": the line has no modem lines (a pseudo-terminal has none)");
    std::vector<std::string> ran;
    std::ifstream in(resets);
    for (std::string line; std::getline(in, line);) ran.push_back(line);
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (std::vector<std::string>{"own " + ownLine, "runner " + sharedLine}));
    for (e2e::Sim* sim : {&own, &shared}) {
        const std::vector<e2e::Received> got = sim->received();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().command, BOOT_DEFAULT) << sim->trace();
    }
}

// Boards that wait for their reset: -j 2 wakes two of the three at once, and a signal to the
// runner alone (a Ctrl-C, or SIGTERM from a station's supervisor) stops both burns, begins no
// other, and is told in the summary.
TEST_F(BurnMany, BurnsBoardsAtOnceAndASignalStopsEveryBurn) {
    struct Case {
        int signal;
        const char* what;
        int quendarStatus;  // quendar's own: Ctrl-C is a failed burn, SIGTERM ends it by itself
    };
    for (const Case& c : {Case{SIGINT, "Ctrl-C", 1}, Case{SIGTERM, "SIGTERM", 128 + SIGTERM}}) {
        SCOPED_TRACE(c.what);
        const std::string set = std::to_string(c.signal);
        e2e::Sim& first = board(set + "a", {"--fault", "deaf"});
        e2e::Sim& second = board(set + "b", {"--fault", "deaf"});
        e2e::Sim& third = board(set + "c", {"--fault", "deaf"});
        const std::string image = dir.path("prog.ser");
        test::writeImage(image, test::burnImage(kProgramWords), true);
        const std::string a = dir.path(set + "a");
        const std::string b = dir.path(set + "b");
        const std::string last = dir.path(set + "c");
        list(a + "\n" + b + "\n" + last + "\n");

        e2e::Spawned runner;
        ASSERT_TRUE(e2e::spawnProgram(command({"-j", "2", dir.path("boards.txt"), image}), runner));
        // A board is woken for 10 s before quendar gives up: in turn, the second would wait.
        const bool together = beingWoken(first, 8) && beingWoken(second, 8);
        kill(runner.pid, c.signal);
        const e2e::Run r = e2e::collect(runner, 30, e2e::Run{-1, "", ""});
        ASSERT_TRUE(together) << "the two burns did not run at once\n" << r.out << r.err;
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        int lines = 0;
        std::map<std::string, Verdict> v = verdictsOf(r.out, lines);
        EXPECT_EQ(lines, 3) << r.out;
        for (const std::string& line : {a, b}) {
            EXPECT_EQ(v[line].result, "failed") << r.out;
            EXPECT_EQ(v[line].status,
                      "status " + std::to_string(c.quendarStatus) + " (stopped by " + c.what + ")")
                << r.out;
        }
        EXPECT_EQ(v[last].status, "not begun") << r.out;
        EXPECT_EQ(v[last].said, std::string(c.what) + " came before its burn");
        EXPECT_EQ(r.err, std::string("burn-many.sh: interrupted by ") + c.what +
                             "; 3 of 3 boards failed\n");
        EXPECT_EQ(third.trace(), "");
    }
}

// The recipe's two lines in `text`: the one that feeds xargs the list, and xargs's own.
std::string recipeIn(const std::string& text) {
    const std::size_t xargs = text.find("\n  xargs -d ");
    if (xargs == std::string::npos || xargs == 0) return "";
    const std::size_t begin = text.rfind('\n', xargs - 1) + 1;
    return text.substr(begin, text.find('\n', xargs + 1) + 1 - begin);
}

// The two lines of the xargs recipe, as README.md gives it; empty when it is not there.
std::string readmeRecipe() {
    return recipeIn(e2e::fileText(std::string(e2e::sourceDir()) + "/README.md"));
}

// The same recipe in quendar(1), its escapes undone.
std::string manPageRecipe() {
    std::string man = e2e::fileText(std::string(e2e::sourceDir()) + "/docs/man/quendar.1");
    for (auto [from, to] :
         {std::pair<std::string, std::string>{"\\-", "-"}, {"\\(aq", "'"}, {"\\e", "\\"}}) {
        for (std::size_t at; (at = man.find(from)) != std::string::npos;)
            man.replace(at, from.size(), to);
    }
    return recipeIn(man);
}

// The recipe without the runner reads the list as the runner does: blanks around a name, empty
// lines and comments are skipped, a blank inside a name is kept; the manual gives the same.
TEST_F(BurnMany, TheXargsRecipeReadsTheListAsTheRunnerDoes) {
    const std::string recipe = readmeRecipe();
    ASSERT_NE(recipe, "");
    EXPECT_EQ(manPageRecipe(), recipe);
    // A quendar that only notes the line it was given.
    const std::string bin = dir.path("bin");
    std::filesystem::create_directories(bin);
    const std::string seen = dir.path("seen.txt");
    std::ofstream(bin + "/quendar") << "#!/bin/sh\nprintf '[%s]\\n' \"$2\" >>'" << seen << "'\n";
    std::filesystem::permissions(bin + "/quendar", std::filesystem::perms::owner_all);
    list("# station 2\n  /dev/ttyUSB3  \n\n   # spare\n\tboard one\t\r\n");
    const e2e::Run r = e2e::runProgram(
        {"bash", "-c", "cd '" + dir.path("") + "' && PATH='" + bin + "':$PATH && " + recipe});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string lines = e2e::fileText(seen);
    EXPECT_TRUE(lines == "[/dev/ttyUSB3]\n[board one]\n" ||
                lines == "[board one]\n[/dev/ttyUSB3]\n")
        << lines;
}

}  // namespace
