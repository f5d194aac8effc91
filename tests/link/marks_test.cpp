// The driver's reading of the line's marks: a byte with a parity or framing error comes as
// 0xFF 0x00 byte, a genuine 0xFF as 0xFF 0xFF, and a mark may be split between two reads.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "link/conf.h"
#include "link/drv.h"
#include "link/io.h"
#include "platform/serial.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A line that hands the driver one scripted read at a time.
class ScriptedLine : public platform::SerialLine {
  public:
    ScriptedLine() { platform::setSerialLine(this); }
    ~ScriptedLine() override { platform::setSerialLine(nullptr); }
    ScriptedLine(const ScriptedLine&) = delete;
    ScriptedLine& operator=(const ScriptedLine&) = delete;

    int open(const char*) override { return 0; }
    int configure(const platform::LineSettings&) override { return 0; }
    long read(void* buf, std::size_t n) override {
        if (reads.empty()) return 0;
        Bytes r = reads.front();
        reads.pop_front();
        EXPECT_LE(r.size(), n);
        std::copy(r.begin(), r.end(), static_cast<std::uint8_t*>(buf));
        return long(r.size());
    }
    long write(const void*, std::size_t n) override { return long(n); }
    void dropOutput() override {}
    int fd() const override { return -1; }
    void close() override {}

    std::deque<Bytes> reads;
};

// What RS232rcv gives for each byte until it has nothing to give: the byte, after "bad:"
// when it came with a line error.
std::string taken() {
    std::string s;
    for (;;) {
        char c;
        const std::int16_t r = RS232rcv(&c);
        if (r == 0) return s;
        char item[16];
        std::snprintf(item, sizeof item, "%s%02X ",
                      r == 1 ? "" : "bad:", unsigned(std::uint8_t(c)));
        s += item;
    }
}

TEST(LineMarks, AreReadAsTheBytesTheyStandFor) {
    struct Case {
        const char* name;
        std::vector<Bytes> reads;
        const char* taken;
    };
    const Case cases[] = {
        {"plain bytes", {{0x06, 0x41, 0x00}}, "06 41 00 "},
        {"a genuine 0xFF", {{0x01, 0xFF, 0xFF, 0x02}}, "01 FF 02 "},
        {"genuine 0xFF in a row", {{0xFF, 0xFF, 0xFF, 0xFF}}, "FF FF "},
        {"a spoiled byte", {{0x06, 0xFF, 0x00, 0x41, 0x42}}, "06 bad:41 42 "},
        {"a spoiled 0xFF and a spoiled 0x00",
         {{0xFF, 0x00, 0xFF, 0xFF, 0x00, 0x00}},
         "bad:FF bad:00 "},
        {"a mark split after 0xFF", {{0x06, 0xFF}, {0x00, 0x41}}, "06 bad:41 "},
        {"a mark split after 0xFF 0x00", {{0xFF, 0x00}, {0x41}}, "bad:41 "},
        {"a doubled 0xFF split", {{0x01, 0xFF}, {0xFF, 0x02}}, "01 FF 02 "},
        // Not what a tty marks: kept as it came.
        {"0xFF before another byte", {{0xFF, 0x41}}, "FF 41 "},
    };
    for (const Case& c : cases) {
        ScriptedLine line;
        COM_PORT_TYPE com{};
        com.baud = 115200;
        com.data_bits = 3;
        com.parity = 1;
        std::snprintf(com.device, sizeof com.device, "scripted");
        ASSERT_NE(config_rs232(&com), 0) << c.name;
        line.reads.assign(c.reads.begin(), c.reads.end());
        // A read that ends inside a mark leaves nothing to take until the next one.
        std::string got;
        for (std::size_t i = 0; i < c.reads.size(); ++i) got += taken();
        EXPECT_EQ(got, c.taken) << c.name;
        RS232end();
    }
}

// A line opened afresh starts with no mark half read: what the new line brings is taken for
// what it is, not as the rest of a mark the old one cut short.
TEST(LineMarks, AReopenedLineForgetsAMarkHalfRead) {
    struct Case {
        const char* name;
        Bytes before, after;
        const char* taken;
    };
    const Case cases[] = {
        {"cut after 0xFF", {0x06, 0xFF}, {0x00, 0x41}, "06 00 41 "},
        {"cut after 0xFF 0x00", {0x06, 0xFF, 0x00}, {0x41}, "06 41 "},
    };
    for (const Case& c : cases) {
        ScriptedLine line;
        COM_PORT_TYPE com{};
        com.baud = 115200;
        std::snprintf(com.device, sizeof com.device, "scripted");
        ASSERT_NE(config_rs232(&com), 0) << c.name;
        line.reads = {c.before};
        std::string got = taken();
        ASSERT_NE(config_rs232(&com), 0) << c.name;  // the handshake's reopening
        line.reads = {c.after};
        got += taken();
        EXPECT_EQ(got, c.taken) << c.name;
        RS232end();
    }
}

// The receive stops at a spoiled byte and says so; the bytes before it are in the buffer.
TEST(LineMarks, ASpoiledByteEndsTheReceiveAtOnce) {
    ScriptedLine line;
    COM_PORT_TYPE com{};
    com.baud = 115200;
    std::snprintf(com.device, sizeof com.device, "scripted");
    ASSERT_NE(config_rs232(&com), 0);
    line.reads = {{0x06, 0x11, 0xFF, 0x00, 0x22, 0x33}};
    char buf[8] = {};
    EXPECT_EQ(RS232_rec_bytes(buf, 8, 3000.0f), kRcvLineError);
    EXPECT_EQ(buf[0], 0x06);
    EXPECT_EQ(buf[1], 0x11);
    EXPECT_EQ(RS232_rec_bytes(buf, 1, 0.0f), 1);  // what followed it is still there
    EXPECT_EQ(buf[0], 0x33);
    RS232end();
}

}  // namespace
