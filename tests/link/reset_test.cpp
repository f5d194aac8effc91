// The board reset from the host: the steps on a local line's modem lines through the serial
// seam, in order and with their holds, and the user's reset command.
#include "link/reset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "link_fixture.h"
#include "platform/shell_command.h"
#include "support/fake_clock.h"

namespace {

// The POSIX line on the test's pseudo-terminal, but every modem line change and break is
// kept instead of reaching an ioctl; the change numbered `refuseAt` (from 1) fails with
// `refusal`.
class ModemLog : public linktest::CountingLine {
  public:
    int setModemLine(platform::ModemLine which, bool on) override {
        calls.push_back(name(which, on) + "@" + std::to_string(platform::clock().now() - start));
        return int(calls.size()) == refuseAt ? refusal : 0;
    }
    static std::string name(platform::ModemLine which, bool on) {
        switch (which) {
            case platform::ModemLine::Dtr:
                return on ? "TIOCMBIS DTR" : "TIOCMBIC DTR";
            case platform::ModemLine::Rts:
                return on ? "TIOCMBIS RTS" : "TIOCMBIC RTS";
            case platform::ModemLine::Break:
                break;
        }
        return on ? "TIOCSBRK" : "TIOCCBRK";
    }

    std::vector<std::string> calls;
    int refuseAt = 0;
    int refusal = 0;
    double start = platform::clock().now();
};

// ARGS as the command line gives them.
ARGS argsOf(std::vector<const char*> options) {
    options.insert(options.begin(), "quendar");
    ARGS a{};
    Config_IO(&a);
    extractArgs(&a, static_cast<std::int16_t>(options.size()), options.data());
    EXPECT_EQ(a.usageError, 0);
    return a;
}

class ResetSteps : public linktest::LinkTest {
  protected:
    test::FakeClock clock;  // the waits and holds pass at once, and are measured
};

TEST_F(ResetSteps, EachStepReachesTheLocalLineInOrderWithItsHold) {
    struct Case {
        const char* sequence;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"-dtr,rts,wait:50,-rts",
         {"TIOCMBIC DTR@0.000000", "TIOCMBIS RTS@0.000000", "TIOCMBIC RTS@0.050000"}},
        {"break:250,dtr", {"TIOCSBRK@0.000000", "TIOCCBRK@0.250000", "TIOCMBIS DTR@0.250000"}},
        {"wait:1,-rts,rts,-dtr,dtr",
         {"TIOCMBIC RTS@0.001000", "TIOCMBIS RTS@0.001000", "TIOCMBIC DTR@0.001000",
          "TIOCMBIS DTR@0.001000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequence);
        ModemLog line;
        ASSERT_NE(config_rs232(&com), 0) << RS232why();
        const ARGS a = argsOf({"--reset", c.sequence});
        EXPECT_EQ(resetBoard(&a, com.device), "");
        EXPECT_EQ(line.calls, c.calls);
        RS232end();
    }
}

// A step the line refuses ends the sequence there, named with the line and why.
TEST_F(ResetSteps, AStepTheLineRefusesEndsTheSequenceNamingIt) {
    ModemLog line;
    line.refuseAt = 2;
    line.refusal = EIO;
    ASSERT_NE(config_rs232(&com), 0) << RS232why();
    const ARGS a = argsOf({"--reset", "-dtr,break:20,rts"});
    EXPECT_EQ(resetBoard(&a, com.device), "quendar: reset step 'break:20' failed on " +
                                              std::string(com.device) + ": hung up or removed\n");
    EXPECT_EQ(line.calls, (std::vector<std::string>{"TIOCMBIC DTR@0.000000", "TIOCSBRK@0.000000"}));
    RS232end();
    // A line that is not open has nothing to set.
    EXPECT_EQ(resetBoard(&a, com.device), "quendar: reset step '-dtr' failed on " +
                                              std::string(com.device) + ": the line is not open\n");
}

// The command runs through the shell with the line's name in QUENDAR_LINE (in place of the one
// quendar was started with) and nothing on its standard input; its failure names how it
// ended and what it said, its control bytes shown as the screen shows them.
TEST(ResetCommand, RunsThroughTheShellAndAFailureNamesItsStatusAndOutput) {
    setenv("QUENDAR_LINE", "/dev/from-the-caller", 1);
    struct Case {
        const char* command;
        std::string said;
    };
    const Case cases[] = {
        {"test \"$QUENDAR_LINE\" = 'rfc2217://rig:2217' && ! read -r x", ""},
        {"echo \"$QUENDAR_LINE\"; echo 'relay: no channel 9' >&2; exit 4",
         "quendar: the reset command failed (status 4): echo \"$QUENDAR_LINE\"; echo 'relay: no "
         "channel 9' >&2; exit 4\n"
         "  rfc2217://rig:2217\n"
         "  relay: no channel 9\n"},
        {"exit 1", "quendar: the reset command failed (status 1, no output): exit 1\n"},
        {"kill -KILL $$",
         "quendar: the reset command failed (ended by SIGKILL, no output): kill "
         "-KILL $$\n"},
        {"no-such-reset-tool-here 2>/dev/null",
         "quendar: the reset command failed (status 127, "
         "no output): no-such-reset-tool-here 2>/dev/null\n"},
        {"printf '\\033[2J\\r\\n'; false",
         "quendar: the reset command failed (status 1): printf '\\033[2J\\r\\n'; false\n"
         "  ?[2J?\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const ARGS a = argsOf({"--reset-command", c.command});
        EXPECT_EQ(resetBoard(&a, "rfc2217://rig:2217"), c.said);
    }
    unsetenv("QUENDAR_LINE");
}

// However much the command says, what is kept of it is bounded.
TEST(ResetCommand, ALongOutputIsKeptToItsBound) {
    const ARGS a = argsOf({"--reset-command", "head -c 100000 /dev/zero | tr '\\0' x; exit 2"});
    const std::string said = resetBoard(&a, "/dev/ttyUSB0");
    const std::string head =
        "quendar: the reset command failed (status 2): " + std::string(a.resetCommand) + "\n  ";
    ASSERT_EQ(said.substr(0, head.size()), head);
    EXPECT_EQ(said.substr(head.size()), std::string(platform::kShellOutputKept, 'x') + "\n");
}

}  // namespace
