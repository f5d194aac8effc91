// The command line as a user types it: help and version without touching a line, values glued
// or apart, the line from QUENDAR_LINE or a long by-id name, usage errors ending the run with
// status 2 before any device is opened, and --verify after the burn.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "board/packet.h"
#include "e2e_support.h"
#include "support/images.h"

namespace {

constexpr int kProgramWords = 300;  // BURN_FIRST, BURN_NEXT, BURN_LAST: packets 2, 3 and 4

TEST(CommandLine, HelpAndVersionAnswerAtOnce) {
    const e2e::Run help = e2e::runQuendar({"--help"}, 5);
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out.rfind("Usage:   QUENDAR ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("-z# specify EEPROM comments\n"), std::string::npos);
    EXPECT_NE(help.out.find("--verify"), std::string::npos);
    const e2e::Run version = e2e::runQuendar({"--version"}, 5);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "quendar V104 R1 011101\n" + std::string(e2e::kLicenseLine) + "\n");
    EXPECT_EQ(version.err, "");
}

// quendar with `env` (NAME=VALUE words) in front of its arguments.
e2e::Run runWithEnv(const std::vector<std::string>& env, const std::vector<std::string>& args) {
    std::vector<std::string> command{"env", "-u", "QUENDAR_LINE"};
    command.insert(command.end(), env.begin(), env.end());
    command.push_back(e2e::quendarPath());
    command.insert(command.end(), args.begin(), args.end());
    return e2e::runProgram(command, 30);
}

class CommandLines : public ::testing::Test {
  protected:
    void SetUp() override {
        sim = std::make_unique<e2e::Sim>(dir.path(""), options);
        ASSERT_TRUE(sim->ok()) << sim->error();
        test::writeImage(image, test::burnImage(kProgramWords), true);
    }
    std::vector<int> burnPackets() const {
        std::vector<int> burns;
        for (const e2e::Received& r : sim->received())
            if (r.command == BURN_FIRST || r.command == BURN_NEXT || r.command == BURN_LAST)
                burns.push_back(r.command);
        return burns;
    }
    // A stable name of the kind udev makes for a USB adapter, as long as a real one (116
    // characters), linked to the simulator's line.
    std::string byIdName() {
        std::string name = dir.path("serial/by-id/usb-Silicon_Labs_CP2102N_USB_to_UART_Bridge_");
        const std::string end = "-if00-port0";
        if (name.size() + end.size() < 116)
            name += std::string(116 - name.size() - end.size(), '0');
        name += end;
        std::filesystem::create_directories(std::filesystem::path(name).parent_path());
        std::filesystem::create_symlink(sim->line(), name);
        return name;
    }

    std::vector<std::string> options;
    test::TempDir dir;
    std::unique_ptr<e2e::Sim> sim;
    const std::string image = dir.path("prog.ser");
};

// Every way of naming the line and the file burns the program; $LINE is the simulator's line,
// $IMAGE the image, $BYID a long by-id link to the line.
TEST_F(CommandLines, ValuesGluedOrApartAndTheLineFromTheEnvironmentBurn) {
    const std::string byId = byIdName();
    ASSERT_GE(byId.size(), 116u);
    struct Case {
        std::vector<std::string> env;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {{}, {"-l$LINE", "-p$IMAGE"}},
        {{}, {"-l", "$LINE", "-p", "$IMAGE"}},
        {{}, {"-q", "-l", "$LINE", "-p", "$IMAGE", "--"}},
        {{}, {"-qp", "$IMAGE", "-l$LINE"}},
        {{"QUENDAR_LINE=$LINE"}, {"-p", "$IMAGE"}},
        {{"QUENDAR_LINE=/nonexistent/ttyQ9"}, {"-l", "$LINE", "-p", "$IMAGE"}},
        {{"QUENDAR_LINE=/nonexistent/ttyQ9"}, {"-c", "/nonexistent/conf", "-l$LINE", "-p$IMAGE"}},
        {{}, {"-l", "$BYID", "-p", "$IMAGE"}},
        {{"QUENDAR_LINE=$BYID"}, {"-p$IMAGE"}},
    };
    auto expand = [&](std::string s) {
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"$LINE", sim->line()},
                                       {"$IMAGE", image},
                                       {"$BYID", byId}}) {
            if (std::size_t at = s.find(from); at != std::string::npos)
                s.replace(at, from.size(), to);
        }
        return s;
    };
    std::size_t burnsBefore = 0;
    for (const Case& c : cases) {
        std::vector<std::string> env, args;
        std::string shown;
        for (const std::string& e : c.env) env.push_back(expand(e));
        for (const std::string& a : c.args) args.push_back(expand(a));
        for (const std::string& w : c.env) shown += w + " ";
        for (const std::string& w : c.args) shown += w + " ";
        SCOPED_TRACE(shown);
        const e2e::Run run = runWithEnv(env, args);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.err, "");
        const std::vector<int> burns = burnPackets();
        EXPECT_EQ(burns.size(), burnsBefore + 3) << "one more burn of three packets";
        burnsBefore = burns.size();
    }
}

