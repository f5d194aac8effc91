// The program and test commands through the whole loop, on the fake terminal and the fake
// target: the packets they send, the screens they leave and every failure message, after
// which the next command works.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cmdloop/cmdloop.h"
#include "support/fake_link.h"
#include "support/fake_terminal.h"
#include "support/images.h"
#include "target/ofpfile.h"
#include "target/packet.h"

namespace {

using Screen = std::array<std::string, 25>;

// Keeps the screen as it stood at every key wait and at every command line read.
class SnapshotTerminal : public test::FakeTerminal {
  public:
    platform::Key readKey() override {
        shots.push_back(screen());
        messageAttr.push_back(attr(21, 10));
        return FakeTerminal::readKey();
    }
    bool readLine(char* buf, std::size_t size) override {
        lines.push_back(screen());
        return FakeTerminal::readLine(buf, size);
    }
    Screen screen() const {
        Screen s;
        for (int r = 0; r < 25; ++r) s[std::size_t(r)] = rowText(r);
        return s;
    }
    std::vector<Screen> shots;              // at each key wait
    std::vector<std::uint8_t> messageAttr;  // row 21, column 10, at each key wait
    std::vector<Screen> lines;              // at each line read: what the last command left
};

constexpr std::uint32_t kStart = 0x400000;
const std::string kKey = "<key>";
constexpr char kMisc[] = "          Misc - comm error - press any key to continue";
constexpr char kStatusComm[] = "          Status - comm error - press any key to continue";

class ProgCmds : public ::testing::Test {
  protected:
    void SetUp() override {
        link.status.width = 4;
        link.status.start = kStart;
        link.status.active = 1;
        link.status.size = 300;
        status = link.status;
    }
    void TearDown() override { sel_bin_file = 0; }

    // Runs the loop on `t` over `items` in order, then QU: kKey is one key press, anything
    // else a command line.
    void run(SnapshotTerminal& t, const std::vector<std::string>& items) {
        for (const std::string& item : items) {
            if (item == kKey)
                t.addKey(' ');
            else
                t.addLine(item);
        }
        t.addLine("QU");
        cmdLoop("HEAD", 0, "", &status, &mem, &eep, &fn, &cm, -1);
    }
    void run(const std::vector<std::string>& items) { run(term, items); }
    // A program image of `words` words whose program section the fake EEPROM holds.
    std::string burned(std::uint32_t words) {
        const std::vector<test::Section> image = test::burnImage(words);
        program = image[4].words;
        const std::string name = dir.path("p.ser");
        test::writeImage(name, image, true);
        for (std::uint32_t i = 0; i < words; ++i) link.memory[kStart + i] = program[i];
        return name;
    }
    // The waits of the exchanges, without the zero-time reads that clear the line first.
    static std::vector<float> waits(const test::FakeLink& l) {
        std::vector<float> w;
        for (float f : l.waits)
            if (f > 0.0f) w.push_back(f);
        return w;
    }
    std::vector<int> commands() const {
        std::vector<int> c;
        for (const test::SentPacket& p : link.sent) c.push_back(p.command());
        return c;
    }

