// The loop's screens of the status record and of a RAM test's answer.
#include "cmdloop/statusscreens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/screenio.h"
#include "support/fake_terminal.h"

namespace {

class QueryTest : public ::testing::Test {
  protected:
    test::FakeTerminal term;
};

OFP_STATUS sampleStatus() {
    OFP_STATUS s{};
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
    const Case cases[] = {
        {-1, 0, "     No program stored in EEPROM", false, "     No Data EEPROM available"},
        {-2, -1, "     No Boot Loader in EEPROM", false, "     No Data EEPROM available"},
        {0, 2, "     Program #0: 0xcafe0001 - 1500 words starting at 0x400100", true,
         "     Data Type: 7  Width: 2  Page: 64  Total bytes: 32768"},
    };
    for (const Case& c : cases) {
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
    DisplayStatus(&s, -1);
    // The line buffer holds 79 characters; print stops at column 79.
    EXPECT_EQ(term.row(5), "     C31 Boot Loader: " + std::string(58, 'A'));
    EXPECT_EQ(term.rowText(6), "");
}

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

    t.result = 5;
    t.aux1 = 0x809F00;
    t.aux2 = 5;
    DisplayRAMtest(&t, -1);
    EXPECT_EQ(term.rowText(8), "     # of Failures: 5");
    EXPECT_EQ(term.rowText(12), "     Fail buffer:  00809f00, # of words: 00000005");
}

}  // namespace
