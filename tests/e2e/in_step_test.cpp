// A late answer or a byte the line spoiled, at the first, a middle and the last packet of a
// command that reads from the board: the command fails with its message, nothing is shown,
// stored or reported complete as good, and the next commands show the board's own data.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "loop_in_process.h"

namespace {

struct InStepCase {
    std::string name;
    std::vector<std::string> setup;  // typed first; only the WM sends a packet
    std::string command;
    int packet;  // the command's packet that the fault hits, from 0
    std::string fault;
    std::string message;  // on row 21 from column 10
};
void PrintTo(const InStepCase& c, std::ostream* os) {
    *os << c.name;
}

struct Command {
    const char* name;
    std::vector<std::string> setup;
    const char* line;
    std::vector<int> packets;  // first, middle, last
    const char* message;
};

std::vector<InStepCase> cases() {
    const Command commands[] = {
        {"RM", {}, "RM 1000 4", {0}, "Examine - comm error - press any key to continue"},
        {"DS", {}, "DS", {0}, "Status - comm error - press any key to continue"},
        // 1024 words in 8 packets of 128.
        {"SM",
         {},
         "SM 1000 13FF out.hex 0",
         {0, 3, 7},
         "Store comm error - press any key to continue"},
        // 300 serial EEPROM words: 128, 128 and 44.
        {"SS", {"EA 2 40 300 S .ser"}, "SS 2", {0, 1, 2}, "Comm error - press any key to continue"},
    };
    std::vector<InStepCase> all;
    for (const char* fault : {"late", "corrupt"}) {
        for (const Command& c : commands) {
            for (std::size_t i = 0; i < c.packets.size(); ++i) {
                static const char* const where[] = {"first", "middle", "last"};
                const char* at = c.packets.size() == 1 ? "only"
                                                       : where[i == 0                      ? 0
                                                               : i + 1 == c.packets.size() ? 2
                                                                                           : 1];
                all.push_back({std::string(c.name) + "_" + fault + "_" + at, c.setup, c.line,
                               c.packets[i], fault, c.message});
            }
        }
    }
    return all;
}

class InStep : public e2e::LoopInProcess, public ::testing::WithParamInterface<InStepCase> {};

// The start's status query is packet 1 and the WM packet 2: the command's packets follow.
TEST_P(InStep, TheCommandFailsAndTheNextOnesShowTheBoardsData) {
    const InStepCase& c = GetParam();
    start({"--fault", c.fault + "@" + std::to_string(3 + c.packet)});
    type("WM 2000 31323334");
    for (const std::string& line : c.setup) type(line);
    type(c.command);
    const std::size_t failed = 2 + c.setup.size();  // the screen at the message's key wait
    key();
    type("RM 2000 1");
    type("DS");
    finish();

    ASSERT_GT(term.asked.size(), failed + 2);
    const std::vector<std::string>& screens = term.asked;
    auto row = [](const std::string& screen, int r) {
        std::size_t at = 0;
        for (int i = 0; i < r; ++i) at = screen.find('\n', at) + 1;
        return screen.substr(at, screen.find('\n', at) - at);
    };
    EXPECT_EQ(row(screens[failed], 21), std::string(10, ' ') + c.message) << screens[failed];
    if (c.fault == "corrupt") {
        EXPECT_EQ(row(screens[failed], 24),
                  std::string(10, ' ') + "Parity or framing error in the target's answer");
    }
    for (const std::string& s : screens) EXPECT_EQ(s.find("complete"), std::string::npos) << s;
    const std::string written = "  002000: 34 33 32 31";  // the characters from column 62
    EXPECT_EQ(row(screens[failed + 2], 5), written + std::string(62 - written.size(), ' ') + "4321")
        << screens[failed + 2];
    EXPECT_EQ(row(screens[failed + 3], 5), "     C31 Boot Loader: qsim1.0") << screens[failed + 3];
}

INSTANTIATE_TEST_SUITE_P(Faults, InStep, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
