// The memory commands: what RM, WM and FM send, how RM shows what comes back, the width
// rules through the map, SF, and the failure of every exchange.
#include <gtest/gtest.h>

#include "board/packet.h"
#include "cmdloop/display.h"
#include "frame/screenio.h"
#include "loop_fixture.h"
#include "support/fake_clock.h"

namespace {

using test::LoopTest;

TEST_F(LoopTest, ReadMemoryClampsItsCountAndRepeatsWithDots) {
    run({"RM 1000 10", "RM 2000 0", "RM 3000 100", "RM 4000 -1", "RM . .", "RM 5000 x"});
    const std::vector<test::SentPacket> reads = sent(READ_MEMORY);
    ASSERT_EQ(reads.size(), 6u);
    const std::pair<std::uint32_t, int> expected[] = {{0x1000, 10}, {0x2000, 1},  {0x3000, 64},
                                                      {0x4000, 64}, {0x4000, 64}, {0x5000, 64}};
    for (std::size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(reads[i].aux(), expected[i].first) << i;
        EXPECT_EQ(reads[i].blockNum(), expected[i].second) << i;
        EXPECT_EQ(reads[i].length(), kPacketHeadBytes) << i;
    }
}

TEST_F(LoopTest, ReadMemoryShowsAddressesDataAndCharacters) {
    link.memory[0x809800] = 0x41424344;
    link.memory[0x809801] = 0x000000B0;
    link.memory[0x809804] = 0x7E7F201F;
    run({"RM 809800 6", "SF 2", "RM . .", "SF 4", "RM . .", "SF 3", "RM . ."});
    const std::string bytes[] = {
        "  809800: 44 43 42 41  B0 00 00 00  00 00 00 00  00 00 00 00  DCBA............",
        "  809804: 1F 20 7F 7E  00 00 00 00                            . .~....",
    };
    const std::string pairs[] = {
        "  809800: 4344  4142   00B0  0000   0000  0000   0000  0000   CDAB............",
        "  809804: 201F  7E7F   0000  0000                              .~.....",
    };
    const std::string words[] = {
        "  809800: 41424344     000000B0     00000000     00000000     DCBA............",
        "  809804: 7E7F201F     00000000                               . .~....",
    };
    for (int shown = 0; shown < 4; ++shown) {
        SCOPED_TRACE(shown);
        const test::Screen& s = beforeLine(1 + 2 * shown);
        const std::string* rows = shown == 1 ? pairs : shown == 2 ? words : bytes;
        EXPECT_EQ(s[5], rows[0]);
        EXPECT_EQ(s[6], rows[1]);
        EXPECT_EQ(s[7], "");
        EXPECT_EQ(term.reverseAtLine[1 + 2 * shown][5], "");  // all in normal text
    }
}

TEST_F(LoopTest, ReadMemoryRowsStepByTheWidthOfTheBlock) {
    addBlock(0x1000, 0x1FFF, 1);
    addBlock(0x2000, 0x2FFF, 2);
    addBlock(0x3000, 0x3FFF, 0);  // an odd width from a status record steps as 4
    run({"RM 1000 64", "RM 2000 8", "RM 3000 8", "RM 4000 8"});
    EXPECT_EQ(beforeLine(1)[20].substr(0, 10), "  0010F0: ");
    EXPECT_EQ(beforeLine(2)[6].substr(0, 10), "  002008: ");
    EXPECT_EQ(beforeLine(3)[6].substr(0, 10), "  003004: ");
    EXPECT_EQ(beforeLine(4)[6].substr(0, 10), "  004004: ");
    EXPECT_EQ(beforeLine(1)[5].substr(0, 10), "  001000: ");
}

TEST_F(LoopTest, AFailedReadShowsNothingAndTheNextReadWorks) {
    link.script[2] = {};  // the second packet goes unanswered
    link.memory[0x100] = 0x31323334;
    run({"RM 100 1", "CL", "RM 100 1", "\ak", "RM 100 1"});
    ASSERT_EQ(term.atKey.size(), 1u);
    EXPECT_EQ(term.atKey[0][21],
              std::string(10, ' ') + "Examine - comm error - press any key to continue");
    EXPECT_EQ(term.reverseAtKey[0][21], std::string(10, ' ') + std::string(48, 'R'));
    EXPECT_EQ(term.atKey[0][5], "");  // nothing displayed
    const test::Screen& after = beforeLine(4);
    EXPECT_EQ(after[21], "");
    EXPECT_EQ(after[5], "  000100: 34 33 32 31" + std::string(41, ' ') + "4321");
}

TEST_F(LoopTest, WriteMemoryStepsByOneWordOfTheBlockWidth) {
    addBlock(0x1000, 0x1FFF, 1);
    addBlock(0x2000, 0x2FFF, 2);
    run({"WM 1000 11", "WM + 22", "WM 2000 33", "WM - 44", "WM 500 55", "WM + .", "WM - x"});
    const std::vector<test::SentPacket> writes = sent(WRITE_MEMORY);
    ASSERT_EQ(writes.size(), 7u);
    const std::pair<std::uint32_t, std::uint32_t> expected[] = {
        {0x1000, 0x11}, {0x1004, 0x22}, {0x2000, 0x33}, {0x1FFE, 0x44},
        {0x500, 0x55},  {0x501, 0x55},  {0x500, 0x55}};
    for (std::size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].aux(), expected[i].first) << i;
        EXPECT_EQ(writes[i].dataWord(0), expected[i].second) << i;
        EXPECT_EQ(writes[i].length(), 16) << i;
        EXPECT_EQ(writes[i].blockNum(), 0) << i;
    }
}

