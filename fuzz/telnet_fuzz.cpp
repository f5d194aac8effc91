// The Telnet side of an rfc2217:// line and the names of the serial server's lines. The input
// is a server's stream, fed to the session in pieces whose size the first byte picks, with the
// line settings asked for on the way; the same bytes, up to the first zero, are a line's name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "link/netlink.h"
#include "link/telnet.h"

namespace {

// A name that parses stands for SCHEME://HOST:PORT with a port of 1 to 65535.
void checkName(const std::uint8_t* data, std::size_t size) {
    const std::string name(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), size));
    NetAddress a;
    if (!parseNetAddress(name.c_str(), a)) return;
    if (!isNetLine(name.c_str()) || a.host.empty() || a.port.empty()) std::abort();
    const long port = std::strtol(a.port.c_str(), nullptr, 10);
    if (port < 1 || port > 65535) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkName(data, size);
    if (size == 0) return 0;
    const std::size_t step = 1 + data[0] % 16;
    ++data;
    --size;

    telnet::Session session;
    (void)session.start();
    (void)session.setLine({115200, 8, 1, platform::Parity::Odd});
    std::vector<std::uint8_t> out(step);
    for (std::size_t at = 0; at < size; at += step) {
        const std::size_t n = std::min(step, size - at);
        if (session.decode(data + at, n, out.data()) > n) std::abort();
        const std::vector<std::uint8_t> replies = session.takeReplies();
        // Answers are whole commands of three bytes: IAC, a verb, an option.
        if (replies.size() % 3 != 0) std::abort();
        for (std::size_t r = 0; r < replies.size(); r += 3)
            if (replies[r] != telnet::kIac || replies[r + 1] < telnet::kWill) std::abort();
        if (session.lineTaken() && !session.lineAnswered()) std::abort();
    }
    return 0;
}
