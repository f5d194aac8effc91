// Batch files as an operator runs them: the real quendar in a real terminal (tmux, 80x25)
// against quendar-sim, and unattended with its output in a log. MB's passes over RM, a failed
// BA, the -b start-up batch, a comment answering a parameter, and one job run both ways.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/packet.h"
#include "e2e_support.h"
#include "support/images.h"

namespace {

using Rows = std::vector<std::string>;

// The 25 rows of a captured pane, trailing blanks dropped.
Rows rowsOf(const std::string& capture) {
    std::istringstream in(capture);
    Rows rows;
    std::string line;
    while (rows.size() < 25 && std::getline(in, line)) {
        line.erase(line.find_last_not_of(' ') + 1);
        rows.push_back(line);
    }
    rows.resize(25);
    return rows;
}

std::string join(const Rows& rows) {
    std::string s;
    for (const std::string& r : rows) s += r + "\n";
    return s;
}

class BatchRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (e2e::runProgram({"tmux", "-V"}).status != 0) GTEST_SKIP() << "tmux is not installed";
        test::writeImage(dir.path("p.ser"), test::burnImage(300), true);
    }
    void startSim() {
        sim = std::make_unique<e2e::Sim>(dir.path(""));
        ASSERT_TRUE(sim->ok()) << sim->error();
    }
    // quendar in the terminal, in the test's directory, with `options` behind -l; waits for
    // the prompt `until` shows.
    void start(const std::string& options = "", const std::string& until = "Enter Command :") {
        startSim();
        const std::string command = "cd '" + dir.path("") + "' && '" + e2e::quendarPath() + "' -l" +
                                    sim->line() + " " + options + "; echo exit=$?; sleep 600";
        ASSERT_TRUE(term.start(command));
        ASSERT_TRUE(term.waitFor(until, 15)) << term.screen();
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir.path(name), std::ios::binary) << text;
    }
    void type(const std::string& line) {
        term.keys(line);
        term.keys("Enter");
    }
    // Waits until the screen satisfies `shows`; the screen as it then stands.
    template <typename Shows>
    Rows once(Shows shows, double timeoutSec = 15) {
        Rows rows;
        for (int i = 0; i < int(timeoutSec * 20); ++i) {
            rows = rowsOf(term.screen());
            if (shows(rows)) break;
            usleep(50 * 1000);
        }
        return rows;
    }
    // Waits until row `r` reads `text`.
    Rows onceRow(int r, const std::string& text, double timeoutSec = 15) {
        return once([&](const Rows& rows) { return rows[std::size_t(r)] == text; }, timeoutSec);
    }
    int packets(int command) const {
        int n = 0;
        for (const e2e::Received& r : sim->received()) n += r.command == command;
        return n;
    }

    test::TempDir dir;
    e2e::Tmux term{dir.path("")};
    std::unique_ptr<e2e::Sim> sim;
};

const std::string kPause = std::string(20, ' ') + "Pause...   Press any key to continue";

TEST_F(BatchRun, TwoPassesOverReadMemoryCountDownAndClearTheCounter) {
    write("rm.bat", "RM 1000 10\nPA\n");
    start();
    type("MB rm.bat 2");
    for (const std::string count : {"002", "001"}) {
        // The count too: the first pass's pause stands until the terminal draws the second's.
        const Rows s = once([&](const Rows& r) {
            return r[21] == kPause && r[0].size() >= 80 && r[0].substr(77) == count;
        });
        ASSERT_EQ(s[21], kPause) << join(s);
        EXPECT_EQ(s[0].substr(77), count) << join(s);
        EXPECT_EQ(s[3], "Enter Command : PA");
        EXPECT_EQ(s[5].substr(0, 9), "  001000:") << join(s);
        term.keys("x");
    }
    const Rows end = onceRow(3, "Enter Command :");
    EXPECT_EQ(end[3], "Enter Command :");
    EXPECT_LT(end[0].size(), 77u) << "the counter is cleared: " << end[0];
    EXPECT_EQ(packets(READ_MEMORY), 2);
}