    SnapshotTerminal term;
    test::FakeLink link;
    test::TempDir dir;
    OFP_STATUS status{};
    MEM_MAP mem{};
    EEP_BLKS eep{};
    FILE_NAMES fn{};
    FILE_NAMES cm{};
    std::vector<std::uint32_t> program;
};

TEST_F(ProgCmds, SinglePacketCommands) {
    struct Case {
        const char* line;
        std::int32_t type;  // of the status record
        int command;
        std::uint32_t aux;
        float wait;
    };
    const Case cases[] = {
        {"BO", 0, BOOT_DEFAULT, 0, 2.0f},
        {"ER", 0, ERASE_EEPROM, 0, 2.0f},
        {"ER", 1, ERASE_EEPROM, 0, 12.0f},
        {"MP 12348001", 0, SET_PAGE_MAP, 0xFFFF8001u, 2.0f},
        {"MP 7fff", 0, SET_PAGE_MAP, 0x7FFFu, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " type " + std::to_string(c.type));
        test::FakeLink fresh;
        SnapshotTerminal t;
        status.type = c.type;
        run(t, {c.line});
        ASSERT_EQ(fresh.sent.size(), 1u);
        const test::SentPacket& p = fresh.sent[0];
        EXPECT_EQ(p.command(), c.command);
        EXPECT_EQ(p.length(), kPacketHeadBytes);
        EXPECT_EQ(p.blockNum(), 0);
        EXPECT_EQ(p.aux(), c.aux);
        ASSERT_FALSE(waits(fresh).empty());
        EXPECT_FLOAT_EQ(waits(fresh)[0], c.wait);
        EXPECT_TRUE(t.shots.empty()) << "an acknowledged packet shows nothing and waits for none";
    }
}

TEST_F(ProgCmds, SinglePacketNotAcknowledgedThenTheNextCommandWorks) {
    for (const char* line : {"BO", "ER", "MP 1"}) {
        SCOPED_TRACE(line);
        test::FakeLink fresh;
        fresh.status = link.status;
        SnapshotTerminal t;
        fresh.script[1] = {{test::kNakByte, 0.0}};
        run(t, {line, kKey, "DS"});
        ASSERT_EQ(t.shots.size(), 1u);
        EXPECT_EQ(t.shots[0][21], kMisc);
        EXPECT_EQ(t.messageAttr[0], 0x70);
        ASSERT_EQ(fresh.sent.size(), 2u);
        EXPECT_EQ(fresh.sent[1].command(), GET_STATUS);
        EXPECT_EQ(t.rowText(21), "") << "rows 21 to 24 are cleared after the key";
    }
}

TEST_F(ProgCmds, RamTestValidationInOrder) {
    struct Case {
        const char* replies;
        const char* message;  // row 21 as shown; nullptr: the test runs
    };
    const Case cases[] = {
        {"0 400000 25", "                    Invalid pattern type. Press any key to continue"},
        {"7 400000 5", "                    Invalid pattern type. Press any key to continue"},
        {"-1 400000 5", "                    Invalid pattern type. Press any key to continue"},
        // A reply beyond 16 bits must not wrap into the range (65537 would read as 1).
        {"65537 400000 5", "                    Invalid pattern type. Press any key to continue"},
        {"3 400000 20", "                    Invalid memory size. Press any key to continue"},
        {"3 400000 -1", "                    Invalid memory size. Press any key to continue"},
        {"3 400000 65541", "                    Invalid memory size. Press any key to continue"},
        {"6 400000 19", nullptr},
        {"1 400000 0", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replies);
        test::FakeLink fresh;
        SnapshotTerminal t;
        if (c.message)
            run(t, {std::string("RT ") + c.replies, kKey});
        else
            run(t, {std::string("RT ") + c.replies});
        if (c.message) {
            EXPECT_TRUE(fresh.sent.empty());
            ASSERT_EQ(t.shots.size(), 1u);
            EXPECT_EQ(t.shots[0][21], c.message);
        } else {
            ASSERT_EQ(fresh.sent.size(), 1u);
            EXPECT_EQ(fresh.sent[0].command(), RAM_TEST);
            EXPECT_TRUE(t.shots.empty());
        }
    }
}

TEST_F(ProgCmds, RamTestPacketAndScreen) {
    link.ramTest = TEST_STATUS{1, 2, 3, 0x123456, 1024, 0x809C00, 6, 0, 0, 0};
    // The address's top byte gives way to the bit count.
    run({"RT 3 AB123456 10"});
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].blockNum(), 3);
    EXPECT_EQ(link.sent[0].aux(), 0x0A123456u);
    ASSERT_EQ(term.lines.size(), 2u);
    const Screen& s = term.lines[1];
    EXPECT_EQ(s[5], "     RAM Test Results");
    EXPECT_EQ(s[7], "     Test Type: 3  Start Address: 00123456  # Words: 1024");
    EXPECT_EQ(s[8], "     # of Failures: 2");
    EXPECT_EQ(s[12], "     Fail buffer:  00809c00, # of words: 00000006");
    EXPECT_EQ(s[21], "");
}

