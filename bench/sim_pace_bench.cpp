// quendar-sim --pace against the line's physical limit, a byte taking 11 bits at 115200 bit/s.
// Each figure is measured / expected over 100 full packets:
//  - streamed: the 100 packets written back to back, the answers read as they come; this is the
//    pacing itself, with the operating system's wake-ups counted once;
//  - exchanged: one packet at a time, each waiting for its answer as the host does; this adds
//    three wake-ups of the two programs to every packet.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "board/packet.h"
#include "sim/client/simclient.h"

namespace {

constexpr int kPackets = 100;
constexpr double kByteSeconds = 11.0 / 115200.0;

using Bytes = std::vector<std::uint8_t>;

double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Seconds for kPackets packets each answered by `answer` bytes (ACK first); < 0 on failure.
double exchanged(int fd, const Bytes& packet, std::size_t answer) {
    Bytes buf(answer);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kPackets; ++i) {
        if (!qsim::sendBytes(fd, packet.data(), packet.size())) return -1;
        if (qsim::readBytes(fd, buf.data(), answer, 3000) != answer || buf[0] != ACK) return -1;
    }
    return since(t0);
}

// The same with every packet written before the first answer is read.
double streamed(int fd, const Bytes& packet, std::size_t answer) {
    Bytes all;
    for (int i = 0; i < kPackets; ++i) all.insert(all.end(), packet.begin(), packet.end());
    Bytes buf(answer * kPackets);
    auto t0 = std::chrono::steady_clock::now();
    if (!qsim::sendBytes(fd, all.data(), all.size())) return -1;
    if (qsim::readBytes(fd, buf.data(), buf.size(), 30000) != buf.size()) return -1;
    return since(t0);
}

}  // namespace

int main() {
    qsim::SimProcess sim;
    std::string err;
    if (!qsim::startSim(QUENDAR_SIM_PATH, {"--pace"}, sim, err)) {
        std::fprintf(stderr, "sim_pace_bench: %s\n", err.c_str());
        return 1;
    }
    int fd = qsim::openLine(sim.path);
    if (fd < 0 || !qsim::wakeTarget(fd, 3000)) {
        std::fprintf(stderr, "sim_pace_bench: no handshake on %s\n", sim.path.c_str());
        qsim::stopSim(sim, SIGKILL);
        return 1;
    }
    ::usleep(200'000);  // let the handshake's last pattern pass

    Bytes data(512);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 7);
    Bytes write = qsim::packetBytes(WRITE_MEMORY, 0, 0x1000, data);
    Bytes read = qsim::packetBytes(READ_MEMORY, 128, 0x1000);

    // Expected: the bytes that must cross the line one after the other.
    struct Figure {
        const char* what;
        double seconds;
        double bytes;
    } figures[] = {
        {"524-byte packets to the board, streamed  ", streamed(fd, write, 1), kPackets * 524.0 + 1},
        {"524-byte packets to the board, exchanged ", exchanged(fd, write, 1),
         kPackets * (524.0 + 1)},
        {"ACK + 512 bytes from the board, streamed ", streamed(fd, read, 513),
         12 + kPackets * 513.0},
        {"ACK + 512 bytes from the board, exchanged", exchanged(fd, read, 513),
         kPackets * (12 + 513.0)},
    };
    ::close(fd);
    qsim::stopSim(sim, SIGTERM);
    for (const Figure& f : figures) {
        if (f.seconds < 0) {
            std::fprintf(stderr, "sim_pace_bench: an exchange failed\n");
            return 1;
        }
        std::printf("%s  %3d packets %.4f s, measured / line time %.4f\n", f.what, kPackets,
                    f.seconds, f.seconds / (f.bytes * kByteSeconds));
    }
    return 0;
}
