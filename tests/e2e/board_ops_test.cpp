// Verify and load-and-run on the screen model, through the real serial link to quendar-sim:
// every fault the board can show at the first, a middle and the last packet is reported, and
// the next operation finds the line clean. The fault tables run against the simulator's core
// in-process on the fake clock; one case of each kind of wait runs against the program too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "board/ofpfile.h"
#include "board/packet.h"
#include "board/query.h"
#include "board/transfer.h"
#include "cmdloop/screenface.h"
#include "e2e_support.h"
#include "frame/args.h"
#include "frame/screenio.h"
#include "link/comm.h"
#include "platform/clock.h"
#include "platform/terminal.h"
#include "sim_in_process.h"
#include "support/fake_terminal.h"
#include "support/images.h"

namespace {

constexpr std::uint32_t kProgramWords = 300;  // verify reads blocks of 128, 128 and 44

class OnBoard : public ::testing::Test {
  protected:
    void TearDown() override {
        if (linked) Reset_IO(0);
        if (sim) sim->stop();
        sel_bin_file = 0;
    }
    // Starts the board with `options` and opens the link to it (handshake included): the
    // program quendar-sim on the real clock, else its core in-process on the fake clock.
    void connect(std::vector<std::string> options = {}) {
        std::string line;
        if (onRealClock) {
            sim = std::make_unique<e2e::Sim>(dir.path("."), options);
            ASSERT_TRUE(sim->ok()) << sim->error();
            line = sim->line();
        } else {
            board = std::make_unique<e2e::SimInProcess>(options);
            ASSERT_TRUE(board->ok()) << board->error();
            line = "in-process";
        }
        ARGS args{};
        std::snprintf(args.confFile, sizeof args.confFile, "%s", dir.path("none.cnf").c_str());
        std::snprintf(args.lineDevice, sizeof args.lineDevice, "%s", line.c_str());
        args.QUIET = 1;
        args.debug = -1;
        term.addKey('x', false, 1e12);  // no key comes while the link is set up
        ASSERT_EQ(Init_IO(&args), 1) << term.out();
        linked = true;
    }
    // Every packet the board received, in order.
    std::vector<e2e::Received> received() const {
        return sim ? sim->received() : board->received();
    }
    std::string trace() const { return sim ? sim->trace() : board->trace(); }
    // Lets `seconds` go by on the board's clock (an answer that comes late arrives in them).
    void pass(double seconds) {
        if (sim)
            usleep(useconds_t(seconds * 1e6));
        else
            platform::clock().wait(nullptr, 0, seconds);
    }
    // The words a packet of the trace carried, from its data.
    static std::vector<std::uint32_t> words(const std::string& hex) {
        std::vector<std::uint32_t> w;
        for (std::size_t i = 0; i + 8 <= hex.size(); i += 8) {
            std::uint32_t v = 0;
            for (int b = 3; b >= 0; --b)
                v = v << 8 | std::stoul(hex.substr(i + 2 * b, 2), nullptr, 16);
            w.push_back(v);
        }
        return w;
    }

