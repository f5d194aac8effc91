// The queries on the line.
#include "board/query.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/screenio.h"
#include "support/fake_link.h"
#include "support/fake_terminal.h"

namespace {

using test::kAckByte;
using test::kNakByte;

class QueryTest : public ::testing::Test {
  protected:
    test::FakeTerminal term;
    test::FakeLink link;
};

TEST_F(QueryTest, StatusRecordArrivesAsSent) {
    // Negative and large values are set beside the defaults so that the byte comparison below also
    // covers fields that are not small positive numbers.
    link.status.width = 4;
    link.status.active = -1;
    link.status.dStartAddr = 0xC00000;
    OFP_STATUS got{};
    EXPECT_EQ(GetStatus(&got, sizeof got, -1), 1);
    EXPECT_EQ(std::memcmp(&got, &link.status, sizeof got), 0);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].command(), GET_STATUS);
    // Twelve bytes is the packet head alone: the query carries no data.
    EXPECT_EQ(link.sent[0].length(), 12);
    EXPECT_FLOAT_EQ(link.exchangeWaits().back(), 3.0f);  // the answer's wait
}

TEST_F(QueryTest, RefusedStatusQueryDoesNotWaitForAnswerBytes) {
    link.script[1] = {{kNakByte, 0.0}};
    OFP_STATUS got{};
    EXPECT_EQ(GetStatus(&got, sizeof got, -1), 0);
    // The simulated clock moves with the time spent on reads. The NAK comes with no delay, so a
    // clock still at 0 shows that the 3-second wait for the record was never entered.
    EXPECT_DOUBLE_EQ(link.now, 0.0);
}

// A short answer is never kept: the caller's buffer is as it was.
TEST_F(QueryTest, ShortAnswerFailsAndKeepsNothing) {
    // The answer is an ACK and 500 bytes, 12 short of the 512 that 128 words need. The bytes count
    // upwards, so they differ from the 0xEE fill nearly everywhere and any that reached the buffer
    // would show.
    std::vector<test::AnswerByte> answer = {{kAckByte, 0.0}};
    for (int i = 0; i < 500; ++i) answer.push_back({std::uint8_t(i), 0.0});
    link.script[1] = answer;
    std::uint8_t buf[512];
    std::memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(GetDataBlock(READ_MEMORY, buf, 128, 0x1000, -1), 0);
    // The word count travels in the one-byte block number: 128 words go out as 0x80.
    EXPECT_EQ(link.sent[0].blockNum(), 0x80);
    EXPECT_EQ(link.sent[0].aux(), 0x1000u);
    EXPECT_FLOAT_EQ(link.exchangeWaits().back(), 3.0f);
    for (std::uint8_t b : buf) ASSERT_EQ(b, 0xEE);
}

TEST_F(QueryTest, DataBlockReadsLittleEndianWords) {
    // The four bytes within each word differ, so a wrong byte order cannot pass unnoticed. The
    // third word is 0x11223344 * 3 = 0x336699CC.
    for (std::uint32_t i = 0; i < 3; ++i) link.memory[0x809800 + i] = 0x11223344u * (i + 1);
    std::uint32_t buf[3] = {};
    // The last argument is the debug level: 1 brings the console line checked below, where the
    // other queries pass -1.
    EXPECT_EQ(GetDataBlock(READ_SERIAL_EEPROM, buf, 3, 0x809800, 1), 1);
    EXPECT_EQ(link.sent[0].command(), READ_SERIAL_EEPROM);
    EXPECT_EQ(buf[2], 0x11223344u * 3);
    EXPECT_NE(term.out().find("\nGet 3 words from 00809800 (3 sec timeout)...\n"),
              std::string::npos);
}

// The count takes the top byte of aux and the address the lower 24 bits: 16 is 0x10, so 0x00FFFFFF
// becomes 0x10FFFFFF. With a count of 0, the 0x7F on top of the second address must vanish and not
// be merged in.
TEST_F(QueryTest, RamTestPacksTheCountOverTheAddressTopByte) {
    struct Case {
        std::int32_t addr;
        std::int16_t count;
        std::uint32_t aux;
    };
    const Case cases[] = {
        {0x00FFFFFF, 16, 0x10FFFFFF},
        {0x7F809800, 0, 0x00809800},  // address bits above 23 give way to the count
        {0x00000000, 19, 0x13000000},
    };
    for (const Case& c : cases) {
        // This link takes the packets in place of the fixture's while it lives, so each case finds
        // exactly one packet in its own list.
        test::FakeLink fresh;
        fresh.ramTest.result = 2;
        TEST_STATUS got{};
        EXPECT_EQ(GetRAMtest(&got, c.addr, 3, c.count, -1), 1);
        ASSERT_EQ(fresh.sent.size(), 1u);
        EXPECT_EQ(fresh.sent[0].command(), RAM_TEST);
        EXPECT_EQ(fresh.sent[0].blockNum(), 3);
        EXPECT_EQ(fresh.sent[0].aux(), c.aux) << std::hex << c.addr;
        EXPECT_EQ(got.result, 2);
    }
}

TEST_F(QueryTest, QueryDebugLineComesWhateverTheOutcome) {
    // An empty answer means that the line stays silent: the query fails, yet its debug line must
    // still be there.
    link.script[1] = {};
    TEST_STATUS got{};
    EXPECT_EQ(GetRAMtest(&got, 0, 1, 4, 1), 0);
    const std::string& out = term.out();
    EXPECT_NE(out.find("\n\nGet block info (3 sec timeout)...\n"), std::string::npos) << out;
}

}  // namespace