TEST_F(ProgCmds, RamTestRepliesThatDoNotScanKeepTheLastValues) {
    run({"RT 2 1000 5", "RT x y z", "RT 4 . 6"});
    ASSERT_EQ(link.sent.size(), 3u);
    EXPECT_EQ(link.sent[1].blockNum(), 2);
    EXPECT_EQ(link.sent[1].aux(), 0x05001000u);
    EXPECT_EQ(link.sent[2].blockNum(), 4);
    EXPECT_EQ(link.sent[2].aux(), 0x06001000u);
}

TEST_F(ProgCmds, QueryFailureShowsTheDisplayThenTheMessage) {
    struct Case {
        const char* line;
        std::vector<test::AnswerByte> answer;
        const char* row5;
    };
    const std::vector<test::AnswerByte> shortAnswer = {
        {test::kAckByte, 0.0}, {'o', 0.0}, {'k', 0.0}};
    const Case cases[] = {
        {"DS", {{test::kNakByte, 0.0}}, "     C31 Boot Loader:"},
        {"DS", shortAnswer, "     C31 Boot Loader: ok"},  // what the record then holds
        {"DS", {}, "     C31 Boot Loader:"},              // silence
        {"RT 1 0 4", {{test::kNakByte, 0.0}}, "     RAM Test Results"},
        {"RT 1 0 4", shortAnswer, "     RAM Test Results"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " with " + std::to_string(c.answer.size()) +
                     " answer bytes");
        test::FakeLink fresh;
        fresh.status = link.status;
        SnapshotTerminal t;
        fresh.script[1] = c.answer;
        run(t, {c.line, kKey, "DS"});
        ASSERT_EQ(t.shots.size(), 1u);
        EXPECT_EQ(t.shots[0][5], c.row5);
        EXPECT_EQ(t.shots[0][21], kStatusComm);
        EXPECT_EQ(t.messageAttr[0], 0x70);
        // The board answers again: the next status display works and asks for no key.
        ASSERT_EQ(fresh.sent.size(), 2u);
        ASSERT_EQ(t.lines.size(), 3u);
        EXPECT_EQ(t.lines[2][11], "     Program #1: 0x00000000 - 300 words starting at 0x400000");
        EXPECT_EQ(t.lines[2][21], "");
    }
}

TEST_F(ProgCmds, StatusFailureBoxOnlyAboveLevelZero) {
    for (int level : {0, 1}) {
        SCOPED_TRACE(level);
        test::FakeLink fresh;
        SnapshotTerminal t;
        fresh.script[1] = {{test::kNakByte, 0.0}};
        // The turn's wait before DS; DS's own wait, its failure message, the next turn's wait.
        run(t, {"DL " + std::to_string(level), kKey, "DS", kKey, kKey, kKey});
        const bool box =
            t.out().find("*    ERROR: data displayed may be invalid      *") != std::string::npos;
        EXPECT_EQ(box, level > 0);
    }
}

TEST_F(ProgCmds, StatusAtLevelZeroWaitsBeforeTheDisplay) {
    // The turn's wait before DS; DS's own wait, then the next turn's.
    run({"DL 0", kKey, "DS", kKey, kKey});
    ASSERT_EQ(term.shots.size(), 3u);
    EXPECT_EQ(term.shots[1][5], "") << "the display comes after the key";
    EXPECT_EQ(term.shots[2][5], "     C31 Boot Loader:");
}

TEST_F(ProgCmds, StatusRefreshesTheRecordThatEraseReads) {
    link.status.type = 1;  // the board's EEPROM is slow to erase; the loop does not know yet
    run({"ER", "DS", "ER"});
    ASSERT_EQ(commands(), (std::vector<int>{ERASE_EEPROM, GET_STATUS, ERASE_EEPROM}));
    EXPECT_EQ(status.type, 1);
    ASSERT_EQ(waits(link).size(), 4u);  // ER's acknowledge, DS's acknowledge and answer, ER's
    EXPECT_FLOAT_EQ(waits(link)[0], 2.0f);
    EXPECT_FLOAT_EQ(waits(link)[3], 12.0f);
}

