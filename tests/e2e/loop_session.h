// The command loop in a real terminal: quendar in tmux (80x25) against a quendar-sim of the
// test's own, and the screens the operator should see, built the way the screen routines
// draw them and compared whole with what tmux shows.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "frame/startup.h"
#include "support/images.h"

namespace e2e {

// A screen as capture-pane shows it: 25 rows, trailing blanks dropped; row 0 holds the
// heading of a run without -i.
class Screen {
  public:
    Screen() {
        char heading[kHeadingSize];
        buildHeading(heading, "QUENDAR            ");
        at(0, 10, heading);
    }
    // Writes `text` from column `col` of row `r`, as the screen routines do (nothing past 79).
    Screen& at(int r, int col, const std::string& text) {
        std::string& row = rows_[std::size_t(r)];
        if (row.size() < std::size_t(col) + text.size())
            row.resize(std::size_t(col) + text.size(), ' ');
        row.replace(std::size_t(col), text.size(), text);
        if (row.size() > 80) row.resize(80);
        return *this;
    }
    // The command prompt with what was typed behind it.
    Screen& prompt(const std::string& typed = "") {
        rows_[3].clear();
        return at(3, 0, "Enter Command : " + typed);
    }
    std::string text() const {
        std::string s;
        for (std::string row : rows_) {
            while (!row.empty() && row.back() == ' ') row.pop_back();
            s += row + "\n";
        }
        return s;
    }

  private:
    std::string rows_[25];
};

// Each line of the captured pane, trailing blanks dropped, exactly 25 of them.
inline std::string normalised(const std::string& capture) {
    std::istringstream in(capture);
    std::string line, s;
    int n = 0;
    while (n < 25 && std::getline(in, line)) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        s += line + "\n";
        ++n;
    }
    for (; n < 25; ++n) s += "\n";
    return s;
}

class LoopSession : public ::testing::Test {
  protected:
    void SetUp() override {
        if (runProgram({"tmux", "-V"}).status != 0) GTEST_SKIP() << "tmux is not installed";
    }
    // Starts the board with `options` and quendar on it with `args`, in the test's directory,
    // and waits for the first command prompt.
    void start(const std::vector<std::string>& options = {}, const std::string& args = "") {
        sim = std::make_unique<Sim>(dir.path(""), options);
        ASSERT_TRUE(sim->ok()) << sim->error();
        const std::string command = "cd '" + dir.path("") + "' && '" + quendarPath() + "' -l" +
                                    sim->line() + " " + args + "; echo exit=$?; sleep 600";
        ASSERT_TRUE(term.start(command));
        ASSERT_TRUE(term.waitFor("Enter Command :", 15)) << term.screen();
    }
    // Types `line` and Enter at the prompt.
    void type(const std::string& line) {
        term.keys(line);
        term.keys("Enter");
    }
    // Presses a key; once a late answer was noted (lateAnswerQueued), not before it left.
    void key() {
        if (lateAnswerGone_) std::this_thread::sleep_until(*lateAnswerGone_);
        lateAnswerGone_.reset();
        term.keys("x");
    }
    // Waits (at most 15 s) until the board's trace shows the late answer to its packet
    // `packet` queued, which leaves the board `seconds` later: the next key waits for that.
    void lateAnswerQueued(int packet, double seconds) {
        const std::string tx = "tx " + std::to_string(packet) + " ";
        const auto queued = [&] {
            std::istringstream in(sim->trace());
            for (std::string l; std::getline(in, l);)
                if (l.rfind(tx, 0) == 0 && l.find("fault=late") != std::string::npos) return true;
            return false;
        };
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!queued() && std::chrono::steady_clock::now() < limit) usleep(20 * 1000);
        ASSERT_TRUE(queued()) << sim->trace();
        // The board's own loop may send it a poll's round later.
        lateAnswerGone_ = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds + 0.1));
    }
    // Waits for `expected` and compares it whole with the terminal (EXPECT_SCREEN).
    void expectScreen(const Screen& expected) {
        EXPECT_EQ(screenOnceIt(expected), expected.text());
    }
    // Each screen was compared as it came: nothing is left to run.
    void finish() {}
    // Waits until the terminal shows `expected`, at most `timeoutSec`; the screen as it then
    // stands.
    std::string screenOnceIt(const Screen& expected, double timeoutSec = 15) {
        const std::string want = expected.text();
        std::string got;
        for (int i = 0; i < int(timeoutSec * 20); ++i) {
            got = normalised(term.screen());
            if (got == want) break;
            usleep(50 * 1000);
        }
        return got;
    }
    // The command numbers of the packets the board received, in order.
    std::vector<int> commands() const {
        std::vector<int> c;
        for (const Received& r : sim->received()) c.push_back(r.command);
        return c;
    }

    test::TempDir dir;
    Tmux term{dir.path("")};
    std::unique_ptr<Sim> sim;

  private:
    std::optional<std::chrono::steady_clock::time_point> lateAnswerGone_;
};

}  // namespace e2e

#define EXPECT_SCREEN(expected)                       \
    do {                                              \
        const e2e::Screen want_ = (expected);         \
        EXPECT_EQ(screenOnceIt(want_), want_.text()); \
    } while (0)
