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
#include "ofpwrite.h"
#include "support/ser2net.h"

namespace {

constexpr const char* kProgram = "bench_remote";

[[noreturn]] void fail(const std::string& why) {
    bench::fail(kProgram, why);
}

// Five sections, the fifth the program of `words` words.
void writeImage(const std::string& path, std::uint32_t words) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fail("cannot write " + path);
    OfpWriter w = ofpWriter(f, false);
    const std::uint32_t small[4][2] = {
        {0x809800, 16}, {0x809C00, 8}, {0x809D00, 4}, {0x809E00, 32}};
    for (const auto& s : small) {
        ofpPutSectionHead(w, s[1], s[0]);
        for (std::uint32_t k = 0; k < s[1]; ++k) ofpPutWord(w, ofpPatternWord(s[0], k));
    }
    ofpPutSectionHead(w, words, 0x1000);
    for (std::uint32_t k = 0; k < words; ++k) ofpPutWord(w, ofpPatternWord(0x1000, k));
    ofpPutWord(w, 0);
    if (!ofpFinish(w)) fail("cannot write " + path);
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    std::uint32_t words = 65536;
    int burnMs = 2;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--words") == 0)
            words = std::uint32_t(std::atol(argv[i + 1]));
        else if (std::strcmp(argv[i], "--burn-ms") == 0)
            burnMs = std::atoi(argv[i + 1]);
        else
            fail(std::string("unknown option ") + argv[i]);
    }
    if (test::ser2netPath().empty()) fail("ser2net is not installed (scripts/setup.sh)");
    std::string dir = (std::filesystem::temp_directory_path() / "quendar-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) fail("mkdtemp");
    const std::string image = dir + "/bench.bin";
    writeImage(image, words);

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
        if (burnOfp(image.c_str(), 1, 1, -1) != 0) fail("the burn failed");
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
