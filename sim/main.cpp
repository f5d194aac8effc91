// quendar-sim: the board's boot loader on a pseudo-terminal or a serial line. Sleeps in ppoll()
// between events; every byte and timer goes through the in-process session of sim/core.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>

#include "fifo.h"
#include "line.h"
#include "sim/core/options.h"
#include "sim/core/state.h"

namespace {

using namespace qsim;

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    int saved = errno;
    char c = 1;
    ssize_t r = ::write(signalPipe[1], &c, 1);
    (void)r;
    errno = saved;
}

std::int64_t nowNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Byte slots on a 115200 bit/s line at 11 bits a byte, each counted from the start of a run so
// that rounding never adds up.
struct LinePacer {
    std::int64_t base = 0;
    std::int64_t count = 0;

    std::int64_t slotEnd(std::int64_t k) const { return base + k * 11'000'000'000LL / 115200; }

    // When a byte that can start at `ready` has fully crossed the line.
    std::int64_t next(std::int64_t ready) {
        if (ready > slotEnd(count)) {
            base = ready;
            count = 0;
        }
        return slotEnd(++count);
    }
};

struct TimedByte {
    std::int64_t at;
    std::uint8_t byte;
};

constexpr std::size_t kMaxQueued = 1 << 20;  // a client that never reads cannot grow us beyond

struct Sim {
    SimOptions opt;
    Board board;
    Session session;
    SimLine line;
    ControlFifo control;
    ControlLines controlLines;
    FILE* trace = nullptr;
    std::deque<TimedByte> in;   // received, waiting for their arrival time
    std::deque<TimedByte> out;  // to send, at their departure time
    LinePacer inPace, outPace;
    std::int64_t lastDepart = 0;
    bool outBlocked = false;  // the line took no more; wait for POLLOUT
};

void saveState(const Sim& sim) {
    if (sim.opt.statePath.empty()) return;
    std::string err;
    if (!saveStateFile(sim.opt.statePath, sim.board, err))
        std::fprintf(stderr, "quendar-sim: cannot save the state: %s\n", err.c_str());
}

void drain(Sim& sim, SessionOutput& o) {
    if (o.flush) {
        sim.out.clear();
        sim.outPace = {};
        dropUnread(sim.line);
    }
    for (OutChunk& c : o.chunks) {
        for (std::size_t i = 0; i < c.bytes.size(); ++i) {
            // A pseudo-terminal carries no parity: the byte goes missing, as on a line that
            // drops bytes with parity errors, and the answer comes short.
            if (int(i) == c.spoiled) continue;
            const std::uint8_t byte = c.bytes[i];
            if (sim.out.size() >= kMaxQueued) break;
            std::int64_t at = sim.opt.pace ? sim.outPace.next(c.notBefore)
                                           : std::max(c.notBefore, sim.lastDepart);
            sim.lastDepart = at;
            sim.out.push_back({at, byte});
        }
    }
    if (sim.trace) {
        for (const std::string& l : o.trace) std::fprintf(sim.trace, "%s\n", l.c_str());
        std::fflush(sim.trace);
    }
    if (o.stateChanged) saveState(sim);
    o = SessionOutput{};
}

// Hands the session every received byte whose time has come and runs its timers.
void deliver(Sim& sim, std::int64_t now) {
    SessionOutput o;
    while (!sim.in.empty() && sim.in.front().at <= now) {
        TimedByte tb = sim.in.front();
        sim.in.pop_front();
        sessionTick(sim.session, sim.board, tb.at, o);
        sessionByte(sim.session, sim.board, tb.byte, tb.at, o);
        drain(sim, o);
    }
    sessionTick(sim.session, sim.board, now, o);
    drain(sim, o);
}

// Takes the control lines that came, after every byte that arrived before them.
void takeControl(Sim& sim, std::int64_t now) {
    char buf[512];
    std::vector<std::string> lines;
    for (ssize_t n; (n = ::read(sim.control.fd, buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // EAGAIN: all read
        }
        sim.controlLines.feed(buf, std::size_t(n), lines);
    }
    deliver(sim, now);
    SessionOutput o;
    for (const std::string& l : lines) {
        sessionControl(sim.session, sim.board, l, now, o);
        drain(sim, o);
    }
}

// Reads what the line has; false when it has gone away.
bool receive(Sim& sim, std::int64_t now) {
    std::uint8_t buf[4096];
    for (;;) {
        ssize_t n = ::read(sim.line.fd, buf, sizeof buf);
        if (n > 0) {
            for (ssize_t i = 0; i < n; ++i)
                sim.in.push_back({sim.opt.pace ? sim.inPace.next(now) : now, buf[i]});
            if (sim.in.size() >= kMaxQueued) return true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = 0;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// Writes every byte whose departure time has come; false when the line has gone away.
bool transmit(Sim& sim, std::int64_t now) {
    std::uint8_t buf[4096];
    std::size_t n = 0;
    while (n < sizeof buf && n < sim.out.size() && sim.out[n].at <= now) {
        buf[n] = sim.out[n].byte;
        ++n;
    }
    if (n == 0) return true;
    ssize_t w = ::write(sim.line.fd, buf, n);
    if (w < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            sim.outBlocked = errno != EINTR;
            return true;
        }
        return false;
    }
    sim.out.erase(sim.out.begin(), sim.out.begin() + w);
    sim.outBlocked = std::size_t(w) < n;
    return true;
}

int lineLost(const Sim& sim) {
    std::fprintf(stderr, "quendar-sim: %s: %s\n", sim.line.path.c_str(),
                 errno ? std::strerror(errno) : "end of line");
    return 1;
}

int serve(Sim& sim) {
    for (;;) {
        std::int64_t now = nowNs();
        deliver(sim, now);
        if (!transmit(sim, now)) return lineLost(sim);

        std::int64_t wake = sessionDeadline(sim.session);
        if (!sim.in.empty()) wake = std::min(wake, sim.in.front().at);
        if (!sim.out.empty() && !sim.outBlocked) wake = std::min(wake, sim.out.front().at);
        // A descriptor of -1 is skipped by ppoll.
        pollfd fds[4] = {{sim.line.fd, 0, 0},
                         {signalPipe[0], POLLIN, 0},
                         {sim.line.watch, POLLIN, 0},
                         {sim.control.fd, POLLIN, 0}};
        if (sim.in.size() < kMaxQueued) fds[0].events |= POLLIN;
        if (sim.outBlocked) fds[0].events |= POLLOUT;
        timespec ts{};
        timespec* timeout = nullptr;
        if (wake != INT64_MAX) {
            std::int64_t left = std::max<std::int64_t>(0, wake - nowNs());
            ts.tv_sec = left / 1'000'000'000;
            ts.tv_nsec = left % 1'000'000'000;
            timeout = &ts;
        }
        if (::ppoll(fds, 4, timeout, nullptr) < 0 && errno != EINTR) {
            std::perror("quendar-sim: ppoll");
            return 1;
        }
        if (fds[1].revents & POLLIN) return 0;
        now = nowNs();
        if (fds[3].revents & POLLIN) takeControl(sim, now);
        if (fds[2].revents & POLLIN) {
            // Read what the departing client sent before judging its departure.
            if (!receive(sim, now)) return lineLost(sim);
            bool gone = false;
            if (!checkClients(sim.line, gone)) return lineLost(sim);
            if (gone) {
                // Its unanswered bytes go with it: nobody is left to take the answers.
                SessionOutput o;
                sim.in.clear();
                sessionHangup(sim.session, sim.board, o);
                drain(sim, o);
            }
        }
        if (fds[0].revents & POLLOUT) sim.outBlocked = false;
        if ((fds[0].revents & POLLIN) && !receive(sim, now)) return lineLost(sim);
        if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLIN)) {
            std::fprintf(stderr, "quendar-sim: %s: the line hung up\n", sim.line.path.c_str());
            return 1;
        }
    }
}

// Points `link` at `target`. A link left by a simulator that is gone (its pseudo-terminal no
// longer exists) is replaced; one whose line still exists belongs to a running simulator and
// is refused, so that two never fight over one name. False with a message.
bool makeLink(const std::string& link, const std::string& target) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::symlink(target.c_str(), link.c_str()) == 0) return true;
        if (errno != EEXIST) break;
        struct stat st {};
        if (::lstat(link.c_str(), &st) != 0) continue;  // gone meanwhile: try again
        if (!S_ISLNK(st.st_mode)) {
            std::fprintf(stderr, "quendar-sim: %s exists and is not a symbolic link\n",
                         link.c_str());
            return false;
        }
        char old[PATH_MAX];
        ssize_t n = ::readlink(link.c_str(), old, sizeof old - 1);
        if (n >= 0 && ::stat(link.c_str(), &st) == 0) {
            std::fprintf(stderr,
                         "quendar-sim: %s already points at %.*s, which exists: another "
                         "quendar-sim is serving it? Stop that one or choose another --link\n",
                         link.c_str(), int(n), old);
            return false;
        }
        ::unlink(link.c_str());
    }
    std::fprintf(stderr, "quendar-sim: cannot make the link %s: %s\n", link.c_str(),
                 std::strerror(errno));
    return false;
}