TEST_F(ProgCmds, VerifySummary) {
    struct Case {
        int spoiled;
        const char* message;
    };
    const Case cases[] = {
        {0, "Verify complete: 0 errors."},
        {1, "Verify complete: 1 error."},
        {2, "Verify complete: 2 errors."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spoiled);
        test::FakeLink fresh;
        fresh.status = link.status;
        SnapshotTerminal t;
        const std::vector<test::Section> image = test::burnImage(300);
        const std::string name = dir.path("v.ser");
        test::writeImage(name, image, true);
        for (std::uint32_t i = 0; i < 300; ++i) fresh.memory[kStart + i] = image[4].words[i];
        for (int k = 0; k < c.spoiled; ++k) fresh.memory[kStart + 200 + std::uint32_t(k)] ^= 1;
        run(t, {"VE " + name, kKey});
        ASSERT_EQ(t.shots.size(), 1u);
        const Screen& s = t.shots[0];
        EXPECT_EQ(s[5], "                                Verify in Progress");
        EXPECT_EQ(s[6], "                                  " + name);
        EXPECT_EQ(s[21], std::string(10, ' ') + c.message + " Press any key to continue");
        EXPECT_EQ(t.messageAttr[0], 0x70);
        EXPECT_EQ(s[8].empty(), c.spoiled == 0);
        ASSERT_EQ(t.lines.size(), 2u);
        EXPECT_EQ(t.lines[1][21], "");
    }
}

