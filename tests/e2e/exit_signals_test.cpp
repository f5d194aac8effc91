// Signals that reach quendar while it exits: the handlers are gone by then, so the process
// ends at once instead of running them on what the exit destroys.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <time.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "support/temp_files.h"

namespace {

// Reads the child's standard output into `out` until it holds `text`; false after `timeoutMs`.
bool readUntil(const e2e::Spawned& child, const std::string& text, std::string& out,
               int timeoutMs) {
    pollfd p{child.out, POLLIN, 0};
    while (out.find(text) == std::string::npos) {
        if (poll(&p, 1, timeoutMs) != 1) return false;
        char buf[4096];
        const ssize_t n = read(child.out, buf, sizeof buf);
        if (n <= 0) return false;
        out.append(buf, std::size_t(n));
    }
    return true;
}

struct ExitCase {
    const char* name;
    bool board;                     // the run talks to a simulated board of the lane's own
    std::vector<std::string> args;  // after the line's option when there is a board
    const char* last;               // what the run writes last before its exit
    int runsPerLane;
};

// One lane of runs: as each run exits, continues arrive one after another with a hang-up among
// them. Returns the runs whose process was still there a second after them; `failure` names
// a run that ended other than by its exit or the hang-up.
int runsLeftBehind(const ExitCase& c, std::string& failure) {
    test::TempDir dir;
    std::unique_ptr<e2e::Sim> sim;
    std::vector<std::string> command{e2e::quendarPath()};
    if (c.board) {
        sim = std::make_unique<e2e::Sim>(dir.path(""));
        if (!sim->ok()) {
            failure = sim->error();
            return c.runsPerLane;
        }
        command.push_back("-l" + sim->line());
    }
    test::writeText(dir.path("quit.bat"), "QU\n");
    for (const std::string& a : c.args)
        command.push_back(a == "QUIT" ? "-b" + dir.path("quit.bat") : a);
    int left = 0;
    for (int i = 0; i < c.runsPerLane; ++i) {
        e2e::Spawned child;
        if (!e2e::spawnProgram(command, child)) {
            failure = "spawn failed";
            return c.runsPerLane;
        }
        std::string out;
        if (!readUntil(child, c.last, out, 10000)) failure = "not at its end: " + out;
        // Continues all through the exit, a hang-up among them, until the process is gone.
        const timespec gap{0, 20000 + long(i % 8) * 10000};
        bool gone = false;
        for (int k = 0; k < 200 && !gone; ++k) {
            kill(child.pid, k == i % 16 ? SIGHUP : SIGCONT);
            nanosleep(&gap, nullptr);
            gone = e2e::waitGone(child.pid, 0);
        }
        if (!gone && !e2e::waitGone(child.pid, 1.0)) ++left;
        const e2e::Run run = e2e::collect(child, 5, e2e::Run{-1, out, ""});
        if (run.status != 0 && run.status != 128 + SIGHUP)
            failure = "ended with " + std::to_string(run.status) + ": " + run.err;
    }
    return left;
}

class ExitSignals : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitSignals, AHangUpAndAContinueDuringTheExitLeaveNoProcessBehind) {
    constexpr int kLanes = 4;
    std::vector<int> left(kLanes, 0);
    std::vector<std::string> failures(kLanes);
    std::vector<std::thread> lanes;
    for (int l = 0; l < kLanes; ++l)
        lanes.emplace_back([&, l] { left[l] = runsLeftBehind(GetParam(), failures[l]); });
    for (std::thread& t : lanes) t.join();
    for (int l = 0; l < kLanes; ++l) {
        EXPECT_EQ(left[l], 0) << "of " << GetParam().runsPerLane << " runs in lane " << l;
        EXPECT_EQ(failures[l], "");
    }
}

// The usage text exits with the terminal made and every handler installed, in milliseconds; the
// loop's QU exits after the screen and the line were taken.
INSTANTIATE_TEST_SUITE_P(
    Ends, ExitSignals,
    ::testing::Values(ExitCase{"usage", false, {"-h"}, "specify EEPROM comments\n", 75},
                      ExitCase{"quit", true, {"QUIT"}, "Terminated", 10}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
