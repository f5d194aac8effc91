// The program face's benchmark: `quendar --rpc` against quendar-sim, as ratios measured in
// one run.
//   (a) a paced burn through --rpc: the seconds from the request to its response over the
//       line-time bound (the burn packets and their answers at 11 bits a byte and 115200 bit/s,
//       plus the board's write time per packet)
//   (b) a paced read of 64K words through --rpc over the line-time bound of its packets
//   (c) unpaced: quendar's own CPU time per request for 10,000 one-word reads through --rpc,
//       over that of the same reads piped into the loop (RM), and the same for elapsed time
//
//   bench_rpc [--reads N] [--words N] [--burn-ms N]   (defaults: 10000, 65536, 2)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "burn_image.h"

extern char** environ;

namespace {

constexpr const char* kProgram = "bench_rpc";

[[noreturn]] void fail(const std::string& why) {
    bench::fail(kProgram, why);
}

// A quendar with its standard input and output on pipes of the benchmark's.
class Quendar {
  public:
    explicit Quendar(const std::vector<std::string>& args) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) fail("pipe");
        std::vector<std::string> all = {QUENDAR_BIN};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, QUENDAR_BIN, &fa, nullptr, argv.data(), environ) != 0)
            fail("cannot run quendar");
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }

    // Writes all of `text` to its standard input.
    void type(const std::string& text) {
        std::size_t at = 0;
        while (at < text.size()) {
            const ssize_t n = write(in_, text.data() + at, text.size() - at);
            if (n <= 0) fail("quendar took no more input");
            at += std::size_t(n);
        }
    }
    // Reads its standard output until `count` more line ends have come.
    void readLines(long count) {
        while (count > 0) {
            if (pending_.empty()) fill();
            const std::size_t nl = pending_.find('\n');
            if (nl == std::string::npos) {
                fill();
                continue;
            }
            if (pending_.compare(0, 9, "{\"jsonrpc") == 0 && pending_.find("\"error\"") < nl)
                fail("an error response: " + pending_.substr(0, nl));
            pending_.erase(0, nl + 1);
            --count;
        }
    }
    // Reads its standard output until it has shown `text`.
    void readUntil(const std::string& text) {
        while (pending_.find(text) == std::string::npos) fill();
        pending_.clear();
    }
    // Ends its input.
    void closeInput() { close(in_); }
    // Reads the rest of its output and waits for it (its input closed); its CPU seconds, user
    // and system.
    double finish() {
        char buf[65536];
        while (read(out_, buf, sizeof buf) > 0) {
        }
        close(out_);
        int status = 0;
        rusage ru{};
        if (wait4(pid_, &status, 0, &ru) != pid_ || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            fail("quendar did not end with status 0");
        return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
               double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    }

  private:
    void fill() {
        char buf[65536];
        const ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) fail("quendar ended early");
        pending_.append(buf, std::size_t(n));
    }

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string pending_;
};

std::string request(long id, const std::string& method, const std::string& params) {
    return "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"method\":\"" + method +
           "\",\"params\":" + params + "}\n";
}

// A request through a woken --rpc quendar: the seconds from its writing to its response.
double timedRequest(const std::string& line, const std::string& method, const std::string& params) {
    Quendar q({"--rpc", "-l" + line});
    q.type(request(1, "status", "{}"));
    q.readLines(1);  // woken, its status read: the request's time begins now
    const double t0 = bench::now();
    q.type(request(2, method, params));
    q.readLines(1);
    const double seconds = bench::now() - t0;
    q.closeInput();
    q.finish();
    return seconds;
}

// A folder of its own below `dir` for one quendar-sim and its trace.
std::string simFolder(const std::string& dir, const char* name) {
    const std::string folder = dir + "/" + name;
    std::filesystem::create_directory(folder);
    return folder;
}

struct PacedRun {
    double elapsed, bound;  // seconds
    int packets;
    long long bytes;  // both ways
};

// A request through --rpc to a quendar-sim of its own in `folder` run with `simOptions`: its
// seconds, and the line-time bound of the packets `commands` it traced, plus `perPacket`
// seconds each.
PacedRun pacedRequest(const std::string& folder, const std::vector<std::string>& simOptions,
                      const std::string& method, const std::string& params, const char* commands,
                      double perPacket) {
    const bench::Sim sim(kProgram, QUENDAR_SIM_BIN, folder, simOptions);
    PacedRun run{};
    run.elapsed = timedRequest(sim.proc.path, method, params);
    run.bytes = bench::lineBytes(sim.trace, commands, run.packets);
    run.bound = double(run.bytes) * 11.0 / 115200.0 + run.packets * perPacket;
    return run;
}

