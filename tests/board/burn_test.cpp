// Burning the program section: the packets on the line, the progress and the failures.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "board/ofpfile.h"
#include "board/transfer.h"
#include "platform/terminal.h"
#include "support/fake_link.h"
#include "support/fake_terminal.h"
#include "support/images.h"

namespace {

using test::kNakByte;

// Gives a test a terminal that records output, a link that records packets and a directory for
// image files. Members are built anew for each test.
class BurnTest : public ::testing::Test {
  protected:
    // The file kind is a global that outlives the fixture, and the image written last may have set
    // it to raw.
    void TearDown() override { sel_bin_file = 0; }
    // Writes a five-section image and keeps the words of the fifth, the program, for comparison
    // with what the link received. The suffix matters: the reader picks hex or raw from the name.
    // A second call replaces both the file and the kept words.
    std::string image(std::uint32_t programWords, bool hex = false) {
        const std::string name = dir.path(hex ? "p.ser" : "p.bin");
        program = test::burnImage(programWords)[4].words;
        test::writeImage(name, test::burnImage(programWords), hex);
        return name;
    }

    test::FakeTerminal term;
    test::FakeLink link;
    test::TempDir dir;
    std::vector<std::uint32_t> program;
};

TEST_F(BurnTest, PacketPlanBySectionSize) {
    struct Packet {
        int command;
        int dataBytes;
        float wait;
    };
    struct Case {
        std::uint32_t words;
        std::vector<Packet> packets;
    };
    const Case cases[] = {
        {0, {}},
        {1, {{BURN_FIRST, 4, 1.0f}, {BURN_LAST, 0, 3.0f}}},
        {128, {{BURN_FIRST, 512, 1.0f}, {BURN_LAST, 0, 3.0f}}},
        {129, {{BURN_FIRST, 512, 1.0f}, {BURN_LAST, 4, 3.0f}}},
        {256, {{BURN_FIRST, 512, 1.0f}, {BURN_LAST, 512, 3.0f}}},
        {257, {{BURN_FIRST, 512, 1.0f}, {BURN_NEXT, 512, 1.0f}, {BURN_LAST, 4, 3.0f}}},
        {300, {{BURN_FIRST, 512, 1.0f}, {BURN_NEXT, 512, 1.0f}, {BURN_LAST, 176, 3.0f}}},
    };
    for (const Case& c : cases) {
        for (bool hex : {false, true}) {
            test::FakeLink fresh;
            EXPECT_EQ(burnOfp(image(c.words, hex).c_str(), 1, -1), 0) << c.words;
            ASSERT_EQ(fresh.sent.size(), c.packets.size()) << c.words;
            const std::vector<float> waits = fresh.exchangeWaits();  // one per packet
            for (std::size_t i = 0; i < c.packets.size(); ++i) {
                const test::SentPacket& p = fresh.sent[i];
                EXPECT_EQ(p.command(), c.packets[i].command) << c.words << " packet " << i + 1;
                EXPECT_EQ(p.dataBytes(), c.packets[i].dataBytes) << c.words << " packet " << i + 1;
                EXPECT_EQ(p.blockNum(), 0);
                EXPECT_EQ(p.aux(), 0u);
                EXPECT_FLOAT_EQ(waits.at(i), c.packets[i].wait);
            }
            EXPECT_EQ(fresh.burned, program) << c.words << (hex ? " hex" : " raw");
        }
    }
}

TEST_F(BurnTest, ConsoleProgressCountsInPlace) {
    EXPECT_EQ(burnOfp(image(300).c_str(), 0, -1), 0);
    EXPECT_NE(term.out().find("Total packets:     3\n         sent:     3\nBurn complete\n"),
              std::string::npos)
        << term.out();
    EXPECT_EQ(term.out().find("sent:     1"), std::string::npos) << "the counter scrolled";
}

TEST_F(BurnTest, QuietShowsNothing) {
    EXPECT_EQ(burnOfp(image(257).c_str(), 1, -1), 0);
    EXPECT_EQ(burnOfp(image(257).c_str(), 1, 0), 0);
    for (int r = 0; r < 25; ++r) EXPECT_EQ(term.rowText(r), "") << r;
    EXPECT_EQ(term.out(), "");
}

TEST_F(BurnTest, EmptySectionSendsNothingAndCompletes) {
    EXPECT_EQ(burnOfp(image(0).c_str(), 0, -1), 0);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_NE(term.out().find("Total packets:     0\n         sent:     0\nBurn complete\n"),
              std::string::npos)
        << term.out();
}

// The whole image is read before the first packet: one that ends short stops the program
// with the board's program untouched.
TEST_F(BurnTest, AShortImageStopsTheProgramBeforeAnyPacket) {
    std::vector<test::Section> sections = test::burnImage(300);
    sections[4].claimed = 301;
    for (bool hex : {true, false}) {
        const std::string name = dir.path(hex ? "s.ser" : "s.bin");
        test::writeImage(name, sections, hex, false);
        EXPECT_EXIT(
            {
                platform::setTerminal(nullptr);
                burnOfp(name.c_str(), 1, -1);
            },
            ::testing::ExitedWithCode(255), "\\[link released after 0 packets\\]");
    }
}

TEST_F(BurnTest, MissingFileSendsNothingAndShowsNothing) {
    EXPECT_EQ(burnOfp(dir.path("absent.ser").c_str(), 0, 2), -1);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(term.out(), "");
}

TEST_F(BurnTest, UnacknowledgedPacketEndsTheBurn) {
    struct Case {
        int failing;  // packet number
        std::vector<test::AnswerByte> answer;
    };
    const Case cases[] = {
        {1, {{kNakByte, 0.0}}},
        {2, {}},                        // silent
        {3, {{'?', 0.0}, {'?', 0.0}}},  // two stray bytes
        {3, {{test::kAckByte, 7.0}}},   // an ACK after both waits of the last packet
    };
    for (const Case& c : cases) {
        test::FakeLink fresh;
        fresh.script[c.failing] = c.answer;
        term.clearOutput();
        EXPECT_EQ(burnOfp(image(300).c_str(), 0, -1), 1) << c.failing;
        EXPECT_EQ(fresh.sent.size(), std::size_t(c.failing));
        const std::string counter = "sent:     " + std::to_string(c.failing) + "\nBurn aborted\n";
        EXPECT_NE(term.out().find(counter), std::string::npos) << term.out();
    }
}

TEST_F(BurnTest, DebugLinesAndErrorBox) {
    link.script[3] = {{kNakByte, 0.0}};
    EXPECT_EQ(burnOfp(image(300).c_str(), 0, 1), 1);
    const std::string& out = term.out();
    EXPECT_LT(out.find("\nseg   5    size      12c hex"), out.find("\ntotal packets 3")) << out;
    EXPECT_NE(out.find("\nsec   3, "), std::string::npos);
    EXPECT_NE(out.find("\nsector   3. num bytes  176   sel_bin_file = 1"), std::string::npos);
    EXPECT_NE(out.find("\n************************************************"
                       "\n*   Error acknowledge - OFP burn discontinued   *"
                       "\n************************************************\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\n\\.\\.\\.total burn time = +[0-9]+\\.[0-9] "
                                                  "seconds\\.\\.\\.\n$")))
        << out;
    EXPECT_EQ(out.find("Burn aborted"), std::string::npos) << "no final message in the debug lines";
}

}  // namespace
