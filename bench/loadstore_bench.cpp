// The memory store and load benchmark: quendar's SM and LM of 64K words against
// quendar-sim --pace, each as elapsed time over its line-time bound (the bytes of its packets
// and answers both ways, at 11 bits a byte and 115200 bit/s), measured in one run.
//
// The real quendar runs the command as typed on its standard input once its loop has started;
// the time runs from the typing to its exit, so what it counts is the command and the quit.
//
//   bench_loadstore [--words N]     (default 65536)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_support.h"

extern char** environ;

namespace {

constexpr const char* kProgram = "bench_loadstore";

[[noreturn]] void fail(const std::string& why) {
    bench::fail(kProgram, why);
}

// Runs quendar on `line` and, once its command loop asks for a command, types `command` and
// ends the input (which the loop takes as the key after the command's message, then as QU).
// The seconds from the typing to quendar's exit.
double timedCommand(const std::string& line, const std::string& command) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) fail("pipe");
    std::string l = "-l" + line;
    char* argv[] = {const_cast<char*>(QUENDAR_BIN), l.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawn(&pid, QUENDAR_BIN, &fa, nullptr, argv, environ) != 0)
        fail("cannot run quendar");
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    std::string shown;
    char buf[4096];
    while (shown.find("Enter Command") == std::string::npos) {
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) fail("quendar ended before its command loop");
        shown.append(buf, std::size_t(n));
    }
    const std::string typed = command + "\n";
    const double t0 = bench::now();
    if (write(in[1], typed.data(), typed.size()) != ssize_t(typed.size())) fail("cannot type");
    close(in[1]);
    while (read(out[0], buf, sizeof buf) > 0) {
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("quendar with " + command + " failed");
    const double seconds = bench::now() - t0;
    close(out[0]);
    return seconds;
}

std::string hex(unsigned long v) {
    char b[16];
    std::snprintf(b, sizeof b, "%lX", v);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long words = 65536;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--words") == 0)
            words = std::strtoul(argv[i + 1], nullptr, 10);
        else
            fail(std::string("unknown option ") + argv[i]);
    }
    if (words == 0) fail("--words must be at least 1");
    std::string dir = (std::filesystem::temp_directory_path() / "quendar-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) fail("mkdtemp");
    const std::string hexFile = dir + "/store.hex";

    // RAM at 0x809800 on the simulated board: width 4, so 64K words are 256K bytes.
    const unsigned long start = 0x809800, end = start + words - 1;
    const std::string store = "SM " + hex(start) + " " + hex(end) + " " + hexFile + " .";
    const std::string load = "LM " + hexFile + " " + hex(start + words);

    {
        const bench::Sim sim(kProgram, QUENDAR_SIM_BIN, dir, {"--pace"});
        std::printf("SM and LM of %lu words on a paced line (11 bits a byte, 115200 bit/s)\n",
                    words);
        const struct {
            const char* name;
            const char* packet;
            std::string command;
        } runs[] = {{"SM", "READ_MEMORY", store}, {"LM", "WRITE_MEMORY", load}};
        for (const auto& r : runs) {
            const double elapsed = timedCommand(sim.proc.path, r.command);
            int packets = 0;
            const long long bytes = bench::lineBytes(sim.trace, r.packet, packets);
            const double bound = double(bytes) * 11.0 / 115200.0;
            std::printf(
                "%s: elapsed %.3f s / line-time bound %.3f s (%lld bytes both ways, %d packets) = "
                "%.4f   (target <= 1.02)\n",
                r.name, elapsed, bound, bytes, packets, elapsed / bound);
        }
    }
    std::filesystem::remove_all(dir);
    return 0;
}
