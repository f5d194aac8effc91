// The console road in a real terminal (tmux), once with standard output on the terminal and
// once into a file: a line stream that clears nothing, writes its text at once and whole,
// and on every way out (the end, a failure, Ctrl-C, Ctrl-\, SIGTERM, a stop and continue)
// leaves the terminal's modes as it found them.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "support/images.h"

namespace {

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Replaces every `from` in `text` by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// What happens while quendar runs.
enum class Action {
    None,
    CtrlC,            // Ctrl-C once the handshake has begun
    CtrlBackslash,    // Ctrl-\ (SIGQUIT) then
    TermDuringBurn,   // SIGTERM after a few burn packets
    StopAndContinue,  // Ctrl-Z then, the modes checked while stopped, fg, then Ctrl-C
};

struct RoadCase {
    const char* name;
    // quendar's arguments; $LINE is the simulator's line, $IMAGE a good image, $BIG a large
    // one, $MISSING a file name that is not there, $TTY the terminal quendar runs on.
    std::vector<std::string> args;
    bool sim;                             // a simulator to talk to
    std::vector<std::string> simOptions;  // and its options
    Action action;
    int exit;                                // as the shell reports it
    std::vector<std::string> texts;          // each stands in standard output
    bool counted = false;                    // a console counter: on the screen and in the log once
    std::vector<std::string> errTexts = {};  // each stands in standard error
};

const RoadCase kCases[] = {
    {"help",
     {"-h"},
     false,
     {},
     Action::None,
     0,
     {"Usage:   QUENDAR             [options]\n", "           -z# specify EEPROM comments\n"}},
    {"burn",
     {"-l$LINE", "-p$IMAGE"},
     true,
     {},
     Action::None,
     0,
     {"\nReset target system now ...\n", "Total packets:    12\n",
      "         sent:    12\nBurn complete\n"},
     true},
    {"missing_file",
     {"-l$LINE", "-p$MISSING"},
     true,
     {},
     Action::None,
     1,
     {},
     false,
     {"File, $MISSING, not found\n"}},
    {"failed_handshake",
     {"-l$LINE"},
     true,
     {"--fault", "deaf"},
     Action::None,
     1,
     {"\nReset target system now ...\n"},
     false,
     {"...Exit: failed start-up handshake ...\n"}},
    {"ctrl_c_in_handshake",
     {"-l$LINE"},
     true,
     {"--fault", "deaf"},
     Action::CtrlC,
     1,
     {"\nReset target system now ...\n"}},
    {"sigterm_in_burn",
     {"-l$LINE", "-p$BIG"},
     true,
     {"--pace"},
     Action::TermDuringBurn,
     143,
     {"\nReset target system now ...\n", "Total packets:   157\n"},
     true},
    {"quiet_burn", {"-q", "-l$LINE", "-p$IMAGE"}, true, {}, Action::None, 0, {}},
    {"quiet_failed_handshake",
     {"-q", "-l$LINE"},
     true,
     {"--fault", "deaf"},
     Action::None,
     1,
     {},
     false,
     {"...Exit: failed start-up handshake ...\n"}},
    {"sigquit_in_handshake",
     {"-l$LINE"},
     true,
     {"--fault", "deaf"},
     Action::CtrlBackslash,
     131,
     {"\nReset target system now ...\n"}},
    {"stop_and_continue",
     {"-l$LINE"},
     true,
     {"--fault", "deaf"},
     Action::StopAndContinue,
     1,
     {"\nReset target system now ...\n"}},
    {"dev_tty_as_line",
     {"-l/dev/tty"},
     false,
     {},
     Action::None,
     1,
     {},
     false,
     {"Cannot open serial line /dev/tty: it is the terminal quendar runs on, not a serial "
      "line\n"}},
    {"own_tty_as_line",
     {"-l$TTY"},
     false,
     {},
     Action::None,
     1,
     {},
     false,
     {"Cannot open serial line $TTY: it is the terminal quendar runs on, not a serial line\n"}},
};

void PrintTo(const RoadCase& c, std::ostream* os) {
    *os << c.name;
}

class ConsoleRoad : public ::testing::TestWithParam<std::tuple<RoadCase, bool>> {
  protected:
    void SetUp() override {
        if (e2e::runProgram({"tmux", "-V"}).status != 0) GTEST_SKIP() << "tmux is not installed";
    }
    std::string expand(const std::string& s) const {
        std::string t = replaced(s, "$LINE", sim ? sim->line() : "");
        t = replaced(t, "$IMAGE", dir.path("prog.ser"));
        t = replaced(t, "$BIG", dir.path("big.ser"));
        t = replaced(t, "$MISSING", missing);
        return replaced(t, "$TTY", tty);
    }
    std::string modes() {
        e2e::Run r = e2e::runProgram({"stty", "-F", tty, "-g"});
        return r.status == 0 ? r.out : "stty failed: " + r.err;
    }
    int pid() const { return std::atoi(e2e::fileText(dir.path("pid")).c_str()); }
    char state() const {  // of the quendar process, from /proc
        const std::string stat = e2e::fileText("/proc/" + std::to_string(pid()) + "/stat");
        const std::size_t close = stat.rfind(')');
        return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
    }
    // The output so far: the file, or what reached the terminal (line ends as written).
    std::string output(bool toFile) const {
        return toFile ? e2e::fileText(dir.path("out.txt"))
                      : replaced(e2e::fileText(dir.path("raw.txt")), "\r\n", "\n");
    }
    bool waitForOutput(bool toFile, const std::string& text, double seconds) const {
        for (int i = 0; i < seconds * 20; ++i, pause(50))
            if (output(toFile).find(text) != std::string::npos) return true;
        return false;
    }

