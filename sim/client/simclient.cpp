/*
 * Runs the simulator as a child process and talks to it over the line it names. startSim forks it
 * and takes the path from the first line of its output; openLine opens that path, wakeTarget
 * shakes hands, and packetBytes builds packets for sendBytes and readBytes to carry. SimProcess
 * holds the pid and output pipe until stopSim reaps the child, so each successful start needs a
 * stop.
 */
#include "sim/client/simclient.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/packet.h"

namespace qsim {

namespace {

std::int64_t nowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

}  // namespace

bool startSim(const std::string& program, const std::vector<std::string>& args, SimProcess& p,
              std::string& err) {
    int pipeFd[2];
    // Both ends close on exec; the copy dup2 puts on descriptor 1 lacks that flag and stays open
    // in the simulator.
    if (::pipe2(pipeFd, O_CLOEXEC) != 0) {
        err = std::strerror(errno);
        return false;
    }
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t parent = ::getpid();
    p.pid = ::fork();
    if (p.pid == 0) {
        // A test that dies takes its simulator with it, so none is left holding its output.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that died before prctl took effect sends no signal, so a changed parent pid
        // ends the child here.
        if (::getppid() != parent) ::_exit(127);
        ::dup2(pipeFd[1], 1);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFd[1]);
    if (p.pid < 0) {
        err = std::string("fork: ") + std::strerror(errno);
        ::close(pipeFd[0]);
        return false;
    }
    p.stdoutFd = pipeFd[0];
    std::string line;
    char c;
    while (line.size() < 4096 && readBytes(p.stdoutFd, &c, 1, 5000) == 1 && c != '\n') line += c;
    const std::string prefix = "quendar-sim: listening on ";
    if (line.rfind(prefix, 0) != 0) {
        err = "no listening line, got '" + line + "'";
        stopSim(p, SIGKILL);
        return false;
    }
    p.path = line.substr(prefix.size());
    return true;
}

// Returns the exit code, or 128 plus the signal number: a child killed by SIGKILL (9) gives 137.
// The pid becomes -1 afterwards, so a second call returns -1 and signals nobody.
int stopSim(SimProcess& p, int sig) {
    if (p.pid < 0) return -1;
    ::kill(p.pid, sig);
    int status = 0;
    while (::waitpid(p.pid, &status, 0) < 0 && errno == EINTR) {
    }
    p.pid = -1;
    if (p.stdoutFd >= 0) ::close(p.stdoutFd);
    p.stdoutFd = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int openLine(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    termios t{};
    if (::tcgetattr(fd, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

bool sendBytes(int fd, const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    // A write may take only part of the data, so pointer and count advance by w; a full line is
    // polled again without an overall limit.
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= std::size_t(w);
        } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd pfd{fd, POLLOUT, 0};
            ::poll(&pfd, 1, 1000);
        } else {
            return false;
        }
    }
    return true;
}

// Reads before looking at the deadline, so even a timeout of 0 collects bytes already waiting. The
// count comes back short on timeout, end of file or error.
std::size_t readBytes(int fd, void* buf, std::size_t n, int timeoutMs) {
    auto* p = static_cast<std::uint8_t*>(buf);
    std::size_t got = 0;
    std::int64_t end = nowMs() + timeoutMs;
    while (got < n) {
        ssize_t r = ::read(fd, p + got, n - got);
        if (r > 0) {
            got += std::size_t(r);
            continue;
        }
        if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) break;
        std::int64_t left = end - nowMs();
        if (left <= 0) break;
        pollfd pfd{fd, POLLIN, 0};
        ::poll(&pfd, 1, int(left));
    }
    return got;
}

std::vector<std::uint8_t> packetBytes(int command, int blockNum, std::uint32_t aux,
                                      const std::vector<std::uint8_t>& data) {
    PACKET pk{};
    pk.head.length = std::int16_t(kPacketHeadBytes + data.size());
    pk.head.command = std::int8_t(command);
    pk.head.blockNum = std::int8_t(blockNum);
    pk.head.aux = aux;
    if (!data.empty())
        std::memcpy(pk.data, data.data(), std::min<std::size_t>(data.size(), sizeof pk.data));
    auto* wire = reinterpret_cast<std::uint8_t*>(&pk);
    // Summed last, over a header whose cksum is still zero from pk{}.
    pk.head.cksum = packetChecksum(wire, pk.head.length);
    return {wire, wire + pk.head.length};
}

bool wakeTarget(int fd, int timeoutMs) {
    std::int64_t end = nowMs() + timeoutMs;
    while (nowMs() < end) {
        if (!sendBytes(fd, "CXCXC", 5)) return false;
        std::uint8_t b;
        std::int64_t attemptEnd = nowMs() + 100;
        // Each round listens for 100 ms and drops bytes other than ACK, then the pattern goes out
        // again; bytes after the ACK stay unread.
        while (readBytes(fd, &b, 1, int(std::max<std::int64_t>(0, attemptEnd - nowMs()))) == 1)
            if (b == ACK) return true;
    }
    return false;
}

}  // namespace qsim