struct Costs {
    double cpu, elapsed;
};

// `reads` one-word reads through --rpc, all written at once.
Costs rpcReads(const std::string& line, long reads) {
    Quendar q({"--rpc", "-n", "-l" + line});
    std::string all;
    for (long i = 0; i < reads; ++i) all += request(i, "read", "{\"address\":8427520,\"count\":1}");
    // Typed while the answers are read: neither pipe may fill up with the other side waiting.
    const double t0 = bench::now();
    std::thread typist([&] { q.type(all); });
    q.readLines(reads);
    const double elapsed = bench::now() - t0;
    typist.join();
    q.closeInput();
    return {q.finish(), elapsed};
}

// The same reads as RM lines piped into the loop.
Costs loopReads(const std::string& line, long reads) {
    Quendar q({"-n", "-q", "-l" + line});
    q.readUntil("Enter Command");
    std::string all;
    for (long i = 0; i < reads; ++i) all += "RM 809800 1\n";
    const double t0 = bench::now();
    std::thread typist([&] {
        q.type(all);
        q.closeInput();  // the end of input ends the loop as QU does
    });
    const double cpu = q.finish();
    const double elapsed = bench::now() - t0;
    typist.join();
    return {cpu, elapsed};
}

}  // namespace

int main(int argc, char** argv) {
    long reads = 10000, words = 65536, burnMs = 2;
    for (int i = 1; i + 1 < argc; i += 2) {
        long* v = std::strcmp(argv[i], "--reads") == 0     ? &reads
                  : std::strcmp(argv[i], "--words") == 0   ? &words
                  : std::strcmp(argv[i], "--burn-ms") == 0 ? &burnMs
                                                           : nullptr;
        if (v == nullptr) fail(std::string("unknown option ") + argv[i]);
        *v = std::strtol(argv[i + 1], nullptr, 10);
    }
    if (reads < 1 || words < 1 || words > 65536 || burnMs < 0) fail("a value out of range");
    std::string dir = (std::filesystem::temp_directory_path() / "quendar-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) fail("mkdtemp");
    const std::string image = dir + "/burn.bin";
    bench::writeBurnImage(kProgram, image, 16384);

    {
        const PacedRun burnRun =
            pacedRequest(simFolder(dir, "burn"), {"--pace", "--burn-ms", std::to_string(burnMs)},
                         "burn", "{\"file\":\"" + image + "\"}", "BURN_[A-Z]+", burnMs / 1000.0);
        std::printf(
            "(a) burn through --rpc, paced: %.3f s / line-time bound %.3f s (%lld bytes both "
            "ways, %d packets, %ld ms each to write) = %.4f   (target <= 1.01)\n",
            burnRun.elapsed, burnRun.bound, burnRun.bytes, burnRun.packets, burnMs,
            burnRun.elapsed / burnRun.bound);
    }
    {
        const PacedRun readRun = pacedRequest(
            simFolder(dir, "read"), {"--pace"}, "read",
            "{\"address\":8427520,\"count\":" + std::to_string(words) + "}", "READ_MEMORY", 0.0);
        std::printf(
            "(b) read of %ld words through --rpc, paced: %.3f s / line-time bound %.3f s (%lld "
            "bytes both ways, %d packets) = %.4f   (target <= 1.02)\n",
            words, readRun.elapsed, readRun.bound, readRun.bytes, readRun.packets,
            readRun.elapsed / readRun.bound);
    }
    {
        const bench::Sim sim(kProgram, QUENDAR_SIM_BIN, simFolder(dir, "reads"), {});
        // The board is woken once; both runs then skip the wake-up.
        timedRequest(sim.proc.path, "status", "{}");
        const Costs rpc = rpcReads(sim.proc.path, reads);
        const Costs loop = loopReads(sim.proc.path, reads);
        std::printf(
            "(c) %ld one-word reads, unpaced: quendar's CPU time a request, --rpc %.1f us / loop "
            "%.1f us = %.3f; elapsed a request, --rpc %.1f us / loop %.1f us = %.3f\n",
            reads, rpc.cpu / reads * 1e6, loop.cpu / reads * 1e6, rpc.cpu / loop.cpu,
            rpc.elapsed / reads * 1e6, loop.elapsed / reads * 1e6, rpc.elapsed / loop.elapsed);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