// Removes the link when it still points at our line.
void removeLink(const std::string& link, const std::string& target) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n >= 0 && std::string(buf, std::size_t(n)) == target) ::unlink(link.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    Sim sim;
    std::string err;
    if (!parseSimOptions(argc, argv, sim.opt, err)) {
        std::fprintf(stderr, "quendar-sim: %s\nTry 'quendar-sim --help'.\n", err.c_str());
        return 2;
    }
    if (sim.opt.help) {
        std::fputs(simUsage(), stdout);
        return 0;
    }
    if (sim.opt.version) {
        std::puts("quendar-sim V104 R1 011101");  // the release of quendar it comes with
        std::puts(
            "Copyright (c) 2026 the quendar authors. MIT License: see the LICENSE file; NO "
            "WARRANTY.");
        return 0;
    }

    sim.board = boardDefaults();
    struct stat st {};
    if (!sim.opt.statePath.empty() && ::stat(sim.opt.statePath.c_str(), &st) == 0 &&
        !loadStateFile(sim.opt.statePath, sim.board, err)) {
        std::fprintf(stderr, "quendar-sim: cannot load the state: %s\n", err.c_str());
        return 2;
    }
    for (const auto& [field, value] : sim.opt.status)
        setStatusField(sim.board.status, field, value);
    sim.board.ramFailures = sim.opt.ramFailures;
    sim.board.serialWords = sim.opt.serialWords;
    sim.session.cfg = sim.opt.session;
    sim.session.origin = nowNs();

    if (!sim.opt.tracePath.empty()) {
        sim.trace = std::fopen(sim.opt.tracePath.c_str(), "w");
        if (!sim.trace) {
            std::fprintf(stderr, "quendar-sim: %s: %s\n", sim.opt.tracePath.c_str(),
                         std::strerror(errno));
            return 2;
        }
    }

    if (!sim.opt.controlPath.empty() && !openControlFifo(sim.opt.controlPath, sim.control, err)) {
        std::fprintf(stderr, "quendar-sim: %s\n", err.c_str());
        return 2;
    }
    bool opened =
        sim.opt.device.empty() ? openPty(sim.line, err) : openDevice(sim.opt.device, sim.line, err);
    if (!opened) {
        std::fprintf(stderr, "quendar-sim: %s\n", err.c_str());
        closeControlFifo(sim.control);
        return 1;
    }
    if (!sim.opt.link.empty() && !makeLink(sim.opt.link, sim.line.path)) {
        closeControlFifo(sim.control);
        return 2;
    }

    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("quendar-sim: pipe");
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    // Paced bytes are due every 95 us: the default 50 us of timer slack would show in the timing.
    if (sim.opt.pace) ::prctl(PR_SET_TIMERSLACK, 1UL);

    std::printf("quendar-sim: listening on %s\n", sim.line.path.c_str());
    std::fflush(stdout);

    int status = serve(sim);
    saveState(sim);
    if (!sim.opt.link.empty()) removeLink(sim.opt.link, sim.line.path);
    closeLine(sim.line);
    closeControlFifo(sim.control);
    if (sim.trace) std::fclose(sim.trace);
    return status;
}
