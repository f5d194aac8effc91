// The command line as a user types it: help and version without touching a line, and refused
// options ending the run before any device is opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e_support.h"
#include "support/images.h"

namespace {

TEST(CommandLine, HelpAndVersionAnswerAtOnce) {
    const e2e::Run help = e2e::runQuendar({"--help"}, 5);
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out.rfind("Usage:   QUENDAR ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("-z# specify EEPROM comments\n"), std::string::npos);
    const e2e::Run version = e2e::runQuendar({"--version"}, 5);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "quendar V104 R1 011101\n");
    EXPECT_EQ(version.err, "");
}

// Nothing reaches the board: not even the wake-up pattern.
TEST(CommandLine, ARefusedOptionEndsTheRunBeforeAnyDevice) {
    test::TempDir dir;
    e2e::Sim sim(dir.path(""));
    ASSERT_TRUE(sim.ok()) << sim.error();
    const std::string longName = dir.path(std::string(80, 'p') + ".ser");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"-l" + sim.line(), "-p" + longName}, "quendar: -p: the name is "},
        {{"-l", "-l" + sim.line()}, "quendar: -l: no device named"},
        {{"-l" + sim.line(), "-l"}, "quendar: -l: no device named"},
    };
    for (const Case& c : cases) {
        const e2e::Run run = e2e::runQuendar(c.args, 5);
        EXPECT_EQ(run.status, 1) << c.args[1];
        EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(sim.trace().find("rx "), std::string::npos) << sim.trace();
}

TEST(CommandLine, AnUnknownOptionIsNamedAndTheRunGoesOn) {
    const e2e::Run run = e2e::runQuendar({"-k", "-s5", "--version"}, 5);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "quendar: warning: -k: unknown option; ignored\n"
              "quendar: warning: -s5: the port selection is 1, 2, 3 or 4; ignored\n");
}

// The output ends with a line end, also where the last message has none of its own.
TEST(CommandLine, AFailedHandshakeEndsItsLine) {
    test::TempDir dir;
    e2e::Sim sim(dir.path(""), {"--fault", "deaf"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    const e2e::Run run = e2e::runQuendar({"-l" + sim.line()}, 30);
    EXPECT_EQ(run.status, 1);
    const std::string end = "...Exit: failed start-up handshake ...\n";
    ASSERT_GE(run.out.size(), end.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - end.size()), end) << run.out;
}

}  // namespace
