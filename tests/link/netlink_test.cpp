// The lines to a serial server against a server the test plays on 127.0.0.1: the receive's
// time-outs, a block in pieces, 0xFF both ways, the Telnet set-up, what cannot be opened and a
// lost connection.
#include "link/netlink.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "link/conf.h"
#include "link/link.h"
#include "link/telnet.h"
#include "support/fake_clock.h"
#include "support/fake_terminal.h"
#include "support/line_pace.h"
#include "support/loopback.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::string;

double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A server on a free port of 127.0.0.1 that takes one connection at a time.
class Server {
  public:
    Server() { listen_ = test::listenOnLoopback(4, port_); }
    ~Server() {
        hangUp();
        if (listen_ >= 0) ::close(listen_);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool ok() const { return listen_ >= 0; }
    int port() const { return port_; }
    std::string url(const char* scheme) const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
    }
    // Takes the next connection (waiting at most a second); false when none came.
    bool accept() {
        pollfd p{listen_, POLLIN, 0};
        // A poll that runs out returns 0, so the blocking accept below is not reached and a client
        // that never connects fails the test instead of hanging it. conn_ is overwritten next, so
        // an earlier connection has to be closed with hangUp() first.
        if (poll(&p, 1, 1000) != 1) return false;
        conn_ = ::accept(listen_, nullptr, nullptr);
        const int one = 1;  // each say() goes at once, as a serial server passes bytes on
        (void)setsockopt(conn_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return conn_ >= 0;
    }
    // A failed ASSERT in here returns from say() only; the calling test is marked as failed but
    // runs on.
    void say(const Bytes& b) { ASSERT_EQ(write(conn_, b.data(), b.size()), ssize_t(b.size())); }
    // What came within `seconds` of quiet.
    Bytes heard(double seconds = 0.2) {
        Bytes got;
        pollfd p{conn_, POLLIN, 0};
        char buf[4096];
        // Each round polls for the full time again, so the time counts from the last piece and not
        // from the call. A closed connection also makes poll ready; read then gives 0 and the loop
        // ends.
        while (poll(&p, 1, int(seconds * 1000)) == 1) {
            const ssize_t n = read(conn_, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, std::size_t(n));
        }
        return got;
    }
    void hangUp() {
        if (conn_ >= 0) ::close(conn_);
        // With -1 in place a second call, such as the destructor's after a test hung up itself,
        // closes nothing.
        conn_ = -1;
    }
    // Afterwards connections to the port are refused. port_ keeps its value, so url() still names
    // the port nobody listens on.
    void stopListening() {
        ::close(listen_);
        listen_ = -1;
    }

  private:
    int listen_ = -1;
    int conn_ = -1;
    int port_ = 0;
};

// Only the device name is set here, cut to fit if it is too long; the other settings stay as
// config_for_com1 leaves them.
COM_PORT_TYPE portFor(const std::string& url) {
    COM_PORT_TYPE com{};
    config_for_com1(&com, -1);
    std::snprintf(com.device, sizeof com.device, "%s", url.c_str());
    return com;
}

// The server's DO answers the client's WILL for the option. The casts are there because 0xFF does
// not fit a signed char, and braces refuse such a narrowing.
const Bytes kAgree = {char(telnet::kIac), char(telnet::kDo), char(telnet::kComPort)};

// The answers of a server that takes the line's settings (115200, 8 bits, odd, 1 stop bit).
Bytes settingsTaken() {
    using namespace telnet;
    // The answer codes 101 to 104 are the request codes 1 to 4 plus 100. The speed comes high byte
    // first: 0x0001C200 is 115200. Parity code 2 is odd.
    const unsigned char a[] = {kIac, kSb,  kComPort, 101,      0x00,     0x01, 0xC2, 0x00,
                               kIac, kSe,  kIac,     kSb,      kComPort, 102,  8,    kIac,
                               kSe,  kIac, kSb,      kComPort, 103,      2,    kIac, kSe,
                               kIac, kSb,  kComPort, 104,      1,        kIac, kSe};
    // The length is passed along because the speed holds zero bytes, at which a plain C string
    // would end.
    return Bytes(reinterpret_cast<const char*>(a), sizeof a);
}

// Opens `link` on the server's url while the server plays the Telnet set-up (when `telnet`).
bool openPlayed(Link& link, Server& server, const std::string& url, bool telnet) {
    bool opened = false;
    // On a Telnet line open() waits for the server's answers, so it runs on a thread of its own
    // while this one plays the server. `opened` may be read only after the join.
    std::thread client([&] { opened = link.open(portFor(url)); });
    EXPECT_TRUE(server.accept());
    if (telnet) {
        (void)server.heard(0.1);  // the request for the option
        // The agreement has to go out before the settings are confirmed, since the client sends
        // its settings once the option is agreed.
        server.say(kAgree);
        (void)server.heard(0.1);  // the settings
        server.say(settingsTaken());
    }
    client.join();
    return opened;
}

// The server's notice that its line spoiled a byte (RFC 2217 NOTIFY-LINESTATE), with the line
// state `state`.
Bytes lineStateNotice(unsigned char state) {
    using namespace telnet;
    const unsigned char n[] = {kIac, kSb, kComPort, 106, state, kIac, kSe};
    return Bytes(reinterpret_cast<const char*>(n), sizeof n);
}

TEST(NetAddressName, TakesHostAndPortApart) {
    struct Case {
        const char* name;
        bool ok, telnet;
        const char* host;
        const char* port;
    };
    // The ports 1 and 65535 are the outermost that pass, 0 and 65536 the nearest that fail. An
    // IPv6 address needs its brackets, as its own colons could not be told from the one before the
    // port; the host comes out without them.
    const Case cases[] = {
        {"socket://127.0.0.1:4000", true, false, "127.0.0.1", "4000"},
        {"rfc2217://benchpi:2217", true, true, "benchpi", "2217"},
        {"rfc2217://[::1]:65535", true, true, "::1", "65535"},
        {"socket://[fe80::1%eth0]:1", true, false, "fe80::1%eth0", "1"},
        {"socket://host", false, false, "", ""},
        {"socket://host:", false, false, "", ""},
        {"socket://:4000", false, false, "", ""},
        {"socket://host:0", false, false, "", ""},
        {"socket://host:65536", false, false, "", ""},
        {"socket://host:40a0", false, false, "", ""},
        {"socket://::1:4000", false, false, "", ""},
        {"socket://[::1]4000", false, false, "", ""},
        {"socket://[::1:4000", false, false, "", ""},
        {"telnet://host:23", false, false, "", ""},
        {"/dev/ttyUSB0", false, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetAddress a{};
        ASSERT_EQ(parseNetAddress(c.name, a), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(a.telnet, c.telnet);
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.port, c.port);
    }
    EXPECT_TRUE(isNetLine("socket://host"));  // a kind of its own, even when malformed
    EXPECT_FALSE(isNetLine("/dev/ttyS0"));
}

// A line to a server the test plays, open from SetUp to TearDown, of the kind scheme() names.
template <class Test>
class PlayedLine : public Test {
  protected:
    // "socket" or "rfc2217".
    virtual const char* scheme() const = 0;
    bool telnet() const { return std::string(scheme()) == "rfc2217"; }
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        url = server.url(scheme());
        ASSERT_TRUE(openPlayed(link(), server, url, telnet())) << link().why();
    }
    void TearDown() override { link().close(); }
    Link& link() { return netLink(url.c_str()); }

    // Holds the error output that the lost-connection test compares. Declared first, it is
    // destroyed after the server.
    test::FakeTerminal term;
    Server server;
    std::string url;
};

// Each test on either kind of line.
class BothKinds : public PlayedLine<testing::TestWithParam<const char*>> {
    const char* scheme() const override { return GetParam(); }
};
// An rfc2217:// line.
class Rfc2217Line : public PlayedLine<testing::Test> {
    const char* scheme() const override { return "rfc2217"; }
};
// A socket:// line.
class SocketLine : public PlayedLine<testing::Test> {
  protected:
    // Sends `bytes` while the server takes the connection the send makes again.
    void sendReconnecting(const Bytes& bytes) {
        std::thread back([&] { EXPECT_TRUE(server.accept()); });
        link().send(bytes.data(), std::int16_t(bytes.size()));
        back.join();
    }