TEST_F(LoopTest, AFailedWriteSaysSoAndTheNextWriteWorks) {
    link.script[1] = {{test::kNakByte, 0.0}, {test::kNakByte, 0.0}};
    run({"WM 10 1", "\ak", "WM 10 2"});
    ASSERT_EQ(term.atKey.size(), 1u);
    EXPECT_EQ(term.atKey[0][21], std::string(10, ' ') + "Write error - press any key to continue");
    EXPECT_EQ(beforeLine(2)[21], "");
    EXPECT_EQ(sent(WRITE_MEMORY).size(), 2u);
}

struct FillCase {
    const char* name;
    std::int16_t width;  // of a block over the whole range; 0 for no block
    const char* line;
    std::vector<std::pair<std::uint32_t, int>> packets;  // address and data bytes
    std::uint32_t after;                                 // the address past the fill
};
void PrintTo(const FillCase& c, std::ostream* os) {
    *os << c.name;
}

class Fill : public LoopTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(Fill, SendsWholeWordsInPacketsOfUpTo128) {
    const FillCase& c = GetParam();
    if (c.width != 0) addBlock(0, 0xFFFFFF, c.width);
    run({c.line, "WM + 0"});
    std::vector<test::SentPacket> writes = sent(WRITE_MEMORY);
    ASSERT_EQ(writes.size(), c.packets.size() + 1);
    for (std::size_t i = 0; i < c.packets.size(); ++i) {
        EXPECT_EQ(writes[i].aux(), c.packets[i].first) << i;
        EXPECT_EQ(writes[i].dataBytes(), c.packets[i].second) << i;
        for (int w = 0; w < writes[i].dataBytes() / 4; ++w)
            ASSERT_EQ(writes[i].dataWord(w), 0xA5A5A5A5u) << i << " " << w;
    }
    // WM + steps one word on from where the fill left the deposit address.
    const std::uint32_t span = c.width == 1 ? 4 : c.width == 2 ? 2 : 1;
    EXPECT_EQ(writes.back().aux(), c.after + span);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, Fill,
    ::testing::Values(
        FillCase{"three_packets",
                 0,
                 "FM 1000 112B A5A5A5A5",
                 {{0x1000, 512}, {0x1080, 512}, {0x1100, 176}},
                 0x112C},
        FillCase{"across_64K", 4, "FM FFF0 10010 A5A5A5A5", {{0xFFF0, 132}}, 0x10011},
        FillCase{"end_below_start", 0, "FM 2000 1000 A5A5A5A5", {{0x2000, 4}}, 0x2001},
        FillCase{"width1_aligned_down", 1, "FM 103 104 A5A5A5A5", {{0x100, 8}}, 0x108},
        FillCase{"width2_whole_words", 2, "FM 100 107 A5A5A5A5", {{0x100, 16}}, 0x108},
        FillCase{"width1_64K_words", 1, "FM 0 3FFFF A5A5A5A5",
                 [] {
                     std::vector<std::pair<std::uint32_t, int>> p;
                     for (std::uint32_t a = 0; a < 0x40000; a += 512) p.push_back({a, 512});
                     return p;
                 }(),
                 0x40000}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

TEST_F(LoopTest, AFailedFillStopsAtThatPacketAndSaysSo) {
    link.script[2] = {};
    run({"FM 0 1FF 1", "\ak", "WM + 9", "FM 0 3 2"});
    ASSERT_EQ(term.atKey.size(), 1u);
    EXPECT_EQ(term.atKey[0][21], std::string(10, ' ') + "Write error - press any key to continue");
    const std::vector<test::SentPacket> writes = sent(WRITE_MEMORY);
    ASSERT_EQ(writes.size(), 4u);  // two of the first fill, WM, the second fill
    // The deposit address is past the lost packet's words too: the board may hold some.
    EXPECT_EQ(writes[2].aux(), 0x101u);
    EXPECT_EQ(writes[3].dataBytes(), 16);
}

// The width is the one found for the start address as typed: aligned down, the start of an
// entry that begins off a word boundary lies outside it, where the width would be 4.
TEST_F(LoopTest, AFillStepsByTheWidthOfItsStartAsTyped) {
    run({"MA 2001 2FFF 1 RAM", "FM 2001 2007 5", "WM + 0"});
    const std::vector<test::SentPacket> writes = sent(WRITE_MEMORY);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].aux(), 0x2000u);
    EXPECT_EQ(writes[0].dataBytes(), 8);  // the words at 0x2000 and 0x2004, no further
    EXPECT_EQ(writes[1].aux(), 0x200Cu);  // past the fill, one width-1 word on
}

