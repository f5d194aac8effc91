// The hex file writer's and reader's own speed, in MB/s of data, measured in one run: a store's
// worth of runs of 512 bytes written with dumpLink into a hex file of about 17 MB, then read
// back with getLink in chunks of 512 as the load reads it (each side the median of 3 passes,
// the file's open and close included; the target is at least 100 MB/s each, so that file
// work never shows beside the 11.5 KB/s of the line).
//
//   bench_hexfile [--mib N]     (data in MiB; default 6, a hex file of about 17 MB)
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/dumplink.h"
#include "files/getlink.h"

namespace {

constexpr std::int16_t kRun = 512;  // the store's and the load's unit
constexpr double kTargetMBs = 100.0;

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "bench_hexfile: %s\n", why.c_str());
    std::exit(1);
}

double writeFile(const std::string& path, const std::vector<std::uint8_t>& data) {
    const double t0 = now();
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) fail("cannot create " + path);
    for (std::size_t at = 0; at < data.size(); at += kRun) {
        std::int16_t flags = at == 0 ? kDumpFirstRun : 0;
        if (at + kRun >= data.size()) flags |= kDumpLastRun;
        const std::size_t n = std::min<std::size_t>(kRun, data.size() - at);
        if (dumpLink(f, std::int32_t(at), std::int16_t(n), data.data() + at, flags, -1) < 0)
            fail("writing " + path + " failed");
    }
    if (std::fclose(f) != 0) fail("closing " + path + " failed");
    return now() - t0;
}

double readFile(const std::string& path, std::vector<std::uint8_t>* back) {
    const double t0 = now();
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) fail("cannot open " + path);
    std::uint8_t chunk[kRun];
    std::int32_t addr = 0;
    std::int16_t n = 0;
    for (bool first = true;; first = false) {
        getLink(f, &addr, &n, chunk, kRun, first, -1);
        if (n == 0) break;
        if (std::size_t(addr) + std::size_t(n) > back->size()) fail("a chunk beyond the data");
        std::memcpy(back->data() + addr, chunk, std::size_t(n));
    }
    std::fclose(f);
    return now() - t0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mib = 6;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mib") == 0 && i + 1 < argc)
            mib = std::strtoul(argv[++i], nullptr, 0);
        else
            fail("usage: bench_hexfile [--mib N]");
    }
    if (mib == 0 || mib > 1024) fail("--mib takes 1 to 1024");
    std::vector<std::uint8_t> data(mib << 20);
    std::uint32_t x = 12345;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = std::uint8_t(x >> 16);
    }

    char dirName[] = "/tmp/quendar-bench-hexfile-XXXXXX";
    if (!mkdtemp(dirName)) fail("cannot make a temporary directory");

    // A new file for every pass: emptying the last one would be the file system's time.
    std::vector<double> writes, reads;
    std::vector<std::uint8_t> back(data.size());
    double fileMB = 0;
    for (int pass = 0; pass < 3; ++pass) {
        const std::string path = std::string(dirName) + "/store" + std::to_string(pass) + ".hex";
        writes.push_back(writeFile(path, data));
        std::fill(back.begin(), back.end(), 0);
        reads.push_back(readFile(path, &back));
        if (back != data) fail("the file read back differs from the data written");
        fileMB = double(std::filesystem::file_size(path)) / 1e6;
        std::filesystem::remove(path);
    }
    std::filesystem::remove_all(dirName);

    const double dataMB = double(data.size()) / 1e6;
    const double writeMBs = dataMB / median(writes), readMBs = dataMB / median(reads);
    std::printf("hex file: %.1f MB of data in a %.1f MB file, runs of %d bytes\n", dataMB, fileMB,
                kRun);
    std::printf("writer (dumpLink): %7.1f MB/s of data = %.2f x the %.0f MB/s target\n", writeMBs,
                writeMBs / kTargetMBs, kTargetMBs);
    std::printf("reader (getLink):  %7.1f MB/s of data = %.2f x the %.0f MB/s target\n", readMBs,
                readMBs / kTargetMBs, kTargetMBs);
    return 0;
}
