// The queries on the line and the two screens that show their answers.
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

// A record with both a stored program and a data EEPROM, so that every optional row is shown.
// Tests change single fields of their own copy to switch rows off.
OFP_STATUS sampleStatus() {
    OFP_STATUS s{};
    // Copies the four characters without their terminator into the first bytes of the record,
    // which the screen shows as the boot loader's identification.
    std::memcpy(&s, "V1.4", 4);  // release's bytes are zero: the text ends there
    s.type = 2;
    s.width = 4;
    s.pageSize = 128;
    s.totalBytes = 524288;
    s.promAvail = 130000;
    s.codeAddr = 0x400100;
    s.map = 0x3;
    s.startAddr = 0x400000;
    s.active = 1;
    s.build_ID = 0xCAFE0001;
    s.size = 1500;
    s.start = 0x400100;
    s.sChecksum = 0x12345678;
    s.checksum = 0x9ABCDEF0;
    s.dWidth = 1;
    s.dType = 7;
    s.dPageSize = 64;
    s.dTotalBytes = 32768;
    s.dBankAddr = 0x20;
    s.dStartAddr = 0xC00000;
    return s;
}

TEST_F(QueryTest, StatusScreenShowsEveryRow) {
    // The marks left on rows 4 and 21 prove that the clearing stops at its borders, and the blank
    // rows 6 and 20 that it reaches everything between them.
    for (int r = 0; r < 25; ++r) print("x", std::int16_t(r), 0, 7);  // rows 5..20 get cleared
    OFP_STATUS s = sampleStatus();
    DisplayStatus(&s, -1);
    EXPECT_EQ(term.rowText(4), "x");
    EXPECT_EQ(term.rowText(5), "     C31 Boot Loader: V1.4");
    EXPECT_EQ(term.rowText(6), "");
    EXPECT_EQ(term.rowText(7), "     EEPROM Type: 2  Width: 4  Page: 128  Total bytes: 524288");
    EXPECT_EQ(term.rowText(8), "            Words available: 130000  starting at: 0x400100");
    EXPECT_EQ(term.rowText(9), "            Bank map: 0x0003  Start address: 0x400000");
    EXPECT_EQ(term.rowText(11), "     Program #1: 0xcafe0001 - 1500 words starting at 0x400100");
    EXPECT_EQ(term.rowText(12), "     Checksums:  0x12345678 stored,  0x9abcdef0 current");
    EXPECT_EQ(term.rowText(14), "     Data Type: 7  Width: 1  Page: 64  Total bytes: 32768");
    EXPECT_EQ(term.rowText(15), "          Bank address: 0x000020  Start address: 0xc00000");
    EXPECT_EQ(term.rowText(20), "");
    EXPECT_EQ(term.rowText(21), "x");
    EXPECT_EQ(term.attr(5, 5), 7);
}

TEST_F(QueryTest, StatusScreenConditions) {
    struct Case {
        std::int32_t active;
        std::int32_t dWidth;
        const char* row11;
        bool checksums;
        const char* row14;
    };
    // active selects row 11: -1 is no program, -2 no boot loader, and 0 already counts as a
    // program number. Checksums go with a program only. The data EEPROM rows need a dWidth above
    // 0, so both 0 and -1 must give the "not available" text.
    const Case cases[] = {
        {-1, 0, "     No program stored in EEPROM", false, "     No Data EEPROM available"},
        {-2, -1, "     No Boot Loader in EEPROM", false, "     No Data EEPROM available"},
        {0, 2, "     Program #0: 0xcafe0001 - 1500 words starting at 0x400100", true,
         "     Data Type: 7  Width: 2  Page: 64  Total bytes: 32768"},
    };
    for (const Case& c : cases) {
        // Each case starts from a new sample, so the changes to active and dWidth do not add up.
        OFP_STATUS s = sampleStatus();
        s.active = c.active;
        s.dWidth = c.dWidth;
        DisplayStatus(&s, -1);
        EXPECT_EQ(term.rowText(11), c.row11);
        EXPECT_EQ(!term.rowText(12).empty(), c.checksums) << c.row11;
        EXPECT_EQ(term.rowText(14), c.row14);
        EXPECT_EQ(!term.rowText(15).empty(), c.dWidth > 0) << c.row14;
    }
}

TEST_F(QueryTest, IdentificationWithoutZeroByteStaysInsideRecordAndLine) {
    OFP_STATUS s;
    std::memset(&s, 'A', sizeof s);  // not one zero byte in the record
    // The heading with its five blanks takes 22 columns, and 58 letters fill the row to 80,
    // columns 0 to 79. Row 6 must stay empty, because the text is cut there and not wrapped.
    DisplayStatus(&s, -1);
    // The line buffer holds 79 characters; print stops at column 79.
    EXPECT_EQ(term.row(5), "     C31 Boot Loader: " + std::string(58, 'A'));
    EXPECT_EQ(term.rowText(6), "");
}

// The start address is shown as eight hex digits and the word count in decimal. The fail buffer
// row depends on the result: with no failures row 12 stays blank, and with 5 it shows aux1 and
// aux2, both in hex.
TEST_F(QueryTest, RamTestScreen) {
    TEST_STATUS t{};
    t.param1 = 3;
    t.param2 = 0x809800;
    t.param3 = 2048;
    DisplayRAMtest(&t, -1);
    EXPECT_EQ(term.rowText(5), "     RAM Test Results");
    EXPECT_EQ(term.rowText(7), "     Test Type: 3  Start Address: 00809800  # Words: 2048");
    EXPECT_EQ(term.rowText(8), "     # of Failures: 0");
    EXPECT_EQ(term.rowText(12), "");

    // The same record is shown again with failures added, so the second call also has to replace
    // the "0" that the first one left on row 8.
    t.result = 5;
    t.aux1 = 0x809F00;
    t.aux2 = 5;
    DisplayRAMtest(&t, -1);
    EXPECT_EQ(term.rowText(8), "     # of Failures: 5");
    EXPECT_EQ(term.rowText(12), "     Fail buffer:  00809f00, # of words: 00000005");
}

}  // namespace