  private:
    const char* scheme() const override { return "socket"; }
};

TEST_P(BothKinds, ReceiveTimesOutFromTheCallsStartKeepingWhatCame) {
    server.say("abc");
    char buf[96] = {};
    const auto t0 = Clock::now();
    // Only 3 of the 96 bytes came, so the call waits out its 0.5 s and returns 0, yet the three
    // bytes are in buf. The bounds around 0.5 s leave room for rounding and a busy machine.
    EXPECT_EQ(link().receive(buf, 96, 0.5f), 0);
    EXPECT_GE(since(t0), 0.49);
    EXPECT_LT(since(t0), 0.8);
    EXPECT_EQ(std::string(buf, 3), "abc");
}

TEST_P(BothKinds, ReceiveGathersABlockThatComesInPiecesAnd0xFFPassesBothWays) {
    // 0xFF travels doubled on a Telnet line and as it is on a raw one.
    const Bytes block = Bytes(40, 'x') + Bytes(10, '\xFF') + Bytes(46, 'y');
    // The block is 40 + 10 + 46 = 96 bytes and grows to 106 on a Telnet line. The cut at 45 comes
    // after five 0xFF bytes, so there it splits the third pair, and the decoder must remember the
    // first half.
    const Bytes wire = telnet() ? Bytes(40, 'x') + Bytes(20, '\xFF') + Bytes(46, 'y') : block;
    std::thread board([&] {
        server.say(wire.substr(0, 45));  // cut between the two bytes of a doubled 0xFF
        // The pause keeps the pieces apart, so receive() has to go on waiting after a first read
        // that is too short.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server.say(wire.substr(45));
    });
    char buf[96] = {};
    EXPECT_EQ(link().receive(buf, 96, 3.0f), 1);
    board.join();
    EXPECT_EQ(Bytes(buf, 96), block);

    link().send(block.data(), std::int16_t(block.size()));
    EXPECT_EQ(server.heard(), wire);
}

// As on a local line, a receive sleeps until the bytes it misses are due: an answer that the
// server passes on in pieces at line speed costs a few wake-ups, not one a piece.
TEST_P(BothKinds, AReceiveWakesABoundedNumberOfTimesWhileItsBytesCome) {
    const Bytes answer(513, 'a');
    test::CountingClock clock;
    std::thread board(
        [&] { test::sendAtLineSpeed([&](const Bytes& piece) { server.say(piece); }, answer, 8); });
    char buf[513] = {};
    EXPECT_EQ(link().receive(buf, 513, 3.0f), 1);
    board.join();
    EXPECT_EQ(Bytes(buf, 513), answer);
    EXPECT_LE(clock.waits(), 12);
}

TEST_P(BothKinds, ZeroTimeReceiveLooksOnceZeroBytesDoNotLook) {
    char c = 0;
    const auto t0 = Clock::now();
    EXPECT_EQ(link().receive(&c, 1, 0.0f), 0);
    EXPECT_LT(since(t0), 0.05);
    server.say("Q");
    // Gives the byte time to cross the loopback, as a receive with zero time does not wait for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A request for no bytes is met at once, hence the 1. It must leave both c and the waiting 'Q'
    // alone, which the next receive then takes.
    EXPECT_EQ(link().receive(&c, 0, 0.0f), 1);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(link().receive(&c, 1, 0.0f), 1);
    EXPECT_EQ(c, 'Q');
}

TEST_P(BothKinds, OpeningAgainDropsWhatWaits) {
    server.say("stale");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::thread again([&] {
        if (telnet()) {
            (void)server.heard(0.1);  // the settings, once more
            server.say(settingsTaken());
        }
    });
    // No accept() is played here: the second open keeps the connection and, on a Telnet line,
    // sends the settings again. Had the old bytes stayed, the receive below would give "sta"
    // instead of "new".
    EXPECT_TRUE(link().open(portFor(url))) << link().why();
    again.join();
    server.say("new");
    char buf[3];
    EXPECT_EQ(link().receive(buf, 3, 1.0f), 1);
    EXPECT_EQ(Bytes(buf, 3), "new");
}

// The server goes away: every exchange fails at once, the loss is told once with the line's
// name, and the line comes back when the server does.
TEST_P(BothKinds, ALostConnectionFailsEveryExchangeSaysSoOnceAndComesBack) {
    server.hangUp();
    const std::string lost = "Serial line " + url + " lost: the server closed the connection\n";
    char buf[4] = {};
    EXPECT_EQ(link().receive(buf, 4, 2.0f), 0);
    // While the socket listens, the kernel completes connections even without an accept(), so it
    // has to be closed for the attempts below to be refused.
    server.stopListening();
    for (int exchange = 0; exchange < 3; ++exchange) {
        const auto t0 = Clock::now();
        link().send("PING", 4);
        EXPECT_EQ(link().receive(buf, 4, 2.0f), 0);
        // The receive may take 2 s, so ending within 0.2 s shows that it failed at once and did
        // not run into its time-out.
        EXPECT_LT(since(t0), 0.2);
    }
    // Four receives and three sends have failed by now, but the text holds the loss a single time.
    // why() has moved on to the latest reason, the refused attempt to connect.
    EXPECT_EQ(term.err(), lost);
    EXPECT_STREQ(link().why(), "connection refused");
}

// What a serial server sends before it closes on a line it cannot serve (ser2net's port whose
// device is missing): the reason the loss is told with, once, though each retry finds the
// server saying it again.
TEST_P(BothKinds, AServerThatSaysWhyAndClosesIsQuotedOnceThroughItsRetries) {
    const Bytes words = "Device open failure: Value or file not found\r\n";
    const std::string says = "the server says: Device open failure: Value or file not found";
    server.say(words);
    server.hangUp();
    char buf[96] = {};  // more than the words: they are all that comes
    EXPECT_EQ(link().receive(buf, 96, 2.0f), 0);
    for (int retry = 0; retry < 3; ++retry) {
        std::thread again([&] {
            EXPECT_TRUE(server.accept());
            if (telnet()) {
                (void)server.heard(0.1);
                server.say(kAgree);
                (void)server.heard(0.1);
                server.say(settingsTaken());
            }
            server.say(words);
            server.hangUp();
        });
        link().send("CXCXC", 5);
        again.join();
        EXPECT_EQ(link().receive(buf, 96, 2.0f), 0);
        EXPECT_STREQ(link().why(), says.c_str());
    }
    EXPECT_EQ(term.err(), "Serial line " + url + " lost: " + says + "\n");
}

// Each value is both the scheme of the url and what telnet() compares.
INSTANTIATE_TEST_SUITE_P(Kinds, BothKinds, testing::Values("socket", "rfc2217"));

// socket:// to a port that opens with Telnet negotiation: the line is of no use as it is
// named, and the notice names it as it should be, once however often the line is tried.
TEST_F(SocketLine, ASocketLineToATelnetPortNamesRfc2217) {
    const Bytes negotiation = {char(telnet::kIac), char(telnet::kWill), 1,
                               char(telnet::kIac), char(telnet::kDo),   char(telnet::kComPort)};
    const std::string named = "Serial line " + url +
                              " lost: the server speaks Telnet: name the line " +
                              server.url("rfc2217") + "\n";
    char buf[1] = {};
    for (int attempt = 0; attempt < 3; ++attempt) {
        server.say(negotiation);
        EXPECT_EQ(link().receive(buf, 1, 1.0f), 0);
        sendReconnecting("CXCXC");
    }
    EXPECT_EQ(term.err(), named);
}

// The server is asked to tell of parity, framing and overrun errors before the line is set, so
// that the line runs watched from its first exchange.
TEST(NetLineOpen, ATelnetLineAsksToBeToldOfSpoiledBytesBeforeItIsSet) {
    Server server;
    ASSERT_TRUE(server.ok());
    const std::string url = server.url("rfc2217");
    Link& link = netLink(url.c_str());
    Bytes asked;
    std::thread client([&] { EXPECT_TRUE(link.open(portFor(url))) << link.why(); });
    ASSERT_TRUE(server.accept());
    (void)server.heard(0.1);  // the request for the option
    server.say(kAgree);
    asked = server.heard(0.1);
    server.say(settingsTaken());
    client.join();
    using namespace telnet;
    const unsigned char mask[] = {kIac, kSb, kComPort, 10, 0x0E, kIac, kSe};
    const std::vector<std::uint8_t> settings =
        Session{}.setLine({115200, 8, 1, platform::Parity::Odd});
    EXPECT_EQ(asked, Bytes(reinterpret_cast<const char*>(mask), sizeof mask) +
                         Bytes(settings.begin(), settings.end()));
    link.close();
}

// A notice that comes in the middle of an answer fails the receive at once, not at its time-out,
// and the bytes before it stay; the line goes on with the next bytes.
TEST_F(Rfc2217Line, ANoticeInTheMiddleOfAnAnswerFailsTheReceiveAtOnce) {
    const Bytes half(48, 'a');
    std::thread board([&] {
        server.say(half);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        server.say(lineStateNotice(telnet::kParityError));  // the rest of the answer never comes
    });
    char buf[96] = {};
    EXPECT_EQ(link().receive(buf, 96, 3.0f), -1);
    board.join();
    EXPECT_EQ(Bytes(buf, half.size()), half);

    server.say("next");
    EXPECT_EQ(link().receive(buf, 4, 1.0f), 1);
    EXPECT_EQ(Bytes(buf, 4), "next");
}

// Where the notice stands in the stream: the receive that reads it fails, whether it came with
// the bytes that receive wants or waited unread before them; a notice of no error fails none.
TEST_F(Rfc2217Line, TheReceiveThatReadsANoticeOfAnErrorFails) {
    struct Case {
        const char* what;
        Bytes stream;
        std::int16_t first, second;  // two receives of 2 bytes each
    };
    const Case cases[] = {
        {"a framing error waiting before the answer",
         lineStateNotice(telnet::kFramingError) + "\x06ok", -1, 0},
        {"an overrun right behind the acknowledge",
         "\x06" + lineStateNotice(telnet::kOverrunError) + "ok", -1, 0},
        {"a notice of no error", lineStateNotice(0x60) + "\x06ok", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.say(c.stream);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // all of it has come
        char buf[2];
        EXPECT_EQ(link().receive(buf, 2, 1.0f), c.first);
        EXPECT_EQ(link().receive(buf, 2, 0.0f), c.second);
        EXPECT_EQ(link().receive(buf, 1, 0.0f), 0);
    }
}

// The notices of the set-up (a line changing its settings may spoil a byte) are not the board's.
TEST(NetLineOpen, ANoticeWhileTheLineIsSetIsNoAnswers) {
    test::FakeTerminal term;
    Server server;
    ASSERT_TRUE(server.ok());
    const std::string url = server.url("rfc2217");
    Link& link = netLink(url.c_str());
    std::thread client([&] { EXPECT_TRUE(link.open(portFor(url))) << link.why(); });
    ASSERT_TRUE(server.accept());
    (void)server.heard(0.1);
    server.say(kAgree);
    (void)server.heard(0.1);
    server.say(lineStateNotice(telnet::kParityError) + settingsTaken());
    client.join();
    server.say("\x06");
    char ack = 0;
    EXPECT_EQ(link.receive(&ack, 1, 1.0f), 1);
    EXPECT_EQ(ack, '\x06');
    link.close();
}

// A raw line cannot tell: the same bytes are data there, as the server sent them (behind the
// board's first byte, since a connection that opens with Telnet is no socket:// line).
TEST_F(SocketLine, ASocketLineTakesANoticesBytesAsData) {
    const Bytes stream = "\x06" + lineStateNotice(telnet::kParityError);
    server.say(stream);
    char buf[8] = {};
    EXPECT_EQ(link().receive(buf, 8, 1.0f), 1);
    EXPECT_EQ(Bytes(buf, 8), stream);
}

TEST_F(SocketLine, TheNextSendConnectsAgain) {
    server.hangUp();
    char c = 0;
    EXPECT_EQ(link().receive(&c, 1, 1.0f), 0);
    sendReconnecting("PING");
    EXPECT_EQ(server.heard(), "PING");
    server.say("PONG");
    char buf[4];
    EXPECT_EQ(link().receive(buf, 4, 1.0f), 1);
    EXPECT_EQ(Bytes(buf, 4), "PONG");
}

// After a loss, a reconnected line that the board answered on again is in use: its next loss
// is told as well.
TEST_F(SocketLine, ALossAfterTheBoardAnsweredAgainIsTold) {
    const std::string lost = "Serial line " + url + " lost: the server closed the connection\n";
    char ack = 0;
    server.hangUp();
    EXPECT_EQ(link().receive(&ack, 1, 1.0f), 0);
    sendReconnecting("CXCXC");
    EXPECT_EQ(server.heard(), "CXCXC");
    server.say("\x06");
    EXPECT_EQ(link().receive(&ack, 1, 1.0f), 1);
    server.hangUp();
    EXPECT_EQ(link().receive(&ack, 1, 1.0f), 0);
    EXPECT_EQ(term.err(), lost + lost);
}

TEST(NetLineOpen, SaysWhyItCannotBeOpened) {
    Server closed;
    ASSERT_TRUE(closed.ok());
    // The port was free a moment ago and is closed again, so a connection to it is refused.
    const std::string refused = closed.url("socket");
    closed.stopListening();
    struct Case {
        std::string url;
        const char* why;
    };
    // The top-level name "invalid" is reserved and never resolves, so the last case does not
    // depend on the network the test runs in.
    const Case cases[] = {
        {refused, "connection refused"},
        {"rfc2217://127.0.0.1", "the name is not SCHEME://HOST:PORT"},
        {"socket://no-such-host.invalid:4000", "no such host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Link& link = netLink(c.url.c_str());
        const auto t0 = Clock::now();
        EXPECT_FALSE(link.open(portFor(c.url)));
        EXPECT_LT(since(t0), 10.0);
        EXPECT_STREQ(link.why(), c.why);
        char ch = 0;
        // A receive on a line that did not open gives 0 as a time-out does.
        EXPECT_EQ(link.receive(&ch, 1, 0.0f), 0);
        link.close();
    }
}

// Opens an rfc2217:// line to a server that answers the option's request with `answer`.
bool openAnswered(Server& server, const Bytes& answer) {
    const std::string url = server.url("rfc2217");
    Link& link = netLink(url.c_str());
    // Starts as true so that a false can only come from open() itself.
    bool opened = true;
    std::thread client([&] { opened = link.open(portFor(url)); });
    EXPECT_TRUE(server.accept());
    // With an empty answer the server stays silent but keeps the connection. The link is left
    // unclosed, so the caller can fetch it again by its url and read why().
    if (!answer.empty()) server.say(answer);
    client.join();
    return opened;
}

TEST(NetLineOpen, ATelnetServerThatRefusesTheOptionIsNamed) {
    Server server;
    ASSERT_TRUE(server.ok());
    EXPECT_FALSE(
        openAnswered(server, {char(telnet::kIac), char(telnet::kDont), char(telnet::kComPort)}));
    Link& link = netLink(server.url("rfc2217").c_str());
    EXPECT_STREQ(link.why(), "the server refuses the Com Port Control option (RFC 2217)");
    link.close();
}

// A server that goes while the line is set up: the opening fails with why, and no loss is
// told, since the line was never in use.
TEST(NetLineOpen, AServerThatGoesDuringTheSetUpFailsTheOpeningUntold) {
    const std::string missing = "Device open failure: Value or file not found\r\n";
    struct Case {
        Bytes said;
        bool readsRequest;  // else the server closes on it unread, and the line is reset
        const char* why;
    };
    const Case cases[] = {
        {"", true, "the server closed the connection"},
        {"Port already in use\r\n", true, "the server says: Port already in use"},
        // As ser2net on a port whose device is missing: its own offers, its words, a reset.
        {Bytes{char(telnet::kIac), char(telnet::kWill), char(telnet::kSuppressGoAhead)} + missing,
         false, "the server says: Device open failure: Value or file not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        test::FakeTerminal term;
        Server server;
        ASSERT_TRUE(server.ok());
        const std::string url = server.url("rfc2217");
        Link& link = netLink(url.c_str());
        bool opened = true;
        std::thread client([&] { opened = link.open(portFor(url)); });
        ASSERT_TRUE(server.accept());
        if (c.readsRequest)
            (void)server.heard(0.1);  // the request for the option
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // it has come
        if (!c.said.empty()) server.say(c.said);
        server.hangUp();
        client.join();
        EXPECT_FALSE(opened);
        EXPECT_STREQ(link.why(), c.why);
        EXPECT_EQ(term.err(), "");
        link.close();
    }
}

TEST(NetLineOpen, ATelnetServerThatNeverAnswersIsGivenUpAfterTenSeconds) {
    Server server;
    ASSERT_TRUE(server.ok());
    // Has to be installed before the line opens, so that the ten seconds pass on this clock and
    // not in real time.
    test::FakeClock clock;
    // The clock moves in small steps, so the connection is made before the time is up.
    clock.wakeAt([&] { return clock.now() + 0.01; });
    EXPECT_FALSE(openAnswered(server, ""));
    Link& link = netLink(server.url("rfc2217").c_str());
    EXPECT_STREQ(link.why(), "the server does not answer for the Com Port Control option");
    // The steps of 0.01 s add up to about a thousand; the tolerance allows for five of them.
    EXPECT_NEAR(clock.waited(), 10.0, 0.05);
    link.close();
}

// A SET-CONTROL subnegotiation with `value`: the request (command 5) or the server's answer
// to it (105).
Bytes setControl(unsigned char command, unsigned char value) {
    using namespace telnet;
    const unsigned char b[] = {kIac, kSb, kComPort, command, value, kIac, kSe};
    return Bytes(reinterpret_cast<const char*>(b), sizeof b);
}

// rfc2217://: each modem line change and the break go out as SET-CONTROL, and the step is done
// only once the server has answered it.
TEST_F(Rfc2217Line, Rfc2217SendsSetControlAndAwaitsTheServersAnswer) {
    struct Case {
        ModemLine line;
        bool on;
        unsigned char value;
    };
    const Case cases[] = {
        {ModemLine::Dtr, true, 8},   {ModemLine::Dtr, false, 9},  {ModemLine::Rts, true, 11},
        {ModemLine::Rts, false, 12}, {ModemLine::Break, true, 5}, {ModemLine::Break, false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.value));
        std::atomic<bool> done{false};
        std::string result = "not run";
        std::thread client([&] {
            result = link().setModemLine(c.line, c.on);
            done = true;
        });
        EXPECT_EQ(server.heard(0.1), setControl(5, c.value));
        EXPECT_FALSE(done) << "done before the server answered";
        server.say(setControl(105, c.value));
        client.join();
        EXPECT_EQ(result, "");
    }
}

// A server that never answers, or answers with another value, has not done the step.
TEST_F(Rfc2217Line, Rfc2217StepFailsWithoutTheAnswerItAskedFor) {
    EXPECT_EQ(link().setModemLine(ModemLine::Dtr, false),
              "the server does not answer the request (RFC 2217 SET-CONTROL)");
    EXPECT_EQ(server.heard(0.1), setControl(5, 9));

    std::string result;
    std::thread client([&] { result = link().setModemLine(ModemLine::Rts, true); });
    (void)server.heard(0.1);
    server.say(setControl(105, 12));
    client.join();
    EXPECT_EQ(result, "the server answered SET-CONTROL 11 with 12");
}

// socket:// carries the data bytes alone: a modem line step is refused, naming what can reset
// the board instead, and nothing goes to the server.
TEST_F(SocketLine, ASocketLineHasNoModemLines) {
    EXPECT_EQ(link().setModemLine(ModemLine::Break, true),
              "socket:// carries no modem lines: reset the board with --reset-command, or reach "
              "the serial server by rfc2217://");
    EXPECT_EQ(server.heard(0.1), "");
}

}  // namespace
