// Pieces every benchmark against quendar-sim uses: the clocks, a simulator of the
// benchmark's own that is stopped on every way out, the link opened as quendar opens it, and
// the line bytes of the packets a trace shows.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "frame/args.h"
#include "link/comm.h"
#include "sim/client/simclient.h"
#include "support/spawn.h"

extern char** environ;

namespace bench {

inline double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

inline double cpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Starts `args` (the program's path first) with standard input from /dev/null and standard
// output into `out`; its pid, or -1 when it could not be started.
inline pid_t spawnProgram(std::vector<std::string> args, const std::string& out = "/dev/null") {
    return test::spawnProgram(std::move(args), out);
}

// The simulators still running, stopped by fail().
inline std::vector<pid_t>& runningSims() {
    static std::vector<pid_t> pids;
    return pids;
}

// Ends the benchmark with `why` on standard error, stopping the simulators.
[[noreturn]] inline void fail(const char* program, const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", program, why.c_str());
    for (pid_t pid : runningSims()) kill(pid, SIGTERM);
    std::exit(1);
}

// What a program run by runMeasured used: its exit status (-1 when it did not exit normally),
// the seconds from its start to its end, its CPU seconds (user + system) and its peak memory.
struct ChildUse {
    int status = -1;
    double elapsed = 0, cpu = 0;
    long maxRssKb = 0;
};

// Runs `args` (the program's path first) with standard input from `in` and its output and
// errors into /dev/null, and waits for it. Its use is that child's own, as GNU time measures
// it: it is forked, so it starts from a copy of this process as it stands and not, as with
// posix_spawn (whose child shares its parent's memory until the exec), from the peak this
// process ever had. `program` names the benchmark when the fork fails.
inline ChildUse runMeasured(const char* program, std::vector<std::string> args,
                            const std::string& in = "/dev/null") {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const double t0 = now();
    const pid_t pid = fork();
    if (pid < 0) fail(program, "fork failed");
    if (pid == 0) {
        const int i = open(in.c_str(), O_RDONLY | O_CLOEXEC);
        const int o = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (i < 0 || o < 0 || dup2(i, 0) < 0 || dup2(o, 1) < 0 || dup2(o, 2) < 0) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) != pid) fail(program, "wait4 failed");
    ChildUse use;
    use.elapsed = now() - t0;
    use.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    use.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
              double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    use.maxRssKb = ru.ru_maxrss;
    return use;
}

// A quendar-sim with `options` and a trace in `dir`, stopped when it goes.
struct Sim {
    qsim::SimProcess proc;
    std::string trace;
    Sim(const char* program, const char* simPath, const std::string& dir,
        std::vector<std::string> options)
        : trace(dir + "/trace.txt") {
        options.insert(options.begin(), {"--trace", trace});
        std::string err;
        if (!qsim::startSim(simPath, options, proc, err)) fail(program, "quendar-sim: " + err);
        runningSims().push_back(proc.pid);
    }
    ~Sim() {
        std::erase(runningSims(), proc.pid);
        qsim::stopSim(proc, SIGTERM);
    }
};

// Opens the link in-process as quendar does (handshake included).
inline void connect(const char* program, const Sim& sim, const std::string& dir) {
    ARGS args{};
    std::snprintf(args.confFile, sizeof args.confFile, "%s/none.cnf", dir.c_str());
    std::snprintf(args.lineDevice, sizeof args.lineDevice, "%s", sim.proc.path.c_str());
    args.QUIET = 1;
    args.debug = -1;
    if (Init_IO(&args) != 1) fail(program, "no handshake with quendar-sim");
}

// Bytes both ways of the packets in the trace whose command name matches `commands` (a
// regular expression): what the board received and what it answered. Counts them in packets.
inline long long lineBytes(const std::string& tracePath, const std::string& commands,
                           int& packets) {
    std::ifstream in(tracePath);
    std::string line;
    std::vector<int> numbers;
    long long bytes = 0;
    packets = 0;
    const std::regex rx("^rx ([0-9]+) (" + commands + ")\\([0-9]+\\) len=([0-9]+)");
    const std::regex tx("^tx ([0-9]+) bytes=([0-9A-F]*)");
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, rx)) {
            numbers.push_back(std::stoi(m[1]));
            bytes += std::stoll(m[3]);
            ++packets;
        } else if (std::regex_search(line, m, tx) && !numbers.empty() &&
                   std::stoi(m[1]) == numbers.back()) {
            bytes += std::ssize(m[2].str()) / 2;
        }
    }
    return bytes;
}

}  // namespace bench
