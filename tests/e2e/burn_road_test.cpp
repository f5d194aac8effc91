// The burn road end to end: the real quendar burns an image into quendar-sim from the
// command line; its exit status and messages, the packets the board saw and what it holds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "board/packet.h"
#include "e2e_support.h"
#include "support/images.h"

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

// A board woken once stays awake when its client goes, as a real one nobody reset.
TEST_F(BurnRoad, ABoardWokenOnceTakesABurnWithoutTheHandshake) {
    start();
    const std::string file = image(true);
    ASSERT_EQ(burn(file).status, 0);
    const e2e::Run run = e2e::runQuendar({"-l" + sim->line(), "-n", "-q", "-p" + file}, 20);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(burnCommands().size(), 6u) << sim->trace();
}

// --after boot leaves the board running its new program: the boot packet follows a good burn
// (and nothing follows a failed one); --after reset runs the reset again, here a command that
// sees the line's name.
TEST_F(BurnRoad, AfterTheBurnTheBoardIsBootedOrResetOnlyWhenTheBurnSucceeded) {
    const std::string resets = dir.path("resets.txt");
    const std::string command = "echo \"$QUENDAR_LINE\" >> '" + resets + "'";
    struct Case {
        const char* name;
        std::vector<std::string> fault, options;
        int status;
        bool booted;
        int resetRuns;
        std::string outEnd;
    };
    const Case cases[] = {
        {"boot", {}, {"--after", "boot"}, 0, true, 0, "Burn complete\nTarget system booted\n"},
        {"boot, quiet", {}, {"--after", "boot", "-q"}, 0, true, 0, ""},
        {"boot after a NAKed packet", {"nak@3"}, {"--after", "boot"}, 1, false, 0, ""},
        {"reset",
         {},
         {"--reset-command", command, "--after", "reset"},
         0,
         false,
         2,
         "Burn complete\nTarget system reset\n"},
        {"a failed boot", {"nak@5"}, {"--after", "boot"}, 1, true, 0, "Burn complete\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(resets);
        start(c.fault);
        std::vector<std::string> args = {"-l" + sim->line(), "-p" + image(true)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const e2e::Run run = e2e::runQuendar(args);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        const std::vector<e2e::Received> got = sim->received();
        ASSERT_FALSE(got.empty()) << sim->trace();
        EXPECT_EQ(got.back().command == BOOT_DEFAULT, c.booted) << sim->trace();
        if (c.booted) {
            EXPECT_EQ(got[got.size() - 2].command, BURN_LAST) << sim->trace();
        }
        std::ifstream in(resets);
        std::string line;
        int runs = 0;
        while (std::getline(in, line)) {
            EXPECT_EQ(line, sim->line());
            ++runs;
        }
        EXPECT_EQ(runs, c.resetRuns);
        EXPECT_EQ(run.out.substr(run.out.size() - std::min(run.out.size(), c.outEnd.size())),
                  c.outEnd)
            << run.out;
        if (c.booted && c.status != 0) {
            EXPECT_NE(run.err.find("quendar: --after boot: the board did not acknowledge the "
                                   "boot packet\n"),
                      std::string::npos)
                << run.err;
        }
        if (c.resetRuns > 0) {
            EXPECT_NE(run.out.find("\nResetting target system (reset command) ..."),
                      std::string::npos)
                << run.out;
        }
    }
}

TEST_F(BurnRoad, MissingFile) {
    start();
    const std::string file = dir.path("absent.ser");
    const e2e::Run run = burn(file);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("File, " + file + ", not found\n"), std::string::npos) << run.err;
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
        run.err.find("Error during burn of file: " + file + "\n") != std::string::npos;
    EXPECT_EQ(reported, c.exitStatus != 0) << run.err;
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

// A signal that ends a burn says how far it got: the board's program is then incomplete.
class BurnRoadSignal : public BurnRoad, public ::testing::WithParamInterface<const char*> {};

TEST_P(BurnRoadSignal, SaysThePacketTheBurnWasInterruptedAfter) {
    start();
    sim->stop();
    // A slow board: a quarter of a second to write each packet.
    const std::string home = dir.path("slow");
    std::filesystem::create_directories(home);
    sim = std::make_unique<e2e::Sim>(home, std::vector<std::string>{"--burn-ms", "250"});
    ASSERT_TRUE(sim->ok()) << sim->error();
    const std::string file = dir.path("prog.ser");
    test::writeImage(file, test::burnImage(1500), true);  // 12 packets
    // Sent once the board has taken BURN_NEXT (packet 3, after the status query and
    // BURN_FIRST): by then BURN_FIRST was acknowledged.
    const std::string script = "'" + std::string(e2e::quendarPath()) + "' -q -l" + sim->line() +
                               " -p" + file + " & pid=$!; until grep -q '^rx 3 ' " + home +
                               "/trace.txt; do sleep 0.02; done; kill -" + GetParam() +
                               " $pid; wait $pid";
    const e2e::Run run = e2e::runProgram({"sh", "-c", script}, 30);
    EXPECT_NE(run.status, 0);
    const std::regex said(
        "\nquendar: burn interrupted after packet [12] of 12; the board's program is "
        "incomplete\n");
    EXPECT_TRUE(std::regex_search(run.err, said)) << run.err;
    EXPECT_LT(burnCommands().size(), 12u);
}

INSTANTIATE_TEST_SUITE_P(Signals, BurnRoadSignal, ::testing::Values("INT", "TERM", "HUP"),
                         [](const auto& info) { return std::string(info.param); });

// A short or garbled image is found before the handshake: the operator does not reset the
// board for nothing, and the board sees nothing at all, let alone a burn packet.
struct BrokenImage {
    const char* name;
    std::vector<test::Section> sections;  // written without the closing zero size
    std::string first;                    // the reader's line on standard output
    std::string second;                   // where it ends, on standard error, after the name
};
std::vector<test::Section> firstSections(std::size_t n) {
    std::vector<test::Section> s = test::burnImage(kProgramWords);
    s.resize(n);
    return s;
}

std::vector<test::Section> claiming(std::size_t section, std::int64_t words) {
    std::vector<test::Section> s = test::burnImage(kProgramWords);
    s[section - 1].claimed = words;
    return s;
}

const std::string kEof = "Error - unexpected end of file -1 .\n";
const std::string kTooLarge = "Error - the image is larger than any board .\n";
const std::string kFiveSections = ", but a program image has five sections, the fifth the program";

std::vector<BrokenImage> brokenImages() {
    std::vector<BrokenImage> cases = {
        {"empty", {}, kEof, ": holds no section" + kFiveSections},
        {"section_5_short_by_100_words", claiming(5, kProgramWords + 100), kEof,
         ": ends in section 5: its size promises 400 words, 300 found"},
        {"section_5_short_by_one_word", claiming(5, kProgramWords + 1), kEof,
         ": ends in section 5: its size promises 301 words, 300 found"},
        // No board holds more than 2^24 words: sizes that promise more are refused from the
        // sizes alone, the data unread; 16 + 3 + 1 + 130 words stand before the program.
        {"size_FFFFFFFF", claiming(2, 0xFFFFFFFF), kTooLarge,
         ": its sizes promise 4294967311 words by section 2, a board holds at most 16777216"},
        {"sizes_one_word_over_2_to_the_24", claiming(5, (1 << 24) - 149), kTooLarge,
         ": its sizes promise 16777217 words by section 5, a board holds at most 16777216"},
        {"sizes_of_2_to_the_24_are_read", claiming(5, (1 << 24) - 150), kEof,
         ": ends in section 5: its size promises 16777066 words, 300 found"},
    };
    for (std::size_t n = 1; n <= 4; ++n) {
        cases.push_back({nullptr, firstSections(n), kEof,
                         ": ends after section " + std::to_string(n) + kFiveSections});
    }
    return cases;
}

class BurnRoadBrokenImage : public BurnRoad, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(BurnRoadBrokenImage, IsRefusedBeforeTheHandshakeWithStatus255) {
    const BrokenImage c = brokenImages()[GetParam()];
    for (bool hex : {true, false}) {
        SCOPED_TRACE(hex ? "hex text" : "raw");
        start();
        const std::string file = dir.path(hex ? "broken.ser" : "broken.bin");
        test::writeImage(file, c.sections, hex, false);
        const e2e::Run run = burn(file, false);
        EXPECT_EQ(run.status, 255) << run.out << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.first + "quendar: " + file + c.second + "\n");
        EXPECT_EQ(sim->trace().find("rx "), std::string::npos) << sim->trace();
    }
}

INSTANTIATE_TEST_SUITE_P(Images, BurnRoadBrokenImage,
                         ::testing::Range<std::size_t>(0, brokenImages().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             const BrokenImage c = brokenImages()[info.param];
                             return c.name
                                        ? std::string(c.name)
                                        : "only_" + std::to_string(c.sections.size()) + "_sections";
                         });

// A letter that is no hex digit, in word 150 of the program section (32 pairs to a line).
TEST_F(BurnRoad, AMalformedHexPairIsRefusedBeforeTheHandshake) {
    start();
    const std::string file = image(true);
    std::uintmax_t byte = 8 + 600;
    for (const test::Section& s : test::burnImage(kProgramWords)) byte += 8 + 4 * s.words.size();
    byte -= 8 + 4 * kProgramWords;
    std::FILE* f = std::fopen(file.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, long(byte / 32 * 65 + byte % 32 * 2), SEEK_SET);
    std::fputc('Z', f);
    std::fclose(f);
    const e2e::Run run = burn(file);
    EXPECT_EQ(run.status, 255) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("Error - not a hex pair: 0x5A 0x", 0), 0u) << run.err;
    const std::string where = "quendar: " + file + ": not hex text in word 150 of section 5\n";
    ASSERT_GE(run.err.size(), where.size());
    EXPECT_EQ(run.err.substr(run.err.size() - where.size()), where);
    EXPECT_EQ(sim->trace().find("rx "), std::string::npos) << sim->trace();
}

