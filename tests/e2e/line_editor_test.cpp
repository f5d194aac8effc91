// The operator's prompt in a real terminal: the arrows mend a line, the history outlives the
// run, Ctrl-R finds an old line, Tab completes, and a function key is one key that does
// nothing at a prompt and dismisses a key wait.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "loop_session.h"
#include "support/temp_files.h"

namespace {

using e2e::Screen;

std::string dataRow(const std::string& address) {
    std::string row = "  " + address + ": 00 00 00 00";
    row.resize(62, ' ');
    return row + "....";
}

class LineEditor : public e2e::LoopSession {
  protected:
    // The lines kept for the next run.
    std::string history() const { return test::readText(dir.path("quendar/history")); }
    // The history once it reads `expected`, or as it stands after 5 s: a line typed last
    // reaches the file when quendar has read it, which the keys sent do not wait for.
    std::string historyOnce(const std::string& expected) const {
        std::string h;
        for (int i = 0; i < 100 && (h = history()) != expected; ++i) usleep(50 * 1000);
        return h;
    }
};

TEST_F(LineEditor, ArrowsMendTheLineAndNeverBecomeAnAddress) {
    start();
    term.keys("RM 8098 1");
    term.keys("Left");
    term.keys("Left");
    term.keys("Left");
    term.keys("Left");
    term.keys("1");
    EXPECT_SCREEN(Screen().prompt("RM 80198 1"));
    term.keys("F5");  // a function key at the prompt: taken whole, nothing typed
    term.keys("End");
    term.keys("Enter");
    EXPECT_SCREEN(Screen().prompt().at(5, 0, dataRow("080198")));
    ASSERT_FALSE(sim->received().empty());
    EXPECT_EQ(sim->received().back().aux, 0x80198u);
    EXPECT_EQ(history(), "RM 80198 1\n");
}

TEST_F(LineEditor, AFunctionKeyAtAKeyWaitIsOneKey) {
    start();
    type("XX");
    EXPECT_SCREEN(Screen().prompt("XX").at(21, 20, "Invalid command.  Press any key to continue"));
    term.keys("F5");  // one key: it ends the wait, and no piece of it reaches the next prompt
    EXPECT_SCREEN(Screen().prompt());
    type("RM 1000 1");
    EXPECT_SCREEN(Screen().prompt().at(5, 0, dataRow("001000")));
}

TEST_F(LineEditor, TheHistoryOutlivesTheRunAndCtrlRFindsAnOldLine) {
    sim = std::make_unique<e2e::Sim>(dir.path(""), std::vector<std::string>{});
    ASSERT_TRUE(sim->ok()) << sim->error();
    const std::string run = "'" + std::string(e2e::quendarPath()) + "' -l" + sim->line();
    ASSERT_TRUE(term.start("cd '" + dir.path("") + "' && " + run + " && clear && " + run +
                           "; echo exit=$?; sleep 600"));
    ASSERT_TRUE(term.waitFor("Enter Command :", 15)) << term.screen();
    type("RM 1000 1");
    EXPECT_SCREEN(Screen().prompt().at(5, 0, dataRow("001000")));
    type("CL");
    type("QU");
    EXPECT_EQ(historyOnce("RM 1000 1\nCL\nQU\n"), "RM 1000 1\nCL\nQU\n");
    // The next run: Up walks back to the first line of the last one.
    ASSERT_TRUE(term.waitFor("Enter Command :", 15)) << term.screen();
    term.keys("Up");
    term.keys("Up");
    term.keys("Up");
    EXPECT_SCREEN(Screen().prompt("RM 1000 1"));
    term.keys("Down");
    term.keys("Down");
    term.keys("Down");
    EXPECT_SCREEN(Screen().prompt());
    term.keys("C-r");
    term.keys("10");
    EXPECT_SCREEN(Screen().prompt("RM 1000 1").at(21, 20, "(reverse-i-search)`10'"));
    term.keys("C-r");  // no earlier line holds it: the match stays
    EXPECT_SCREEN(Screen().prompt("RM 1000 1").at(21, 20, "(failed reverse-i-search)`10'"));
    term.keys("Enter");
    EXPECT_SCREEN(Screen().prompt().at(5, 0, dataRow("001000")));
    EXPECT_EQ(history(), "RM 1000 1\nCL\nQU\nRM 1000 1\n");
}

TEST_F(LineEditor, AFifoWhereTheHistoryBelongsIsNamedOnTheLastRowAndNeverHoldsTheLoop) {
    ASSERT_EQ(mkdir(dir.path("quendar").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(dir.path("quendar/history").c_str(), 0600), 0);
    start();
    EXPECT_SCREEN(Screen().prompt().at(
        24, 0, "History not kept, not a regular file: " + dir.path("") + "/quendar/history"));
    type("RM 1000 1");  // the loop goes on; its first command clears the message rows
    EXPECT_SCREEN(Screen().prompt().at(5, 0, dataRow("001000")));
    term.keys("Up");
    EXPECT_SCREEN(Screen().prompt("RM 1000 1").at(5, 0, dataRow("001000")));
}

TEST_F(LineEditor, TabCompletesTheMnemonicAndTheFileName) {
    test::writeText(dir.path("app.ser"), "");
    test::writeText(dir.path("apx.ser"), "");
    start();
    term.keys("B");
    term.keys("Tab");
    EXPECT_SCREEN(Screen().prompt("B").at(21, 0, "BA  BO  BS  BU"));
    term.keys("U");
    term.keys("Tab");
    term.keys("a");
    term.keys("Tab");
    EXPECT_SCREEN(Screen().prompt("BU ap"));  // the list went with the next key
    term.keys("Tab");
    EXPECT_SCREEN(Screen().prompt("BU ap").at(21, 0, "app.ser  apx.ser"));
    term.keys("p");
    term.keys("Tab");
    EXPECT_SCREEN(Screen().prompt("BU app.ser "));
    term.keys("Escape");  // Esc cancels the line
    EXPECT_SCREEN(Screen().prompt());
    term.keys("Enter");
    EXPECT_SCREEN(Screen().prompt().at(21, 20, "Invalid command.  Press any key to continue"));
}

}  // namespace
