// The burn road end to end: the real quendar burns an image into quendar-sim from the
// command line; its exit status and messages, the packets the board saw and what it holds.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/images.h"
#include "target/packet.h"

namespace {

constexpr int kStatusPacket = 1;    // the start-up status query, then the burn packets
constexpr int kProgramWords = 300;  // BURN_FIRST, BURN_NEXT, BURN_LAST: packets 2, 3 and 4

class BurnRoad : public ::testing::Test {
  protected:
    void start(std::vector<std::string> faults = {}) {
        std::vector<std::string> options = {"--status", "active=-1", "--status", "size=0"};
        for (const std::string& f : faults) {
            options.push_back("--fault");
            options.push_back(f);
        }
        // A board of its own each time: a fresh trace and no state from an earlier one.
        const std::string home = dir.path("sim" + std::to_string(++sims));
        std::filesystem::create_directories(home);
        sim = std::make_unique<e2e::Sim>(home, options);
        ASSERT_TRUE(sim->ok()) << sim->error();
    }
    std::string image(bool hex, std::uint32_t words = kProgramWords) {
        const std::string name = dir.path(hex ? "prog.ser" : "prog.bin");
        test::writeImage(name, test::burnImage(words), hex);
        return name;
    }
    e2e::Run burn(const std::string& file, bool quiet = true) {
        std::vector<std::string> args = {"-l" + sim->line(), "-p" + file};
        if (quiet) args.push_back("-q");
        return e2e::runQuendar(args);
    }
    // The commands of the burn packets the board received.
    std::vector<int> burnCommands() const {
        std::vector<int> c;
        for (const e2e::Received& r : sim->received())
            if (r.command >= 4 && r.command <= 6) c.push_back(r.command);
        return c;
    }

    test::TempDir dir;
    std::unique_ptr<e2e::Sim> sim;
    int sims = 0;
};

TEST_F(BurnRoad, BurnsBothKindsAndTheBoardHoldsTheProgram) {
    for (bool hex : {true, false}) {
        start();
        const std::string file = image(hex);
        const e2e::Run run = burn(file, false);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("Reset target system now ..."), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Total packets:     3\n         sent:     3\nBurn complete\n"),
                  std::string::npos)
            << run.out;
        const std::vector<e2e::Received> got = sim->received();
        ASSERT_EQ(got.size(), 4u) << sim->trace();
        EXPECT_EQ(got[0].command, GET_STATUS);
        EXPECT_EQ(got[0].length, 12);
        const int lengths[] = {524, 524, 12 + 176};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(got[std::size_t(i + 1)].command, BURN_FIRST + i);
            EXPECT_EQ(got[std::size_t(i + 1)].length, lengths[i]);
            EXPECT_EQ(got[std::size_t(i + 1)].aux, 0u);
        }
        sim->stop();
        EXPECT_EQ(sim->statusField("size"), kProgramWords);
        EXPECT_NE(sim->statusField("active"), 0xFFFFFFFF);
    }
}

TEST_F(BurnRoad, GetStatusGoesOutAsTheWorkedExample) {
    start();
    burn(image(false));
    EXPECT_NE(sim->trace().find("rx 1 GET_STATUS(8) len=12 blk=0 aux=0x00000000 sum=ok data=\n"),
              std::string::npos)
        << sim->trace();
}

TEST_F(BurnRoad, MissingFile) {
    start();
    const std::string file = dir.path("absent.ser");
    const e2e::Run run = burn(file);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("File, " + file + ", not found\n"), std::string::npos) << run.out;
    EXPECT_TRUE(burnCommands().empty());
}

