// The lines to a serial server over TCP.
#include "link/netlink.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/fatal.h"
#include "link/drv.h"
#include "link/receive_nap.h"
#include "link/telnet.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/shown_text.h"

namespace {

constexpr char kSocketScheme[] = "socket://";
constexpr char kTelnetScheme[] = "rfc2217://";
// A server that does not answer is given as long as the board's wake-up is.
constexpr double kOpenWait = 10.0;
// A server answers a modem line's change at once; one that takes longer has not done it.
constexpr double kControlWait = 2.0;
constexpr std::size_t kBufferBytes = 4096;
// The most of a server's words that a notice quotes.
constexpr std::size_t kWordsChars = 120;

bool startsWith(const char* s, const char* prefix) {
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

double now() {
    return platform::clock().now();
}

const char* reason(int err) {
    switch (err) {
        case ECONNREFUSED:
            return "connection refused";
        case ETIMEDOUT:
            return "no answer from the server";
        case ECONNRESET:
        case EPIPE:
            return "the server reset the connection";
        default:
            return std::strerror(err);
    }
}

// Closed: not wanted. Opening: being connected and set up. Open: in use. Lost: wanted but not
// usable (closed by the server, or it would not open); the next send tries to open it again.
enum class LineState { Closed, Opening, Open, Lost };

class NetLink final : public Link {
  public:
    explicit NetLink(bool telnet) : telnet_(telnet) {}

    bool open(const COM_PORT_TYPE& port) override {
        setFatalRelease(releaseNetLines);  // a fatal end from here on closes the connection
        if (state_ == LineState::Closed || std::strcmp(url_, port.device) != 0)
            lossReported_ = false;  // a line opened anew: its losses are told anew
        begin_ = end_ = 0;
        settings_ = lineSettings(port.baud, port.parity, port.data_bits, port.stop_bits);
        const double deadline = now() + kOpenWait;
        if (state_ == LineState::Open && std::strcmp(url_, port.device) == 0) {
            // Open already: only what waits goes, and the server's line is set afresh.
            while (now() < deadline && fill() > 0) begin_ = end_ = 0;
            begin_ = end_ = 0;
            if ((!telnet_ || setLine(deadline)) && state_ == LineState::Open) return true;
            closeSocket();
            state_ = LineState::Lost;
            return false;
        }
        close();
        std::snprintf(url_, sizeof url_, "%s", port.device);
        return connectAndSetUp(deadline);
    }

    const char* why() const override { return why_.c_str(); }

    std::int16_t receive(void* buf, std::int16_t nBytes, float waitSec) override {
        if (nBytes <= 0) return 1;
        auto* out = static_cast<std::uint8_t*>(buf);
        const std::size_t want = static_cast<std::size_t>(nBytes);
        const double start = now();
        std::size_t got = 0;
        for (;;) {
            const std::size_t before = got;
            got += take(out + got, want - got);
            if (got < want) {
                fill();
                got += take(out + got, want - got);
            }
            if (spoiledByte()) return kRcvLineError;
            if (got == want) return 1;
            const double left = static_cast<double>(waitSec) - (now() - start);
            if (left <= 0.0) return 0;
            const double nap = receiveNap(want - got, lineSeconds(1), got > before, left);
            if (!await(nap > 0.0 ? 0 : POLLIN, nap > 0.0 ? nap : left)) return 0;
        }
    }

    void send(const void* buf, std::int16_t nBytes) override {
        if (nBytes <= 0) return;
        // As a local line: a server that does not take the bytes within their line time and a
        // second more is stuck, and the rest is dropped.
        const double deadline = now() + lineSeconds(std::size_t(nBytes)) + 1.0;
        if (state_ == LineState::Lost && !connectAndSetUp(deadline)) return;
        if (state_ != LineState::Open) return;
        const auto* bytes = static_cast<const std::uint8_t*>(buf);
        if (!telnet_) {
            (void)writeAll(bytes, static_cast<std::size_t>(nBytes), deadline);
            return;
        }
        escaped_.clear();
        telnet::escape(bytes, static_cast<std::size_t>(nBytes), escaped_);
        (void)writeAll(escaped_.data(), escaped_.size(), deadline);
    }

    // On a Telnet line, SET-CONTROL and the server's answer; a raw line has no modem lines.
    std::string setModemLine(ModemLine which, bool on) override {
        if (!telnet_)
            return "socket:// carries no modem lines: reset the board with --reset-command, or "
                   "reach the serial server by rfc2217://";
        if (state_ != LineState::Open) return "the line is not open";
        const std::uint8_t value = controlValue(which, on);
        const std::vector<std::uint8_t> ask = session_.setControl(value);
        const double deadline = now() + kControlWait;
        if (!writeAll(ask.data(), ask.size(), deadline))
            return stillUp() ? "the server does not take the request" : why_;
        while (!session_.controlAnswered()) {
            if (!awaitSetUp(deadline))
                return stillUp() ? "the server does not answer the request (RFC 2217 SET-CONTROL)"
                                 : why_;
        }
        if (session_.controlAnswer() != value)
            return "the server answered SET-CONTROL " + std::to_string(value) + " with " +
                   std::to_string(session_.controlAnswer());
        return "";
    }

    void close() override {
        closeSocket();
        state_ = LineState::Closed;
    }

  private:
    static void releaseNetLines();

    // Seconds n bytes take on the server's serial line, at 11 bits a byte.
    double lineSeconds(std::size_t n) const {
        return settings_.baud == 0 ? 0.0 : double(n) * 11.0 / settings_.baud;
    }

    // Connects to url_ and, on a Telnet line, agrees the option and sets the line, all by
    // `deadline`; false when that fails (why_ says why, and the line is lost).
    bool connectAndSetUp(double deadline) {
        state_ = LineState::Opening;
        begin_ = end_ = 0;
        streamBytes_ = 0;
        onlyText_ = true;
        said_.clear();
        if (!connect(deadline) || (telnet_ && !agreeComPort(deadline))) {
            closeSocket();
            state_ = LineState::Lost;
            return false;
        }
        begin_ = end_ = 0;  // nothing unread: what came while setting up is not the board's
        state_ = LineState::Open;
        why_.clear();
        return true;
    }

    bool connect(double deadline) {
        NetAddress a;
        if (!parseNetAddress(url_, a)) return failed("the name is not SCHEME://HOST:PORT");
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* list = nullptr;
        const int g = getaddrinfo(a.host.c_str(), a.port.c_str(), &hints, &list);
        if (g != 0) {
            bool unknown = g == EAI_NONAME || g == EAI_FAIL;
#ifdef EAI_NODATA
            unknown = unknown || g == EAI_NODATA;
#endif
            return failed(unknown ? "no such host" : gai_strerror(g));
        }
        int err = ETIMEDOUT;
        for (const addrinfo* ai = list; ai != nullptr && fd_.load() < 0; ai = ai->ai_next) {
            const int d = socket(ai->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (d < 0) {
                err = errno;
                continue;
            }
            err = connected(d, ai, deadline);
            if (err != 0) {
                ::close(d);
                continue;
            }
            const int one = 1;  // a packet's header and data go at once, not a round trip apart
            (void)setsockopt(d, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            fd_.store(d);
        }
        freeaddrinfo(list);
        return fd_.load() >= 0 || failed(reason(err));
    }

    // 0 when socket d has connected to ai by the deadline, else the errno of the failure.
    static int connected(int d, const addrinfo* ai, double deadline) {
        if (::connect(d, ai->ai_addr, ai->ai_addrlen) == 0) return 0;
        if (errno != EINPROGRESS) return errno;
        pollfd p{d, POLLOUT, 0};
        const double left = deadline - now();
        const int r = left > 0.0 ? platform::clock().wait(&p, 1, left) : 0;
        if (r < 0) return errno;
        if (r == 0) return ETIMEDOUT;
        int soError = 0;
        socklen_t len = sizeof soError;
        if (getsockopt(d, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) return errno;
        return soError;
    }

    bool agreeComPort(double deadline) {
        const std::vector<std::uint8_t> ask = session_.start();
        if (!writeAll(ask.data(), ask.size(), deadline)) return false;
        while (session_.comPort() == telnet::Session::ComPort::Asked) {
            if (!awaitSetUp(deadline))
                return stillUp() &&
                       failed("the server does not answer for the Com Port Control option");
        }
        if (session_.comPort() == telnet::Session::ComPort::Refused)
            return failed("the server refuses the Com Port Control option (RFC 2217)");
        // Asked for, not waited for: a server that cannot tell of spoiled bytes still serves.
        const std::vector<std::uint8_t> watch = session_.watchLineState();
        if (!writeAll(watch.data(), watch.size(), deadline)) return false;
        return setLine(deadline);
    }

    // The SET-CONTROL value that sets `which` on or off.
    static std::uint8_t controlValue(ModemLine which, bool on) {
        switch (which) {
            case ModemLine::Dtr:
                return on ? telnet::kDtrOn : telnet::kDtrOff;
            case ModemLine::Rts:
                return on ? telnet::kRtsOn : telnet::kRtsOff;
            case ModemLine::Break:
                break;
        }
        return on ? telnet::kBreakOn : telnet::kBreakOff;
    }

    // Sets the server's line to settings_ and waits for its answers.
    bool setLine(double deadline) {
        const std::vector<std::uint8_t> ask = session_.setLine(settings_);
        if (!writeAll(ask.data(), ask.size(), deadline)) return false;
        while (!session_.lineAnswered()) {
            if (!awaitSetUp(deadline))
                return stillUp() && failed("the server does not answer the line settings");
        }
        begin_ = end_ = 0;
        (void)session_.takeSpoiled();  // nor is a byte spoiled while the line was being set
        return session_.lineTaken() || failed("the server does not offer these line settings");
    }

    // Waits until the server says more or the deadline passes; false then, or when the line
    // went. The board's bytes that come meanwhile are not kept.
    bool awaitSetUp(double deadline) {
        begin_ = end_ = 0;
        const double left = deadline - now();
        return left > 0.0 && await(POLLIN, left) && fill() >= 0;
    }

    // Sleeps until the socket is ready for `events` (none: only a failed socket ends it early)
    // or `seconds` pass; false when the line is not (or no longer) usable.
    bool await(short events, double seconds) {
        const int d = fd_.load();
        if (d < 0) return false;
        pollfd p{d, events, 0};
        if (platform::clock().wait(&p, 1, seconds) < 0) return lose(reason(errno));
        return fd_.load() >= 0;
    }

    // Reads what waits into the free end of the buffer, Telnet commands acted on; the bytes
    // read (0 when none waited or there is no room), -1 when the line was lost.
    long fill() {
        const int d = fd_.load();
        if (d < 0) return -1;
        const std::size_t room = kBufferBytes - end_;
        if (room == 0) return 0;
        std::uint8_t* into = telnet_ ? raw_ : in_ + end_;
        const ssize_t r = ::recv(d, into, room, 0);
        if (r == 0) return lostBy("the server closed the connection");
        if (r < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
            return lostBy(reason(errno));
        }
        const std::size_t before = end_;
        end_ += telnet_ ? session_.decode(raw_, static_cast<std::size_t>(r), in_ + end_)
                        : static_cast<std::size_t>(r);
        // Heard before any answer goes back: a server that goes meanwhile is quoted.
        hear(in_ + before, end_ - before);
        if (speaksTelnet()) {
            begin_ = end_ = 0;  // the negotiation is no answer of the board's
            return lostBy(std::string("the server speaks Telnet: name the line ") + kTelnetScheme +
                          platform::shownText(url_ + std::strlen(kSocketScheme)));
        }
        // The board answers again: a later loss is a loss of its own.
        if (!onlyText_ && state_ == LineState::Open) lossReported_ = false;
        if (!telnet_) return r;
        const std::vector<std::uint8_t> replies = session_.takeReplies();
        if (!replies.empty() && !writeAll(replies.data(), replies.size(), now() + 1.0) &&
            fd_.load() < 0)
            return -1;
        return r;
    }

    long lostBy(const std::string& why) {
        lose(why);
        return -1;
    }

    // Notes data bytes as they came on this connection: its opening bytes, and its words while
    // all of it is text. A board's answer is never all text: it begins with ACK or NAK.
    void hear(const std::uint8_t* data, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, ++streamBytes_) {
            const std::uint8_t b = data[i];
            if (streamBytes_ < sizeof opening_) opening_[streamBytes_] = b;
            const bool text = (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\r' || b == '\n';
            if (!text) {
                onlyText_ = false;
                said_.clear();
            } else if (onlyText_ && said_.size() < kWordsChars) {
                said_ += static_cast<char>(b);
            }
        }
    }

    // True when a socket:// connection opened with Telnet negotiation: the port is a Telnet one.
    bool speaksTelnet() const {
        return !telnet_ && streamBytes_ >= sizeof opening_ && opening_[0] == telnet::kIac &&
               opening_[1] >= telnet::kSb && opening_[1] <= telnet::kDont;
    }

    // What the server sent before it went, read for its words; none of it is kept as data.
    void hearLastWords() {
        const int d = fd_.load();
        for (int i = 0; d >= 0 && i < 4; ++i) {
            const ssize_t r = ::recv(d, raw_, sizeof raw_, MSG_DONTWAIT);
            if (r <= 0) return;
            if (!telnet_) {
                hear(raw_, static_cast<std::size_t>(r));
                continue;
            }
            std::uint8_t data[kBufferBytes];
            hear(data, session_.decode(raw_, static_cast<std::size_t>(r), data));
        }
    }

    // The server's words, on one line; "" when it said none, or the connection carried more
    // than words.
    std::string lastWords() const {
        if (!onlyText_) return "";
        std::string words;
        for (const char c : said_) {
            const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
            if (!blank)
                words += c;
            else if (!words.empty() && words.back() != ' ')
                words += ' ';
        }
        if (!words.empty() && words.back() == ' ') words.pop_back();
        return platform::shownText(words);
    }

    // True once when the server told of a byte its line spoiled. Its notice comes between the
    // data bytes but names none of them: the receive that decodes it fails at once, whatever
    // it has taken, so a notice that waits unread between two receives fails the later one.
    bool spoiledByte() {
        return telnet_ && session_.takeSpoiled();
    }

    // Copies up to n buffered bytes to out; how many.
    std::size_t take(std::uint8_t* out, std::size_t n) {
        const std::size_t k = std::min(n, end_ - begin_);
        std::memcpy(out, in_ + begin_, k);
        begin_ += k;
        if (begin_ == end_) begin_ = end_ = 0;
        return k;
    }

    // Writes n bytes by the deadline; false when they did not all go (the rest is dropped) or
    // the line was lost.
    bool writeAll(const std::uint8_t* data, std::size_t n, double deadline) {
        while (n > 0) {
            const int d = fd_.load();
            if (d < 0) return false;
            const ssize_t w = ::send(d, data, n, MSG_NOSIGNAL);
            if (w > 0) {
                data += w;
                n -= static_cast<std::size_t>(w);
                continue;
            }
            if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return lose(reason(errno));
            const double left = deadline - now();
            if (left <= 0.0 || !await(POLLOUT, left)) return false;
        }
        return true;
    }

    // True while the connection stands (a lost one has said why already).
    bool stillUp() const {
        return fd_.load() >= 0;
    }

    // Records why the line cannot be used; false, for the caller to return.
    bool failed(const char* why) {
        why_ = why;
        return false;
    }

    // The connection is gone: closed, told once a loss when it was in use; false. A server that
    // said something before it went is quoted in place of `why`.
    bool lose(const std::string& why) {
        const bool wasOpen = state_ == LineState::Open;
        hearLastWords();
        const std::string words = lastWords();
        why_ = words.empty() ? why : "the server says: " + words;
        closeSocket();
        state_ = LineState::Lost;
        if (wasOpen && !lossReported_) {
            lossReported_ = true;
            platform::lostLineNotice(url_, why_.c_str());
        }
        return false;
    }

    void closeSocket() {
        const int d = fd_.exchange(-1);
        if (d >= 0) ::close(d);
    }

    const bool telnet_;
    std::atomic<int> fd_{-1};
    std::atomic<LineState> state_{LineState::Closed};
    bool lossReported_ = false;  // this loss was told; a board's answer after it ends it
    std::string why_;
    char url_[kDeviceChars] = "";
    platform::LineSettings settings_{115200, 8, 1, platform::Parity::Odd};
    telnet::Session session_;
    std::uint8_t in_[kBufferBytes] = {};   // data bytes received and not yet taken
    std::uint8_t raw_[kBufferBytes] = {};  // a read not yet decoded, or the last words read
    std::size_t begin_ = 0, end_ = 0;
    std::vector<std::uint8_t> escaped_;
    // Of the data this connection brought: how many bytes, its first two, whether all of it
    // was text, and that text (up to kWordsChars).
    std::size_t streamBytes_ = 0;
    std::uint8_t opening_[2] = {};
    bool onlyText_ = true;
    std::string said_;
};

// Made once and never destroyed: a signal handler may close them while the program ends.
NetLink& socketLine() {
    static NetLink* const line = new NetLink(false);
    return *line;
}

NetLink& telnetLine() {
    static NetLink* const line = new NetLink(true);
    return *line;
}

void NetLink::releaseNetLines() {
    socketLine().close();
    telnetLine().close();
}

}  // namespace

bool isNetLine(const char* device) {
    return startsWith(device, kSocketScheme) || startsWith(device, kTelnetScheme);
}

bool parseNetAddress(const char* device, NetAddress& out) {
    out.telnet = startsWith(device, kTelnetScheme);
    if (!out.telnet && !startsWith(device, kSocketScheme)) return false;
    const std::string rest = device + std::strlen(out.telnet ? kTelnetScheme : kSocketScheme);
    std::size_t colon = 0;
    if (!rest.empty() && rest[0] == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return false;
        out.host = rest.substr(1, close - 1);
        colon = close + 1;
    } else {
        colon = rest.rfind(':');
        if (colon == std::string::npos) return false;
        out.host = rest.substr(0, colon);
        if (out.host.find(':') != std::string::npos) return false;  // IPv6 wants its brackets
    }
    out.port = rest.substr(colon + 1);
    if (out.host.empty() || out.port.empty() || out.port.size() > 5 ||
        out.port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long port = std::strtol(out.port.c_str(), nullptr, 10);
    return port >= 1 && port <= 65535;
}

Link& netLink(const char* device) {
    if (startsWith(device, kTelnetScheme)) return telnetLine();
    return socketLine();
}
