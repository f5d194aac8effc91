// The small tools as a user runs them: mkofp's names, addresses and notes; the samples script.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/images.h"

namespace {

// Runs mkofp with the given arguments and returns its status and both output streams; the
// program's path is put in front here.
e2e::Run mkofp(const std::vector<std::string>& args) {
    std::vector<std::string> command = {e2e::mkofpPath()};
    command.insert(command.end(), args.begin(), args.end());
    return e2e::runProgram(command, 20);
}

// The kind follows the file's own name, as quendar reads it: a directory's ".ser" or ".bin"
// does not count.
TEST(Mkofp, TheKindFollowsTheFilesOwnName) {
    test::TempDir dir;
    // Each directory name holds the other kind's mark: "a.serial" contains ".ser" and "b.binary"
    // contains ".bin". A search over the whole path could therefore pick the wrong kind.
    std::filesystem::create_directories(dir.path("a.serial"));
    std::filesystem::create_directories(dir.path("b.binary"));
    const std::string raw = dir.path("a.serial/prog.bin");
    const std::string hex = dir.path("b.binary/prog.ser");
    ASSERT_EQ(mkofp({raw, "1000:1"}).status, 0);
    ASSERT_EQ(mkofp({hex, "1000:1"}).status, 0);
    EXPECT_EQ(std::filesystem::file_size(raw), 4u * 3 + 4);  // size, address, word, zero size
    // The same 16 bytes as hex text need two digits each, 32 characters, and the text has more
    // than the bare digits. Together with the exact size above this tells the two kinds apart.
    EXPECT_GT(std::filesystem::file_size(hex), 2u * (4 * 3 + 4));
    // The only ".ser" in this path is in the directory, so the name must be refused.
    const e2e::Run neither = mkofp({dir.path("a.serial/prog"), "1000:1"});
    EXPECT_EQ(neither.status, 2);
    EXPECT_NE(neither.err.find("name must contain .ser or .bin"), std::string::npos) << neither.err;
}

TEST(Mkofp, RefusesAnAddressBeyondTheWordAddressSpace) {
    test::TempDir dir;
    // FFFFFF is the last address accepted and 1000000 the first one refused, so the pair pins the
    // limit from both sides.
    const e2e::Run top = mkofp({dir.path("p.bin"), "ffffff:1"});
    EXPECT_EQ(top.status, 0) << top.err;
    const e2e::Run beyond = mkofp({dir.path("q.bin"), "1000000:1"});
    EXPECT_NE(beyond.status, 0);
    EXPECT_NE(beyond.err.find("address 1000000 is above FFFFFF"), std::string::npos) << beyond.err;
    // A refused command must leave no image behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path("q.bin")));
}

TEST(Mkofp, CountsItsSectionsInItsNote) {
    test::TempDir dir;
    EXPECT_NE(mkofp({dir.path("p.bin"), "1000:1"}).err.find("note: 1 section;"), std::string::npos);
    // Two sections need the plural; the second run reuses the name of the first one's image.
    EXPECT_NE(mkofp({dir.path("p.bin"), "1000:1", "2000:1"}).err.find("note: 2 sections;"),
              std::string::npos);
}

// Each program answers --help and --version on standard output with status 0, and a command
// line it cannot use with one line naming the fault and where help is, status 2.
TEST(EveryProgram, AnswersHelpAndVersionAndRefusesWhatItCannotUse) {
    test::TempDir dir;
    // What one program must print, and the command lines it must refuse; each inner list holds the
    // arguments of one run, without the program itself.
    struct Program {
        std::string path, name, usage;
        std::vector<std::vector<std::string>> refused;
    };
    const Program programs[] = {
        {e2e::quendarPath(), "quendar", "Usage:   QUENDAR ", {{"-V"}, {"--help=now"}, {"word"}}},
        {e2e::simPath(),
         "quendar-sim",
         "usage: quendar-sim [options]",
         {{"--bogus"}, {"--pace=1"}, {"--link"}, {"word"}}},
        {e2e::mkofpPath(),
         "mkofp",
         "usage: mkofp [-n] [--] IMAGE SECTION...",
         {{"-x"}, {"--help=1"}, {"-n", dir.path("p.bin"), "zz"}}},
    };
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        const e2e::Run help = e2e::runProgram({p.path, "--help"}, 10);
        EXPECT_EQ(help.status, 0);
        // With position 0, rfind can match only at the very start, so this is a prefix test.
        EXPECT_EQ(help.out.rfind(p.usage, 0), 0u) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
        const e2e::Run version = e2e::runProgram({p.path, "--version"}, 10);
        EXPECT_EQ(version.status, 0);
        // The whole output is compared, so an extra line would fail as well.
        EXPECT_EQ(version.out, p.name + " V104 R1 011101\n" + e2e::kLicenseLine + "\n");
        EXPECT_EQ(version.err, "");
        for (const std::vector<std::string>& args : p.refused) {
            SCOPED_TRACE(args.back());
            std::vector<std::string> command{p.path};
            command.insert(command.end(), args.begin(), args.end());
            const e2e::Run run = e2e::runProgram(command, 10);
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.out, "");
            const std::string help = "\nTry '" + p.name + " --help'.\n";
            EXPECT_EQ(run.err.rfind(p.name + ": ", 0), 0u) << run.err;
            // Stops here if the text is too short: the unsigned subtraction below would wrap round
            // and substr would throw.
            ASSERT_GT(run.err.size(), help.size());
            EXPECT_EQ(run.err.substr(run.err.size() - help.size()), help);
            // The help text begins with its own newline, so the first newline of the output must
            // be that one. For mkofp the help is 21 characters long; in an output of 60 the first
            // newline has to stand at 39.
            EXPECT_EQ(run.err.find('\n'), run.err.size() - help.size()) << "one line, then help";
        }
    }
}

// samples/make-samples.sh in a tree of its own: it finds the tree's build/bin/mkofp by itself,
// and without one (nor one on PATH) it says how to call it.
TEST(MakeSamples, FindsMkofpOrPrintsItsUsage) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.path("samples"));
    const std::string script = dir.path("samples/make-samples.sh");
    // The script is copied so that it looks for mkofp around its new place and not in the source
    // tree.
    std::filesystem::copy_file(std::string(e2e::sourceDir()) + "/samples/make-samples.sh", script);
    // PATH is cut down for the script alone, so that a mkofp elsewhere on the tester's own PATH
    // does not answer for the missing one.
    const std::vector<std::string> run = {"env", "PATH=/usr/bin:/bin", "bash", script};
    const e2e::Run without = e2e::runProgram(run, 20);
    EXPECT_EQ(without.status, 2);
    EXPECT_NE(without.err.find("usage: samples/make-samples.sh [MKOFP [DIR]]"), std::string::npos)
        << without.err;

    std::filesystem::create_directories(dir.path("build/bin"));
    std::filesystem::create_symlink(e2e::mkofpPath(), dir.path("build/bin/mkofp"));
    // The same command as before: only the link under build/bin has been added, so the different
    // result comes from it.
    const e2e::Run with = e2e::runProgram(run, 20);
    EXPECT_EQ(with.status, 0) << with.err;
    for (const char* name : {"demo.ser", "demo.bin"}) {
        // cmp ends with 0 only for identical files, so the new samples must match the source
        // tree's byte for byte; a sample that was not written fails too.
        const e2e::Run same = e2e::runProgram({"cmp", dir.path(std::string("samples/") + name),
                                               std::string(e2e::sourceDir()) + "/samples/" + name},
                                              20);
        EXPECT_EQ(same.status, 0) << name << same.out;
    }
}

}  // namespace
