// WT's wait as ratios measured in one run: the real quendar runs a batch unattended against
// quendar-sim, once with "WT 10" and once with "WT 0", and the CPU seconds (user + system)
// of the quendar process are set against the elapsed seconds; the run with WT 0 shows what the
// start and the end cost without the wait. A wait that sleeps stays far below 0.01; a spinning
// one is near 1.
//
//   bench_wait
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "sim/client/simclient.h"

namespace {

double elapsedNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Measured {
    bool ok;
    double cpu;
    double elapsed;
};

// quendar -l<line> -b<batch>, standard input and output on /dev/null, its CPU from wait4.
Measured runBatch(const std::string& line, const std::string& batch) {
    const double start = elapsedNow();
    const pid_t pid = bench::spawnProgram({QUENDAR_BIN, "-l" + line, "-b" + batch});
    if (pid < 0) return {false, 0, 0};
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) != pid) return {false, 0, 0};
    const double elapsed = elapsedNow() - start;
    auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return {ok, sec(ru.ru_utime) + sec(ru.ru_stime), elapsed};
}

}  // namespace

int main() {
    char dirTemplate[] = "/tmp/quendar-bench-XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (dir == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string waitBatch = std::string(dir) + "/wait.bat";
    const std::string noWaitBatch = std::string(dir) + "/nowait.bat";
    std::ofstream(waitBatch) << "WT 10\n";
    std::ofstream(noWaitBatch) << "WT 0\n";

    qsim::SimProcess sim;
    std::string err;
    if (!qsim::startSim(QUENDAR_SIM_BIN, {}, sim, err)) {
        std::fprintf(stderr, "quendar-sim: %s\n", err.c_str());
        return 1;
    }
    const Measured base = runBatch(sim.path, noWaitBatch);
    const Measured wait = runBatch(sim.path, waitBatch);
    qsim::stopSim(sim, SIGTERM);
    std::remove(waitBatch.c_str());
    std::remove(noWaitBatch.c_str());
    rmdir(dir);
    if (!base.ok || !wait.ok) {
        std::fprintf(stderr, "quendar did not run the batch to its end\n");
        return 1;
    }
    std::printf("%-28s cpu/elapsed %.5f  (%.3f s of %.2f s)\n", "WT 0 (start, batch, end)",
                base.cpu / base.elapsed, base.cpu, base.elapsed);
    std::printf("%-28s cpu/elapsed %.5f  (%.3f s of %.2f s)\n", "WT 10", wait.cpu / wait.elapsed,
                wait.cpu, wait.elapsed);
    return 0;
}
