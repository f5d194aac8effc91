// A fixture for verifying a burned program against the fake link: an image of program words,
// the EEPROM copy of it that the fake board reads back, words spoiled in that copy, and the
// listing entry of a spoiled word. Header only: it is a GoogleTest fixture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/ofpfile.h"
#include "support/fake_link.h"
#include "support/fake_terminal.h"
#include "support/images.h"

namespace test {

// Keeps what row 21 showed when the operator was asked for a key.
class PromptTerminal : public FakeTerminal {
  public:
    // Notes row 21 and its attribute at column 20, then reads the key as the fake does.
    platform::Key readKey() override {
        prompt = rowText(21);
        promptAttr = attr(21, 20);
        return FakeTerminal::readKey();
    }
    std::string prompt;           // row 21 at the last key asked for
    std::uint8_t promptAttr = 0;  // its attribute at column 20
};

// The terminal, the fake link and a program status at kStart, width 4; the image's name is
// put back to none after each test.
class VerifyFixture : public ::testing::Test {
  protected:
    // The EEPROM address of the program's first word.
    static constexpr std::uint32_t kStart = 0x400100;
    // What spoil() flips in a word.
    static constexpr std::uint32_t kSpoiled = 0x00010000;

    void SetUp() override {
        status.start = kStart;
        status.width = 4;
    }
    void TearDown() override { sel_bin_file = 0; }

    // An image of `words` program words, and an EEPROM that holds them at `width`.
    std::string burned(std::uint32_t words, std::int32_t width = 4) {
        status.width = width;
        const std::vector<Section> image = burnImage(words);
        program = image[4].words;
        const std::string name = dir.path("p.bin");
        writeImage(name, image, false);
        for (std::uint32_t i = 0; i < words; ++i)
            fakeLink().memory[kStart + i * step(width)] = program[i];
        return name;
    }
    // Spoils word i of the EEPROM copy.
    void spoil(std::uint32_t i, std::int32_t width = 4) {
        fakeLink().memory[kStart + i * step(width)] ^= kSpoiled;
    }
    // Addresses a word takes at `width` bytes an address; width 0 steps one, as verify does.
    static std::uint32_t step(std::int32_t width) {
        return width == 0 ? 1 : std::uint32_t(4 / width);
    }
    // The listing's entry of spoiled word i at `addr`: the address, the file's word, the
    // EEPROM's.
    std::string entry(std::uint32_t addr, std::uint32_t i) const {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%06X    %08X %08X", unsigned(addr), unsigned(program[i]),
                      unsigned(program[i] ^ kSpoiled));
        return buf;
    }

    PromptTerminal term;
    FakeLink link;
    TempDir dir;
    OFP_STATUS status{};
    std::vector<std::uint32_t> program;  // the program words of the last burned()
};

}  // namespace test
