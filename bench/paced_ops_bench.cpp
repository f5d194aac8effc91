// The quendar program against quendar-sim --pace, for each of SM, RM, LM, FM, the burn and
// the burn with --verify, measured in one run:
//   - the CPU seconds of the quendar process over its elapsed seconds (a receive that sleeps
//     until its bytes are due stays far below 0.01; one that wakes at every byte does not);
//   - its elapsed seconds over the run's line-time bound: every byte of its packets and answers
//     both ways at 11 bits a byte and 115200 bit/s, the board's write time per burn packet,
//     and the waits the protocol itself asks for (0.1 s a wake-up attempt, 0.2 s after it).
// Each run is a whole quendar process on a simulator of its own, timed from its start to its
// end; the loop's commands are read from its standard input, which then ends (as QU).
//
//   bench_paced_ops [--words N] [--burn-ms N]     (defaults: 16384 words, 2 ms)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "bench_support.h"
#include "burn_image.h"

namespace {

constexpr const char* kProgram = "bench_paced_ops";
constexpr double kByteSeconds = 11.0 / 115200.0;
constexpr double kAttemptSeconds = 0.1;   // a wake-up attempt, answered or not
constexpr double kSettleSeconds = 0.2;    // after the board's acknowledge of the wake-up
constexpr unsigned long kRam = 0x809800;  // RAM of the simulated board, 4 bytes an address
constexpr int kReadWords = 64;            // the most one RM shows

std::string hex(unsigned long v) {
    char b[16];
    std::snprintf(b, sizeof b, "%lX", v);
    return b;
}

// The bound of a run from its simulator's trace.
double lineTimeBound(const std::string& trace, int burnMs) {
    int packets = 0, burns = 0;
    const long long packetBytes = bench::lineBytes(trace, "[A-Z_]+", packets);
    bench::lineBytes(trace, "BURN_[A-Z]+", burns);
    std::ifstream in(trace);
    std::string line;
    long long wakeBytes = 0;
    int attempts = 0;
    const std::regex answer("^tx hs bytes=([0-9A-F]*)");
    std::smatch m;
    while (std::getline(in, line)) {
        if (line.rfind("rx CXCXC", 0) == 0) {
            wakeBytes += 5;
            ++attempts;
        } else if (std::regex_search(line, m, answer)) {
            wakeBytes += std::ssize(m[1].str()) / 2;
        }
    }
    return double(packetBytes + wakeBytes) * kByteSeconds + burns * burnMs / 1000.0 +
           attempts * kAttemptSeconds + kSettleSeconds;
}

struct Run {
    const char* name;
    std::vector<std::string> options;  // quendar's, after -l
    std::string typed;                 // the loop's input
};

}  // namespace

int main(int argc, char** argv) {
    bench::BurnOptions o{16384, 2};
    if (argc > 1) o = bench::burnOptions(kProgram, argc, argv);
    const unsigned long words = o.words;
    if (words < kReadWords) bench::fail(kProgram, "--words must be at least 64");
    std::string dir = (std::filesystem::temp_directory_path() / "quendar-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) bench::fail(kProgram, "mkdtemp");
    const std::string image = dir + "/bench.bin", hexFile = dir + "/store.hex";
    bench::writeBurnImage(kProgram, image, std::uint32_t(words));

    std::string reads;
    for (unsigned long n = 0; n < words / kReadWords; ++n)
        reads += "RM " + hex(kRam + n * kReadWords) + " " + std::to_string(kReadWords) + "\n";
    const std::string end = hex(kRam + words - 1);
    const Run runs[] = {
        {"SM", {}, "SM " + hex(kRam) + " " + end + " " + hexFile + " .\n"},
        {"RM", {}, reads},
        {"LM", {}, "LM " + hexFile + " " + hex(kRam + words) + "\n"},
        {"FM", {}, "FM " + hex(kRam) + " " + end + " 5A5A5A5A\n"},
        {"burn", {"-p" + image}, ""},
        {"--verify", {"-p" + image, "--verify"}, ""},
    };
    std::printf("paced line (11 bits a byte, 115200 bit/s), %lu words, %d ms a burn packet\n",
                words, o.burnMs);
    for (const Run& r : runs) {
        const std::string runDir = dir + "/" + r.name;
        std::filesystem::create_directories(runDir);
        const std::string input = runDir + "/input.txt";
        std::ofstream(input) << r.typed;
        bench::ChildUse use;
        std::string trace;
        {
            const bench::Sim sim(kProgram, QUENDAR_SIM_BIN, runDir,
                                 {"--pace", "--burn-ms", std::to_string(o.burnMs)});
            std::vector<std::string> args = {QUENDAR_BIN, "-l" + sim.proc.path};
            args.insert(args.end(), r.options.begin(), r.options.end());
            use = bench::runMeasured(kProgram, args, input);
            trace = sim.trace;
        }
        if (use.status != 0) bench::fail(kProgram, std::string(r.name) + ": quendar failed");
        const double bound = lineTimeBound(trace, o.burnMs);
        std::printf(
            "%-9s CPU %.3f s / elapsed %.3f s = %.4f (target <= 0.01)   elapsed / bound %.3f s "
            "= %.4f (target <= 1.01)\n",
            r.name, use.cpu, use.elapsed, use.cpu / use.elapsed, bound, use.elapsed / bound);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