TEST_F(ProgCmds, VerifyFailures) {
    struct Case {
        const char* name;
        std::int32_t active;
        std::map<int, std::vector<test::AnswerByte>> script;
        bool fileExists;
        const char* message;
        std::vector<int> commands;
    };
    const std::vector<int> twoBlocks = {GET_STATUS, READ_MEMORY, READ_MEMORY};
    const Case cases[] = {
        {"status query fails",
         1,
         {{1, {{test::kNakByte, 0.0}}}},
         true,
         "Status error.",
         {GET_STATUS}},
        {"no program stored", -1, {}, true, "No program in memory.", {GET_STATUS}},
        {"no file", 1, {}, false, "File not found.", {GET_STATUS}},
        {"second block read fails",
         1,
         {{3, {{test::kNakByte, 0.0}}}},
         true,
         "Comm error.",
         twoBlocks},
        // Only -1 stops the verify: a board without boot loader in EEPROM is still compared.
        {"no boot loader",
         -2,
         {},
         true,
         "Verify complete: 1 error.",
         {GET_STATUS, READ_MEMORY, READ_MEMORY, READ_MEMORY}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeLink fresh;
        fresh.status = link.status;
        fresh.status.active = c.active;
        fresh.script = c.script;
        SnapshotTerminal t;
        const std::vector<test::Section> image = test::burnImage(300);
        const std::string name = dir.path(c.fileExists ? "f.ser" : "missing.ser");
        if (c.fileExists) test::writeImage(name, image, true);
        for (std::uint32_t i = 0; i < 300; ++i) fresh.memory[kStart + i] = image[4].words[i];
        fresh.memory[kStart + 5] ^= 1;  // one difference, in the first block
        run(t, {"VE " + name, kKey, "DS"});
        ASSERT_EQ(t.shots.size(), 1u);
        EXPECT_EQ(t.shots[0][21], std::string(10, ' ') + c.message + " Press any key to continue");
        std::vector<int> sent;
        for (const test::SentPacket& p : fresh.sent) sent.push_back(p.command());
        std::vector<int> expected = c.commands;
        expected.push_back(GET_STATUS);  // the DS after it
        EXPECT_EQ(sent, expected);
        if (std::string(c.message) == "Comm error.") {
            EXPECT_EQ(t.shots[0][8].substr(0, 11), "     400005") << "the listing stays";
        }
    }
}

TEST_F(ProgCmds, Burn) {
    const std::string image = dir.path("b.ser");
    test::writeImage(image, test::burnImage(300), true);
    struct Case {
        const char* name;
        std::string file;
        std::map<int, std::vector<test::AnswerByte>> script;
        const char* message;  // nullptr: none, no key wait
        std::size_t packets;
    };
    const Case cases[] = {
        {"complete", image, {}, nullptr, 3},
        {"second packet not acknowledged",
         image,
         {{2, {{test::kNakByte, 0.0}}}},
         "Burn error - press any key to continue",
         2},
        {"no file",
         dir.path("none.ser"),
         {},
         "Burn - file not found - press any key to continue",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeLink fresh;
        fresh.script = c.script;
        SnapshotTerminal t;
        if (c.message)
            run(t, {"BU " + c.file, kKey});
        else
            run(t, {"BU " + c.file});
        EXPECT_EQ(fresh.sent.size(), c.packets) << "and the status record is not refreshed";
        ASSERT_EQ(t.lines.size(), 2u);
        const Screen& after = t.lines[1];
        EXPECT_EQ(after[5], "                                Burn in Progress");
        EXPECT_EQ(after[6], "                                  " + c.file);
        if (c.message == nullptr) {
            EXPECT_TRUE(t.shots.empty());
            EXPECT_EQ(after[11], "          Burn complete");
        } else {
            ASSERT_EQ(t.shots.size(), 1u);
            EXPECT_EQ(t.shots[0][21], std::string(10, ' ') + c.message);
            EXPECT_EQ(t.messageAttr[0], 0x70);
            EXPECT_EQ(after[21], "");
        }
    }
}

TEST_F(ProgCmds, RunEndsTheLoopOnlyWhenStarted) {
    const std::string good = dir.path("r.bin");
    test::writeImage(good, {test::patternSection(0x809800, 10)}, false);
    const std::string empty = dir.path("e.bin");
    test::writeImage(empty, {}, false);
    struct Case {
        const char* name;
        std::string file;
        std::map<int, std::vector<test::AnswerByte>> script;
        const char* message;
        std::vector<int> commands;
        bool ends;
    };
    const Case cases[] = {
        {"started", good, {}, "Press any key to continue", {LOAD_RAM, RUN_PROGRAM}, true},
        {"load not acknowledged",
         good,
         {{1, {{test::kNakByte, 0.0}}}},
         "Run - comm error - press any key to continue",
         {LOAD_RAM},
         false},
        {"run not acknowledged",
         good,
         {{2, {{test::kNakByte, 0.0}}}},
         "Run - comm error - press any key to continue",
         {LOAD_RAM, RUN_PROGRAM},
         false},
        {"no section", empty, {}, "Run - comm error - press any key to continue", {}, false},
        {"no file",
         dir.path("none.bin"),
         {},
         "Run - file not found - press any key to continue",
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeLink fresh;
        fresh.script = c.script;
        SnapshotTerminal t;
        run(t, {"RU " + c.file, kKey, "DS"});
        ASSERT_EQ(t.shots.size(), 1u);
        const Screen& s = t.shots[0];
        EXPECT_EQ(s[5], "                                Run program in RAM");
        EXPECT_EQ(s[6], "                                  " + c.file);
        EXPECT_EQ(s[21], std::string(10, ' ') + c.message);
        EXPECT_EQ(t.messageAttr[0], 0x70);
        std::vector<int> expected = c.commands;
        if (!c.ends) expected.push_back(GET_STATUS);  // the loop went on to DS
        std::vector<int> sent;
        for (const test::SentPacket& p : fresh.sent) sent.push_back(p.command());
        EXPECT_EQ(sent, expected);
        EXPECT_EQ(t.pending(), c.ends ? 2u : 0u) << "a started program ends the loop";
        EXPECT_EQ(t.rowText(2), "          Terminated");
    }
}

// A name cut to the 79 characters that fit could open another file: it is refused instead.
TEST_F(ProgCmds, FileNameLongerThanItsBufferIsRefused) {
    std::string cut = dir.path("");
    cut += std::string(79 - cut.size(), 'a');
    test::writeImage(cut, test::burnImage(10), true);
    const std::string typed = cut + "bcdef";
    struct Case {
        const char* command;
        const char* message;
    };
    const Case cases[] = {
        {"RU", "          Run - file not found - press any key to continue"},
        {"BU", "          Burn - file not found - press any key to continue"},
        {"VE", "          File not found. Press any key to continue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        test::FakeLink fresh;
        fresh.status = link.status;
        SnapshotTerminal t;
        run(t, {std::string(c.command) + " " + typed, kKey});
        ASSERT_EQ(t.shots.size(), 1u);
        EXPECT_EQ(t.shots[0][21], c.message);
        for (const test::SentPacket& p : fresh.sent) EXPECT_EQ(p.command(), GET_STATUS);
    }
}

}  // namespace
