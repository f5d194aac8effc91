// The loop's own commands and its memory commands as an operator sees them: the real quendar
// in tmux against quendar-sim, whole screens compared; every failure of RM, WM and FM under
// the board's faults with the loop usable after it (the loop in-process on the fake clock,
// one case of each wait on the program); typed input that must not overrun; the loop run
// unattended from a pipe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "board/packet.h"
#include "loop_in_process.h"
#include "loop_session.h"
#include "sim/core/board.h"
#include "sim/core/session.h"
#include "support/help_screen.h"
#include "support/images.h"

namespace {

using e2e::Screen;

// A data row of RM: address, data column and, from column 62, the characters.
std::string dataRow(const std::string& address, const std::string& data, const std::string& chars) {
    std::string row = "  " + address + ": " + data;
    row.resize(62, ' ');
    return row + chars;
}

class LoopCommands : public e2e::LoopSession {};

// The screen of HE's `help` with `typed` behind the command prompt.
Screen helpShown(const test::HelpScreen& help, const std::string& typed) {
    Screen s;
    s.prompt(typed);
    int r = test::kHelpFirstRow;
    for (const std::string& row : help.rows) s.at(r++, 0, row);
    if (help.more) s.at(21, 20, test::kHelpMore);
    return s;
}

TEST_F(LoopCommands, HelpAtLevelMinusOne) {
    start();
    type("he");
    const std::vector<test::HelpScreen> screens = test::helpScreens(-1);
    for (std::size_t i = 0; i + 1 < screens.size(); ++i) {
        EXPECT_SCREEN(helpShown(screens[i], "he"));
        key();
    }
    EXPECT_SCREEN(helpShown(screens.back(), ""));
}

TEST_F(LoopCommands, HelpAtLevelZeroOverTwoScreens) {
    start();
    type("DL 0");
    EXPECT_SCREEN(Screen().prompt("DL 0"));  // level 0: a key first, then the redraw
    key();
    EXPECT_SCREEN(Screen().prompt());
    type("HE");
    const std::vector<test::HelpScreen> screens = test::helpScreens(0);
    ASSERT_GT(screens.size(), 1u);
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (i > 0) key();
        EXPECT_SCREEN(helpShown(screens[i], "HE"));
    }
}

TEST_F(LoopCommands, WriteThenReadInThreeFormats) {
    start();
    type("WM 1000 41424344");
    EXPECT_SCREEN(Screen().prompt());
    type("WM + B0");  // one word on: 1001 outside every map entry
    EXPECT_SCREEN(Screen().prompt());
    const struct {
        const char* sf;
        const char* data;
        const char* chars;
    } formats[] = {
        {"SF 1", "44 43 42 41  B0 00 00 00", "DCBA...."},
        {"SF 2", "4344  4142   00B0  0000", "CDAB...."},
        {"SF 4", "41424344     000000B0", "DCBA...."},
    };
    std::string shown;  // SF leaves the last display standing
    for (const auto& f : formats) {
        SCOPED_TRACE(f.sf);
        type(f.sf);
        EXPECT_SCREEN(Screen().prompt().at(5, 0, shown));
        type("RM 1000 2");
        shown = dataRow("001000", f.data, f.chars);
        EXPECT_SCREEN(Screen().prompt().at(5, 0, shown));
    }
    const std::vector<e2e::Received> rx = sim->received();
    ASSERT_EQ(rx.size(), 6u);  // status, two writes, three reads
    EXPECT_EQ(rx[1].aux, 0x1000u);
    EXPECT_EQ(rx[2].aux, 0x1001u);
}

TEST_F(LoopCommands, FillAcrossA64KBoundaryGoesOutAsOnePacket) {
    start();
    type("FM FFF0 10010 5A5A5A5A");
    EXPECT_SCREEN(Screen().prompt());
    type("RM FFEC 40");
    Screen s;
    s.prompt();
    for (int r = 0; r < 10; ++r) {
        char address[8];
        std::snprintf(address, sizeof address, "%06X", 0xFFEC + 4 * r);
        std::string data, chars;
        for (int w = 0; w < 4; ++w) {
            const unsigned a = 0xFFEC + 4 * r + w;
            const bool filled = a >= 0xFFF0 && a <= 0x10010;
            data += filled ? "5A 5A 5A 5A  " : "00 00 00 00  ";
            chars += filled ? "ZZZZ" : "....";
        }
        data.pop_back();
        data.pop_back();
        s.at(5 + r, 0, dataRow(address, data, chars));
    }
    EXPECT_SCREEN(s);
    const std::vector<e2e::Received> rx = sim->received();
    ASSERT_EQ(rx.size(), 3u);
    EXPECT_EQ(rx[1].command, 10);
    EXPECT_EQ(rx[1].aux, 0xFFF0u);
    EXPECT_EQ(rx[1].length, 12 + 0x21 * 4);
}