    test::TempDir dir;
    e2e::Tmux term{dir.path("")};
    std::unique_ptr<e2e::Sim> sim;
    std::string tty;
    std::string missing;
};

TEST_P(ConsoleRoad, WritesLinesAndGivesTheTerminalBack) {
    const RoadCase& c = std::get<0>(GetParam());
    const bool toFile = std::get<1>(GetParam());
    test::writeImage(dir.path("prog.ser"), test::burnImage(1500), true);
    test::writeImage(dir.path("big.ser"), test::burnImage(20000), true);
    // A name as typed in UTF-8, long enough that its line is wider than the terminal.
    missing = dir.path("pr\xC3\xB6gramm-\xE2\x82\xAC-");
    while (missing.size() < 70) missing += 'x';
    missing += ".ser";
    if (c.sim) {
        sim = std::make_unique<e2e::Sim>(dir.path(""), c.simOptions);
        ASSERT_TRUE(sim->ok()) << sim->error();
    }

    // A shell with job control, as the operator's is: quendar runs as its foreground job, and
    // a stopped job is brought back with fg once the test presses Enter.
    ASSERT_TRUE(term.start("set -m; ulimit -c 0; printf 'earlier line\\n'; read go; sh '" +
                           dir.path("run.sh") +
                           "'; s=$?; while [ $s = 148 ]; do read cont; fg >/dev/null; s=$?; done; "
                           "echo \"exit=$s\"; sleep 600"));
    ASSERT_TRUE(term.waitFor("earlier line", 10)) << term.screen();
    tty = term.device();
    std::string script = "echo $$ > '" + dir.path("pid") + "'\nexec '" + e2e::quendarPath() + "'";
    for (const std::string& a : c.args) script += " '" + expand(a) + "'";
    if (toFile) script += " > '" + dir.path("out.txt") + "' 2> '" + dir.path("err.txt") + "'";
    test::writeText(dir.path("run.sh"), script + "\n");
    const std::string before = modes();
    ASSERT_TRUE(term.pipeTo(dir.path("raw.txt")));
    term.keys("Enter");

    switch (c.action) {
        case Action::None:
            break;
        case Action::CtrlC:
        case Action::CtrlBackslash:
            // The prompt stands before the handshake is over, in the log too.
            ASSERT_TRUE(waitForOutput(toFile, "Reset target system now ...", 10));
            term.keys(c.action == Action::CtrlC ? "C-c" : "C-\\");
            break;
        case Action::TermDuringBurn: {
            int burnPackets = 0;
            for (int i = 0; i < 200 && burnPackets < 4; ++i, pause(50)) {
                burnPackets = 0;
                for (const e2e::Received& r : sim->received()) burnPackets += r.command >= 4;
            }
            ASSERT_GE(burnPackets, 4) << sim->trace();
            kill(pid(), SIGTERM);
            break;
        }
        case Action::StopAndContinue: {
            ASSERT_TRUE(waitForOutput(toFile, "Reset target system now ...", 10));
            const std::string running = modes();
            EXPECT_NE(running, before) << "quendar polls keys in the handshake";
            term.keys("C-z");
            for (int i = 0; i < 100 && state() != 'T'; ++i) pause(20);
            ASSERT_EQ(state(), 'T');
            EXPECT_EQ(modes(), before) << "the terminal is given back while stopped";
            term.keys("Enter");  // fg
            std::string again;
            for (int i = 0; i < 100 && (again = modes()) != running; ++i) pause(20);
            EXPECT_EQ(again, running) << "and taken again after the continue";
            term.keys("C-c");
            break;
        }
    }

    ASSERT_TRUE(term.waitFor("exit=", 30)) << term.screen();
    EXPECT_TRUE(waitForOutput(false, "exit=", 5)) << "the pipe of the terminal lags";
    EXPECT_NE(term.screen().find("exit=" + std::to_string(c.exit) + "\n"), std::string::npos)
        << term.screen();
    EXPECT_EQ(modes(), before) << "the terminal's modes as they were";

    const std::string raw = e2e::fileText(dir.path("raw.txt"));
    EXPECT_EQ(raw.find('\033'), std::string::npos) << "an escape sequence on the terminal";
    EXPECT_EQ(raw.find("CXCX"), std::string::npos) << "the wake-up pattern on the terminal";
    const std::string history = term.history();
    EXPECT_EQ(history.rfind("earlier line", 0), 0u) << "the shell's earlier output went\n"
                                                    << history;

    std::string out = output(toFile);
    if (!toFile) out = out.substr(0, out.rfind("exit="));  // the shell's own line after it
    for (const std::string& t : c.texts) {
        EXPECT_NE(out.find(expand(t)), std::string::npos) << "missing: " << expand(t) << "\nin:\n"
                                                          << out;
    }
    // On the terminal both streams stand in the one output.
    const std::string err = toFile ? e2e::fileText(dir.path("err.txt")) : out;
    for (const std::string& t : c.errTexts) {
        EXPECT_NE(err.find(expand(t)), std::string::npos)
            << "missing on standard error: " << expand(t) << "\nin:\n"
            << err;
    }
    if (c.texts.empty() && toFile) {
        EXPECT_EQ(out, "") << "nothing on standard output";
    } else if (c.texts.empty() && c.errTexts.empty()) {
        EXPECT_EQ(out, "\n") << "a quiet run says nothing";
    }
    if (toFile && !err.empty()) {
        EXPECT_EQ(err.back(), '\n') << "the last line of standard error ended";
    }
    if (toFile) {
        EXPECT_EQ(out.find('\033'), std::string::npos);
        if (!out.empty()) {
            EXPECT_EQ(out.back(), '\n') << "the last line ended";
        }
    }
    if (c.counted) {
        // In place on the terminal, once in the log, and the counter line ended.
        EXPECT_EQ(count(toFile ? out : history, "sent:"), 1u) << out << history;
        const std::size_t at = out.rfind("sent:");
        ASSERT_NE(at, std::string::npos);
        EXPECT_NE(out.find('\n', at), std::string::npos) << out;
        EXPECT_GE(std::atoi(out.c_str() + at + 5), 4) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, ConsoleRoad,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_to_file" : "_on_terminal");
                         });

}  // namespace
