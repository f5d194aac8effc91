// Verifying the burned program: the block reads, the listing and its pages, the failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "board/ofpfile.h"
#include "board/progress.h"
#include "board/transfer.h"
#include "support/fake_link.h"
#include "support/fake_terminal.h"
#include "support/images.h"

namespace {

constexpr std::uint32_t kStart = 0x400100;

// Keeps what row 21 showed when the operator was asked for a key.
class PromptTerminal : public test::FakeTerminal {
  public:
    platform::Key readKey() override {
        prompt = rowText(21);
        promptAttr = attr(21, 20);
        return FakeTerminal::readKey();
    }
    std::string prompt;
    std::uint8_t promptAttr = 0;
};

class VerifyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        status.start = kStart;
        status.width = 4;
    }
    void TearDown() override { sel_bin_file = 0; }
    // An image of `words` program words, and an EEPROM that holds them at `width`.
    std::string burned(std::uint32_t words, std::int32_t width = 4) {
        status.width = width;
        const std::vector<test::Section> image = test::burnImage(words);
        program = image[4].words;
        const std::string name = dir.path("p.bin");
        test::writeImage(name, image, false);
        const std::uint32_t step = width == 0 ? 1 : std::uint32_t(4 / width);
        for (std::uint32_t i = 0; i < words; ++i)
            test::fakeLink().memory[kStart + i * step] = program[i];
        return name;
    }
    // Spoils word i of the EEPROM copy.
    void spoil(std::uint32_t i, std::int32_t width = 4) {
        test::fakeLink().memory[kStart + i * std::uint32_t(4 / width)] ^= 0x00010000;
    }
    std::string entry(std::uint32_t addr, std::uint32_t i) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%06X    %08X %08X", unsigned(addr), unsigned(program[i]),
                      unsigned(program[i] ^ 0x00010000));
        return buf;
    }

    PromptTerminal term;
    test::FakeLink link;
    test::TempDir dir;
    OFP_STATUS status{};
    std::vector<std::uint32_t> program;
};

const char kHeading[] = "     (addr)     (file)  (memory)             (addr)     (file)  (memory)";

TEST_F(VerifyTest, IdenticalShowsOnlyTheHeading) {
    EXPECT_EQ(verifyOfp(burned(300).c_str(), &status, -1), 0);
    EXPECT_EQ(term.rowText(7), kHeading);
    for (int r = 8; r <= 21; ++r) EXPECT_EQ(term.rowText(r), "") << r;
}

TEST_F(VerifyTest, BlocksAndAddressesByWidth) {
    struct Case {
        std::int32_t width;
        std::uint32_t step;  // addresses per word
    };
    for (const Case& c : {Case{4, 1}, Case{2, 2}, Case{1, 4}}) {
        test::FakeLink fresh;
        fresh.readStep = c.step;
        const std::string name = burned(300, c.width);
        spoil(129, c.width);
        spoil(130, c.width);
        EXPECT_EQ(verifyOfp(name.c_str(), &status, -1), 2) << c.width;
        ASSERT_EQ(fresh.sent.size(), 3u);
        const std::uint32_t blocks[3][2] = {{128, 0}, {128, 128}, {44, 256}};
        for (int b = 0; b < 3; ++b) {
            EXPECT_EQ(fresh.sent[b].command(), READ_MEMORY);
            EXPECT_EQ(fresh.sent[b].blockNum(), int(blocks[b][0])) << c.width;
            EXPECT_EQ(fresh.sent[b].aux(), kStart + blocks[b][1] * c.step) << c.width;
        }
        EXPECT_EQ(term.rowText(8), "     " + entry(kStart + 129 * c.step, 129));
        EXPECT_EQ(term.rowText(9), "     " + entry(kStart + 130 * c.step, 130));
    }
}

// The last word of a block and of the section are compared like the others.
TEST_F(VerifyTest, TheLastWordOfEveryBlockAndOfTheSectionCounts) {
    const std::string name = burned(300);
    for (std::uint32_t i : {127u, 255u, 299u}) spoil(i);
    EXPECT_EQ(verifyOfp(name.c_str(), &status, -1), 3);
    EXPECT_EQ(term.rowText(8), "     " + entry(kStart + 127, 127));
    EXPECT_EQ(term.rowText(9), "     " + entry(kStart + 255, 255));
    EXPECT_EQ(term.rowText(10), "     " + entry(kStart + 299, 299));
}

