// The Telnet side of an rfc2217:// line: data out of the server's stream, the negotiation's
// answers and the line settings, fed as a server sends them.
#include "link/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace telnet;

// Feeds `in` to the session in pieces of `step` bytes; the data bytes it gave.
Bytes decodeInPieces(Session& s, const Bytes& in, std::size_t step) {
    // The session carries its state from piece to piece, so a command may be cut anywhere. Replies
    // it owes are not returned here but stay in it for takeReplies().
    Bytes data;
    for (std::size_t at = 0; at < in.size(); at += step) {
        // The last piece may be shorter: 7 bytes in steps of 3 go in as 3, 3 and 1.
        const std::size_t n = std::min(step, in.size() - at);
        // Decoding takes bytes away and adds none, so 64 bytes are enough as long as step is at
        // most 64.
        std::uint8_t out[64];
        const std::size_t got = s.decode(in.data() + at, n, out);
        data.insert(data.end(), out, out + got);
    }
    return data;
}

TEST(TelnetStream, DataComesOutWhateverTheCommandsAndHowTheStreamIsCut) {
    struct Case {
        const char* what;
        Bytes in, data;
    };
    const Case cases[] = {
        {"plain bytes", {0x06, 0x00, 0x41}, {0x06, 0x00, 0x41}},
        {"a doubled 0xFF is one data byte", {0x01, kIac, kIac, 0x02}, {0x01, 0xFF, 0x02}},
        {"NOP and GA are no data", {0x01, kIac, 241, 0x02, kIac, 249}, {0x01, 0x02}},
        {"negotiation between data", {0x01, kIac, kWill, kBinary, 0x02}, {0x01, 0x02}},
        {"a notice of the modem lines",
         {0x01, kIac, kSb, kComPort, 107, 0x30, kIac, kSe, 0x02},
         {0x01, 0x02}},
        {"0xFF doubled inside a subnegotiation",
         {kIac, kSb, kComPort, 107, kIac, kIac, kIac, kSe, 0x07},
         {0x07}},
        {"a subnegotiation longer than is kept",
         {kIac, kSb, kComPort, 100, 'a', 'b', 'c', 'd', 'e', 'f',  'g', 'h', 'i',
          'j',  'k', 'l',      'm', 'n', 'o', 'p', 'q', 'r', kIac, kSe, 0x09},
         {0x09}},
        {"only IAC SE ends a subnegotiation: a command inside it is no end and no data",
         {kIac, kSb, kComPort, 107, 1, kIac, 241, 0x05, kIac, kWill, kBinary, 0x06, kIac, kSe,
          0x07},
         {0x07}},
    };
    for (const Case& c : cases) {
        for (std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{64}}) {
            SCOPED_TRACE(testing::Message() << c.what << ", pieces of " << step);
            Session s;
            (void)s.start();
            EXPECT_EQ(decodeInPieces(s, c.in, step), c.data);
        }
    }
}

