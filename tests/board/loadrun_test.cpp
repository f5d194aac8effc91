// Loading every section into RAM and starting it: the packets, the progress, the failures.
#include <gtest/gtest.h>

#include <string>

#include "board/ofpfile.h"
#include "board/transfer.h"
#include "platform/terminal.h"
#include "support/fake_link.h"
#include "support/fake_terminal.h"
#include "support/images.h"

namespace {

using test::patternSection;
using test::Section;

class LoadTest : public ::testing::Test {
  protected:
    // Puts the global file kind back to hex text, so the next test does not inherit raw from a
    // .bin image.
    void TearDown() override { sel_bin_file = 0; }
    // Writes the sections followed by the closing zero size; the suffix tells the reader which
    // kind it is.
    std::string image(const std::vector<Section>& sections, bool hex = false) {
        const std::string name = dir.path(hex ? "l.ser" : "l.bin");
        test::writeImage(name, sections, hex);
        return name;
    }

    // The load on the face of the command line.
    std::int16_t load(const std::string& file, std::int16_t debug) {
        return loadRamAndRunOfp(file.c_str(), *progressFace(false, debug), debug);
    }

    test::FakeTerminal term;
    test::FakeLink link;
    test::TempDir dir;
};

TEST_F(LoadTest, PacketsPerSectionThenTheRunPacket) {
    struct Packet {
        int command;
        std::uint32_t aux;
        int dataBytes;
    };
    struct Case {
        const char* name;
        std::vector<Section> sections;
        std::vector<Packet> packets;
    };
    const std::uint32_t A = 0x809800, B = 0x123456;
    const Case cases[] = {
        {"one word", {patternSection(A, 1)}, {{LOAD_RAM, A, 4}, {RUN_PROGRAM, A, 0}}},
        {"128 words", {patternSection(A, 128)}, {{LOAD_RAM, A, 512}, {RUN_PROGRAM, A, 0}}},
        {"129 words",
         {patternSection(A, 129)},
         {{LOAD_RAM, A, 512}, {LOAD_RAM, A + 128, 4}, {RUN_PROGRAM, A, 0}}},
        {"two sections",
         {patternSection(B, 300), patternSection(A, 2)},
         {{LOAD_RAM, B, 512},
          {LOAD_RAM, B + 128, 512},
          {LOAD_RAM, B + 256, 176},
          {LOAD_RAM, A, 8},
          {RUN_PROGRAM, B, 0}}},
    };
    for (const Case& c : cases) {
        for (bool hex : {false, true}) {
            test::FakeLink fresh;
            EXPECT_EQ(load(image(c.sections, hex), -1), 0) << c.name;
            ASSERT_EQ(fresh.sent.size(), c.packets.size()) << c.name;
            for (std::size_t i = 0; i < c.packets.size(); ++i) {
                EXPECT_EQ(fresh.sent[i].command(), c.packets[i].command) << c.name << i;
                EXPECT_EQ(fresh.sent[i].aux(), c.packets[i].aux) << c.name << i;
                EXPECT_EQ(fresh.sent[i].dataBytes(), c.packets[i].dataBytes) << c.name << i;
                EXPECT_EQ(fresh.sent[i].blockNum(), 0);
            }
            for (const Section& s : c.sections) {
                for (std::uint32_t k = 0; k < s.words.size(); ++k) {
                    EXPECT_EQ(fresh.memory[s.address + k], s.words[k]) << c.name;
                }
            }
            for (float w : fresh.exchangeWaits()) EXPECT_FLOAT_EQ(w, 1.0f);
        }
    }
}

TEST_F(LoadTest, SizeWithAllBitsSetEndsTheListLikeZero) {
    const std::string name = dir.path("m.bin");
    test::writeImage(name, {patternSection(0x1000, 3)}, false, false);
    std::FILE* f = std::fopen(name.c_str(), "ab");
    std::fputs("\xFF\xFF\xFF\xFF", f);  // then garbage that must not be read
    std::fclose(f);
    EXPECT_EQ(load(name, -1), 0);
    EXPECT_EQ(link.sent.size(), 2u);
}

TEST_F(LoadTest, NothingToLoadSendsNothing) {
    EXPECT_EQ(load(image({}), -1), 1);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(term.out().find("Load complete"), std::string::npos);
}

// The whole image is read before the first packet: a load image without its closing zero
// size stops the program with nothing loaded.
TEST_F(LoadTest, AnImageWithoutItsZeroSizeStopsTheProgramBeforeAnyPacket) {
    const std::string name = dir.path("n.bin");
    test::writeImage(name, {patternSection(0x1000, 300), patternSection(0x2000, 2)}, false, false);
    EXPECT_EXIT(
        {
            platform::setTerminal(nullptr);
            load(name, -1);
        },
        ::testing::ExitedWithCode(255), "\\[link released after 0 packets\\]");
}

TEST_F(LoadTest, MissingFile) {
    EXPECT_EQ(load(dir.path("absent.bin"), 1), -1);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(term.out(), "");
}

TEST_F(LoadTest, RefusedLoadPacketStopsEverythingAtEveryLevel) {
    for (std::int16_t debug : {-1, 0, 1}) {
        test::FakeLink fresh;
        fresh.script[2] = {{test::kNakByte, 0.0}};
        term.clearOutput();
        EXPECT_EQ(load(image({patternSection(0x1000, 300), patternSection(0x2000, 1)}), debug), 1);
        EXPECT_EQ(fresh.sent.size(), 2u) << debug;
        EXPECT_EQ(term.out().find("Load complete"), std::string::npos);
        const bool box =
            term.out().find(
                "\n************************************************"
                "\n*   Error acknowldge - Load & Run discontinued *"
                "\n************************************************\n") != std::string::npos;
        EXPECT_EQ(box, debug > 0) << term.out();
    }
}

TEST_F(LoadTest, ConsoleLinesPerSection) {
    const std::vector<Section> sections = {patternSection(0x809800, 300),
                                           patternSection(0x10000, 2)};
    EXPECT_EQ(load(image(sections), 0), 0);
    EXPECT_NE(term.out().find("Section:  1  total packets:     3   Address: 00809800\n"
                              "         sent:     3\n"
                              "Section:  2  total packets:     1   Address: 00010000\n"
                              "         sent:     1\n"
                              "Load complete - Program started\n"),
              std::string::npos)
        << term.out();
}

}  // namespace