// Nothing reaches the board, not even the wake-up pattern, and nothing is written on standard
// output: one line that names the fault, where help is, status 2.
TEST_F(CommandLines, AUsageErrorEndsTheRunWithStatus2BeforeAnyDevice) {
    const std::string line = sim->line();
    const std::string longName = dir.path(std::string(80, 'p') + ".ser");
    std::vector<std::string> eleven{"-l" + line};
    for (int i = 0; i < 11; ++i) eleven.push_back("-f" + std::to_string(i));
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"-l" + line, "-V"}, "unknown option '-V'"},
        {{"-l" + line, "--verbose"}, "unknown option '--verbose'"},
        {{"-l" + line, "-s7"}, "-s '7': the port selection is 1, 2, 3 or 4"},
        {{"-l" + line, "-tx"}, "-t 'x': the file type is b (raw .bin) or s (hex text .ser)"},
        {{"-l" + line, "-dabc"}, "-d 'abc': not a number from -32768 to 32767"},
        {eleven, "-f '10': ten file names are held already"},
        {{"-l" + line, "-p", image, "demo.ser"},
         "'demo.ser' is not an option, and quendar takes no other arguments"},
        {{"-l" + line, "--", "-p" + image},
         "'-p" + image + "' is not an option, and quendar takes no other arguments"},
        {{"-l" + line, "-p"}, "option '-p' needs a value"},
        {{"-l" + line, "-p" + longName}, "-p: the name is "},
        {{"-l", "", "-p", image}, "-l: no device named"},
        {{"-l" + line, "--verify"}, "--verify checks a burn: it needs -p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const e2e::Run run = runWithEnv({"QUENDAR_LINE=" + line}, c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind("quendar: " + c.err, 0), 0u) << run.err;
        const std::string help = "\nTry 'quendar --help'.\n";
        ASSERT_GE(run.err.size(), help.size());
        EXPECT_EQ(run.err.substr(run.err.size() - help.size()), help);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(sim->trace().find("rx "), std::string::npos) << sim->trace();
}