// The board's program area, as its status record gives it, bounds the program: one word more
// is refused before the first packet, naming both sizes; exactly as many is burned.
TEST_F(BurnRoad, AProgramLargerThanTheProgramAreaIsRefusedBeforeAnyBurnPacket) {
    for (std::uint32_t words : {kProgramWords + 1u, std::uint32_t(kProgramWords)}) {
        const std::vector<std::string> area = {"--status",
                                               "promAvail=" + std::to_string(kProgramWords)};
        std::vector<std::string> options = {"--status", "active=-1", "--status", "size=0"};
        options.insert(options.end(), area.begin(), area.end());
        const std::string home = dir.path("area" + std::to_string(words));
        std::filesystem::create_directories(home);
        sim = std::make_unique<e2e::Sim>(home, options);
        ASSERT_TRUE(sim->ok()) << sim->error();
        const std::string file = image(true, words);
        const e2e::Run run = burn(file);
        if (words > kProgramWords) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "quendar: " + file +
                                   ": the program is 301 words, the board's program area holds "
                                   "300; nothing burned\n");
            EXPECT_TRUE(burnCommands().empty()) << sim->trace();
            EXPECT_NE(sim->trace().find("GET_STATUS"), std::string::npos);
        } else {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(burnCommands().size(), 3u);
        }
    }
}

