// The burn benchmark: quendar's burn against quendar-sim, as ratios measured in one run.
//   (a) elapsed time of a burn on a paced line over its line-time bound (bytes both ways at
//       11 bits a byte and 115200 bit/s, plus the board's write time per packet)
//   (b) quendar's CPU seconds over the elapsed seconds of that burn
//   (c) unpaced: quendar's packets per second over those of a minimal loop that writes the
//       same packets and reads one byte over the same pseudo-terminal, over 32 burns of each
//       taken in turns
//   (d) peak memory (max RSS) of the quendar program for a 1K-word and a 1M-word image, as
//       the forked child's own
//
//   bench_burn [--words N] [--burn-ms N]     (defaults: 65536 words, 2 ms)
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "board/packet.h"
#include "board/transfer.h"
#include "burn_image.h"
#include "frame/args.h"
#include "link/comm.h"
#include "ofpwrite.h"
#include "sim/client/simclient.h"

namespace {

using bench::cpuSeconds;
using bench::now;

constexpr const char* kProgram = "bench_burn";
constexpr int kUnpacedRounds = 32;

[[noreturn]] void fail(const std::string& why) {
    bench::fail(kProgram, why);
}

struct Sim : bench::Sim {
    Sim(const std::string& dir, std::vector<std::string> options)
        : bench::Sim(kProgram, QUENDAR_SIM_BIN, dir, std::move(options)) {}
};

void connect(const Sim& sim, const std::string& dir) {
    bench::connect(kProgram, sim, dir);
}

// Bytes both ways of the burn packets in the trace.
long long burnLineBytes(const std::string& tracePath, int& packets) {
    return bench::lineBytes(tracePath, "BURN_[A-Z]+", packets);
}

struct BurnTiming {
    double elapsed, cpu;
};

BurnTiming timedBurn(const std::string& image) {
    const double c0 = cpuSeconds(), t0 = now();
    if (burnOfp(image.c_str(), 1, -1) != 0) fail("the burn failed");
    return {now() - t0, cpuSeconds() - c0};
}

// Packets of a burn of `words` words: 512 bytes a packet, never fewer than two.
std::size_t burnPacketCount(std::size_t words) {
    const std::size_t packets = (words * 4 + kPacketDataBytes - 1) / kPacketDataBytes;
    return packets == 1 ? 2 : packets;
}

// The same packets, written and answered with nothing but write, poll and read.
double minimalLoopSeconds(const std::string& line, const std::vector<std::uint32_t>& program) {
    const int fd = qsim::openLine(line);
    if (fd < 0 || !qsim::wakeTarget(fd, 5000)) fail("minimal loop: no handshake");
    const std::size_t total = program.size() * 4;
    const std::size_t packets = burnPacketCount(program.size());
    std::vector<std::vector<std::uint8_t>> wire;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(program.data());
    for (std::size_t i = 0, at = 0; i < packets; ++i) {
        const std::size_t n =
            i + 1 == packets ? total - at : std::min<std::size_t>(512, total - at);
        const int command = i == 0 ? BURN_FIRST : i + 1 == packets ? BURN_LAST : BURN_NEXT;
        wire.push_back(qsim::packetBytes(command, 0, 0, {bytes + at, bytes + at + n}));
        at += n;
    }
    const double t0 = now();
    for (const std::vector<std::uint8_t>& p : wire) {
        if (!qsim::sendBytes(fd, p.data(), p.size())) fail("minimal loop: write failed");
        std::uint8_t ack = 0;
        pollfd pfd{fd, POLLIN, 0};
        while (read(fd, &ack, 1) != 1) poll(&pfd, 1, 1000);
        if (ack != ACK) fail("minimal loop: no ACK");
    }
    const double seconds = now() - t0;
    close(fd);
    return seconds;
}

// Runs the quendar program on the burn road; its max RSS in kilobytes.
long peakKilobytes(const std::string& line, const std::string& image) {
    const bench::ChildUse use =
        bench::runMeasured(kProgram, {QUENDAR_BIN, "-l" + line, "-p" + image, "-q"});
    if (use.status != 0) fail("quendar's burn of " + image + " failed");
    return use.maxRssKb;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::BurnOptions options = bench::burnOptions(kProgram, argc, argv);
    const std::uint32_t words = options.words;
    const int burnMs = options.burnMs;
    std::string dir = (std::filesystem::temp_directory_path() / "quendar-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) fail("mkdtemp");
    const std::string image = dir + "/bench.bin";
    const std::vector<std::uint32_t> program = bench::writeBurnImage(kProgram, image, words);

    std::printf("burn of a %u-word program section\n", unsigned(words));
    std::filesystem::create_directories(dir + "/paced");
    std::filesystem::create_directories(dir + "/free");
    {
        Sim sim(dir + "/paced", {"--pace", "--burn-ms", std::to_string(burnMs)});
        connect(sim, dir);
        const BurnTiming t = timedBurn(image);
        Reset_IO(0);
        int packets = 0;
        const long long bytes = burnLineBytes(sim.trace, packets);
        const double bound = double(bytes) * 11.0 / 115200.0 + packets * burnMs / 1000.0;
        std::printf(
            "(a) paced line, %d ms write time per packet: elapsed %.3f s / line-time bound "
            "%.3f s (%lld bytes both ways, %d packets) = %.4f   (target <= 1.01)\n",
            burnMs, t.elapsed, bound, bytes, packets, t.elapsed / bound);
        std::printf("(b) quendar CPU %.3f s / elapsed %.3f s = %.4f   (target <= 0.01)\n", t.cpu,
                    t.elapsed, t.cpu / t.elapsed);
        // The floor under (a): the same packets by the minimal loop on the same paced line.
        const double floor = minimalLoopSeconds(sim.proc.path, program);
        std::printf("    for comparison, the minimal loop on that line: %.3f s / bound = %.4f\n",
                    floor, floor / bound);
    }
    {
        // The EEPROM, and the program area the host checks an image against, are made large
        // enough for the 1M-word image of (d).
        Sim sim(dir + "/free",
                {"--status", "totalBytes=0x1000000", "--status", "promAvail=0x3FFC00"});
        // One burn of each in turn, which goes first changing every round, the times of each
        // side added up: both see the machine's load alike, and the sum of many rounds holds
        // where a single unpaced burn (512 packets, about 55 ms) does not.
        const std::size_t packets = burnPacketCount(program.size());
        double ourSeconds = 0, theirSeconds = 0;
        const auto ourBurn = [&] {
            connect(sim, dir);
            ourSeconds += timedBurn(image).elapsed;
            Reset_IO(0);
        };
        const auto theirBurn = [&] { theirSeconds += minimalLoopSeconds(sim.proc.path, program); };
        for (int round = 0; round < kUnpacedRounds; ++round) {
            if (round % 2 == 0) {
                ourBurn();
                theirBurn();
            } else {
                theirBurn();
                ourBurn();
            }
        }
        const double ours = double(packets) * kUnpacedRounds / ourSeconds;
        const double theirs = double(packets) * kUnpacedRounds / theirSeconds;
        std::printf(
            "(c) unpaced, %d burns a side: quendar %.0f packets/s / minimal loop %.0f packets/s "
            "= %.3f   (target >= 0.9)\n",
            kUnpacedRounds, ours, theirs, ours / theirs);

        const std::string small = dir + "/small.bin", large = dir + "/large.bin";
        bench::writeBurnImage(kProgram, small, 1024);
        bench::writeBurnImage(kProgram, large, 1 << 20);
        const long smallKb = peakKilobytes(sim.proc.path, small);
        const long largeKb = peakKilobytes(sim.proc.path, large);
        std::printf(
            "(d) peak memory: 1K-word image %ld KB, 1M-word image %ld KB, ratio %.3f   "
            "(target <= 1.10)\n",
            smallKb, largeKb, double(largeKb) / double(smallKb));
    }
    std::filesystem::remove_all(dir);
    return 0;
}
