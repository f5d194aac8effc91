// The loop's faces of the transfers: the burn's and the load's progress on the screen, the
// debug lines the loop's chooser picks above level 0, and verify's listing with its pages.
#include "cmdloop/screenface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/ofpfile.h"
#include "board/transfer.h"
#include "frame/screenio.h"
#include "support/fake_link.h"
#include "support/images.h"
#include "support/verify_fixture.h"

namespace {

using test::patternSection;
using test::Section;

// Each transfer runs on the face the loop gives it: verify on the screen's listing at every
// level, as VE runs it.
class ScreenFaceTest : public test::VerifyFixture {
  protected:
    std::int16_t burn(const std::string& file, std::int16_t debug) {
        return burnOfp(file.c_str(), *loopProgressFace(debug), debug);
    }
    std::int16_t load(const std::string& file, std::int16_t debug) {
        return loadRamAndRunOfp(file.c_str(), *loopProgressFace(debug), debug);
    }
    std::int16_t verify(const std::string& file) {
        return verifyOfp(file.c_str(), &status, *screenProgress(false), -1);
    }

    // A burn image of `programWords` program words.
    std::string burnImage(std::uint32_t programWords) {
        const std::string name = dir.path("b.bin");
        test::writeImage(name, test::burnImage(programWords), false);
        return name;
    }
    // A load image of `sections`.
    std::string loadImage(const std::vector<Section>& sections) {
        const std::string name = dir.path("l.bin");
        test::writeImage(name, sections, false);
        return name;
    }
};

TEST_F(ScreenFaceTest, BurnProgress) {
    EXPECT_EQ(burn(burnImage(257), -1), 0);
    EXPECT_EQ(term.rowText(8), "          Total packets:     3");
    EXPECT_EQ(term.rowText(9), "                   sent:     3");
    EXPECT_EQ(term.rowText(11), "          Burn complete");
}

// A program the board did not take is not reported started, at any level.
TEST_F(ScreenFaceTest, UnacknowledgedRunPacketReportsNoStart) {
    for (std::int16_t debug : {-1, 1}) {
        test::FakeLink fresh;
        fresh.script[2] = {};
        term.clearOutput();
        clearScreen(7);
        EXPECT_EQ(load(loadImage({patternSection(0x1000, 1)}), debug), 1);
        EXPECT_EQ(fresh.sent.size(), 2u);
        EXPECT_EQ(term.rowText(11), "") << debug;
        EXPECT_EQ(term.out().find("Warning: Allow enough time"), std::string::npos) << debug;
    }
}

TEST_F(ScreenFaceTest, LoadShowsTheAddressOnlyAtLevelZero) {
    const std::vector<Section> sections = {patternSection(0x809800, 300),
                                           patternSection(0xABCDEF, 2)};
    EXPECT_EQ(load(loadImage(sections), -1), 0);
    EXPECT_EQ(term.rowText(8), "          Section:  2  total packets:     1");
    EXPECT_EQ(term.rowText(9), "                                sent:     1");
    EXPECT_EQ(term.rowText(11), "          Load complete - Program started");

    clearScreen(7);
    EXPECT_EQ(load(loadImage(sections), 0), 0);
    EXPECT_EQ(term.rowText(8), "          Section:  2  total packets:     1  Address: 00ABCDEF");
}

TEST_F(ScreenFaceTest, DebugShowsTheWarningBoxAfterTheRun) {
    EXPECT_EQ(load(loadImage({patternSection(0x1000, 1)}), 1), 0);
    const std::string& out = term.out();
    EXPECT_NE(out.find("\n************************************************"
                       "\n*  Warning: Allow enough time for processing   *"
                       "\n*           if this program burns EEPROM.      *"
                       "\n************************************************\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Section:"), std::string::npos);
    EXPECT_EQ(term.rowText(11), "");
}

const char kHeading[] = "     (addr)     (file)  (memory)             (addr)     (file)  (memory)";

TEST_F(ScreenFaceTest, VerifyIdenticalShowsOnlyTheHeading) {
    EXPECT_EQ(verify(burned(300)), 0);
    EXPECT_EQ(term.rowText(7), kHeading);
    for (int r = 8; r <= 21; ++r) EXPECT_EQ(term.rowText(r), "") << r;
}

TEST_F(ScreenFaceTest, VerifyBlocksAndAddressesByWidth) {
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
        EXPECT_EQ(verify(name), 2) << c.width;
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
TEST_F(ScreenFaceTest, VerifyTheLastWordOfEveryBlockAndOfTheSectionCounts) {
    const std::string name = burned(300);
    for (std::uint32_t i : {127u, 255u, 299u}) spoil(i);
    EXPECT_EQ(verify(name), 3);
    EXPECT_EQ(term.rowText(8), "     " + entry(kStart + 127, 127));
    EXPECT_EQ(term.rowText(9), "     " + entry(kStart + 255, 255));
    EXPECT_EQ(term.rowText(10), "     " + entry(kStart + 299, 299));
}

TEST_F(ScreenFaceTest, VerifyWidthZeroStepsOneWordPerAddress) {
    const std::string name = burned(200, 0);
    spoil(150);
    EXPECT_EQ(verify(name), 1);
    EXPECT_EQ(link.sent[1].aux(), kStart + 128);
    EXPECT_EQ(term.rowText(8), "     " + entry(kStart + 150, 150));
}

TEST_F(ScreenFaceTest, VerifyPagesOfTwentySixEntries) {
    const std::string name = burned(300);
    for (std::uint32_t i = 0; i < 27; ++i) spoil(i * 10);
    term.addKey(0x3B, true);  // F1: any key goes on
    EXPECT_EQ(verify(name), 27);
    // The pause came with the 26th entry at row 20, column 45; the page was then cleared and
    // the 27th entry opened the next one.
    EXPECT_EQ(term.pending(), 0u);
    EXPECT_EQ(term.rowText(8), "     " + entry(kStart + 260, 260));
    for (int r = 9; r <= 21; ++r) EXPECT_EQ(term.rowText(r), "") << r;
}

TEST_F(ScreenFaceTest, VerifyPausePromptAndQuit) {
    const std::string name = burned(300);
    for (std::uint32_t i = 0; i < 40; ++i) spoil(i);
    term.addKey('q');
    EXPECT_EQ(verify(name), 26);
    EXPECT_EQ(link.sent.size(), 1u) << "no block read after Q";
    EXPECT_EQ(term.row(20).substr(45, 27), entry(kStart + 25, 25));
    EXPECT_EQ(term.row(20).substr(5, 27), entry(kStart + 12, 12));
    EXPECT_EQ(term.prompt, "                    Press any key to continue (Q to quit)");
    EXPECT_EQ(term.promptAttr, 0x70);
    EXPECT_EQ(term.rowText(21), "") << "the prompt row is cleared after the key";
    EXPECT_EQ(term.rowText(8).substr(5, 27), entry(kStart, 0)) << "Q keeps the page";
}

TEST_F(ScreenFaceTest, VerifyFailedBlockReadGivesMinusTwoAndKeepsTheListing) {
    for (const std::vector<test::AnswerByte>& answer :
         {std::vector<test::AnswerByte>{{test::kNakByte, 0.0}},
          std::vector<test::AnswerByte>{{test::kAckByte, 0.0}, {0x00, 0.0}}}) {
        test::FakeLink fresh;
        const std::string name = burned(300);
        spoil(5);
        fresh.script[2] = answer;
        EXPECT_EQ(verify(name), -2);
        EXPECT_EQ(fresh.sent.size(), 2u);
        EXPECT_EQ(term.rowText(8), "     " + entry(kStart + 5, 5));
    }
}

TEST_F(ScreenFaceTest, VerifyMissingFileShowsNothing) {
    EXPECT_EQ(verify(dir.path("absent.ser")), -1);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(term.rowText(7), "");
}

}  // namespace