TEST(TelnetStream, EscapeDoublesEvery0xFF) {
    const Bytes data = {0xFF, 0x01, 0xFF, 0xFF};
    Bytes out;
    escape(data.data(), data.size(), out);
    // Three of the four bytes are 0xFF, so four become seven. A single 0xFF would be read as the
    // start of a command.
    EXPECT_EQ(out, (Bytes{0xFF, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(TelnetNegotiation, AgreesToWhatTheLineNeedsDeclinesTheRestAndNeverEchoesAnswers) {
    struct Case {
        const char* what;
        Bytes from;     // the server's negotiation
        Bytes replies;  // what the session owes it
        Session::ComPort comPort;
    };
    const Case cases[] = {
        {"the server agrees to what was asked: nothing more to say",
         {kIac, kDo, kComPort, kIac, kDo, kBinary, kIac, kWill, kBinary},
         {},
         Session::ComPort::Agreed},
        {"it offers to echo and asks for a terminal type",
         {kIac, kWill, 1, kIac, kDo, 24},
         {kIac, kDont, 1, kIac, kWont, 24},
         Session::ComPort::Asked},
        {"it offers to suppress go-ahead both ways",
         {kIac, kWill, kSuppressGoAhead, kIac, kDo, kSuppressGoAhead},
         {kIac, kDo, kSuppressGoAhead, kIac, kWill, kSuppressGoAhead},
         Session::ComPort::Asked},
        {"it offers the option itself, which only this side does",
         {kIac, kWill, kComPort},
         {kIac, kDont, kComPort},
         Session::ComPort::Asked},
        {"it refuses the option", {kIac, kDont, kComPort}, {}, Session::ComPort::Refused},
        {"it agrees, then turns the option off",
         {kIac, kDo, kComPort, kIac, kDont, kComPort},
         {kIac, kWont, kComPort},
         Session::ComPort::Refused},
        {"it says DONT for an option that is off",
         {kIac, kDont, 24, kIac, kWont, 1},
         {},
         Session::ComPort::Asked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        EXPECT_EQ(s.start(),
                  (Bytes{kIac, kWill, kComPort, kIac, kWill, kBinary, kIac, kDo, kBinary}));
        EXPECT_EQ(decodeInPieces(s, c.from, 1), Bytes{});
        EXPECT_EQ(s.takeReplies(), c.replies);
        EXPECT_EQ(s.takeReplies(), Bytes{});  // taken once
        EXPECT_EQ(s.comPort(), c.comPort);
    }
}

TEST(TelnetLineSettings, AsksForEachSettingAndChecksTheServersAnswers) {
    Session s;
    (void)s.start();
    const Bytes ask = s.setLine({115200, 8, 1, platform::Parity::Odd});
    // The speed takes four bytes, high byte first: 115200 is 0x0001C200. Odd parity has the code
    // 2, while data and stop bits go as plain numbers.
    EXPECT_EQ(ask, (Bytes{kIac, kSb, kComPort, 1, 0x00, 0x01, 0xC2, 0x00, kIac, kSe,  //
                          kIac, kSb, kComPort, 2, 8,    kIac, kSe,                    //
                          kIac, kSb, kComPort, 3, 2,    kIac, kSe,                    //
                          kIac, kSb, kComPort, 4, 1,    kIac, kSe}));
    EXPECT_FALSE(s.lineAnswered());
    // Answers to the first three requests, each code 100 above the one it answers. Fed in threes,
    // they are cut in the middle of commands.
    const Bytes answers = {kIac, kSb,  kComPort, 101,      0x00,     0x01, 0xC2, 0x00,
                           kIac, kSe,  kIac,     kSb,      kComPort, 102,  8,    kIac,
                           kSe,  kIac, kSb,      kComPort, 103,      2,    kIac, kSe};
    (void)decodeInPieces(s, answers, 3);
    EXPECT_FALSE(s.lineAnswered());  // the stop bits are still to come
    const Bytes stop = {kIac, kSb, kComPort, 104, 1, kIac, kSe};
    (void)decodeInPieces(s, stop, 64);
    EXPECT_TRUE(s.lineAnswered());
    EXPECT_TRUE(s.lineTaken());

    // A server that sets another speed than was asked has not taken the settings.
    (void)s.setLine({115200, 8, 1, platform::Parity::Even});
    // Indexes 4 to 7 hold the speed and 21 the parity code. 0x00002580 is 9600, and parity is
    // changed to the even that was asked for, so the speed alone differs.
    Bytes slower = answers;
    slower[5] = 0x00;
    slower[6] = 0x25;
    slower[7] = 0x80;  // 9600
    slower[21] = 3;    // even
    (void)decodeInPieces(s, slower, 64);
    (void)decodeInPieces(s, stop, 64);
    // Being answered and being taken are separate: all four answers are in, but one does not match
    // its request.
    EXPECT_TRUE(s.lineAnswered());
    EXPECT_FALSE(s.lineTaken());
}

// The server's answers as values: a doubled 0xFF is one byte of the value, and a command
// inside an answer does not cut it short.
TEST(TelnetLineSettings, AnswersKeepTheirValuesWhateverTheyHold) {
    Session s;
    (void)s.start();
    (void)s.setLine({65535, 8, 1, platform::Parity::Odd});  // 00 00 FF FF on the line
    const Bytes answers = {kIac, kSb,  kComPort, 101,      0x00, 0x00, kIac, kIac, kIac, kIac, kIac,
                           kSe,  kIac, kSb,      kComPort, 102,  kIac, 241,  8,    kIac, kSe,  //
                           kIac, kSb,  kComPort, 103,      2,    kIac, kSe,                    //
                           kIac, kSb,  kComPort, 104,      1,    kIac, kSe};
    for (std::size_t step : {std::size_t{1}, std::size_t{64}}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << step);
        (void)s.setLine({65535, 8, 1, platform::Parity::Odd});
        EXPECT_EQ(decodeInPieces(s, answers, step), Bytes{});
        EXPECT_TRUE(s.lineAnswered());
        EXPECT_TRUE(s.lineTaken());
    }
}

TEST(TelnetLineSettings, ParityAndStopBitsByTheirCodes) {
    struct Case {
        platform::Parity parity;
        int stopBits;
        std::uint8_t parityCode, stopCode;
    };
    // With odd as 2 in the test before, these rows complete the parity codes 1 to 5.
    const Case cases[] = {{platform::Parity::None, 1, 1, 1},
                          {platform::Parity::Even, 2, 3, 2},
                          {platform::Parity::Mark, 1, 4, 1},
                          {platform::Parity::Space, 1, 5, 1}};
    for (const Case& c : cases) {
        Session s;
        const Bytes ask = s.setLine({9600, 7, c.stopBits, c.parity});
        // The speed request is 10 bytes long and the others 7, each with its value at offset 4: 10
        // + 4 = 14, 17 + 4 = 21 and 24 + 4 = 28. No value here is 0xFF, so no doubling shifts
        // them.
        EXPECT_EQ(ask[14], 7);
        EXPECT_EQ(ask[21], c.parityCode);
        EXPECT_EQ(ask[28], c.stopCode);
    }
}

}  // namespace