// A board pulled in the middle of a burn: the loss and its reason are what the operator is
// told, not the record's failed attempts to bring the line back in step after it.
TEST_F(BurnRoad, APulledLineIsToldAsLostWithNothingAfterTheBurnsError) {
    start();
    sim->stop();
    const std::string home = dir.path("pulled");
    std::filesystem::create_directories(home);
    sim = std::make_unique<e2e::Sim>(home, std::vector<std::string>{"--burn-ms", "250"});
    ASSERT_TRUE(sim->ok()) << sim->error();
    const std::string line = sim->line();
    const std::string file = dir.path("prog.ser");
    test::writeImage(file, test::burnImage(1500), true);  // 12 packets
    std::thread puller([&] {
        const auto t0 = std::chrono::steady_clock::now();
        while (sim->trace().find("rx 3 ") == std::string::npos &&
               std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sim->stop();
    });
    const e2e::Run run =
        e2e::runQuendar({"-l" + line, "-q", "-p" + file, "--record", dir.path("burns.jsonl")}, 40);
    puller.join();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Serial line " + line +
                           " lost: hung up or removed\nError during burn of file: " + file + "\n");
}

// What is not a regular file is reported like a missing one, with the reason on a second line,
// before the handshake.
TEST_F(BurnRoad, WhatIsNotARegularFileIsNotFound) {
    const std::string directory = dir.path("adir.ser");
    std::filesystem::create_directories(directory);
    const std::string fifo = dir.path("pipe.ser");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string file;
        std::string why;
    };
    const Case cases[] = {
        {directory, "is a directory"},
        {fifo, "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {"/dev/urandom", "not a regular file"},
        {dir.path("absent.ser"), "no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        start();
        const e2e::Run run = e2e::runQuendar({"-l" + sim->line(), "-p" + c.file}, 20);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "File, " + c.file + ", not found\nquendar: " + c.file + ": " + c.why + "\n");
        EXPECT_EQ(sim->trace().find("rx "), std::string::npos) << sim->trace();
    }
}