    bool onRealClock = true;
    test::TempDir dir;
    test::FakeTerminal term;
    std::unique_ptr<e2e::Sim> sim;
    std::unique_ptr<e2e::SimInProcess> board;
    bool linked = false;
};

TEST_F(OnBoard, BurnThenVerifyFindsTheSameWordsThenASpoiledFileDiffers) {
    connect();
    const std::string file = dir.path("p.ser");
    test::writeImage(file, test::burnImage(kProgramWords), true);
    ASSERT_EQ(burnOfp(file.c_str(), *loopProgressFace(-1), -1), 0);
    EXPECT_EQ(term.rowText(11), "          Burn complete");
    OFP_STATUS status{};
    ASSERT_EQ(GetStatus(&status, sizeof status, -1), 1);
    EXPECT_EQ(status.size, std::int32_t(kProgramWords));
    ASSERT_NE(status.width, 0);
    clearScreen(7);  // as the command loop does before an operation
    EXPECT_EQ(verifyOfp(file.c_str(), &status, *screenProgress(false), -1), 0);
    EXPECT_EQ(term.rowText(8), "");

    std::vector<test::Section> other = test::burnImage(kProgramWords);
    other[4].words[200] ^= 0x80000000;
    const std::string spoiled = dir.path("q.bin");
    test::writeImage(spoiled, other, false);
    EXPECT_EQ(verifyOfp(spoiled.c_str(), &status, *screenProgress(false), -1), 1);
    char entry[40];
    std::snprintf(entry, sizeof entry, "%06X    %08X %08X",
                  unsigned(status.start + 200 * 4 / status.width), unsigned(other[4].words[200]),
                  unsigned(other[4].words[200] ^ 0x80000000));
    EXPECT_EQ(term.rowText(8), std::string("     ") + entry);
}

struct VerifyFault {
    const char* kind;
    int block;  // 1, 2 or 3
    std::int16_t result;
};
// Shown by the test's name already; keeps gtest from dumping the bytes.
void PrintTo(const VerifyFault& c, std::ostream* os) {
    *os << c.kind << " at block " << c.block;
}

class VerifyOnBoard : public OnBoard, public ::testing::WithParamInterface<VerifyFault> {
  protected:
    VerifyOnBoard() { onRealClock = false; }
    void faultIsReportedAndTheNextVerifyIsClean() {
        const VerifyFault& c = GetParam();
        // Packets after the handshake: three burn packets, the status query, then the blocks.
        connect({"--fault", std::string(c.kind) + "@" + std::to_string(4 + c.block)});
        const std::string file = dir.path("p.bin");
        test::writeImage(file, test::burnImage(kProgramWords), false);
        ASSERT_EQ(burnOfp(file.c_str(), 1, -1), 0);
        OFP_STATUS status{};
        ASSERT_EQ(GetStatus(&status, sizeof status, -1), 1);
        EXPECT_EQ(verifyOfp(file.c_str(), &status, *screenProgress(false), -1), c.result)
            << c.kind << "@" << c.block;
        std::size_t reads = 0;
        for (const e2e::Received& r : received()) reads += r.command == READ_MEMORY;
        EXPECT_EQ(reads, c.result == -2 ? std::size_t(c.block) : 3u)
            << "no block read after a failure";
        // Answers that come too late must not pass for the next one's.
        pass(0.4);
        EXPECT_EQ(verifyOfp(file.c_str(), &status, *screenProgress(false), -1), 0)
            << c.kind << "@" << c.block;
    }
};

TEST_P(VerifyOnBoard, FaultIsReportedAndTheNextVerifyIsClean) {
    faultIsReportedAndTheNextVerifyIsClean();
}

// The real waits against the program: a short answer keeps the host in its receive wait.
class VerifyOnRealBoard : public VerifyOnBoard {
  protected:
    VerifyOnRealBoard() { onRealClock = true; }
};

TEST_P(VerifyOnRealBoard, FaultIsReportedAndTheNextVerifyIsClean) {
    faultIsReportedAndTheNextVerifyIsClean();
}

INSTANTIATE_TEST_SUITE_P(RealWaits, VerifyOnRealBoard,
                         ::testing::Values(VerifyFault{"short", 2, -2}),
                         [](const ::testing::TestParamInfo<VerifyFault>& info) {
                             return std::string(info.param.kind) + "_at_block_" +
                                    std::to_string(info.param.block);
                         });

INSTANTIATE_TEST_SUITE_P(
    Faults, VerifyOnBoard,
    ::testing::Values(
        VerifyFault{"nak", 1, -2}, VerifyFault{"nak", 2, -2}, VerifyFault{"nak", 3, -2},
        VerifyFault{"silent", 1, -2}, VerifyFault{"silent", 2, -2}, VerifyFault{"silent", 3, -2},
        VerifyFault{"late", 1, -2}, VerifyFault{"late", 2, -2}, VerifyFault{"late", 3, -2},
        VerifyFault{"short", 1, -2}, VerifyFault{"short", 2, -2}, VerifyFault{"short", 3, -2},
        // A byte with a parity error fails its read: never one differing word.
        VerifyFault{"corrupt", 1, -2}, VerifyFault{"corrupt", 2, -2}, VerifyFault{"corrupt", 3, -2},
        VerifyFault{"stray", 1, 0}, VerifyFault{"stray", 2, 0}, VerifyFault{"stray", 3, 0}),
    [](const ::testing::TestParamInfo<VerifyFault>& info) {
        return std::string(info.param.kind) + "_at_block_" + std::to_string(info.param.block);
    });

// Two sections: 300 words (packets 1 to 3) and 1 word (packet 4); the run packet is 5.
std::vector<test::Section> loadImage() {
    return {test::patternSection(0x809800, kProgramWords), test::patternSection(0x4000, 1)};
}

TEST_F(OnBoard, LoadPutsEverySectionInRamAndRuns) {
    connect();
    const std::string file = dir.path("l.ser");
    test::writeImage(file, loadImage(), true);
    EXPECT_EQ(loadRamAndRunOfp(file.c_str(), *loopProgressFace(0), 0), 0);
    EXPECT_EQ(term.rowText(8), "          Section:  2  total packets:     1  Address: 00004000");
    EXPECT_EQ(term.rowText(9), "                                sent:     1");
    EXPECT_EQ(term.rowText(11), "          Load complete - Program started");
    std::uint32_t ram[128];
    ASSERT_EQ(GetDataBlock(READ_MEMORY, ram, 128, 0x809800 + 128, -1), 1);
    const test::Section first = loadImage()[0];
    EXPECT_EQ(std::vector<std::uint32_t>(ram, ram + 128),
              std::vector<std::uint32_t>(first.words.begin() + 128, first.words.begin() + 256));
    const std::vector<e2e::Received> got = sim->received();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[4].command, RUN_PROGRAM);
    EXPECT_EQ(got[4].aux, 0x809800u);
    EXPECT_EQ(got[4].length, 12);
    EXPECT_EQ(got[3].aux, 0x4000u);
    EXPECT_EQ(words(got[3].data), loadImage()[1].words);
}

