// The program and test commands of the loop as an operator sees them: the real quendar in a
// real terminal (tmux, 80x25) against quendar-sim, whole screens compared. Every failure
// message under the board's faults, and the loop still usable after it (the loop in-process on
// the fake clock: the real waits are the loop commands' cases).
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "loop_in_process.h"
#include "loop_session.h"
#include "program_on.h"

namespace {

using e2e::kCodeAddr;
using e2e::kProgramWords;
using e2e::ProgramOn;
using e2e::ramTestScreen;
using e2e::Screen;

// Rows of a screen: row and text, the text from column 0 with its leading blanks.
using Rows = std::vector<std::pair<int, std::string>>;

// `s` with `rows` written on it (each from its first character that is not a blank).
Screen& withRows(Screen& s, const Rows& rows) {
    for (const auto& [row, text] : rows) {
        const std::size_t col = text.find_first_not_of(' ');
        s.at(row, int(col), text.substr(col));
    }
    return s;
}

// The status screen of the simulated board without a program (rows 5 to 15).
const Rows kStatusRows = {{5, "     C31 Boot Loader: qsim1.0"},
                          {7, "     EEPROM Type: 0  Width: 4  Page: 128  Total bytes: 524288"},
                          {8, "            Words available: 126976  starting at: 0x401000"},
                          {9, "            Bank map: 0x0001  Start address: 0x400000"},
                          {11, "     No program stored in EEPROM"},
                          {14, "     Data Type: 0  Width: 1  Page: 64  Total bytes: 32768"},
                          {15, "          Bank address: 0x000002  Start address: 0x600000"}};

// The title rows of RU, BU and VE.
Screen& titleRows(Screen& s, const std::string& title, const std::string& file) {
    return s.at(5, 32, title).at(6, 34, file);
}

// VE's screen once its listing has begun: the title rows and a heading over each column.
Screen& verifyRows(Screen& s, const std::string& file) {
    const std::string heading = "(addr)     (file)  (memory)";
    return titleRows(s, "Verify in Progress", file).at(7, 5, heading).at(7, 45, heading);
}

// BU's screen at the end of the burn of p.ser (3 packets).
Screen& burntRows(Screen& s) {
    return titleRows(s, "Burn in Progress", "p.ser")
        .at(8, 10, "Total packets:     3")
        .at(9, 10, "         sent:     3")
        .at(11, 10, "Burn complete");
}

class ProgramCommands : public ProgramOn<e2e::LoopSession> {};
// What the loop makes of a board's fault, on the fake clock.
class ProgramInProcess : public ProgramOn<e2e::LoopInProcess> {};

TEST_F(ProgramCommands, StatusDisplay) {
    start();
    type("DS");
    Screen s;
    EXPECT_SCREEN(withRows(s.prompt(), kStatusRows));
}

TEST_F(ProgramCommands, RamTestWithFailures) {
    start({"--ram-failures", "5"});
    type("RT 3 AB809800 10");  // the top byte of the address gives way to the bit count
    Screen s;
    s.prompt()
        .at(5, 5, "RAM Test Results")
        .at(7, 5, "Test Type: 3  Start Address: 00809800  # Words: 1024")
        .at(8, 5, "# of Failures: 5")
        .at(12, 5, "Fail buffer:  00809c00, # of words: 0000000f");
    EXPECT_SCREEN(s);
    const std::vector<e2e::Received> rx = sim->received();
    ASSERT_EQ(rx.size(), 2u);  // the status query at start, then the test
    EXPECT_EQ(rx[1].aux, 0x0A809800u);
}

TEST_F(ProgramCommands, RamTestRefusesAPatternOutOfRange) {
    start();
    type("RT 7 0 10");
    Screen s;
    s.prompt("RT 7 0 10").at(21, 20, "Invalid pattern type. Press any key to continue");
    EXPECT_SCREEN(s);
    key();
    type("RT 3 0 20");
    Screen t;
    t.prompt("RT 3 0 20").at(21, 20, "Invalid memory size. Press any key to continue");
    EXPECT_SCREEN(t);
    key();
    EXPECT_SCREEN(Screen().prompt());
    EXPECT_EQ(commands(), std::vector<int>{8}) << "no RAM test was sent";
}

// A command typed ahead of VE's verdict waits behind it: the verdict stands until a key
// pressed after it, and the prompt then takes the command whole.
TEST_F(ProgramCommands, KeysTypedAheadLeaveTheVerdictStandingForTheNextPrompt) {
    start();
    type("BU p.ser");
    Screen burnt;
    burntRows(burnt.prompt());
    EXPECT_SCREEN(burnt);

    term.keys("VE p.ser\rRM 809800 1\r");  // one write: the second line is there before VE runs
    Screen verdict;
    verifyRows(verdict.prompt("VE p.ser"), "p.ser")
        .at(21, 10, "Verify complete: 0 errors. Press any key to continue");
    EXPECT_SCREEN(verdict);
    key();
    Screen read;
    read.prompt().at(5, 2, "809800: 00 00 00 00").at(5, 62, "....");
    EXPECT_SCREEN(read);
}

TEST_F(ProgramCommands, BurnThenVerifyWithNoneOneAnd27Differences) {
    start();
    type("BU p.ser");
    Screen burnt;
    burntRows(burnt.prompt());
    EXPECT_SCREEN(burnt);

    type("VE p.ser");
    Screen same;
    verifyRows(same.prompt("VE p.ser"), "p.ser")
        .at(21, 10, "Verify complete: 0 errors. Press any key to continue");
    EXPECT_SCREEN(same);
    key();

    type("VE " + spoiled("one.ser", 200, 1));
    Screen one;
    verifyRows(one.prompt("VE one.ser"), "one.ser")
        .at(8, 5, entry(200))
        .at(21, 10, "Verify complete: 1 error. Press any key to continue");
    EXPECT_SCREEN(one);
    key();

    // 27 differences across the first two blocks: a full page, then the 27th on a fresh one.
    type("VE " + spoiled("many.ser", 120, 27));
    Screen page;
    verifyRows(page.prompt("VE many.ser"), "many.ser")
        .at(21, 20, "Press any key to continue (Q to quit)");
    for (std::uint32_t k = 0; k < 26; ++k)
        page.at(8 + int(k % 13), k < 13 ? 5 : 45, entry(120 + k));
    EXPECT_SCREEN(page);
    key();
    Screen last;
    verifyRows(last.prompt("VE many.ser"), "many.ser")
        .at(8, 5, entry(146))
        .at(21, 10, "Verify complete: 27 errors. Press any key to continue");
    EXPECT_SCREEN(last);
    key();
    last.prompt().at(21, 10, std::string(70, ' '));  // the listing stays; the message goes
    EXPECT_SCREEN(last);
}

TEST_F(ProgramCommands, EraseThenStatusShowsNoProgram) {
    start();
    type("BU p.ser");
    ASSERT_TRUE(term.waitFor("Burn complete", 15)) << term.screen();
    type("ER");
    Screen erased;  // nothing is shown: the burn's screen stays
    burntRows(erased.prompt());
    EXPECT_SCREEN(erased);
    type("DS");
    Screen s;
    EXPECT_SCREEN(withRows(s.prompt(), kStatusRows));
    EXPECT_EQ(commands(), (std::vector<int>{8, 4, 5, 6, 1, 8}));
}

TEST_F(ProgramCommands, RunEndsTheLoopWithExitStatusZero) {
    start();
    type("RU p.bin");
    // Every section goes to its own address; the last line is the program section's.
    Screen started;
    titleRows(started.prompt("RU p.bin"), "Run program in RAM", "p.bin")
        .at(8, 10, "Section:  5  total packets:     3")
        .at(9, 32, "sent:     3")
        .at(11, 10, "Load complete - Program started")
        .at(21, 10, "Press any key to continue");
    EXPECT_SCREEN(started);
    key();
    Screen end;
    end.at(2, 10, "Terminated").at(5, 0, "exit=0");
    EXPECT_SCREEN(end);
    const std::vector<e2e::Received> rx = sim->received();
    ASSERT_FALSE(rx.empty());
    EXPECT_EQ(rx.back().command, 15);
    EXPECT_EQ(rx.back().aux, image[0].address);
}

TEST_F(ProgramInProcess, VerifyBlockReadFailsAfterTheFirstBlockThenVerifiesAgain) {
    // Packets: 1 the status at start, 2..4 the burn, 5 VE's status, 6 and 7 its blocks.
    start({"--fault", "short@7"});
    type("BU p.ser");
    Screen burnt;
    expectScreen(burntRows(burnt.prompt()));
    spoiled("two.ser", 5, 1, 200);  // word 200 is in the block that fails: never listed
    type("VE two.ser");
    Screen failed;
    verifyRows(failed.prompt("VE two.ser"), "two.ser")
        .at(8, 5, entry(5))
        .at(21, 10, "Comm error. Press any key to continue");
    expectScreen(failed);
    key();
    type("VE p.ser");
    Screen same;
    verifyRows(same.prompt("VE p.ser"), "p.ser")
        .at(21, 10, "Verify complete: 0 errors. Press any key to continue");
    expectScreen(same);
    finish();
}

TEST_F(ProgramInProcess, ABoardThatStopsAnsweringFailsEachCommandAndQuitStillWorks) {
    start({"--fault", "hangup@2"});
    type("BO");
    Screen boot;
    boot.prompt("BO").at(21, 10, "Misc - comm error - press any key to continue");
    expectScreen(boot);
    key();
    type("VE p.ser");
    Screen verify;
    // The line is out of step since BO, and the board does not answer the status query that
    // would bring it back: nothing is sent.
    titleRows(verify.prompt("VE p.ser"), "Verify in Progress", "p.ser")
        .at(21, 10, "Status error. Press any key to continue")
        .at(24, 10, "Target out of step: no clean status answer in 4 tries");
    expectScreen(verify);
    key();
    type("QU");
    Screen end;  // quendar's exit status 0 is the loop's 0, written at its cursor
    expectScreen(end.at(2, 10, "Terminated"));
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(term.cursorRow(), 5);
    EXPECT_EQ(term.cursorCol(), 0);
    EXPECT_EQ(term.pending(), 1u) << "QU ended the loop: only the end of input is left";
}

// A name cut to the 79 characters that fit would open another file: it is refused.
TEST_F(ProgramCommands, FileNameLongerThanItsBufferIsRefused) {
    start();
    const std::string cut(79, 'a');
    test::writeImage(dir.path(cut), image, true);
    type("BU " + cut + "bcd");
    Screen s;  // the line scrolled within its row: its last 63 characters behind the prompt
    titleRows(s.prompt(cut.substr(0, 60) + "bcd"), "Burn in Progress", "")
        .at(21, 10, "Burn - file not found - press any key to continue");
    EXPECT_SCREEN(s);
    EXPECT_EQ(commands(), std::vector<int>{8});
}

// One operation under a fault of the board, the message it gives, and the next command.
struct FaultCase {
    const char* name;
    std::vector<std::string> options;
    std::string line;
    Rows rows;  // the screen at the message
};

// A case prints as its name (in test names and failure messages).
template <typename Case>
auto operator<<(std::ostream& os, const Case& c) -> decltype(c.name, os) {
    return os << c.name;
}

class ProgramFault : public ProgramInProcess, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ProgramFault, IsReportedAndTheLoopGoesOn) {
    const FaultCase& c = GetParam();
    start(c.options);
    type(c.line);
    Screen s;
    expectScreen(withRows(s.prompt(c.line), c.rows));
    key();
    // The board answers again: the next command works.
    type("RT 1 809800 4");
    expectScreen(ramTestScreen());
    finish();
}