// Names from outside reach standard error with their control bytes shown as '?', UTF-8 whole:
// a -p name or a QUENDAR_RECORD value holding an escape sequence neither clears the operator's
// terminal nor sets its title.
TEST_F(BurnRoad, NamesFromOutsideCannotDriveTheTerminal) {
    const std::string esc = "\x1b[2J\x1b]0;t\a";
    const std::string shown = "?[2J?]0;t?";
    const std::string utf8 = dir.path("\xc3\xa9t\xc3\xa9-");  // été-
    start();
    const e2e::Run burn = e2e::runQuendar({"-l" + sim->line(), "-p" + utf8 + esc + ".ser"}, 20);
    EXPECT_EQ(burn.status, 1);
    EXPECT_EQ(burn.err, "File, " + utf8 + shown + ".ser, not found\nquendar: " + utf8 + shown +
                            ".ser: no such file\n");
    const e2e::Run record = e2e::runProgram(
        {"env", "QUENDAR_RECORD=" + utf8 + esc + "/r", e2e::quendarPath(), "-l" + sim->line()}, 20);
    EXPECT_EQ(record.status, 1);
    EXPECT_EQ(record.err,
              "quendar: cannot open the record file " + utf8 + shown + "/r: no such file\n");
    EXPECT_EQ(burn.out + record.out, "");
    EXPECT_EQ(sim->trace().find("rx "), std::string::npos) << sim->trace();
}

// Root reads every file whatever its mode, so the tool runs as nobody for this one.
TEST_F(BurnRoad, AnUnreadableFileIsNotFound) {
    const std::string file = image(true);
    ::chmod(file.c_str(), 0);
    std::vector<std::string> command;
    if (::geteuid() == 0) {
        if (::access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "running as root and no setpriv to drop the privilege";
        ::chmod(dir.path("").c_str(), 0755);
        command = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    command.push_back(e2e::quendarPath());
    command.push_back("-l/nonexistent/line");
    command.push_back("-p" + file);
    const e2e::Run run = e2e::runProgram(command, 20);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "File, " + file + ", not found\nquendar: " + file + ": permission denied\n");
}

}  // namespace
