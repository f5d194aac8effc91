// quendar-sim --pace against the line's physical limit: 100 full packets (524 bytes) each way,
// timed from the first byte written to the last answer byte read. Prints measured / expected,
// where a byte takes 11 bits at 115200 bit/s.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/client/simclient.h"
#include "target/packet.h"

namespace {

constexpr int kPackets = 100;
constexpr double kByteSeconds = 11.0 / 115200.0;

// Seconds for `kPackets` exchanges of `packet`, each read back as `answer` bytes; < 0 on failure.
double timeExchanges(int fd, const std::vector<std::uint8_t>& packet, std::size_t answer) {
    std::vector<std::uint8_t> buf(answer);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kPackets; ++i) {
        if (!qsim::sendBytes(fd, packet.data(), packet.size())) return -1;
        if (qsim::readBytes(fd, buf.data(), answer, 3000) != answer || buf[0] != ACK) return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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

    std::vector<std::uint8_t> data(512);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 7);
    auto write = qsim::packetBytes(WRITE_MEMORY, 0, 0x1000, data);
    auto read = qsim::packetBytes(READ_MEMORY, 128, 0x1000);

    double in = timeExchanges(fd, write, 1);
    double out = timeExchanges(fd, read, 513);
    ::close(fd);
    qsim::stopSim(sim, SIGTERM);
    if (in < 0 || out < 0) {
        std::fprintf(stderr, "sim_pace_bench: an exchange failed\n");
        return 1;
    }
    double full = kPackets * 524 * kByteSeconds;
    std::printf(
        "524-byte packet to the board + ACK:  %.4f s per 100, ratio to 524 bytes' line "
        "time %.4f\n",
        in, in / full);
    std::printf(
        "12-byte request + ACK and 512 bytes: %.4f s per 100, ratio to 525 bytes' line "
        "time %.4f\n",
        out, out / (kPackets * 525 * kByteSeconds));
    return 0;
}