const std::string kVerifyTitle = "                                Verify in Progress";
const std::string kRunTitle = "                                Run program in RAM";
const std::string kBurnTitle = "                                Burn in Progress";
// The screen of a failed DS: the record as it stood, marked as possibly stale, and `message`.
Rows failedStatusScreen(const std::string& message) {
    Rows rows = kStatusRows;
    rows.emplace_back(17, "     ************************************************");
    rows.emplace_back(18, "     *    ERROR: data displayed may be invalid      *");
    rows.emplace_back(19, "     ************************************************");
    rows.emplace_back(21, message);
    return rows;
}

// Packet 1 after the handshake is quendar's status query at start, so an operation's first
// packet is 2.
const FaultCase kFaults[] = {
    {"BootNak",
     {"--fault", "nak@2"},
     "BO",
     {{21, "          Misc - comm error - press any key to continue"}}},
    {"EraseSilent",
     {"--fault", "silent@2"},
     "ER",
     {{21, "          Misc - comm error - press any key to continue"}}},
    {"StatusNak",
     {"--fault", "nak@2"},
     "DS",
     failedStatusScreen("          Status - comm error - press any key to continue")},
    {"StatusShort",
     {"--fault", "short@2"},
     "DS",
     failedStatusScreen("          Status - comm error - press any key to continue")},
    {"RamTestShort",
     {"--fault", "short@2"},
     "RT 1 809800 4",
     {{5, "     RAM Test Results"},  // no count of a result that did not come whole
      {21, "          Status - comm error - press any key to continue"}}},
    {"BurnNakAtTheSecondPacket",
     {"--fault", "nak@3"},
     "BU p.ser",
     {{5, kBurnTitle},
      {6, "                                  p.ser"},
      {8, "          Total packets:     3"},
      {9, "                   sent:     2"},
      {11, "          Burn aborted"},
      {21, "          Burn error - press any key to continue"}}},
    {"BurnNoFile",
     {},
     "BU none.ser",
     {{5, kBurnTitle},
      {6, "                                  none.ser"},
      {21, "          Burn - file not found - press any key to continue"},
      {23, "          Cannot open none.ser: no such file"}}},
    {"VerifyStatusNak",
     {"--fault", "nak@2"},
     "VE p.ser",
     {{5, kVerifyTitle},
      {6, "                                  p.ser"},
      {21, "          Status error. Press any key to continue"}}},
    {"VerifyNoProgram",
     {},
     "VE p.ser",
     {{5, kVerifyTitle},
      {6, "                                  p.ser"},
      {21, "          No program in memory. Press any key to continue"}}},
    {"VerifyNoFile",
     {"--status", "active=1"},  // a program stored, so that the file is looked for
     "VE none.ser",
     {{5, kVerifyTitle},
      {6, "                                  none.ser"},
      {21, "          File not found. Press any key to continue"},
      {23, "          Cannot open none.ser: no such file"}}},
    {"RunNakAtTheFirstLoad",
     {"--fault", "nak@2"},
     "RU p.bin",
     {{5, kRunTitle},
      {6, "                                  p.bin"},
      {8, "          Section:  1  total packets:     1"},
      {9, "                                sent:     1"},
      {21, "          Run - comm error - press any key to continue"}}},
    // 8 load packets for the five sections (2..9), then the run packet.
    {"RunNakAtTheRunPacket",
     {"--fault", "nak@10"},
     "RU p.bin",
     {{5, kRunTitle},
      {6, "                                  p.bin"},
      {8, "          Section:  5  total packets:     3"},
      {9, "                                sent:     3"},
      {21, "          Run - comm error - press any key to continue"}}},  // and no start
    {"RunNoFile",
     {},
     "RU none.bin",
     {{5, kRunTitle},
      {6, "                                  none.bin"},
      {21, "          Run - file not found - press any key to continue"},
      {23, "          Cannot open none.bin: no such file"}}},
};

INSTANTIATE_TEST_SUITE_P(Faults, ProgramFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