TEST_F(LoopCommands, DisplayTextAndClear) {
    start();
    type("DT 2 10 two  words");
    EXPECT_SCREEN(Screen().prompt().at(7, 10, "two  words"));
    type("DR 15 70 0123456789abc");
    EXPECT_SCREEN(Screen().prompt().at(7, 10, "two  words").at(20, 70, "0123456789"));
    type("CL XX");
    // XX comes from the same line: no prompt is shown for it.
    EXPECT_SCREEN(Screen().at(21, 20, "Invalid command.  Press any key to continue"));
    key();
    EXPECT_SCREEN(Screen().prompt());
}

// Input that must neither overrun nor break the screen; the loop goes on after each.
TEST_F(LoopCommands, TypedInputNeverOverruns) {
    start();
    type(std::string(10000, 'x'));
    ASSERT_TRUE(term.waitFor("Invalid command.  Press any key to continue", 15)) << term.screen();
    key();
    EXPECT_SCREEN(Screen().prompt());
    type("     ");
    ASSERT_TRUE(term.waitFor("Invalid command.  Press any key to continue", 15)) << term.screen();
    key();
    EXPECT_SCREEN(Screen().prompt());
    term.keys("C-a");
    term.keys("C-b");
    term.keys("C-g");
    term.keys("Enter");
    ASSERT_TRUE(term.waitFor("Invalid command.  Press any key to continue", 15)) << term.screen();
    key();
    EXPECT_SCREEN(Screen().prompt());
    type("RM 1000 1");
    EXPECT_SCREEN(Screen().prompt().at(5, 0, dataRow("001000", "00 00 00 00", "....")));
    term.keys("C-d");  // the end of input at the prompt quits
    ASSERT_TRUE(term.waitFor("exit=0", 15)) << term.screen();
    EXPECT_NE(term.screen().find("          Terminated"), std::string::npos) << term.screen();
}

struct FaultCase {
    const char* name;
    const char* fault;    // as quendar-sim takes it; packet 1 is the status query at start
    const char* command;  // typed at the prompt
    const char* message;  // on row 21 from column 10
    int lateCommand;      // the packet command whose answer comes late, 0 for none
};
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

const char* const kExamine = "Examine - comm error - press any key to continue";
const char* const kWrite = "Write error - press any key to continue";

const FaultCase kFaults[] = {
    {"RM_nak", "nak@2", "RM 1000 4", kExamine, 0},
    {"RM_silent", "silent@2", "RM 1000 4", kExamine, 0},
    {"RM_short", "short@2", "RM 1000 4", kExamine, 0},
    {"RM_late", "late@2", "RM 1000 4", kExamine, READ_MEMORY},
    {"WM_nak", "nak@2", "WM 1000 1", kWrite, 0},
    {"WM_silent", "silent@2", "WM 1000 1", kWrite, 0},
    {"WM_late", "late@2", "WM 1000 1", kWrite, WRITE_MEMORY},
    {"FM_nak_second_packet", "nak@3", "FM 1000 11FF 1", kWrite, 0},
    {"FM_silent_last_packet", "silent@5", "FM 1000 11FF 1", kWrite, 0},
};

// The case on the loop in-process (LoopInProcess) or on quendar in tmux (LoopSession).
template <class Session>
class LoopFaultOn : public Session, public ::testing::WithParamInterface<FaultCase> {
  protected:
    void isReportedAndTheNextCommandWorks() {
        const FaultCase& c = this->GetParam();
        this->start({"--fault", c.fault});
        this->type(c.command);
        if (c.lateCommand != 0) {
            // The board holds a late answer back for twice the host's wait and a quarter
            // second: it must land after both waits, before the next command.
            const double wait = qsim::commandWait(qsim::boardDefaults(), c.lateCommand);
            this->lateAnswerQueued(2, 2 * wait + 0.25);
        }
        Screen failed;
        failed.prompt(c.command).at(21, 10, c.message);
        this->expectScreen(failed);
        this->key();
        this->expectScreen(Screen().prompt());
        this->type("WM 2000 31323334");
        this->expectScreen(Screen().prompt());
        this->type("RM 2000 1");
        this->expectScreen(Screen().prompt().at(5, 0, dataRow("002000", "34 33 32 31", "4321")));
        this->finish();
    }
};

// On the fake clock: what the loop makes of each fault.
class LoopFault : public LoopFaultOn<e2e::LoopInProcess> {};

TEST_P(LoopFault, IsReportedAndTheNextCommandWorks) {
    isReportedAndTheNextCommandWorks();
}

