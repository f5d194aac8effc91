// The packet on the line and the acknowledge rules of the exchange.
#include "board/xmit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/query.h"
#include "support/fake_clock.h"
#include "support/fake_link.h"
#include "support/fake_terminal.h"

namespace {

using test::AnswerByte;
using test::kAckByte;
using test::kNakByte;

PACKET bare(std::int16_t command, std::uint8_t blockNum = 0, std::uint32_t aux = 0) {
    PACKET p{};
    p.head.length = kPacketHeadBytes;
    p.head.command = std::int8_t(command);
    p.head.blockNum = std::int8_t(blockNum);
    p.head.aux = aux;
    return p;
}

class XmitTest : public ::testing::Test {
  protected:
    test::FakeTerminal term;
    test::FakeLink link;
};

TEST_F(XmitTest, GetStatusGoesOutAsTheWorkedExample) {
    PACKET p = bare(GET_STATUS);
    EXPECT_EQ(xmitPacket(&p, 3.0f, -1), 1);
    ASSERT_EQ(link.sent.size(), 1u);
    const std::vector<std::uint8_t> expected = {0xEC, 0xFF, 0xFF, 0xFF, 0x0C, 0x00,
                                                0x08, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(link.sent[0].wire, expected);
    EXPECT_EQ(p.head.cksum, 0xFFFFFFECu);
}

TEST_F(XmitTest, ChecksumCoversHeadAndDataAndNothingElseChanges) {
    struct Case {
        std::int16_t command;
        std::uint8_t blockNum;
        std::uint32_t aux;
        int dataBytes;
        std::uint8_t fill;
    };
    const Case cases[] = {
        {READ_MEMORY, 0x80, 0x809800, 0, 0}, {WRITE_MEMORY, 0, 0xFFFFFFFF, 4, 0xFF},
        {BURN_NEXT, 0, 0, 512, 0xFF},        {LOAD_RAM, 0, 0x123456, 300, 0x5A},
        {RAM_TEST, 6, 0x13FFFFFF, 0, 0},     {BURN_LAST, 0, 0, 1, 0x80},
    };
    for (const Case& c : cases) {
        PACKET p = bare(c.command, c.blockNum, c.aux);
        p.head.length = std::int16_t(kPacketHeadBytes + c.dataBytes);
        std::memset(p.data, c.fill, std::size_t(c.dataBytes));
        PACKET before = p;
        xmitPacket(&p, 1.0f, -1);
        const std::vector<std::uint8_t>& wire = link.sent.back().wire;
        ASSERT_EQ(int(wire.size()), kPacketHeadBytes + c.dataBytes) << "command " << c.command;
        std::uint32_t sum = 0;
        for (std::size_t i = 4; i < wire.size(); ++i) sum += wire[i];
        EXPECT_EQ(sum + p.head.cksum, 0u) << "command " << c.command;
        EXPECT_EQ(std::memcmp(wire.data(), &p, wire.size()), 0);
        before.head.cksum = p.head.cksum;
        EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0) << "only cksum may change";
    }
}

TEST_F(XmitTest, LengthOutsideThePacketSendsNothing) {
    for (std::int16_t length :
         {std::int16_t(0), std::int16_t(11), std::int16_t(525), std::int16_t(-1)}) {
        PACKET p = bare(WRITE_MEMORY);
        p.head.length = length;
        EXPECT_EQ(xmitPacket(&p, 1.0f, -1), 0);
    }
    EXPECT_TRUE(link.sent.empty());
}

TEST_F(XmitTest, AcknowledgeRules) {
    struct Case {
        const char* name;
        std::vector<AnswerByte> answer;
        std::int16_t result;
        std::size_t reads;
        double seconds;  // time the exchange took with commWait 1.0
    };
    const Case cases[] = {
        {"ACK", {{kAckByte, 0.01}}, 1, 1, 0.01},
        {"NAK ends at once", {{kNakByte, 0.01}, {kAckByte, 0.02}}, 0, 1, 0.01},
        {"stray then ACK", {{'?', 0.0}, {kAckByte, 0.05}}, 1, 2, 0.05},
        {"stray then NAK", {{0x00, 0.0}, {kNakByte, 0.05}}, 0, 2, 0.05},
        {"two strays", {{'x', 0.0}, {'y', 0.0}, {kAckByte, 0.0}}, 0, 2, 0.0},
        {"silent", {}, 0, 2, 2.0},
        {"late, within the second wait", {{kAckByte, 1.5}}, 1, 2, 1.5},
        {"late, after both waits", {{kAckByte, 2.5}}, 0, 2, 2.0},
    };
    for (const Case& c : cases) {
        test::FakeLink fresh;  // a new line: in step
        fresh.script[1] = c.answer;
        PACKET p = bare(BOOT_DEFAULT);
        EXPECT_EQ(xmitPacket(&p, 1.0f, -1), c.result) << c.name;
        EXPECT_EQ(fresh.waits.size(), c.reads) << c.name;  // only the acknowledge reads
        EXPECT_NEAR(fresh.now, c.seconds, 1e-6) << c.name;
    }
}

TEST_F(XmitTest, DebugLinePrintsSignedCommandAndCount) {
    link.script[1] = {{'?', 0.0}, {kAckByte, 0.0}};
    PACKET p = bare(READ_MEMORY, 0x80, 0x98);  // short enough for one 80-column line
    EXPECT_EQ(xmitPacket(&p, 1.0f, 1, 7), 1);
    EXPECT_EQ(term.out(),
              "\nsec   7, pk cksum fffffed3,  12 bytes, cmd= 9, blk=-128, size/ID/ad=98"
              ".Ack:3F\nnStat: 1\n.Ack: 6\nnStat: 1\n");
    PACKET image = bare(LOAD_RAM);
    xmitPacket(&image, 1.0f, -1, 0);  // the next test starts from no image packet
}

// The number of the last image packet stays in the lines of the exchanges after it, whatever
// their debug level then: a query after a burn shows the burn's last packet.
TEST_F(XmitTest, DebugLineKeepsTheLastImagePacketNumber) {
    PACKET image = bare(BURN_LAST);
    xmitPacket(&image, 1.0f, -1, 12);  // a burn's last packet, without debug lines
    PACKET boot = bare(BOOT_DEFAULT);
    EXPECT_EQ(xmitPacket(&boot, 1.0f, 1), 1);
    EXPECT_EQ(xmitPacket(&boot, 1.0f, 2), 1);
    const std::string& out = term.out();
    EXPECT_EQ(out.find("\nsec  12, "), 0u) << out;
    EXPECT_NE(out.find("\nsec  12, ", 1), std::string::npos) << out;
    xmitPacket(&image, 1.0f, -1, 0);
}

TEST_F(XmitTest, DebugLineShowsATimedOutRead) {
    link.script[1] = {{kNakByte, 1.5}};
    PACKET p = bare(GET_STATUS);
    EXPECT_EQ(xmitPacket(&p, 1.0f, 3), 0);
    EXPECT_NE(term.out().find(".Ack: 0\nnStat: 0\n.Ack:15\nnStat: 1\n"), std::string::npos)
        << term.out();
}

// --- Keeping the line in step ---

// The commands of the packets the board received, in order.
std::vector<int> commands(const test::FakeLink& l) {
    std::vector<int> c;
    for (const test::SentPacket& p : l.sent) c.push_back(p.command());
    return c;
}

// The bytes of `words` words of 0x11 0x22 0x33 0x44, each byte arriving `delay` after the packet.
std::vector<AnswerByte> ackAndWords(int words, double delay) {
    std::vector<AnswerByte> a = {{kAckByte, delay}};
    for (int i = 0; i < 4 * words; ++i) a.push_back({std::uint8_t(0x11 * (i % 4 + 1)), delay});
    return a;
}

// A late ACK must not acknowledge the next packet: that one gets its own answer (here NAK).
TEST_F(XmitTest, LateAckIsNotTakenByTheNextPacket) {
    link.script[1] = {{kAckByte, 2.05}};  // after both waits, while the line is let go quiet
    link.script[3] = {{kNakByte, 0.0}};   // packet 2 is the status query that brings it back
    PACKET p = bare(BOOT_DEFAULT);
    EXPECT_EQ(xmitPacket(&p, 1.0f, -1), 0);
    EXPECT_EQ(xmitPacket(&p, 1.0f, -1), 0);
    EXPECT_EQ(commands(link), (std::vector<int>{BOOT_DEFAULT, GET_STATUS, BOOT_DEFAULT}));
    EXPECT_EQ(xmitPacket(&p, 1.0f, -1), 1);  // the NAK left it out of step: brought back again
    EXPECT_EQ(commands(link).size(), 5u);
}

// A late answer that lands while the line is being brought back, and reads as whole as a status
// record, is told from one by the boot loader's version and release read before.
TEST_F(XmitTest, LateAnswerIsNotTakenForTheStatusThatBringsTheLineBack) {
    link.status.version = 0x31636D71;
    link.status.release = 0x302E31;
    OFP_STATUS status{};
    ASSERT_EQ(GetStatus(&status, sizeof status, -1), 1);  // names the boot loader
    link.script[2] = ackAndWords(24, 2.5);                // 96 bytes, after both waits
    link.script[3] = {};                                  // the first status query is lost
    std::uint32_t words[24] = {};
    EXPECT_EQ(GetDataBlock(READ_MEMORY, words, 24, 0x1000, -1), 0);
    link.memory[0x2000] = 0xCAFEF00D;
    EXPECT_EQ(GetDataBlock(READ_MEMORY, words, 1, 0x2000, -1), 1);
    EXPECT_EQ(words[0], 0xCAFEF00Du);
    EXPECT_EQ(commands(link),
              (std::vector<int>{GET_STATUS, READ_MEMORY, GET_STATUS, GET_STATUS, READ_MEMORY}));
}

// Every way an answer can fail leaves the line out of step: the next packet waits for the line
// to be quiet, asks for the status, and only then goes out and gets its own answer.
TEST_F(XmitTest, AFailedAnswerIsFollowedByTheStatusQueryBeforeTheNextPacket) {
    const std::string spoiledNote = "Parity or framing error in the target's answer\n";
    std::vector<AnswerByte> spoiledWord = ackAndWords(4, 0.0);
    spoiledWord[6].spoiled = true;
    std::vector<AnswerByte> surplus = ackAndWords(4, 0.0);
    surplus.push_back({kAckByte, 0.0});
    std::vector<AnswerByte> late = ackAndWords(4, 2.05);
    struct Case {
        const char* name;
        std::vector<AnswerByte> answer;
        std::string err;  // what the operator is told
    };
    const Case cases[] = {
        {"short", ackAndWords(2, 0.0), ""},
        {"surplus byte after the answer", surplus, ""},
        {"a byte with a parity error", spoiledWord, spoiledNote},
        {"a spoiled acknowledge", {{kAckByte, 0.0, true}}, spoiledNote},
        {"late", late, ""},
    };
    for (const Case& c : cases) {
        test::FakeTerminal term;
        test::FakeLink fresh;
        fresh.script[1] = c.answer;
        fresh.memory[0x2000] = 0x600DF00D;
        std::uint32_t words[4] = {};
        EXPECT_EQ(GetDataBlock(READ_MEMORY, words, 4, 0x1000, -1), 0) << c.name;
        EXPECT_EQ(term.err(), c.err) << c.name;
        EXPECT_EQ(GetDataBlock(READ_MEMORY, words, 1, 0x2000, -1), 1) << c.name;
        EXPECT_EQ(words[0], 0x600DF00Du) << c.name;
        EXPECT_EQ(commands(fresh), (std::vector<int>{READ_MEMORY, GET_STATUS, READ_MEMORY}))
            << c.name;
    }
}

// A board that does not answer the status query cleanly: the packet is given up unsent and the
// operator told; the next packet tries again.
TEST_F(XmitTest, ALineThatCannotBeBroughtBackSendsNothingAndSaysSo) {
    link.script[1] = {};  // silent
    std::vector<AnswerByte> shortStatus = {{kAckByte, 0.0}};
    for (int i = 0; i < 50; ++i) shortStatus.push_back({0x00, 0.0});
    link.script[2] = {};
    link.script[3] = {{kNakByte, 0.0}};
    link.script[4] = shortStatus;
    link.script[5] = {{'?', 0.0}};
    PACKET p = bare(BOOT_DEFAULT);
    EXPECT_EQ(xmitPacket(&p, 1.0f, -1), 0);
    EXPECT_EQ(xmitPacket(&p, 1.0f, -1), 0);
    EXPECT_EQ(commands(link),
              (std::vector<int>{BOOT_DEFAULT, GET_STATUS, GET_STATUS, GET_STATUS, GET_STATUS}));
    EXPECT_EQ(term.err(), "Target out of step: no clean status answer in 4 tries\n");
    EXPECT_EQ(xmitPacket(&p, 1.0f, -1), 1);
    EXPECT_EQ(commands(link).size(), 7u);  // a status query that worked, then the packet
}

// The status answer that brings the line back counts only when the line stays quiet after it:
// a byte 50 ms behind it may be the rest of a late answer, so another status query follows.
TEST_F(XmitTest, AStatusAnswerThatBytesFollowDoesNotBringTheLineBack) {
    link.script[1] = {};  // silent: the line is out of step
    std::vector<AnswerByte> chased = {{kAckByte, 0.0}};
    const auto* record = reinterpret_cast<const std::uint8_t*>(&link.status);
    for (std::size_t i = 0; i < sizeof link.status; ++i) chased.push_back({record[i], 0.0});
    chased.push_back({kAckByte, 0.05});
    link.script[2] = chased;
    PACKET p = bare(BOOT_DEFAULT);
    EXPECT_EQ(xmitPacket(&p, 1.0f, -1), 0);
    EXPECT_EQ(xmitPacket(&p, 1.0f, -1), 1);
    EXPECT_EQ(commands(link),
              (std::vector<int>{BOOT_DEFAULT, GET_STATUS, GET_STATUS, BOOT_DEFAULT}));
}

// The fake link on the installed clock, which the drain reads: the time each packet went out.
class ClockedLink : public test::FakeLink {
  public:
    explicit ClockedLink(test::FakeClock& clock) : clock_(clock) {}
    std::int16_t receive(void* buf, std::int16_t nBytes, float waitSec) override {
        const std::int16_t got = FakeLink::receive(buf, nBytes, waitSec);
        clock_.set(kStart + now);
        return got;
    }
    void send(const void* buf, std::int16_t nBytes) override {
        sentAt.push_back(now);
        FakeLink::send(buf, nBytes);
    }
    static constexpr double kStart = 1000.0;
    std::vector<double> sentAt;