// Ends compare in the full 32 bits, and a range of more words than the bus holds is refused
// before any packet instead of wrapping to a short count.
TEST_F(LoopTest, AFillRangeLargerThanTheBusIsRefused) {
    struct Case {
        const char* line;
        std::size_t packets;  // 0: refused
        std::uint32_t firstAux;
    };
    const Case cases[] = {
        {"FM 0 FFFFFFFF 1", 0, 0},
        {"FM 0 1000000 1", 0, 0},
        {"FM 7FFFFFF0 80000000 1", 1, 0x7FFFFFF0},  // 0x11 words across the sign bit
        {"FM FFFFFFF0 FFFFFFFF 1", 1, 0xFFFFFFF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        test::FakeLink fresh;
        test::RecordingTerminal t;
        t.script({c.line, "\ak"});
        cmdLoop(kHeading, 0, "", &status, &args.mem, &args.eepBlks, &args.fNames, &args.comments,
                -1);
        ASSERT_EQ(fresh.sent.size(), c.packets);
        if (c.packets == 0) {
            ASSERT_EQ(t.atKey.size(), 1u);
            EXPECT_EQ(t.atKey[0][21],
                      std::string(20, ' ') + "Fill range too large. Press any key to continue");
        } else {
            EXPECT_EQ(fresh.sent[0].aux(), c.firstAux);
            EXPECT_EQ(fresh.sent[0].dataBytes(), c.firstAux == 0x7FFFFFF0 ? 0x44 : 0x40);
        }
    }
}

// Addresses past 24 bits take the leading blanks: the colon and the data stay in their columns.
TEST(DisplayData, AddressesPast24BitsKeepTheirColumns) {
    test::FakeTerminal term;
    const std::uint8_t buf[32] = {0x41};
    displayData(std::int32_t(0xFFFFFFF0u), 32, buf, 16, 0);
    EXPECT_EQ(term.rowText(5).substr(0, 14), "FFFFFFF0: 41 0");
    EXPECT_EQ(term.rowText(6).substr(0, 14), "  000000: 00 0");  // the row after wraps
    displayData(0x00FFFFF8, 32, buf, 8, 2);
    EXPECT_EQ(term.rowText(5).substr(0, 18), "  FFFFF8: 00000041");
    EXPECT_EQ(term.rowText(6).substr(0, 18), " 1000000: 00000000");
    EXPECT_EQ(term.rowText(5).substr(62), "A...............");
}

TEST(DisplayData, SixtyFourWordsFillRowsFiveToTwenty) {
    test::FakeTerminal term;
    std::uint8_t buf[256];
    for (int i = 0; i < 256; ++i) buf[i] = static_cast<std::uint8_t>(i);
    print("stale", 21, 0, 7);
    print("stale", 4, 0, 7);
    displayData(0x00FFFFC0, 256, buf, 4, 0);
    EXPECT_EQ(term.rowText(5),
              "  FFFFC0: 00 01 02 03  04 05 06 07  08 09 0A 0B  0C 0D 0E 0F  ................");
    EXPECT_EQ(term.rowText(7),
              "  FFFFC8: 20 21 22 23  24 25 26 27  28 29 2A 2B  2C 2D 2E 2F   !\"#$%&'()*+,-./");
    EXPECT_EQ(term.rowText(20),
              "  FFFFFC: F0 F1 F2 F3  F4 F5 F6 F7  F8 F9 FA FB  FC FD FE FF  ................");
    EXPECT_EQ(term.rowText(21), "stale");
    EXPECT_EQ(term.rowText(4), "stale");
}

}  // namespace

namespace {

TEST(CheckRepeat, OffDoesNothingOnRepeatsUntilAKeyStopsIt) {
    test::FakeClock clock(0.0);
    test::FakeTerminal term;
    term.addKey('s', false, 1.0);  // pressed a second from now
    term.endInput();
    std::uint16_t repeat = 0;
    checkRepeat(&repeat);
    EXPECT_EQ(term.rowText(22), "");
    EXPECT_EQ(clock.waits(), 0);

    repeat = 1;
    checkRepeat(&repeat);
    EXPECT_EQ(repeat, 1);
    EXPECT_EQ(term.rowText(22), std::string(23, ' ') + "Press any key to STOP Repeating Action");
    EXPECT_EQ(term.attr(22, 23), 0x70);
    EXPECT_EQ(clock.waits(), 1);  // a pause between passes that sleeps

    clock.set(1.0);
    checkRepeat(&repeat);
    EXPECT_EQ(repeat, 0);
    EXPECT_EQ(term.rowText(22), "");
    EXPECT_EQ(term.attr(22, 23), 7);
    EXPECT_EQ(term.pending(), 1u);  // the key was read, only the end is left
}

}  // namespace
