// The log of an unattended loop (standard output not a terminal) is the screen in order: each
// command's line, then what it showed, whichever source the lines come from.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "loop_in_process.h"
#include "program_on.h"

namespace {

using Lines = std::vector<std::string>;

// The job, and the rows its commands leave in the log below their own line.
const std::vector<std::pair<std::string, Lines>> kJob = {
    {"BU p.ser",
     {"                                Burn in Progress", "                                  p.ser",
      "          Total packets:     3", "                   sent:     3",
      "          Burn complete"}},
    {"VE p.ser",
     {"                                Verify in Progress",
      "                                  p.ser",
      "     (addr)     (file)  (memory)             (addr)     (file)  (memory)",
      "          Verify complete: 0 errors. Press any key to continue"}},
    {"RM 809800 1", {"  809800: 00 00 00 00                                         ...."}},
    {"DS",
     {"     C31 Boot Loader: qsim1.0",
      "     EEPROM Type: 0  Width: 4  Page: 128  Total bytes: 524288",
      "            Words available: 126976  starting at: 0x401000",
      "            Bank map: 0x0001  Start address: 0x400000",
      "     Program #1: 0x057615ab - 300 words starting at 0x401000",
      "     Checksums:  0xc1d19ab2 stored,  0xc1d19ab2 current",
      "     Data Type: 0  Width: 1  Page: 64  Total bytes: 32768",
      "          Bank address: 0x000002  Start address: 0x600000"}},
};

enum class Source { Piped, Keyboard, BatchPiped, BatchAtKeys, RepeatedBatch, StartUpBatch };

struct LogCase {
    const char* name;
    Source source;
    Lines own;  // the lines that start the batch, which the other sources lack
};

void PrintTo(const LogCase& c, std::ostream* os) {
    *os << c.name;
}

class LogOrder : public e2e::ProgramOn<e2e::LoopInProcess>,
                 public ::testing::WithParamInterface<LogCase> {};

// The log from the line after the first heading up to the last prompt, trailing blanks dropped.
Lines commandsLogged(const std::string& out) {
    Lines lines;
    std::istringstream in(out);
    bool headed = false;
    for (std::string line; std::getline(in, line);) {
        line.erase(line.find_last_not_of(' ') + 1);
        if (line == "Enter Command :") break;  // the end of input
        if (headed) lines.push_back(line);
        headed = headed || line.find("QUENDAR") != std::string::npos;
    }
    return lines;
}

TEST_P(LogOrder, EachCommandsRowsFollowItsLine) {
    const LogCase& c = GetParam();
    {
        std::ofstream job(dir.path("job.bat"));
        for (const auto& [line, rows] : kJob) job << line << "\n";
    }
    if (c.source == Source::StartUpBatch) {
        start({}, {"-bjob.bat"});
    } else {
        start();
    }
    const bool atKeys = c.source == Source::Keyboard || c.source == Source::BatchAtKeys;
    if (!atKeys) term.setInputFromFile();  // key waits pass
    switch (c.source) {
        case Source::Piped:
        case Source::Keyboard:
            for (const auto& [line, rows] : kJob) {
                type(line);
                if (atKeys && line.rfind("VE", 0) == 0) key();  // the verdict's
            }
            break;
        case Source::BatchPiped:
        case Source::BatchAtKeys:
            type("BA job.bat");
            if (atKeys) key();
            break;
        case Source::RepeatedBatch:
            type("MB job.bat 1");
            break;
        case Source::StartUpBatch:
            break;
    }
    finish();

    Lines expected = c.own;
    for (const auto& [line, rows] : kJob) {
        expected.push_back("Enter Command : " + line);
        expected.insert(expected.end(), rows.begin(), rows.end());
    }
    EXPECT_EQ(commandsLogged(term.out()), expected) << term.out();
}

// Row 0 again, with MB's pass counter on it.
std::string batchCounterRow() {
    const std::string screen = e2e::Screen().at(0, 77, "001").text();
    return screen.substr(0, screen.find('\n'));
}

INSTANTIATE_TEST_SUITE_P(
    EverySource, LogOrder,
    ::testing::Values(LogCase{"Piped", Source::Piped, {}},
                      LogCase{"Keyboard", Source::Keyboard, {}},
                      LogCase{"BatchPiped", Source::BatchPiped, {"Enter Command : BA job.bat"}},
                      LogCase{"BatchAtKeys", Source::BatchAtKeys, {"Enter Command : BA job.bat"}},
                      LogCase{"RepeatedBatch",
                              Source::RepeatedBatch,
                              {"Enter Command : MB job.bat 1", batchCounterRow()}},
                      LogCase{"StartUpBatch", Source::StartUpBatch, {}}),
    [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

}  // namespace