TEST_F(VerifyTest, WidthZeroStepsOneWordPerAddress) {
    const std::string name = burned(200, 0);
    spoil(150);
    EXPECT_EQ(verifyOfp(name.c_str(), &status, -1), 1);
    EXPECT_EQ(link.sent[1].aux(), kStart + 128);
    EXPECT_EQ(term.rowText(8), "     " + entry(kStart + 150, 150));
}

TEST_F(VerifyTest, PagesOfTwentySixEntries) {
    const std::string name = burned(300);
    for (std::uint32_t i = 0; i < 27; ++i) spoil(i * 10);
    term.addKey(0x3B, true);  // F1: any key goes on
    EXPECT_EQ(verifyOfp(name.c_str(), &status, -1), 27);
    // The pause came with the 26th entry at row 20, column 45; the page was then cleared and
    // the 27th entry opened the next one.
    EXPECT_EQ(term.pending(), 0u);
    EXPECT_EQ(term.rowText(8), "     " + entry(kStart + 260, 260));
    for (int r = 9; r <= 21; ++r) EXPECT_EQ(term.rowText(r), "") << r;
}

TEST_F(VerifyTest, PausePromptAndQuit) {
    const std::string name = burned(300);
    for (std::uint32_t i = 0; i < 40; ++i) spoil(i);
    term.addKey('q');
    EXPECT_EQ(verifyOfp(name.c_str(), &status, -1), 26);
    EXPECT_EQ(link.sent.size(), 1u) << "no block read after Q";
    EXPECT_EQ(term.row(20).substr(45, 27), entry(kStart + 25, 25));
    EXPECT_EQ(term.row(20).substr(5, 27), entry(kStart + 12, 12));
    EXPECT_EQ(term.prompt, "                    Press any key to continue (Q to quit)");
    EXPECT_EQ(term.promptAttr, 0x70);
    EXPECT_EQ(term.rowText(21), "") << "the prompt row is cleared after the key";
    EXPECT_EQ(term.rowText(8).substr(5, 27), entry(kStart, 0)) << "Q keeps the page";
}

TEST_F(VerifyTest, FailedBlockReadGivesMinusTwoAndKeepsTheListing) {
    for (const std::vector<test::AnswerByte>& answer :
         {std::vector<test::AnswerByte>{{test::kNakByte, 0.0}},
          std::vector<test::AnswerByte>{{test::kAckByte, 0.0}, {0x00, 0.0}}}) {
        test::FakeLink fresh;
        const std::string name = burned(300);
        spoil(5);
        fresh.script[2] = answer;
        EXPECT_EQ(verifyOfp(name.c_str(), &status, -1), -2);
        EXPECT_EQ(fresh.sent.size(), 2u);
        EXPECT_EQ(term.rowText(8), "     " + entry(kStart + 5, 5));
    }
}

TEST_F(VerifyTest, EmptySectionReadsNothing) {
    EXPECT_EQ(verifyOfp(burned(0).c_str(), &status, -1), 0);
    EXPECT_TRUE(link.sent.empty());
}

TEST_F(VerifyTest, MissingFileShowsNothing) {
    EXPECT_EQ(verifyOfp(dir.path("absent.ser").c_str(), &status, -1), -1);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(term.rowText(7), "");
}

// On the console (the command line's --verify) every difference is a line of its own, the
// heading with the first, and a screenful of them at most: the rest only counted. Nothing waits
// for a key.
TEST_F(VerifyTest, OnTheConsoleTheFirstTwentyDifferencesAreListed) {
    const std::string name = burned(300);
    EXPECT_EQ(verifyOfp(name.c_str(), &status, *consoleProgress(false), -1), 0);
    EXPECT_EQ(term.out(), "");
    std::string listed = "(addr)     (file)  (memory)\n";
    for (std::uint32_t i = 0; i < 25; ++i) {
        spoil(10 * i);
        if (i < 20) listed += entry(kStart + 10 * i, 10 * i) + "\n";
    }
    listed += "... only the first 20 differences are listed\n";
    EXPECT_EQ(verifyOfp(name.c_str(), &status, *consoleProgress(false), -1), 25);
    platform::setTerminal(nullptr);  // the end of the program: pending text goes out
    EXPECT_EQ(term.out(), listed);
    EXPECT_EQ(term.prompt, "") << "no key was asked for";
}

}  // namespace
