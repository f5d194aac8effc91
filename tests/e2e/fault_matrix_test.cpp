// Every command that talks to the board under every fault the simulator injects, at the first,
// a middle and the last packet of the command: the loop in-process on the fake clock. A failed
// command says so and shows nothing as done; a command that came through shows its result;
// the next command gets its own answer and shows the right data; a file reported written holds
// the board's data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/dumplink.h"
#include "files/eepblks.h"
#include "files/getlink.h"
#include "loop_in_process.h"
#include "program_on.h"

namespace {

using e2e::Screen;

// What a command stores in a file of its own, to hold against the board's data.
enum class Stores { Nothing, HexFile, BlockFile };

struct MatrixCommand {
    const char* name;
    std::vector<std::string> setup;  // typed before it; none waits for a key, CL leaves no trace
    int setupPackets;                // the packets they send
    std::string line;
    int packets;              // the packets the command sends when every one is taken
    bool answered;            // every packet is answered with data, which a short answer cuts
    const char* failed;       // row 21 (from its first character) after a packet fails
    const char* firstFailed;  // the first packet's, when it differs
    const char* done;         // row 21 when every packet is taken ("" none; a prefix)
    Stores stores;
};

const char* const kStatusFailed = "Status - comm error - press any key to continue";
const char* const kWriteFailed = "Write error - press any key to continue";

const MatrixCommand kCommands[] = {
    {"BU",
     {},
     0,
     "BU p.ser",
     3,
     false,
     "Burn error - press any key to continue",
     nullptr,
     "",
     Stores::Nothing},
    {"VE",
     {"BU p.ser", "CL"},
     3,
     "VE p.ser",
     4,
     true,
     "Comm error. Press any key to continue",
     "Status error. Press any key to continue",
     "Verify complete: 0 errors. Press any key to continue",
     Stores::Nothing},
    // 8 load packets for the five sections, then the run packet.
    {"RU",
     {},
     0,
     "RU p.bin",
     9,
     false,
     "Run - comm error - press any key to continue",
     nullptr,
     "Press any key to continue",
     Stores::Nothing},
    {"RM",
     {},
     0,
     "RM 1000 4",
     1,
     true,
     "Examine - comm error - press any key to continue",
     nullptr,
     "",
     Stores::Nothing},
    {"WM", {}, 0, "WM 1000 1", 1, false, kWriteFailed, nullptr, "", Stores::Nothing},
    {"FM", {}, 0, "FM 1000 11FF 1", 4, false, kWriteFailed, nullptr, "", Stores::Nothing},
    {"DS", {}, 0, "DS", 1, true, kStatusFailed, nullptr, "", Stores::Nothing},
    {"RT", {}, 0, "RT 2 809800 4", 1, true, kStatusFailed, nullptr, "", Stores::Nothing},
    {"LM",
     {},
     0,
     "LM d.hex 0",
     3,
     false,
     "Load comm error - press any key to continue",
     nullptr,
     "Load memory complete",
     Stores::Nothing},
    // The burnt program, 300 words, read as blocks of 128, 128 and 44.
    {"SM",
     {"BU p.ser", "CL"},
     3,
     "SM 401000 40112B s.hex .",
     3,
     true,
     "Store comm error - press any key to continue",
     nullptr,
     "Store memory complete",
     Stores::HexFile},
    {"SS",
     {"BU p.ser", "CL", "EA 1 401000 300 PARALLEL .blk"},
     3,
     "SS 1",
     3,
     true,
     "Comm error - press any key to continue",
     nullptr,
     "Block 1 saved in ",
     Stores::BlockFile},
    {"BS",
     {"EA 1 2000 300 PARALLEL .blk"},
     0,
     "BS b.blk 1",
     3,
     false,
     "Write error. Press any key to continue",
     nullptr,
     "",
     Stores::Nothing},
    {"ER",
     {},
     0,
     "ER",
     1,
     false,
     "Misc - comm error - press any key to continue",
     nullptr,
     "",
     Stores::Nothing},
};

// The faults of quendar-sim, but the flipped bit: a line without parity checking cannot tell
// it yet.
const char* const kFaults[] = {"nak", "silent", "stray", "late", "short", "hangup"};

struct MatrixCase {
    const MatrixCommand* command;
    const char* fault;
    int packet;  // of the command's own, from 1
    std::string name;