// The output ends with a line end, also where the last message has none of its own; after
// it, the line the wake-up went out on, where its name came from, and what to check.
TEST(CommandLine, AFailedHandshakeEndsItsLine) {
    test::TempDir dir;
    e2e::Sim sim(dir.path(""), {"--fault", "deaf"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    const e2e::Run run = e2e::runQuendar({"-l" + sim.line()}, 30);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "\nReset target system now ...\n");
    EXPECT_EQ(run.err,
              "...Exit: failed start-up handshake ...\nquendar: the wake-up pattern went "
              "out on " +
                  sim.line() +
                  ", named by -l\nquendar: reset the board within 10 s, or name its "
                  "line with -l\n");
}

// -n before a board that nobody woke: its first packet goes unanswered, and the operator hears
// that the board may be asleep.
TEST(CommandLine, SkippingTheWakeUpOfABoardAsleepSaysItMayBeAsleep) {
    test::TempDir dir;
    e2e::Sim sim(dir.path(""), {});
    ASSERT_TRUE(sim.ok()) << sim.error();
    const e2e::Run run = e2e::runProgram(
        {"/bin/sh", "-c", "exec \"$0\" -l \"$1\" -n -q </dev/null", e2e::quendarPath(), sim.line()},
        30);
    EXPECT_EQ(run.err.rfind("quendar: the board does not answer: it may not be awake (drop -n "
                            "so quendar wakes it)\n",
                            0),
              0u)
        << run.err;
}

// A line its group may use names the group and how to join it. Root may open any device, so
// the tool runs as nobody for this one.
TEST_F(CommandLines, APermissionDeniedLineNamesItsGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the line to a group";
    const group* dialout = ::getgrnam("dialout");
    if (dialout == nullptr || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "no dialout group or no setpriv";
    const std::string line = sim->line();
    ASSERT_EQ(::chown(line.c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(line.c_str(), 0660), 0);
    const e2e::Run run = e2e::runProgram({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                          "--clear-groups", e2e::quendarPath(), "-l", line},
                                         20);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Cannot open serial line " + line + ": permission denied\nquendar: " + line +
                           " belongs to group dialout; join it with 'sudo usermod -aG dialout "
                           "$USER', then log in again\n");
    EXPECT_EQ(sim->trace().find("rx "), std::string::npos) << sim->trace();
}

// The loop's screen cannot fit: said before the operator is asked to reset the board, and the
// board hears nothing.
TEST_F(CommandLines, ATerminalTooSmallForTheLoopIsRefusedBeforeTheWakeUp) {
    if (e2e::runProgram({"tmux", "-V"}).status != 0) GTEST_SKIP() << "tmux is not installed";
    e2e::Tmux term(dir.path(""));
    ASSERT_TRUE(term.start("stty rows 20 cols 70; '" + std::string(e2e::quendarPath()) + "' -l '" +
                           sim->line() + "'; echo exit=$?; sleep 600"));
    ASSERT_TRUE(term.waitFor("exit=", 20)) << term.screen();
    const std::string screen = term.screen();
    EXPECT_NE(screen.find("quendar: terminal 70x20 is smaller than the 80x25 the command loop "
                          "needs\nexit=1\n"),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("Reset target system now"), std::string::npos) << screen;
    EXPECT_EQ(sim->trace().find("rx "), std::string::npos) << sim->trace();
}

class Verify : public CommandLines {};

TEST_F(Verify, AfterTheBurnAMatchingBoardGivesNoErrors) {
    const e2e::Run run = e2e::runQuendar({"-l" + sim->line(), "-p", image, "--verify"}, 30);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    const std::string tail = "Burn complete\n\nVerify in Progress\nVerify complete: 0 errors.\n";
    ASSERT_GE(run.out.size(), tail.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
    // The status refreshed, then the 300 words read back in blocks of 128, 128 and 44.
    std::vector<std::pair<int, int>> after;
    for (const e2e::Received& r : sim->received())
        if (r.number > 4) after.push_back({r.command, r.number});
    ASSERT_EQ(after.size(), 4u) << sim->trace();
    EXPECT_EQ(after[0].first, GET_STATUS);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(after[i].first, READ_MEMORY);
}

class VerifyOneWordDiffers : public Verify {
  protected:
    VerifyOneWordDiffers() {
        // The second burn packet (packet 3, after the status and the first) stores its middle
        // word, the 64th of its 128, with the lowest bit flipped: word 192 of the program.
        options = {"--fault", "weak@3"};
    }
};

TEST_F(VerifyOneWordDiffers, IsListedCountedAndEndsWithStatus1) {
    const e2e::Run run = e2e::runQuendar({"-l" + sim->line(), "-p" + image, "--verify"}, 30);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    sim->stop();
    const std::uint32_t start = std::uint32_t(sim->statusField("start"));
    const std::uint32_t word = test::burnImage(kProgramWords)[4].words[192];
    char entry[64];
    std::snprintf(entry, sizeof entry, "%06X    %08X %08X\n", start + 192, word, word ^ 1u);
    const std::string tail = std::string("Verify in Progress\n(addr)     (file)  (memory)\n") +
                             entry + "Verify complete: 1 error.\n";
    ASSERT_GE(run.out.size(), tail.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail) << run.out;
}

// Without --verify the burn road is as it was: no packet after the burn.
TEST_F(Verify, WithoutItNothingIsReadBack) {
    const e2e::Run run = e2e::runQuendar({"-l" + sim->line(), "-p" + image}, 30);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("Verify"), std::string::npos);
    EXPECT_EQ(sim->received().size(), 4u) << sim->trace();
}

}  // namespace