TEST_F(BatchRun, AFailedBatchIsSaidAndTheKeyboardReadsOn) {
    start();
    type("BA nowhere.bat");
    const std::string error =
        std::string(20, ' ') + "Error Opening File. Press any key to continue";
    const Rows s = onceRow(21, error);
    ASSERT_EQ(s[21], error) << join(s);
    term.keys("x");
    type("DT 0 0 typed after it");
    const Rows after = onceRow(5, "typed after it");
    EXPECT_EQ(after[5], "typed after it") << join(after);
    EXPECT_EQ(after[21], "");
}

TEST_F(BatchRun, StartUpBatchRunsBeforeTheFirstPromptIsTyped) {
    write("start.bat", "RM 1000 4\r\nDT 15 0 started by -b\r\n");
    start("-bstart.bat", "started by -b");
    const Rows s = onceRow(20, "started by -b");
    EXPECT_EQ(s[20], "started by -b") << join(s);
    EXPECT_EQ(s[5].substr(0, 9), "  001000:") << join(s);
    EXPECT_EQ(s[3], "Enter Command :");  // the keyboard's again
    EXPECT_EQ(s[4], "");                 // no "Batch Filename : " was shown
    EXPECT_EQ(packets(READ_MEMORY), 1);
}

TEST_F(BatchRun, ACommentLineWhereAParameterIsDueAnswersIt) {
    write("c.bat", "RM 1000\n** count\n");
    start();
    type("BA c.bat");
    // "**" answered the count (not a number: it stays 1), "count" was then a command.
    const std::string invalid =
        std::string(20, ' ') + "Invalid command.  Press any key to continue";
    const Rows s = onceRow(21, invalid);
    ASSERT_EQ(s[21], invalid) << join(s);
    EXPECT_EQ(s[5].substr(0, 9), "  001000:") << join(s);
    EXPECT_EQ(s[6], "");  // one word
    EXPECT_EQ(packets(READ_MEMORY), 1);
}

// Every row a terminal showed stands as a line in the log of the same job run unattended.
TEST_F(BatchRun, AnUnattendedJobLogsEveryRowTheTerminalShows) {
    const std::string image = dir.path("p.ser");  // the unattended run is not in the directory
    const std::string job = "RM 1000 8\nPA\nFM 1000 1007 55AA\nRM 1000 8\nPA\nDS\nPA\nBU " + image +
                            "\nVE " + image + "\n";
    write("job.bat", job);

    startSim();
    const e2e::Run run = e2e::runQuendar({"-l" + sim->line(), "-b" + dir.path("job.bat")}, 120);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> log;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        line.erase(line.find_last_not_of(' ') + 1);
        log.push_back(line);
    }
    EXPECT_EQ(packets(WRITE_MEMORY), 1);
    EXPECT_EQ(packets(BURN_FIRST) + packets(BURN_NEXT) + packets(BURN_LAST), 3);
    sim.reset();
    std::remove(dir.path("board.state").c_str());  // the same fresh board for the second run
    std::remove(dir.path("trace.txt").c_str());

    start();
    type("BA job.bat");
    std::vector<Rows> shown;
    for (int k = 0; k < 4; ++k) {  // three pauses and the verify's message
        const std::string press = "Press any key to continue";
        // Each wait's screen differs from the one before: a capture taken before the terminal
        // has drawn what the last key started must not pass for the next wait.
        const auto waiting = [&](const Rows& s) {
            return s[21].find(press) != std::string::npos && (shown.empty() || s != shown.back());
        };
        const Rows s = once(waiting, 30);
        ASSERT_TRUE(waiting(s)) << join(s);
        shown.push_back(s);
        term.keys("x");
    }
    EXPECT_EQ(shown[3][21],
              std::string(10, ' ') + "Verify complete: 0 errors. Press any key to continue");
    for (const Rows& s : shown) {
        for (const std::string& row : s) {
            if (row.empty()) continue;
            EXPECT_NE(std::find(log.begin(), log.end(), row), log.end())
                << "not in the log: " << row << "\n"
                << run.out;
        }
    }
}

}  // namespace