  private:
    test::FakeClock& clock_;
};

// A line that never goes quiet is drained for its full two seconds, no more and no less,
// before the status query goes out.
TEST(XmitDrain, ALineThatNeverGoesQuietIsDrainedForTwoSeconds) {
    test::FakeTerminal term;
    test::FakeClock clock(ClockedLink::kStart);
    ClockedLink line(clock);
    line.script[1] = {};  // silent for both waits: out of step at 2 s
    PACKET p = bare(BOOT_DEFAULT);
    EXPECT_EQ(xmitPacket(&p, 1.0f, -1), 0);
    std::vector<std::uint8_t> chatter(80, 0x55);  // a byte every 50 ms for 4 s
    for (std::size_t i = 0; i < chatter.size(); ++i) line.arrive({chatter[i]}, 0.05 * (i + 1));
    (void)xmitPacket(&p, 1.0f, -1);
    ASSERT_GE(line.sentAt.size(), 2u);
    EXPECT_EQ(line.sent[1].command(), GET_STATUS);
    EXPECT_GE(line.sentAt[1], 2.0 + 2.0);
    EXPECT_LT(line.sentAt[1], 2.0 + 2.0 + 0.1);
}

// What was known of one line does not hold for the next: a new link starts in step.
TEST_F(XmitTest, ANewLineStartsInStep) {
    link.script[1] = {};
    PACKET p = bare(BOOT_DEFAULT);
    EXPECT_EQ(xmitPacket(&p, 1.0f, -1), 0);
    test::FakeLink next;
    EXPECT_EQ(xmitPacket(&p, 1.0f, -1), 1);
    EXPECT_EQ(commands(next), std::vector<int>{BOOT_DEFAULT});
}

}  // namespace
