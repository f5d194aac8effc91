// The program and test commands through the whole loop, on the fake terminal and the fake
// target: the packets they send, the screens they leave and every failure message, after
// which the next command works.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "board/ofpfile.h"
#include "board/packet.h"
#include "loop_fixture.h"
#include "support/images.h"

namespace {

using test::AnswerByte;
using test::Screen;

constexpr std::uint32_t kStart = 0x400000;
constexpr std::uint32_t kWords = 300;  // three blocks, three burn packets
const std::string kKey = "\a ";        // one key press
const std::vector<AnswerByte> kNak = {{test::kNakByte, 0.0}};
const std::vector<AnswerByte> kSilence = {};
const std::vector<AnswerByte> kShort = {{test::kAckByte, 0.0}, {'o', 0.0}, {'k', 0.0}};

std::string at(int col, const std::string& text) {
    return std::string(std::size_t(col), ' ') + text;
}
// Row 21 of test::reverseCells() for a message of n characters from column col.
std::string reverseRun(int col, std::size_t n) {
    return std::string(std::size_t(col), ' ') + std::string(n, 'R');
}

class ProgCmds : public test::LoopTest {
  protected:
    void SetUp() override {
        link.status.width = 4;
        link.status.start = kStart;
        link.status.active = 1;
        link.status.size = std::int32_t(kWords);
        link.status.promAvail = 0x20000;  // room for every program of these tests
        status = link.status;
        program = test::burnImage(kWords);
        for (std::uint32_t i = 0; i < kWords; ++i) link.memory[kStart + i] = program[4].words[i];
    }
    void TearDown() override { sel_bin_file = 0; }

    // The burnt image as a file, with the program words at `spoiled` changed.
    std::string imageFile(const std::string& name, const std::vector<std::uint32_t>& spoiled = {}) {
        std::vector<test::Section> copy = program;
        for (std::uint32_t i : spoiled) copy[4].words[i] ^= 0x00010000;
        test::writeImage(dir.path(name), copy, true);
        return dir.path(name);
    }
    std::vector<int> commands() const {
        std::vector<int> c;
        for (const test::SentPacket& p : link.sent) c.push_back(p.command());
        return c;
    }

