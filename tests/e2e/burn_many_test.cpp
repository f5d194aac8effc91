// scripts/burn-many.sh against quendar-sim boards: one verdict line a board, its exit status,
// what each board holds afterwards, and the lists it refuses before any board is woken.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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
    e2e::Run run(const std::vector<std::string>& args) {
        std::vector<std::string> command = {std::string(e2e::sourceDir()) + "/scripts/burn-many.sh",
                                            "--quendar", e2e::quendarPath()};
        command.insert(command.end(), args.begin(), args.end());
        return e2e::runProgram(command, 60);
    }
    // The program size the board keeps once it is stopped: 0 for none burned.
    static long long programWords(e2e::Sim& sim) {
        sim.stop();
        return sim.statusField("size");
    }

    test::TempDir dir;
    std::vector<std::unique_ptr<e2e::Sim>> sims;
};

// A good board (named with blanks), one that NAKs the first burn packet and a line that is
// not there: a verdict each, the failures named in quendar's words, status 1; the options
// reach every quendar.
TEST_F(BurnMany, GivesEachBoardItsVerdictAndFailsWhenAnyFailed) {
    e2e::Sim& good = board("board one");
    e2e::Sim& naks = board("naks", {"--fault", "nak@2"});
    const std::string image = dir.path("the image.ser");
    test::writeImage(image, test::burnImage(kProgramWords), true);
    const std::string good_line = dir.path("board one"), naks_line = dir.path("naks"),
                      missing = dir.path("not there");
    list("# the bench\n\n  " + good_line + "  \n" + naks_line + "\r\n   # off for now\n" + missing);

    const e2e::Run r = run({"--logs", dir.path("logs"), dir.path("boards.txt"), image, "--verify"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    int lines = 0;
    std::map<std::string, Verdict> v = verdictsOf(r.out, lines);
    EXPECT_EQ(lines, 3) << r.out;
    EXPECT_EQ(v[good_line].result, "ok") << r.out;
    EXPECT_EQ(v[good_line].status, "status 0 (burned)");
    EXPECT_EQ(v[good_line].said, "Verify complete: 0 errors.");
    EXPECT_EQ(v[naks_line].result, "failed") << r.out;
    EXPECT_EQ(v[naks_line].status, "status 1 (the burn or its verify failed)");
    EXPECT_EQ(v[naks_line].said, "Error during burn of file: " + image);
    EXPECT_EQ(v[missing].result, "failed") << r.out;
    EXPECT_EQ(v[missing].status, "status 1 (the burn or its verify failed)");
    EXPECT_EQ(v[missing].said, "Cannot open serial line " + missing + ": no such device");
    EXPECT_EQ(r.err, "burn-many.sh: 2 of 3 boards failed\n");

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

}  // namespace