    // Whether the fault fails the packet: a stray byte before the ACK does not, nor does a
    // short answer where no data follows the ACK.
    bool fails() const {
        const std::string f = fault;
        if (f == "stray") return false;
        if (f == "short") return command->answered;
        return true;
    }
    // Packet 1 after the handshake is quendar's status query at start.
    int boardPacket() const { return 1 + command->setupPackets + packet; }
};
void PrintTo(const MatrixCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<MatrixCase> matrix() {
    std::vector<MatrixCase> cases;
    for (const MatrixCommand& c : kCommands) {
        std::vector<std::pair<int, const char*>> positions = {{1, "first"}};
        if (c.packets == 1) positions[0].second = "only";
        if (c.packets > 2) positions.emplace_back(c.packets / 2 + 1, "middle");
        if (c.packets > 1) positions.emplace_back(c.packets, "last");
        for (const char* fault : kFaults)
            for (const auto& [packet, where] : positions)
                cases.push_back(
                    {&c, fault, packet, std::string(c.name) + "_" + fault + "_" + where});
    }
    return cases;
}

// Row `r` of a screen as expectScreen takes it, from its first character that is not a blank.
std::string rowOf(const std::string& screen, int r) {
    std::size_t at = 0;
    for (int i = 0; i < r && at != std::string::npos; ++i) at = screen.find('\n', at) + 1;
    if (at == std::string::npos || at >= screen.size()) return "";
    std::string row = screen.substr(at, screen.find('\n', at) - at);
    const std::size_t first = row.find_first_not_of(' ');
    return first == std::string::npos ? "" : row.substr(first);
}

// The words of a hex file, from file address 0 on; empty when a run does not follow on.
std::vector<std::uint32_t> hexWords(const std::string& path) {
    std::vector<std::uint32_t> words;
    std::FILE* in = std::fopen(path.c_str(), "r");
    if (in == nullptr) return words;
    std::uint8_t buf[512];
    std::int32_t address = 0;
    std::int16_t n = 0;
    std::size_t bytes = 0;
    for (std::int16_t first = 1;; first = 0) {
        const std::int16_t end = getLink(in, &address, &n, buf, sizeof buf, first, -1);
        if (n > 0 && std::size_t(address) != bytes) {
            words.clear();
            break;
        }
        for (int i = 0; i + 4 <= n; i += 4) {
            std::uint32_t w;
            std::memcpy(&w, buf + i, 4);
            words.push_back(w);
        }
        bytes += std::size_t(n);
        if (end < 0 || n == 0) break;
    }
    std::fclose(in);
    return words;
}

class FaultMatrix : public e2e::ProgramOn<e2e::LoopInProcess>,
                    public ::testing::WithParamInterface<MatrixCase> {
  protected:
    void SetUp() override {
        ProgramOn::SetUp();
        // LM's file: the program's words from file address 0x8000, target address 0x2000, in
        // runs of 512, 512 and 176 bytes.
        const std::vector<std::uint32_t>& words = image[4].words;
        std::FILE* hex = std::fopen(dir.path("d.hex").c_str(), "w");
        ASSERT_NE(hex, nullptr);
        ASSERT_GT(dumpLink(hex, 0x8000, std::int16_t(words.size() * 4),
                           reinterpret_cast<const std::uint8_t*>(words.data()),
                           kDumpFirstRun | kDumpLastRun, -1),
                  0);
        std::fclose(hex);
        // BS's file: an empty head, then the words.
        std::FILE* blk = std::fopen(dir.path("b.blk").c_str(), "wb");
        ASSERT_NE(blk, nullptr);
        const std::vector<char> head(kEepHeadBytes, '\0');
        std::fwrite(head.data(), 1, head.size(), blk);
        std::fwrite(words.data(), 4, words.size(), blk);
        std::fclose(blk);
    }
};

TEST_P(FaultMatrix, FailsAsItSaysAndTheNextCommandGetsItsOwnAnswer) {
    const MatrixCase& c = GetParam();
    const MatrixCommand& command = *c.command;
    start({"--fault", std::string(c.fault) + "@" + std::to_string(c.boardPacket())});
    for (const std::string& line : command.setup) type(line);
    type(command.line);
    const std::size_t shown = typed();
    const bool failed = c.fails();
    const char* message = !failed                                           ? command.done
                          : c.packet == 1 && command.firstFailed != nullptr ? command.firstFailed
                                                                            : command.failed;
    if (message[0] != '\0') key();
    const bool loopEnds = !failed && command.line.rfind("RU ", 0) == 0;
    if (!loopEnds) {
        // A board that hung up answers nothing more, so the line cannot be brought back in
        // step for it; any other board answers this one.
        type("RT 1 809800 4");
        expectScreen(std::string(c.fault) == "hangup"
                         ? e2e::failedRamTestScreen().at(
                               24, 10, "Target out of step: no clean status answer in 4 tries")
                         : e2e::ramTestScreen());
        if (std::string(c.fault) == "hangup") key();
    }
    finish();

    const std::string screen = shownAfter(shown);
    const std::string row21 = rowOf(screen, 21);
    if (message[0] == '\0')
        EXPECT_EQ(row21, "") << screen;
    else
        EXPECT_EQ(row21.rfind(message, 0), 0u) << "row 21: " << row21 << "\n" << screen;
    if (failed) {
        // Nothing told as done, and no result that did not come.
        for (const char* done : {"complete", "Program started", "saved in", "# of Failures"})
            EXPECT_EQ(screen.find(done), std::string::npos) << done << "\n" << screen;
    }
    if (failed || command.stores == Stores::Nothing) return;
    // What the command reported written holds the board's data.
    std::string file = dir.path("s.hex");
    if (command.stores == Stores::BlockFile) {
        file = dir.path(row21.substr(std::strlen(command.done)));
        std::int16_t bytes = 0;
        std::vector<std::uint32_t> words(kEepBufWords);
        ASSERT_EQ(loadEep(file.c_str(), &bytes, words.data(), -1), 0) << file;
        words.resize(std::size_t(bytes) / 4);
        EXPECT_EQ(words, image[4].words);
    } else {
        EXPECT_EQ(hexWords(file), image[4].words);
    }
}

INSTANTIATE_TEST_SUITE_P(Matrix, FaultMatrix, ::testing::ValuesIn(matrix()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