struct LoadFault {
    const char* kind;
    int packet;  // 1 first, 2 middle, 4 last load packet, 5 the run packet
    std::int16_t result;
};
void PrintTo(const LoadFault& c, std::ostream* os) {
    *os << c.kind << " at packet " << c.packet;
}

class LoadOnBoard : public OnBoard, public ::testing::WithParamInterface<LoadFault> {
  protected:
    LoadOnBoard() { onRealClock = false; }
    void faultIsReportedAndNothingFollows() {
        const LoadFault& c = GetParam();
        connect({"--fault", std::string(c.kind) + "@" + std::to_string(c.packet)});
        const std::string file = dir.path("l.bin");
        test::writeImage(file, loadImage(), false);
        EXPECT_EQ(loadRamAndRunOfp(file.c_str(), *loopProgressFace(-1), -1), c.result)
            << c.kind << "@" << c.packet;
        const std::vector<e2e::Received> got = received();
        const bool failedLoad = c.result != 0 && c.packet < 5;
        EXPECT_EQ(got.size(), failedLoad ? std::size_t(c.packet) : 5u) << trace();
        EXPECT_EQ(term.rowText(11) == "          Load complete - Program started", c.result == 0);
        pass(0.4);
        std::uint32_t word = 0;
        EXPECT_EQ(GetDataBlock(READ_MEMORY, &word, 1, 0x4000, -1), 1) << "the line is clean again";
    }
};

TEST_P(LoadOnBoard, FaultIsReportedAndNothingFollows) {
    faultIsReportedAndNothingFollows();
}

// The real waits against the program: a silent board runs out the acknowledge waits.
class LoadOnRealBoard : public LoadOnBoard {
  protected:
    LoadOnRealBoard() { onRealClock = true; }
};

TEST_P(LoadOnRealBoard, FaultIsReportedAndNothingFollows) {
    faultIsReportedAndNothingFollows();
}

INSTANTIATE_TEST_SUITE_P(RealWaits, LoadOnRealBoard, ::testing::Values(LoadFault{"silent", 2, 1}),
                         [](const ::testing::TestParamInfo<LoadFault>& info) {
                             return std::string(info.param.kind) + "_at_packet_" +
                                    std::to_string(info.param.packet);
                         });

INSTANTIATE_TEST_SUITE_P(
    Faults, LoadOnBoard,
    ::testing::Values(LoadFault{"nak", 1, 1}, LoadFault{"nak", 2, 1}, LoadFault{"nak", 4, 1},
                      LoadFault{"nak", 5, 1}, LoadFault{"silent", 1, 1}, LoadFault{"silent", 2, 1},
                      LoadFault{"silent", 4, 1}, LoadFault{"silent", 5, 1}, LoadFault{"late", 1, 1},
                      LoadFault{"late", 2, 1}, LoadFault{"late", 4, 1}, LoadFault{"late", 5, 1},
                      // The acknowledge itself spoiled: no ACK, so a failure.
                      LoadFault{"corrupt", 1, 1}, LoadFault{"corrupt", 2, 1},
                      LoadFault{"corrupt", 4, 1}, LoadFault{"corrupt", 5, 1},
                      // A load packet has no answer data to cut short.
                      LoadFault{"short", 1, 0}, LoadFault{"short", 4, 0}, LoadFault{"stray", 1, 0},
                      LoadFault{"stray", 2, 0}, LoadFault{"stray", 4, 0}, LoadFault{"stray", 5, 0}),
    [](const ::testing::TestParamInfo<LoadFault>& info) {
        return std::string(info.param.kind) + "_at_packet_" + std::to_string(info.param.packet);
    });

using OnBoardDeathTest = OnBoard;

TEST_F(OnBoardDeathTest, LoadFileWithoutItsZeroSizeStopsTheProgram) {
    const std::string file = dir.path("l.bin");
    test::writeImage(file, loadImage(), false, false);
    connect();
    EXPECT_EXIT(
        {
            dup2(2, 1);
            platform::setTerminal(nullptr);
            loadRamAndRunOfp(file.c_str(), *progressFace(false, -1), -1);
        },
        ::testing::ExitedWithCode(255), "Error - unexpected end of file -1 \\.");
}

}  // namespace