INSTANTIATE_TEST_SUITE_P(Faults, LoopFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// The real waits against the program: an acknowledge wait that runs out, a receive wait that
// runs short, an answer that comes after both waits.
class LoopFaultOnRealBoard : public LoopFaultOn<e2e::LoopSession> {};

TEST_P(LoopFaultOnRealBoard, IsReportedAndTheNextCommandWorks) {
    isReportedAndTheNextCommandWorks();
}

INSTANTIATE_TEST_SUITE_P(RealWaits, LoopFaultOnRealBoard,
                         ::testing::Values(kFaults[1], kFaults[2], kFaults[3]),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a terminal: lines from a pipe, plain rows in the log, the end of input as QU.
class Unattended : public ::testing::Test {
  protected:
    // Runs quendar on a fresh board with quendar-sim's `options` and `script` on standard
    // input, all of it there before the handshake starts (which must leave it alone).
    e2e::Run session(const std::string& script, const std::vector<std::string>& options = {}) {
        sim = std::make_unique<e2e::Sim>(dir.path(""), options);
        EXPECT_TRUE(sim->ok()) << sim->error();
        return again(script);
    }
    // Runs quendar with `options` and `script` once more on the same board.
    e2e::Run again(const std::string& script, const std::string& options = "") {
        const std::string pipeline = "printf '" + script + "' | '" + e2e::quendarPath() + "' -l" +
                                     sim->line() + " " + options;
        return e2e::runProgram({"sh", "-c", pipeline}, 30);
    }
    // The packet commands the board received, in order.
    std::vector<int> commands() const {
        std::vector<int> c;
        for (const e2e::Received& r : sim->received()) c.push_back(r.command);
        return c;
    }
    test::TempDir dir;
    std::unique_ptr<e2e::Sim> sim;
};

TEST_F(Unattended, ALogHoldsTheRowsOfEachCommand) {
    // The invalid command's key wait takes nothing: the next line is the next command.
    const e2e::Run run = session("WM 1000 41424344\\nRM 1000 1\\nxx\\nRM 1000 1\\nQU\\nRM\\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "quendar: 1 of 5 commands failed; the first, line 3 of standard input: "
              "\"xx\": Invalid command.\n");
    const std::string row = dataRow("001000", "44 43 42 41", "DCBA");
    const std::size_t first = run.out.find(row + "\n");
    ASSERT_NE(first, std::string::npos) << run.out;
    EXPECT_NE(run.out.find(row + "\n", first + 1), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("                    Invalid command.  Press any key to continue\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("          Terminated\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\033'), std::string::npos) << "no escape sequences in a log";
    EXPECT_EQ(sim->received().size(), 4u);  // the status, WM, two RM; nothing after QU
}

// At a parameter prompt (or after an invalid command) it is a failure; at the command prompt
// it ends the run as QU does.
TEST_F(Unattended, TheEndOfInputAtAnyPromptEndsTheLoopAndRunsNothing) {
    for (const char* script : {"", "RM", "RM 1000", "WM", "WM 1000", "FM", "FM 0", "FM 0 10", "SF",
                               "DT", "DT 1", "DL", "MP", "xx", "HE\\nDL 0\\n"}) {
        SCOPED_TRACE(script);
        const e2e::Run run = session(script);
        const std::string s = script;
        EXPECT_EQ(run.status, s.empty() || s == "HE\\nDL 0\\n" ? 0 : 1) << run.err;
        EXPECT_NE(run.out.find("          Terminated\n"), std::string::npos) << run.out;
        sim->stop();
        EXPECT_EQ(sim->received().size(), 1u);  // only the status query at start
    }
}

// A failed command through the programs and the next command straight behind it in the input:
// the log tells the failure, nothing of it as done, and the next command's own data.
struct UnattendedFaultCase {
    const char* name;
    const char* fault;   // packet 1 is the status query at start
    std::string script;  // the image p.bin is in the directory
    std::vector<std::string> logged, notLogged;
};
void PrintTo(const UnattendedFaultCase& c, std::ostream* os) {
    *os << c.name;
}

class UnattendedFault : public Unattended,
                        public ::testing::WithParamInterface<UnattendedFaultCase> {};

TEST_P(UnattendedFault, IsLoggedAsAFailureAndTheNextCommandShowsItsOwnData) {
    const UnattendedFaultCase& c = GetParam();
    test::writeImage(dir.path("p.bin"), test::burnImage(300), false);
    std::string script = c.script;
    for (std::size_t at; (at = script.find("DIR/")) != std::string::npos;)
        script.replace(at, 4, dir.path(""));
    const e2e::Run run = session(script, {"--fault", c.fault});
    EXPECT_EQ(run.status, 1) << "the failure makes the run's status";
    for (const std::string& text : c.logged)
        EXPECT_NE(run.out.find(text + "\n"), std::string::npos) << text << "\n" << run.out;
    for (const std::string& text : c.notLogged)
        EXPECT_EQ(run.out.find(text), std::string::npos) << text << "\n" << run.out;
}

const std::string kKnownRow = dataRow("002000", "34 33 32 31", "4321");

INSTANTIATE_TEST_SUITE_P(
    Programs, UnattendedFault,
    ::testing::Values(
        // 8 load packets for the five sections (2..9), then the run packet.
        UnattendedFaultCase{"RunPacketRefused",
                            "nak@10",
                            "RU DIR/p.bin\\nWM 2000 31323334\\nRM 2000 1\\n",
                            {"          Run - comm error - press any key to continue", kKnownRow},
                            {"Program started"}},
        UnattendedFaultCase{
            "RamTestRefused",
            "nak@2",
            "RT 2 809800 4\\nRT 1 809800 4\\n",
            {"          Status - comm error - press any key to continue", "     # of Failures: 0"},
            {"Test Type: 2", "Test Type: 0"}},
        // 0x1000 to 0x112B is three blocks, packets 2 to 4.
        UnattendedFaultCase{"StoreLastBlockRefused",
                            "nak@4",
                            "SM 1000 112B DIR/s.hex .\\nWM 2000 31323334\\nRM 2000 1\\n",
                            {"          Store comm error - press any key to continue", kKnownRow},
                            {"Store memory complete"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A late answer on the real clock: the next packet goes out before it lands.
INSTANTIATE_TEST_SUITE_P(RealWaits, UnattendedFault,
                         ::testing::Values(UnattendedFaultCase{
                             "ReadAnsweredLate",
                             "late@3",
                             "WM 2000 31323334\\nRM 1000 4\\nRM 2000 1\\n",
                             {"          Examine - comm error - press any key to continue",
                              kKnownRow},
                             {}}),
                         [](const auto& info) { return std::string(info.param.name); });
// A verify that finds a difference fails the run, and every line after it runs as written.
TEST_F(Unattended, AFailedVerifyInTheMiddleFailsTheRunAndTheRestRunsAsWritten) {
    std::vector<test::Section> image = test::burnImage(300);
    test::writeImage(dir.path("p.ser"), image, true);
    image[4].words[7] ^= 1;
    test::writeImage(dir.path("q.ser"), image, true);
    const e2e::Run run = session("BU " + dir.path("p.ser") + "\\nVE " + dir.path("q.ser") +
                                 "\\nDS\\nRM 1000 1\\nQU\\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "quendar: 1 of 5 commands failed; the first, line 2 of standard input: "
              "\"VE " +
                  dir.path("q.ser") + "\": Verify complete: 1 error.\n");
    EXPECT_EQ(commands(),
              (std::vector<int>{GET_STATUS, BURN_FIRST, BURN_NEXT, BURN_LAST, GET_STATUS,
                                READ_MEMORY, READ_MEMORY, READ_MEMORY, GET_STATUS, READ_MEMORY}));
    EXPECT_NE(run.out.find("          Verify complete: 1 error. Press any key to continue\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Enter Command : DS\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Enter Command : RM 1000 1\n"), std::string::npos) << run.out;
}

// -n's wait for the operator passes without taking the first command's letter.
TEST_F(Unattended, TheWaitOfDashNTakesNothing) {
    ASSERT_EQ(session("").status, 0);  // wakes the board, which stays awake for the next run
    const e2e::Run run = again("DS\\nQU\\n", "-n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(commands(), (std::vector<int>{GET_STATUS, GET_STATUS, GET_STATUS}));
    EXPECT_EQ(run.out.rfind("\nPress any key when ready ...\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("Enter Command : DS\n"), std::string::npos) << run.out;
}

// A bad image in the loop is refused and the loop goes on with the operator's map.
TEST_F(Unattended, ABadImageIsRefusedAndTheMapStays) {
    std::vector<test::Section> image = test::burnImage(300);
    image[4].claimed = 400;
    test::writeImage(dir.path("cut.ser"), image, true, false);
    const e2e::Run run =
        session("MA 900000 9000FF 4 EROM\\nBU " + dir.path("cut.ser") + "\\nML\\nQU\\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "quendar: 1 of 4 commands failed; the first, line 2 of standard input: "
              "\"BU " +
                  dir.path("cut.ser") +
                  "\": Burn refused - nothing burned (Error - unexpected end of file -1 "
                  ".; ends in section 5: its size promises 400 words, 300 found)\n");
    EXPECT_EQ(commands(), (std::vector<int>{GET_STATUS}));
    EXPECT_NE(run.out.find("900000  9000FF     4    EROM"), std::string::npos) << run.out;
}

}  // namespace