TEST_F(BurnRoad, WithoutABurnFileTheLoopRunsUntilTheEndOfInput) {
    start();
    const e2e::Run run = e2e::runQuendar({"-l" + sim->line(), "-q"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Terminated"), std::string::npos) << run.out;
    EXPECT_TRUE(burnCommands().empty());
}

struct FaultCase {
    const char* name;  // the fault, as quendar-sim takes it
    int exitStatus;
    std::vector<int> burnPackets;  // the burn packets the board received
    bool stored;                   // the board took the whole burn (only its answer was spoiled)
};
// Shown by the test's name already; keeps gtest from dumping the bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

// "nak@3" as a test name: nak_at_3.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = info.param.name ? info.param.name : "";
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

class BurnRoadFault : public BurnRoad, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(BurnRoadFault, IsReportedAndNothingFollows) {
    const FaultCase& c = GetParam();
    start({c.name});
    const std::string file = image(true);
    const e2e::Run run = burn(file);
    EXPECT_EQ(run.status, c.exitStatus) << run.out << run.err;
    const bool reported =
        run.out.find("Error during burn of file: " + file + "\n") != std::string::npos;
    EXPECT_EQ(reported, c.exitStatus != 0) << run.out;
    EXPECT_EQ(burnCommands(), c.burnPackets) << sim->trace();
    sim->stop();
    EXPECT_EQ(sim->statusField("size"), c.stored ? kProgramWords : 0);
}

const std::vector<int> kAll = {BURN_FIRST, BURN_NEXT, BURN_LAST};
INSTANTIATE_TEST_SUITE_P(
    Faults, BurnRoadFault,
    ::testing::Values(
        FaultCase{"nak@2", 1, {BURN_FIRST}, false},
        FaultCase{"nak@3", 1, {BURN_FIRST, BURN_NEXT}, false}, FaultCase{"nak@4", 1, kAll, false},
        FaultCase{"silent@2", 1, {BURN_FIRST}, false},
        FaultCase{"silent@3", 1, {BURN_FIRST, BURN_NEXT}, false},
        FaultCase{"silent@4", 1, kAll, false}, FaultCase{"late@2", 1, {BURN_FIRST}, false},
        FaultCase{"late@3", 1, {BURN_FIRST, BURN_NEXT}, false},
        // Carried out, but acknowledged after quendar gave up on it.
        FaultCase{"late@4", 1, kAll, true}, FaultCase{"corrupt@2", 1, {BURN_FIRST}, false},
        FaultCase{"corrupt@3", 1, {BURN_FIRST, BURN_NEXT}, false},
        // The board burned it all and only the last ACK was spoiled: still a
        // failure for quendar, which cannot know better.
        FaultCase{"corrupt@4", 1, kAll, true}, FaultCase{"stray@2", 0, kAll, true},
        FaultCase{"stray@3", 0, kAll, true}, FaultCase{"stray@4", 0, kAll, true},
        // A short status answer at start-up is not the burn's business.
        // A burn packet has no answer data to cut short.
        FaultCase{"short@1", 0, kAll, true}, FaultCase{"short@2", 0, kAll, true},
        FaultCase{"short@3", 0, kAll, true}, FaultCase{"short@4", 0, kAll, true}),
    caseName<FaultCase>);

struct BrokenImage {
    const char* name;
    std::string message;
    std::size_t burnPackets;
};
void PrintTo(const BrokenImage& c, std::ostream* os) {
    *os << c.name;
}

class BurnRoadBrokenImage : public BurnRoad, public ::testing::WithParamInterface<BrokenImage> {};

TEST_P(BurnRoadBrokenImage, StopsWithStatus255AndReleasesTheLine) {
    const BrokenImage& c = GetParam();
    start();
    std::vector<test::Section> sections = test::burnImage(kProgramWords);
    // Decoded bytes before the program section's data: four sections and its size and address.
    std::uintmax_t head = 8;
    for (int i = 0; i < 4; ++i) head += 8 + 4 * sections[std::size_t(i)].words.size();
    std::string file;
    const std::string name = c.name;
    if (name == "four sections") {
        sections.pop_back();
        file = dir.path("broken.ser");
        test::writeImage(file, sections, true);
    } else if (name == "size larger than its data") {
        file = dir.path("broken.bin");
        test::writeImage(file, sections, false, false);
        std::filesystem::resize_file(file, head + 200 * 4);  // 300 words claimed, 200 there
    } else {
        file = dir.path("broken.ser");
        test::writeImage(file, sections, true);
        // A letter that is no hex digit in the second packet's data (32 pairs to a line).
        const std::uintmax_t byte = head + 600;
        std::FILE* f = std::fopen(file.c_str(), "r+b");
        std::fseek(f, long(byte / 32 * 65 + byte % 32 * 2), SEEK_SET);
        std::fputc('Z', f);
        std::fclose(f);
    }
    const e2e::Run run = burn(file);
    EXPECT_EQ(run.status, 255) << run.out << run.err;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    EXPECT_EQ(burnCommands().size(), c.burnPackets) << sim->trace();
    EXPECT_NE(sim->trace().find("-- line closed"), std::string::npos);
    sim->stop();
    EXPECT_EQ(sim->statusField("size"), 0) << "an unfinished burn stores no program";
}

INSTANTIATE_TEST_SUITE_P(
    Images, BurnRoadBrokenImage,
    ::testing::Values(BrokenImage{"four sections", "Error - unexpected end of file -1 .", 0},
                      BrokenImage{"size larger than its data",
                                  "Error - unexpected end of file -1 .", 1},
                      BrokenImage{"malformed hex pair", "Error - not a hex pair: ", 1}),
    caseName<BrokenImage>);

}  // namespace
