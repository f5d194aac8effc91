// A scripted target as the installed link (link/link.h), for tests of the packet exchange,
// the queries and the transfers without a serial line: while a fake lives, the facade of
// link/comm.h reaches it, and its close (Reset_IO) is the fatal end's release. It keeps its
// own time: an answer byte arrives `delay` seconds after its packet went out, and a read that
// runs out of bytes moves the time on by its whole wait.
//
//   test::FakeLink link;                      // installed while it lives
//   link.status.width = 4;                    // GET_STATUS answers with this record
//   link.script[3] = {{test::kAckByte, 2.5}}; // the third packet: a late ACK
//   ... code under test ...
//   EXPECT_EQ(link.sent.size(), 3u);
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "board/packet.h"
#include "board/query.h"
#include "frame/fatal.h"
#include "frame/records.h"
#include "link/link.h"

namespace test {

inline constexpr std::uint8_t kAckByte = ACK;
inline constexpr std::uint8_t kNakByte = NAK;

// One byte of an answer and how long after the packet it arrives; `spoiled`: with a parity
// error, so the receive that reaches it fails at once (as the serial device's does).
struct AnswerByte {
    std::uint8_t byte;
    double delay;
    bool spoiled = false;
};

// A packet as the target received it.
struct SentPacket {
    std::vector<std::uint8_t> wire;
    int command() const { return wire.size() > 6 ? wire[6] : -1; }
    int blockNum() const { return wire.size() > 7 ? wire[7] : -1; }
    std::uint32_t aux() const;
    int length() const { return int(wire.size()); }
    int dataBytes() const { return int(wire.size()) - kPacketHeadBytes; }
    std::uint32_t dataWord(int i) const;
};

class FakeLink : public Link {
  public:
    FakeLink();
    ~FakeLink() override;
    FakeLink(const FakeLink&) = delete;
    FakeLink& operator=(const FakeLink&) = delete;

    // What the target does. Packets are numbered from 1; a scripted packet gets exactly its
    // script (nothing else), every other one ACK and, for a query, its full answer.
    std::map<int, std::vector<AnswerByte>> script;
    OFP_STATUS status{};                            // the GET_STATUS answer
    TEST_STATUS ramTest{};                          // the RAM_TEST answer
    std::map<std::uint32_t, std::uint32_t> memory;  // READ_MEMORY answers; LOAD_RAM stores here
    std::uint32_t readStep = 1;  // addresses a word of a READ_MEMORY answer takes (narrow EEPROM)
    std::vector<std::uint32_t> burned;  // words of the BURN_* packets acknowledged

    // What happened.
    std::vector<SentPacket> sent;
    std::vector<float> waits;  // the wait of every GetData call, in order
    double now = 0.0;          // seconds since the link was installed
    int resets = 0;            // Reset_IO calls
    int opens = 0;             // openings (Init_IO, the handshake)
    COM_PORT_TYPE port{};      // the settings of the last opening
    // Every modem line change and break asked for, in order, with the installed clock's time
    // and the count of packets sent before it.
    struct ModemChange {
        ModemLine line;
        bool on;
        double at;
        std::size_t afterPackets;
    };
    std::vector<ModemChange> modem;

    // The waits of the exchanges (acknowledges and answers), in order, without the zero-time
    // reads that look for bytes after an answer.
    std::vector<float> exchangeWaits() const;

    // Queues bytes as if they had arrived from the line, `delay` seconds from now.
    void arrive(const std::vector<std::uint8_t>& bytes, double delay = 0.0, bool spoiled = false);

    // The link's work. An opening keeps `port` and drops what has arrived unread; a close
    // says on standard error how many packets went out, where a death test sees it.
    bool open(const COM_PORT_TYPE& settings) override;
    const char* why() const override { return ""; }
    std::int16_t receive(void* buf, std::int16_t nBytes, float waitSec) override;
    void send(const void* buf, std::int16_t nBytes) override;
    // Kept in `modem`; always done.
    std::string setModemLine(ModemLine which, bool on) override;
    void close() override;

  private:
    void answer(const SentPacket& p);
    struct Pending {
        std::uint8_t byte;
        double at;
        bool spoiled;
    };
    std::deque<Pending> rx_;
    Link* outer_;                // the link installed before this one, back when this one goes
    FatalRelease outerRelease_;  // the fatal end's release before this link registered its own
};

// The installed link: the one constructed last that still lives.
FakeLink& fakeLink();

}  // namespace test