    test::TempDir dir;
    std::vector<test::Section> program;
};

// A case prints as its name (in test names and failure messages).
template <typename Case>
auto operator<<(std::ostream& os, const Case& c) -> decltype(c.name, os) {
    return os << c.name;
}

template <typename Case>
class ProgCase : public ProgCmds, public ::testing::WithParamInterface<Case> {};

auto byName = [](const auto& info) { return std::string(info.param.name); };

// --- BO, ER and MP: one packet without data ---

struct SinglePacketCase {
    const char* name;
    const char* line;
    std::int32_t type;  // of the status record the loop holds
    int command;
    std::uint32_t aux;
    float wait;
};
using SinglePacket = ProgCase<SinglePacketCase>;

TEST_P(SinglePacket, SendsItsPacketAndShowsNothing) {
    const SinglePacketCase& c = GetParam();
    status.type = c.type;
    run({c.line});
    ASSERT_EQ(link.sent.size(), 1u);
    const test::SentPacket& p = link.sent[0];
    EXPECT_EQ(p.command(), c.command);
    EXPECT_EQ(p.length(), kPacketHeadBytes);
    EXPECT_EQ(p.blockNum(), 0);
    EXPECT_EQ(p.aux(), c.aux);
    const std::vector<float> waits = link.exchangeWaits();
    ASSERT_FALSE(waits.empty());
    EXPECT_FLOAT_EQ(waits[0], c.wait);
    EXPECT_TRUE(term.atKey.empty()) << "an acknowledged packet asks for no key";
    EXPECT_EQ(beforeLine(1)[21], "");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SinglePacket,
    ::testing::Values(SinglePacketCase{"Boot", "BO", 0, BOOT_DEFAULT, 0, 2.0f},
                      SinglePacketCase{"Erase", "ER", 0, ERASE_EEPROM, 0, 2.0f},
                      SinglePacketCase{"EraseSlowType", "ER", 1, ERASE_EEPROM, 0, 12.0f},
                      // The low 16 bits, widened with their sign.
                      SinglePacketCase{"PageMapBit15", "MP 12348001", 0, SET_PAGE_MAP, 0xFFFF8001u,
                                       2.0f},
                      SinglePacketCase{"PageMap", "MP 7fff", 0, SET_PAGE_MAP, 0x7FFFu, 2.0f}),
    byName);

struct FailedPacketCase {
    const char* name;
    const char* line;
    int command;
    std::vector<AnswerByte> answer;
};
using SinglePacketFails = ProgCase<FailedPacketCase>;

TEST_P(SinglePacketFails, SaysMiscCommErrorThenTheNextCommandWorks) {
    link.script[1] = GetParam().answer;
    run({GetParam().line, kKey, "DS"});
    ASSERT_EQ(term.atKey.size(), 1u);
    const std::string message = "Misc - comm error - press any key to continue";
    EXPECT_EQ(term.atKey[0][21], at(10, message));
    EXPECT_EQ(term.reverseAtKey[0][21], reverseRun(10, message.size()));
    // The status query that brings the line back in step, then DS's.
    EXPECT_EQ(commands(), (std::vector<int>{GetParam().command, GET_STATUS, GET_STATUS}));
    EXPECT_EQ(beforeLine(2)[21], "") << "rows 21 to 24 are cleared after the key";
    EXPECT_EQ(beforeLine(2)[11], "     Program #1: 0x00000000 - 300 words starting at 0x400000");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SinglePacketFails,
    ::testing::Values(FailedPacketCase{"BootNak", "BO", BOOT_DEFAULT, kNak},
                      FailedPacketCase{"EraseSilent", "ER", ERASE_EEPROM, kSilence},
                      FailedPacketCase{"PageMapNak", "MP 1", SET_PAGE_MAP, kNak}),
    byName);

// --- RT ---

struct RamTestReplyCase {
    const char* name;
    const char* replies;
    const char* message;  // nullptr: the test runs
};
using RamTestReplies = ProgCase<RamTestReplyCase>;

TEST_P(RamTestReplies, AreCheckedPatternFirst) {
    const RamTestReplyCase& c = GetParam();
    run({std::string("RT ") + c.replies, kKey});
    if (c.message == nullptr) {
        ASSERT_EQ(link.sent.size(), 1u);
        EXPECT_EQ(link.sent[0].command(), RAM_TEST);
        return;
    }
    EXPECT_TRUE(link.sent.empty());
    ASSERT_FALSE(term.atKey.empty());
    const std::string shown = std::string(c.message) + " Press any key to continue";
    EXPECT_EQ(term.atKey[0][21], at(20, shown));
    EXPECT_EQ(term.reverseAtKey[0][21], reverseRun(20, shown.size()));
    EXPECT_EQ(beforeLine(1)[21], "");
}

const char kBadPattern[] = "Invalid pattern type.";
const char kBadSize[] = "Invalid memory size.";

INSTANTIATE_TEST_SUITE_P(
    Cases, RamTestReplies,
    ::testing::Values(RamTestReplyCase{"PatternZeroAndBitsTooMany", "0 400000 25", kBadPattern},
                      RamTestReplyCase{"PatternSeven", "7 400000 5", kBadPattern},
                      RamTestReplyCase{"PatternNegative", "-1 400000 5", kBadPattern},
                      // Beyond 16 bits a reply must not wrap into the range (65537 is not 1).
                      RamTestReplyCase{"PatternBeyond16Bits", "65537 400000 5", kBadPattern},
                      RamTestReplyCase{"BitsTwenty", "3 400000 20", kBadSize},
                      RamTestReplyCase{"BitsNegative", "3 400000 -1", kBadSize},
                      RamTestReplyCase{"BitsBeyond16Bits", "3 400000 65541", kBadSize},
                      RamTestReplyCase{"LargestRuns", "6 400000 19", nullptr},
                      RamTestReplyCase{"SmallestRuns", "1 400000 0", nullptr}),
    byName);

TEST_F(ProgCmds, RamTestPacketAndScreen) {
    link.ramTest = TEST_STATUS{1, 2, 3, 0x123456, 1024, 0x809C00, 6, 0, 0, 0};
    // The address's top byte gives way to the bit count.
    run({"RT 3 AB123456 10"});
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].blockNum(), 3);
    EXPECT_EQ(link.sent[0].aux(), 0x0A123456u);
    const Screen& s = beforeLine(1);
    EXPECT_EQ(s[5], "     RAM Test Results");
    EXPECT_EQ(s[7], "     Test Type: 3  Start Address: 00123456  # Words: 1024");
    EXPECT_EQ(s[8], "     # of Failures: 2");
    EXPECT_EQ(s[12], "     Fail buffer:  00809c00, # of words: 00000006");
    EXPECT_EQ(s[21], "");
    EXPECT_TRUE(term.atKey.empty());
}

