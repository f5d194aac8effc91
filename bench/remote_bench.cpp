// The remote line benchmark: quendar's paced burn through ser2net on 127.0.0.1, in front of
// quendar-sim --pace, over socket:// and rfc2217://, each as elapsed time over the burn's
// line-time bound (bytes both ways at 11 bits a byte and 115200 bit/s, plus the board's write
// time per packet), measured in one run. Needs ser2net (scripts/setup.sh installs it).
//
//   bench_remote [--words N] [--burn-ms N]     (defaults: 65536 words, 2 ms)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "board/transfer.h"
#include "burn_image.h"
#include "support/ser2net.h"

namespace {

constexpr const char* kProgram = "bench_remote";

[[noreturn]] void fail(const std::string& why) {
    bench::fail(kProgram, why);
}

}  // namespace

int main(int argc, char** argv) {
    const bench::BurnOptions options = bench::burnOptions(kProgram, argc, argv);
    const std::uint32_t words = options.words;
    const int burnMs = options.burnMs;
    if (test::ser2netPath().empty()) fail("ser2net is not installed (scripts/setup.sh)");
    std::string dir = (std::filesystem::temp_directory_path() / "quendar-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) fail("mkdtemp");
    const std::string image = dir + "/bench.bin";
    bench::writeBurnImage(kProgram, image, words);

    std::printf("burn of a %u-word program section through ser2net on 127.0.0.1\n",
                unsigned(words));
    for (const char* scheme : {"socket", "rfc2217"}) {
        // A board and a server of their own for each kind: the trace counts one burn.
        const std::string home = dir + "/" + scheme;
        std::filesystem::create_directories(home);
        bench::Sim sim(kProgram, QUENDAR_SIM_BIN, home,
                       {"--pace", "--burn-ms", std::to_string(burnMs)});
        test::Ser2net server(home, sim.proc.path);
        if (!server.ok()) fail("ser2net did not start (see " + home + "/ser2net.log)");
        ARGS args{};
        std::snprintf(args.confFile, sizeof args.confFile, "%s/none.cnf", dir.c_str());
        std::snprintf(args.lineDevice, sizeof args.lineDevice, "%s", server.url(scheme).c_str());
        args.QUIET = 1;
        args.debug = -1;
        if (Init_IO(&args) != 1) fail(std::string("no handshake over ") + scheme + "://");
        const double t0 = bench::now();
        if (burnOfp(image.c_str(), 1, -1) != 0) fail("the burn failed");
        const double elapsed = bench::now() - t0;
        Reset_IO(0);
        int packets = 0;
        const long long bytes = bench::lineBytes(sim.trace, "BURN_[A-Z]+", packets);
        const double bound = double(bytes) * 11.0 / 115200.0 + packets * burnMs / 1000.0;
        std::printf(
            "%-8s paced burn, %d ms write time per packet: elapsed %.3f s / line-time bound "
            "%.3f s (%lld bytes both ways, %d packets) = %.4f   (target <= 1.02)\n",
            scheme, burnMs, elapsed, bound, bytes, packets, elapsed / bound);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
