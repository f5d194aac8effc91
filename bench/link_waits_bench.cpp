// The link's waits against a silent board, as ratios measured in one run: the CPU seconds
// (user + system) of this process over the elapsed seconds of
//   (a) a start-up handshake that times out (10 s)
//   (b) a 96-byte receive that times out (3 s)
// A wait that sleeps stays far below 0.01; a spinning one is near 1.
//
//   bench_link_waits
#include <pty.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "link/comm.h"
#include "link/conf.h"
#include "link/hshak.h"
#include "link/io.h"

namespace {

double elapsedNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double cpuNow() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return sec(ru.ru_utime) + sec(ru.ru_stime);
}

template <typename F>
void measure(const char* what, F run) {
    double e0 = elapsedNow();
    double c0 = cpuNow();
    run();
    double elapsed = elapsedNow() - e0;
    double cpu = cpuNow() - c0;
    std::printf("%-32s cpu/elapsed %.5f  (%.3f s of %.2f s)\n", what, cpu / elapsed, cpu, elapsed);
}

}  // namespace

int main() {
    int master = -1;
    int slave = -1;
    char name[128];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    COM_PORT_TYPE com{};
    config_for_com1(&com, -1);
    std::snprintf(com.device, sizeof com.device, "%.79s", name);
    if (config_rs232(&com) == 0) {
        std::fprintf(stderr, "cannot open %s\n", name);
        return 1;
    }
    measure("handshake time-out (10 s)", [&] { Send_startup_bytes(&com, 0); });
    measure("96-byte receive time-out (3 s)", [] {
        char buf[96];
        GetData(buf, 96, 3.0f);
    });
    Reset_IO(0);
    close(slave);
    close(master);
    return 0;
}