TEST_F(ProgCmds, RamTestRepliesThatDoNotScanKeepTheLastValues) {
    run({"RT 2 1000 5", "RT x y z", "RT 4 . 6"});
    ASSERT_EQ(link.sent.size(), 3u);
    EXPECT_EQ(link.sent[1].blockNum(), 2);
    EXPECT_EQ(link.sent[1].aux(), 0x05001000u);
    EXPECT_EQ(link.sent[2].blockNum(), 4);
    EXPECT_EQ(link.sent[2].aux(), 0x06001000u);
}

// --- DS and RT: the query fails ---

struct QueryFailureCase {
    const char* name;
    const char* line;
    std::vector<AnswerByte> answer;
    const char* row5;  // the display is shown all the same
    bool noCount;      // a RAM test's display shows no count that did not come
};
using QueryFails = ProgCase<QueryFailureCase>;

TEST_P(QueryFails, ShowsTheDisplayThenTheMessageThenTheNextCommandWorks) {
    const QueryFailureCase& c = GetParam();
    link.script[1] = c.answer;
    run({c.line, kKey, "DS"});
    ASSERT_EQ(term.atKey.size(), 1u);
    EXPECT_EQ(term.atKey[0][5], c.row5);
    if (c.noCount) {
        for (int r = 6; r <= 20; ++r) EXPECT_EQ(term.atKey[0][r], "") << "row " << r;
    }
    const std::string message = "Status - comm error - press any key to continue";
    EXPECT_EQ(term.atKey[0][21], at(10, message));
    EXPECT_EQ(term.reverseAtKey[0][21], reverseRun(10, message.size()));
    // The board answers again: the line is brought back in step, the next status display
    // works and asks for no key.
    ASSERT_EQ(link.sent.size(), 3u);
    EXPECT_EQ(beforeLine(2)[11], "     Program #1: 0x00000000 - 300 words starting at 0x400000");
    EXPECT_EQ(beforeLine(2)[21], "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueryFails,
    ::testing::Values(
        QueryFailureCase{"StatusNak", "DS", kNak, "     C31 Boot Loader:", false},
        QueryFailureCase{"StatusSilent", "DS", kSilence, "     C31 Boot Loader:", false},
        // The two bytes that came are not kept: the record stays as it was.
        QueryFailureCase{"StatusShort", "DS", kShort, "     C31 Boot Loader:", false},
        QueryFailureCase{"RamTestNak", "RT 1 0 4", kNak, "     RAM Test Results", true},
        QueryFailureCase{"RamTestShort", "RT 1 0 4", kShort, "     RAM Test Results", true}),
    byName);

class StatusFailureBox : public ProgCmds, public ::testing::WithParamInterface<int> {};

// A DS whose query failed shows the record as it stood, marked as possibly stale at every
// level; the console box of the diagnostics comes above level 0 only.
TEST_P(StatusFailureBox, MarksTheRecordAtEveryLevelAndBoxesItAboveZero) {
    const int level = GetParam();
    link.script[1] = kNak;
    if (level < 0) {
        run({"DS", kKey});
    } else {  // the turn's wait before DS; DS's own wait, its failure message, the next turn's
        run({"DL " + std::to_string(level), kKey, "DS", kKey, kKey, kKey});
    }
    const std::size_t failure = level < 0 ? 0 : 2;
    ASSERT_EQ(term.atKey.size(), level < 0 ? 1u : 4u);
    const Screen& shown = term.atKey[failure];
    EXPECT_EQ(shown[21], at(10, "Status - comm error - press any key to continue"));
    EXPECT_EQ(shown[11], "     Program #1: 0x00000000 - 300 words starting at 0x400000");
    EXPECT_EQ(shown[16], "");
    EXPECT_EQ(shown[17], "     ************************************************");
    EXPECT_EQ(shown[18], "     *    ERROR: data displayed may be invalid      *");
    EXPECT_EQ(shown[19], "     ************************************************");
    EXPECT_EQ(shown[20], "");
    const bool box = term.out().find("\n*    ERROR: data displayed may be invalid      *\n") !=
                     std::string::npos;
    EXPECT_EQ(box, level > 0) << term.out();
}

INSTANTIATE_TEST_SUITE_P(Levels, StatusFailureBox, ::testing::Values(-1, 0, 1));

TEST_F(ProgCmds, StatusAtLevelZeroWaitsBeforeTheDisplay) {
    // The turn's wait before DS; DS's own wait, then the next turn's.
    run({"DL 0", kKey, "DS", kKey, kKey});
    ASSERT_EQ(term.atKey.size(), 3u);
    EXPECT_EQ(term.atKey[1][5], "") << "the display comes after the key";
    EXPECT_EQ(term.atKey[2][5], "     C31 Boot Loader:");
}

TEST_F(ProgCmds, StatusRefreshesTheRecordThatEraseReads) {
    link.status.type = 1;  // the board's EEPROM is slow to erase; the loop does not know yet
    run({"ER", "DS", "ER"});
    ASSERT_EQ(commands(), (std::vector<int>{ERASE_EEPROM, GET_STATUS, ERASE_EEPROM}));
    EXPECT_EQ(status.type, 1);
    const std::vector<float> waits = link.exchangeWaits();
    ASSERT_EQ(waits.size(), 4u);  // ER's acknowledge, DS's acknowledge and answer, ER's
    EXPECT_FLOAT_EQ(waits[0], 2.0f);
    EXPECT_FLOAT_EQ(waits[3], 12.0f);
}

// --- VE ---

struct VerifySummaryCase {
    const char* name;
    std::vector<std::uint32_t> spoiled;
    const char* message;
};
using VerifySummary = ProgCase<VerifySummaryCase>;

TEST_P(VerifySummary, FollowsTheListingWithThePromptRightBehind) {
    const VerifySummaryCase& c = GetParam();
    const std::string file = imageFile("v.ser", c.spoiled);
    run({"VE " + file, kKey});
    ASSERT_EQ(term.atKey.size(), 1u);
    const Screen& s = term.atKey[0];
    EXPECT_EQ(s[5], at(32, "Verify in Progress"));
    EXPECT_EQ(s[6], at(34, file));
    const std::string shown = std::string(c.message) + " Press any key to continue";
    EXPECT_EQ(s[21], at(10, shown));
    EXPECT_EQ(term.reverseAtKey[0][21], reverseRun(10, shown.size()));
    EXPECT_EQ(s[8].empty(), c.spoiled.empty());
    EXPECT_EQ(beforeLine(1)[21], "");
    EXPECT_EQ(commands(), (std::vector<int>{GET_STATUS, READ_MEMORY, READ_MEMORY, READ_MEMORY}));
}

INSTANTIATE_TEST_SUITE_P(
    Counts, VerifySummary,
    ::testing::Values(VerifySummaryCase{"None", {}, "Verify complete: 0 errors."},
                      VerifySummaryCase{"One", {200}, "Verify complete: 1 error."},
                      VerifySummaryCase{"Two", {5, 299}, "Verify complete: 2 errors."}),
    byName);

struct VerifyFailureCase {
    const char* name;
    std::int32_t active;
    std::map<int, std::vector<AnswerByte>> script;
    bool fileExists;
    const char* message;
    std::vector<int> commands;
};
using VerifyFails = ProgCase<VerifyFailureCase>;

TEST_P(VerifyFails, SaysWhyThenTheNextCommandWorks) {
    const VerifyFailureCase& c = GetParam();
    link.status.active = c.active;
    link.script = c.script;
    const std::string file = c.fileExists ? imageFile("f.ser", {5}) : dir.path("missing.ser");
    run({"VE " + file, kKey, "DS"});
    ASSERT_EQ(term.atKey.size(), 1u);
    EXPECT_EQ(term.atKey[0][21], at(10, std::string(c.message) + " Press any key to continue"));
    std::vector<int> expected = c.commands;
    expected.push_back(GET_STATUS);  // the DS after it
    EXPECT_EQ(commands(), expected);
}

const std::map<int, std::vector<AnswerByte>> kNoScript;

INSTANTIATE_TEST_SUITE_P(
    Cases, VerifyFails,
    ::testing::Values(
        // A failed exchange is followed by the status query that brings the line back in step.
        VerifyFailureCase{
            "StatusNak", 1, {{1, kNak}}, true, "Status error.", {GET_STATUS, GET_STATUS}},
        VerifyFailureCase{
            "NoProgramStored", -1, kNoScript, true, "No program in memory.", {GET_STATUS}},
        VerifyFailureCase{"NoFile", 1, kNoScript, false, "File not found.", {GET_STATUS}},
        VerifyFailureCase{"SecondBlockNak",
                          1,
                          {{3, kNak}},
                          true,
                          "Comm error.",
                          {GET_STATUS, READ_MEMORY, READ_MEMORY, GET_STATUS}},
        // Only -1 stops the verify: a board without boot loader in EEPROM is still compared.
        VerifyFailureCase{"NoBootLoaderStillVerifies",
                          -2,
                          kNoScript,
                          true,
                          "Verify complete: 1 error.",
                          {GET_STATUS, READ_MEMORY, READ_MEMORY, READ_MEMORY}}),
    byName);

TEST_F(ProgCmds, VerifyCommErrorLeavesTheListedDifferences) {
    link.script[3] = kNak;
    run({"VE " + imageFile("f.ser", {5}), kKey});
    ASSERT_EQ(term.atKey.size(), 1u);
    EXPECT_EQ(term.atKey[0][8].substr(0, 11), "     400005");
    EXPECT_EQ(term.atKey[0][21], at(10, "Comm error. Press any key to continue"));
}

// --- BU ---

struct BurnCase {
    const char* name;
    bool fileExists;
    std::map<int, std::vector<AnswerByte>> script;
    const char* message;  // nullptr: none, and no key wait
    std::size_t packets;
};
using Burn = ProgCase<BurnCase>;

TEST_P(Burn, ReportsByResultAndNeverRefreshesTheStatus) {
    const BurnCase& c = GetParam();
    link.script = c.script;
    const std::string file = c.fileExists ? imageFile("b.ser") : dir.path("none.ser");
    if (c.message)
        run({"BU " + file, kKey});
    else
        run({"BU " + file});
    EXPECT_EQ(link.sent.size(), c.packets);
    for (const test::SentPacket& p : link.sent) EXPECT_NE(p.command(), GET_STATUS);
    const Screen& after = beforeLine(1);
    EXPECT_EQ(after[5], at(32, "Burn in Progress"));
    EXPECT_EQ(after[6], at(34, file));
    if (c.message == nullptr) {
        EXPECT_TRUE(term.atKey.empty());
        EXPECT_EQ(after[11], at(10, "Burn complete"));
        return;
    }
    ASSERT_EQ(term.atKey.size(), 1u);
    EXPECT_EQ(term.atKey[0][21], at(10, c.message));
    EXPECT_EQ(term.reverseAtKey[0][21], reverseRun(10, std::string(c.message).size()));
    EXPECT_EQ(after[21], "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Burn,
    ::testing::Values(
        BurnCase{"Complete", true, kNoScript, nullptr, 3},
        BurnCase{"SecondPacketNak", true, {{2, kNak}}, "Burn error - press any key to continue", 2},
        BurnCase{"NoFile", false, kNoScript, "Burn - file not found - press any key to continue",
                 0}),
    byName);

// The program area of the record the loop holds: a program larger than promAvail is refused
// before any packet, unless the record never came from the board (width 0).
struct ProgramAreaCase {
    const char* name;
    std::int32_t width;
    std::int32_t promAvail;
    bool refused;
};
using ProgramArea = ProgCase<ProgramAreaCase>;

TEST_P(ProgramArea, RefusesALargerProgramBeforeAnyPacket) {
    const ProgramAreaCase& c = GetParam();
    status.width = c.width;
    status.promAvail = c.promAvail;
    const std::string file = imageFile("b.ser");
    if (c.refused)
        run({"BU " + file, kKey});
    else
        run({"BU " + file});
    if (!c.refused) {
        EXPECT_EQ(link.sent.size(), 3u);
        EXPECT_TRUE(term.atKey.empty());
        return;
    }
    EXPECT_TRUE(link.sent.empty());
    ASSERT_EQ(term.atKey.size(), 1u);
    EXPECT_EQ(term.atKey[0][21],
              at(10, "Burn refused - nothing burned - press any key to continue"));
    EXPECT_EQ(term.atKey[0][22], at(10, "The program is 300 words, the program area holds 299"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramArea,
                         ::testing::Values(ProgramAreaCase{"OneWordTooLarge", 4, 299, true},
                                           ProgramAreaCase{"ExactlyItsSize", 4, 300, false},
                                           ProgramAreaCase{"NoLimit", 4, -1, false},
                                           ProgramAreaCase{"RecordNeverRead", 0, 299, false}),
                         byName);

// --- A short or garbled image: refused before the board is touched, and the loop goes on ---

struct BadImageCase {
    const char* name;
    const char* command;
    const char* refusal;
    bool garbled;  // not hex text in the first word, else a program section cut short
};
using BadImage = ProgCase<BadImageCase>;

TEST_P(BadImage, IsRefusedWithWhereItGoesWrongAndTheMapStays) {
    const BadImageCase& c = GetParam();
    const std::string file = dir.path("bad.ser");
    if (c.garbled) {
        test::writeText(file, "0100000000100000zz");
    } else {
        program[4].claimed = kWords + 10;
        test::writeImage(file, program, true, false);
    }
    addBlock(0x1000, 0x1FFF, 4);
    run({std::string(c.command) + " " + file, kKey, "ML"});
    EXPECT_TRUE(link.sent.empty());
    ASSERT_EQ(term.atKey.size(), 1u);
    const Screen& s = term.atKey[0];
    EXPECT_EQ(s[21], at(10, c.refusal));
    EXPECT_EQ(s[22], at(10, c.garbled ? "Error - not a hex pair: 0x7A 0x7A ."
                                      : "Error - unexpected end of file -1 ."));
    EXPECT_EQ(s[23],
              at(10, c.garbled ? "not hex text in word 0 of section 1"
                               : "ends in section 5: its size promises 310 words, 300 found"));
    EXPECT_EQ(term.reverseAtKey[0][22], reverseRun(10, 35));
    // The loop went on to ML, with the operator's map as it was.
    ASSERT_EQ(term.atLine.size(), 3u);
    EXPECT_EQ(beforeLine(2)[7].substr(0, 27), "001000  001FFF     4    RAM");
    EXPECT_EQ(beforeLine(2)[21], "");
}

const char kBurnRefused[] = "Burn refused - nothing burned - press any key to continue";
const char kRunRefused[] = "Run refused - nothing loaded - press any key to continue";
const char kVerifyRefused[] = "Verify refused - nothing compared - press any key to continue";

INSTANTIATE_TEST_SUITE_P(Cases, BadImage,
                         ::testing::Values(BadImageCase{"BurnShort", "BU", kBurnRefused, false},
                                           BadImageCase{"BurnGarbled", "BU", kBurnRefused, true},
                                           BadImageCase{"RunShort", "RU", kRunRefused, false},
                                           BadImageCase{"RunGarbled", "RU", kRunRefused, true},
                                           BadImageCase{"VerifyShort", "VE", kVerifyRefused, false},
                                           BadImageCase{"VerifyGarbled", "VE", kVerifyRefused,
                                                        true}),
                         byName);

// A place in the file too long for one row goes on in the next.
TEST_F(ProgCmds, ABadImagesPlaceLongerThanARowGoesOnTheNext) {
    const std::string file = dir.path("three.ser");
    program.resize(3);
    test::writeImage(file, program, true, false);
    run({"BU " + file, kKey});
    ASSERT_EQ(term.atKey.size(), 1u);
    EXPECT_EQ(term.atKey[0][23],
              at(10, "ends after section 3, but a program image has five sections, the fifth"));
    EXPECT_EQ(term.atKey[0][24], at(10, "the program"));
}

// --- RU ---

struct RunCase {
    const char* name;
    const char* file;  // in the test's directory; "r.bin" loads, "e.bin" holds no section
    std::map<int, std::vector<AnswerByte>> script;
    const char* message;
    std::vector<int> commands;
    bool ends;
};
using RunProgram = ProgCase<RunCase>;

TEST_P(RunProgram, EndsTheLoopOnlyWhenStarted) {
    const RunCase& c = GetParam();
    test::writeImage(dir.path("r.bin"), {test::patternSection(0x809800, 10)}, false);
    test::writeImage(dir.path("e.bin"), {}, false);
    link.script = c.script;
    const std::string file = dir.path(c.file);
    run({"RU " + file, kKey, "DS"});
    ASSERT_EQ(term.atKey.size(), 1u);
    const Screen& s = term.atKey[0];
    EXPECT_EQ(s[5], at(32, "Run program in RAM"));
    EXPECT_EQ(s[6], at(34, file));
    EXPECT_EQ(s[21], at(10, c.message));
    EXPECT_EQ(term.reverseAtKey[0][21], reverseRun(10, std::string(c.message).size()));
    // The start is told only of a program the board took.
    EXPECT_EQ(s[11], c.ends ? at(10, "Load complete - Program started") : "");
    std::vector<int> expected = c.commands;
    if (!c.ends) expected.push_back(GET_STATUS);  // the loop went on to DS
    EXPECT_EQ(commands(), expected);
    // Left unread: the end of input, and DS when a started program ended the loop.
    EXPECT_EQ(term.pending(), c.ends ? 2u : 1u);
    EXPECT_EQ(term.rowText(2), "          Terminated");
}

const char kRunComm[] = "Run - comm error - press any key to continue";

INSTANTIATE_TEST_SUITE_P(
    Cases, RunProgram,
    ::testing::Values(
        RunCase{"Started",
                "r.bin",
                kNoScript,
                "Press any key to continue",
                {LOAD_RAM, RUN_PROGRAM},
                true},
        // A failed exchange is followed by the status query that brings the
        // line back in step.
        RunCase{"LoadNak", "r.bin", {{1, kNak}}, kRunComm, {LOAD_RAM, GET_STATUS}, false},
        RunCase{
            "RunNak", "r.bin", {{2, kNak}}, kRunComm, {LOAD_RAM, RUN_PROGRAM, GET_STATUS}, false},
        RunCase{"NoSection", "e.bin", kNoScript, kRunComm, {}, false},
        RunCase{"NoFile",
                "none.bin",
                kNoScript,
                "Run - file not found - press any key to continue",
                {},
                false}),
    byName);

// --- The file prompt ---

struct LongNameCase {
    const char* name;
    const char* command;
    const char* message;
};
using LongName = ProgCase<LongNameCase>;

// A name cut to the 79 characters that fit could open another file: it is refused instead.
TEST_P(LongName, IsRefusedWithTheCommandsFileError) {
    std::string cut = dir.path("");
    cut += std::string(79 - cut.size(), 'a');
    test::writeImage(cut, program, true);
    run({std::string(GetParam().command) + " " + cut + "bcdef", kKey});
    ASSERT_EQ(term.atKey.size(), 1u);
    EXPECT_EQ(term.atKey[0][21], at(10, GetParam().message));
    for (const test::SentPacket& p : link.sent) EXPECT_EQ(p.command(), GET_STATUS);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, LongName,
    ::testing::Values(LongNameCase{"Run", "RU", "Run - file not found - press any key to continue"},
                      LongNameCase{"Burn", "BU",
                                   "Burn - file not found - press any key to continue"},
                      LongNameCase{"Verify", "VE", "File not found. Press any key to continue"}),
    byName);

// A file the command cannot open is told with why under the command's own message, as LM and
// BS tell it: "file not found" alone would be untrue of a directory or a FIFO.
struct UnopenedCase {
    const char* name;
    const char* command;
    const char* file;  // in the test's folder: adir.ser a directory, pipe.ser a FIFO
    const char* message;
    const char* why;
};
using Unopened = ProgCase<UnopenedCase>;

TEST_P(Unopened, IsToldWithWhy) {
    const UnopenedCase& c = GetParam();
    std::filesystem::create_directories(dir.path("adir.ser"));
    ASSERT_EQ(::mkfifo(dir.path("pipe.ser").c_str(), 0600), 0);
    const std::string file = dir.path(c.file);
    run({std::string(c.command) + " " + file, kKey});
    ASSERT_EQ(term.atKey.size(), 1u);
    EXPECT_EQ(term.atKey[0][21], at(10, c.message));
    EXPECT_EQ(term.atKey[0][23], at(10, "Cannot open " + file + ": " + c.why));
    for (const test::SentPacket& p : link.sent) EXPECT_EQ(p.command(), GET_STATUS);
}

constexpr char kBurnNotFound[] = "Burn - file not found - press any key to continue";
constexpr char kVerifyNotFound[] = "File not found. Press any key to continue";
constexpr char kRunNotFound[] = "Run - file not found - press any key to continue";
INSTANTIATE_TEST_SUITE_P(
    Cases, Unopened,
    ::testing::Values(
        UnopenedCase{"BurnDirectory", "BU", "adir.ser", kBurnNotFound, "is a directory"},
        UnopenedCase{"BurnFifo", "BU", "pipe.ser", kBurnNotFound, "not a regular file"},
        UnopenedCase{"VerifyMissing", "VE", "none.ser", kVerifyNotFound, "no such file"},
        UnopenedCase{"VerifyFifo", "VE", "pipe.ser", kVerifyNotFound, "not a regular file"},
        UnopenedCase{"RunDirectory", "RU", "adir.ser", kRunNotFound, "is a directory"},
        UnopenedCase{"RunMissing", "RU", "none.bin", kRunNotFound, "no such file"}),
    byName);

// --- The end of input at every prompt of these commands ---

class EndOfInput : public ProgCmds, public ::testing::WithParamInterface<const char*> {};

TEST_P(EndOfInput, AtAPromptRunsNothingAndEndsTheLoop) {
    run({GetParam()});
    EXPECT_TRUE(link.sent.empty());
    EXPECT_TRUE(term.atKey.empty());
    EXPECT_EQ(term.rowText(2), "          Terminated");
}

INSTANTIATE_TEST_SUITE_P(Prompts, EndOfInput,
                         ::testing::Values("RT", "RT 1", "RT 1 400000", "BU", "VE", "RU"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

}  // namespace
