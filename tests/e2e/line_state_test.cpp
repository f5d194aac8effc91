// quendar's burn behind an RFC 2217 server that tells of a spoiled byte: a server the test
// plays in front of quendar-sim's pseudo-terminal, which relays the data both ways and puts a
// line-state notice of a parity error before the board's answer to a chosen packet.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/packet.h"
#include "e2e_support.h"
#include "link/telnet.h"
#include "support/images.h"
#include "support/loopback.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Counts the packets in quendar's data to the board: the wake-up patterns, then packets by
// their length field.
class PacketCounter {
  public:
    void take(std::uint8_t b) {
        if (!packets_ && (b == 'C' || b == 'X')) return;
        packets_ = true;
        if (at_ < 6) head_[at_] = b;
        ++at_;
        if (at_ < 6) return;
        const std::size_t length = head_[4] | std::size_t(head_[5]) << 8;
        if (at_ >= std::max<std::size_t>(length, kPacketHeadBytes)) {
            at_ = 0;
            ++count_;
        }
    }
    int count() const { return count_; }

  private:
    bool packets_ = false;
    std::uint8_t head_[6] = {};
    std::size_t at_ = 0;
    int count_ = 0;
};

// A server on a free port of 127.0.0.1 for one connection, in front of `pty`: it agrees the
// Com Port Control option, answers the line settings as taken, and once quendar has sent
// `spoiledAnswerOf` packets (0: never) tells of a parity error before the board's next bytes.
class NotifyingServer {
  public:
    NotifyingServer(const std::string& pty, int spoiledAnswerOf)
        : spoiledAnswerOf_(spoiledAnswerOf) {
        listen_ = test::listenOnLoopback(1, port_);
        if (listen_ < 0) return;
        line_ = open(pty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        if (line_ < 0 || tcgetattr(line_, &t) != 0) return;
        cfmakeraw(&t);
        (void)tcsetattr(line_, TCSANOW, &t);
        thread_ = std::thread([this] { serve(); });
    }
    ~NotifyingServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (int fd : {conn_, line_, listen_})
            if (fd >= 0) ::close(fd);
    }
    NotifyingServer(const NotifyingServer&) = delete;
    NotifyingServer& operator=(const NotifyingServer&) = delete;

    bool ok() const { return thread_.joinable(); }
    std::string url() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }
    bool notified() const { return notified_; }

  private:
    void serve() {
        using namespace telnet;
        pollfd p{listen_, POLLIN, 0};
        while (!stop_ && poll(&p, 1, 50) == 0) {
        }
        if (stop_ || (conn_ = accept(listen_, nullptr, nullptr)) < 0) return;
        send({kIac, kDo, kComPort, kIac, kDo, kBinary, kIac, kWill, kBinary});
        // The settings come last of quendar's set-up, the stop bits last of them.
        const Bytes stopSize = {kIac, kSb, kComPort, kSetStopSize};
        Bytes setUp;
        while (std::search(setUp.begin(), setUp.end(), stopSize.begin(), stopSize.end()) ==
               setUp.end()) {
            std::uint8_t buf[256];
            if (!await(conn_)) return;
            const ssize_t n = recv(conn_, buf, sizeof buf, 0);
            if (n <= 0) return;
            setUp.insert(setUp.end(), buf, buf + n);
        }
        send({kIac, kSb, kComPort, 101, 0x00, 0x01, 0xC2, 0x00, kIac, kSe,  //
              kIac, kSb, kComPort, 102, 8,    kIac, kSe,                    //
              kIac, kSb, kComPort, 103, 2,    kIac, kSe,                    //
              kIac, kSb, kComPort, 104, 1,    kIac, kSe});
        relay();
    }

    // Carries quendar's data to the board and the board's back until quendar goes.
    void relay() {
        telnet::Session fromClient;  // takes the data out of quendar's stream
        PacketCounter packets;
        bool owed = false;  // the notice goes before the board's next bytes
        std::uint8_t raw[4096], data[4096];
        while (!stop_) {
            pollfd p[2] = {{conn_, POLLIN, 0}, {line_, POLLIN, 0}};
            if (poll(p, 2, 50) <= 0) continue;
            if (p[0].revents != 0) {
                const ssize_t n = recv(conn_, raw, sizeof raw, 0);
                if (n <= 0) return;
                const std::size_t k = fromClient.decode(raw, std::size_t(n), data);
                for (std::size_t i = 0; i < k; ++i) {
                    packets.take(data[i]);
                    if (spoiledAnswerOf_ > 0 && packets.count() == spoiledAnswerOf_ && !notified_)
                        owed = true;
                }
                if (k > 0 && write(line_, data, k) != ssize_t(k)) return;
            }
            if (p[1].revents != 0) {
                const ssize_t n = read(line_, data, sizeof data);
                if (n <= 0) return;
                Bytes out;
                if (owed) {
                    using namespace telnet;
                    out = {kIac, kSb, kComPort, 106, kParityError, kIac, kSe};
                    owed = false;
                    notified_ = true;
                }
                telnet::escape(data, std::size_t(n), out);
                send(out);
            }
        }
    }

    bool await(int fd) {
        pollfd p{fd, POLLIN, 0};
        while (!stop_) {
            const int r = poll(&p, 1, 50);
            if (r != 0) return r > 0;
        }
        return false;
    }

    void send(const Bytes& b) { (void)::send(conn_, b.data(), b.size(), MSG_NOSIGNAL); }

    const int spoiledAnswerOf_;
    int listen_ = -1, conn_ = -1, line_ = -1, port_ = 0;
    std::atomic<bool> stop_{false}, notified_{false};
    std::thread thread_;
};

// The burn's third packet (after the start's status query and the first burn packet) has its
// acknowledge told spoiled: the burn fails with the local line's notice and status 1. The same
// server telling of nothing lets the burn through.
TEST(LineStateOverRfc2217, ANoticeOfAParityErrorFailsTheBurnAsALocalLinesSpoiledByte) {
    struct Case {
        const char* what;
        int spoiledAnswerOf;
        int status;
        bool told;
    };
    const Case cases[] = {
        {"no notice", 0, 0, false},
        {"a notice before the acknowledge of packet 3", 3, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        e2e::Sim sim(dir.path());
        ASSERT_TRUE(sim.ok()) << sim.error();
        NotifyingServer server(sim.line(), c.spoiledAnswerOf);
        ASSERT_TRUE(server.ok());
        const std::string image = dir.path("prog.bin");
        test::writeImage(image, test::burnImage(1500), false);
        const e2e::Run r = e2e::runQuendar({"-l" + server.url(), "-q", "-p" + image}, 30);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(server.notified(), c.told);
        const bool spoiled =
            r.err.find("Parity or framing error in the target's answer\n") != std::string::npos;
        EXPECT_EQ(spoiled, c.told) << r.err;
        const bool failed = r.err.find("Error during burn of file: " + image) != std::string::npos;
        EXPECT_EQ(failed, c.told) << r.err;
    }
}

}  // namespace
