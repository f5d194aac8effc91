// quendar through a real serial server: ser2net on 127.0.0.1 in front of quendar-sim's
// pseudo-terminal, reached as socket:// and rfc2217://. Skipped where ser2net is not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/packet.h"
#include "e2e_support.h"
#include "support/images.h"
#include "support/ser2net.h"

namespace {

using Clock = std::chrono::steady_clock;
using test::freePort;
using test::Ser2net;
using test::ser2netPath;

// An image whose every data word is 0xFFFFFFFF: each byte of it is Telnet's escape byte.
std::string allOnesImage(const std::string& path, std::uint32_t programWords) {
    std::vector<test::Section> sections = test::burnImage(programWords);
    for (test::Section& s : sections) s.words.assign(s.words.size(), 0xFFFFFFFFu);
    test::writeImage(path, sections, false);
    return path;
}

class SerialServer : public testing::Test {
  protected:
    void SetUp() override {
        if (ser2netPath().empty())
            GTEST_SKIP() << "ser2net is not installed (scripts/setup.sh installs it)";
    }
    // A board and a server in front of it; `options` for quendar-sim.
    void start(const std::vector<std::string>& options = {}) {
        sim = std::make_unique<e2e::Sim>(dir.path(), options);
        ASSERT_TRUE(sim->ok()) << sim->error();
        // Held open so that the line's settings can be read while the server has it.
        line = open(sim->line().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(line, 0);
        server = std::make_unique<Ser2net>(dir.path(), sim->line());
        ASSERT_TRUE(server->ok()) << e2e::fileText(dir.path("ser2net.log"));
    }
    void TearDown() override {
        server.reset();
        if (line >= 0) close(line);
    }
    // The burn packets' data the board received, as hex.
    std::string burnedData() const {
        std::string data;
        for (const e2e::Received& r : sim->received())
            if (r.command >= BURN_FIRST && r.command <= BURN_LAST) data += r.data;
        return data;
    }

    test::TempDir dir;
    std::unique_ptr<e2e::Sim> sim;
    std::unique_ptr<Ser2net> server;
    int line = -1;
};

// The line's settings as they stood while the burn ran (read every few milliseconds while the
// board had some of the image and not all: the server sets its own again when quendar goes).
struct Watched {
    speed_t speed = B0;
    tcflag_t cflag = 0;
};

struct LineKind {
    const char* scheme;
    speed_t speed;  // the socket:// server keeps its own 9600; rfc2217:// sets 115200
    bool odd;
};

class OverAServer : public SerialServer, public testing::WithParamInterface<LineKind> {};

// A board and a server of its own for each kind: a server lets the line go a while after a
// client leaves, and refuses another port's client on it meanwhile.
TEST_P(OverAServer, ABurnOfAllOnesWithTheLinesSettings) {
    const LineKind& c = GetParam();
    start({"--pace"});
    const std::string image = allOnesImage(dir.path("ones.bin"), 3000);
    const std::size_t whole = 3000 * 8;
    std::atomic<bool> done{false};
    Watched seen;
    std::thread watch([&] {
        while (!done) {
            termios t{};
            const std::size_t burned = burnedData().size();
            if (tcgetattr(line, &t) == 0 && burned > 0 && burned < whole)
                seen = {cfgetospeed(&t), t.c_cflag};
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const e2e::Run r = e2e::runQuendar({"-l" + server->url(c.scheme), "-q", "-p" + image});
    done = true;
    watch.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(burnedData(), std::string(whole, 'F'));
    EXPECT_EQ(seen.speed, c.speed);
    EXPECT_EQ((seen.cflag & CSIZE), tcflag_t(CS8));
    EXPECT_EQ((seen.cflag & CSTOPB), 0u);
    // A pseudo-terminal keeps PARODD of odd parity, though it clears PARENB.
    EXPECT_EQ((seen.cflag & PARODD) != 0, c.odd);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OverAServer,
                         testing::Values(LineKind{"socket", B9600, false},
                                         LineKind{"rfc2217", B115200, true}),
                         [](const testing::TestParamInfo<LineKind>& i) {
                             return std::string(i.param.scheme);
                         });

TEST_F(SerialServer, AServerKilledInTheMiddleOfAPacedBurnIsALostLine) {
    start({"--pace"});
    const std::string image = allOnesImage(dir.path("ones.bin"), 8192);
    std::thread killer([&] {
        const auto t0 = Clock::now();
        while (burnedData().size() < 3 * 1024 && Clock::now() - t0 < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        server->kill();
    });
    const std::string url = server->url("rfc2217");
    const auto t0 = Clock::now();
    const e2e::Run r = e2e::runQuendar({"-l" + url, "-q", "-p" + image}, 30);
    const double took = std::chrono::duration<double>(Clock::now() - t0).count();
    killer.join();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Serial line " + url + " lost: "), std::string::npos) << r.err;
    EXPECT_LT(took, 15.0);
    EXPECT_LT(burnedData().size(), std::size_t(8192 * 8));
}

// The number of times `part` stands in `text`.
std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// socket:// to the server's Telnet port: the wake-up cannot work, and the notice says which
// name would, once, however often the line is tried again.
TEST_F(SerialServer, ASocketLineToItsTelnetPortNamesRfc2217Once) {
    start();
    const std::string telnetUrl = server->url("rfc2217");
    const std::string socketUrl = "socket://" + telnetUrl.substr(std::strlen("rfc2217://"));
    const e2e::Run r = e2e::runQuendar({"-l" + socketUrl, "-q"}, 30);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string named = "Serial line " + socketUrl +
                              " lost: the server speaks Telnet: name the line " + telnetUrl + "\n";
    EXPECT_EQ(r.err.rfind(named + "...Exit: failed start-up handshake ...\n", 0), 0u) << r.err;
    EXPECT_EQ(countOf(r.err, "Serial line "), 1u) << r.err;
}

// A server whose device is missing says so and closes: its words are the reason, told once
// through the wake-up's every retry on socket://, and the opening's reason on rfc2217://.
TEST(RemoteLine, AServerWithoutItsDeviceIsQuotedOnce) {
    if (ser2netPath().empty())
        GTEST_SKIP() << "ser2net is not installed (scripts/setup.sh installs it)";
    test::TempDir dir;
    Ser2net server(dir.path(), dir.path("no-such-tty"));
    ASSERT_TRUE(server.ok()) << e2e::fileText(dir.path("ser2net.log"));
    const std::string says = "the server says: Device open failure: ";
    const std::string socketUrl = server.url("socket");
    const e2e::Run raw = e2e::runQuendar({"-l" + socketUrl, "-q"}, 30);
    EXPECT_EQ(raw.status, 1);
    EXPECT_EQ(raw.err.rfind("Serial line " + socketUrl + " lost: " + says, 0), 0u) << raw.err;
    EXPECT_EQ(countOf(raw.err, "Serial line "), 1u) << raw.err;
    EXPECT_NE(raw.err.find("\n...Exit: failed start-up handshake ...\n"), std::string::npos);

    const std::string telnetUrl = server.url("rfc2217");
    const e2e::Run telnet = e2e::runQuendar({"-l" + telnetUrl, "-q"}, 30);
    EXPECT_EQ(telnet.status, 1);
    EXPECT_EQ(telnet.err.rfind("Cannot open serial line " + telnetUrl + ": " + says, 0), 0u)
        << telnet.err;
}

TEST(RemoteLine, APortNothingListensOnIsRefusedAtOnce) {
    test::TempDir dir;
    const std::string image = allOnesImage(dir.path("ones.bin"), 16);
    for (const char* scheme : {"socket", "rfc2217"}) {
        const std::string url = std::string(scheme) + "://127.0.0.1:" + std::to_string(freePort());
        SCOPED_TRACE(url);
        const auto t0 = Clock::now();
        const e2e::Run r = e2e::runQuendar({"-l" + url, "-q", "-p" + image}, 10);
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 2.0);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Cannot open serial line " + url + ": connection refused\n");
    }
}

}  // namespace
