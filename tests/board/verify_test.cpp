// Verifying the burned program on the console face: an empty section, and the listing of the
// command line's --verify. The loop's listing and its pages are the loop's tests.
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

TEST_F(VerifyTest, EmptySectionReadsNothing) {
    EXPECT_EQ(verifyOfp(burned(0).c_str(), &status, *consoleProgress(false), -1), 0);
    EXPECT_TRUE(link.sent.empty());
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
