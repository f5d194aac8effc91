#include "e2e_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {

const char* quendarPath() {
    return QUENDAR_BIN;
}
const char* simPath() {
    return QUENDAR_SIM_BIN;
}
const char* mkofpPath() {
    return QUENDAR_MKOFP_BIN;
}
const char* sourceDir() {
    return QUENDAR_SOURCE_DIR;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

// The monotonic clock keeps deadlines true when the wall clock is set during a test.
double nowSec() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

}  // namespace

Sim::Sim(const std::string& dir, const std::vector<std::string>& options)
    : tracePath_(dir + "/trace.txt"), statePath_(dir + "/board.state") {
    std::vector<std::string> args = {"--trace", tracePath_, "--state", statePath_};
    args.insert(args.end(), options.begin(), options.end());
    // A failed start leaves pid at -1, which ok() reports and stop() takes as nothing to do.
    if (!qsim::startSim(simPath(), args, proc_, err_)) proc_.pid = -1;
}

Sim::~Sim() {
    stop();
}

void Sim::stop() {
    // The guard matters: kill() with pid 0 or -1 would signal the test's own group or every
    // process it may signal.
    if (proc_.pid <= 0) return;
    kill(proc_.pid, SIGTERM);
    if (!waitGone(proc_.pid, 10)) kill(proc_.pid, SIGKILL);  // never a wait without end
    qsim::stopSim(proc_, 0);                                 // reaps it
}

std::string Sim::trace() const {
    return fileText(tracePath_);
}

bool Sim::traceShows(const std::string& text, double timeoutSec, int times) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSec);
    const auto shown = [&] {
        const std::string all = trace();
        int found = 0;
        for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++found;
        return found >= times;
    };
    while (!shown()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::vector<Received> Sim::received() const {
    return receivedIn(trace());
}

std::vector<Received> receivedIn(const std::string& trace) {
    // Only packets marked sum=ok count. For example, "rx 3 AB(7) len=2 blk=0 aux=0x1F sum=ok
    // data=0A0B" gives number 3, command 7, length 2, aux 31 and data "0A0B".
    static const std::regex rx(
        "^rx ([0-9]+) [A-Z_?]+\\(([0-9]+)\\) len=([0-9]+) blk=[0-9]+ aux=0x([0-9A-F]+) "
        "sum=ok data=([0-9A-F]*)");
    std::vector<Received> packets;
    std::istringstream in(trace);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (!std::regex_search(line, m, rx)) continue;
        packets.push_back(Received{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]),
                                   std::uint32_t(std::stoul(m[4], nullptr, 16)), m[5]});
    }
    return packets;
}

long long Sim::statusField(const std::string& name) const {
    const std::string text = fileText(statePath_);
    std::smatch m;
    // The blank before the name keeps it from matching the tail of a longer name. The name goes
    // into the pattern unescaped, and the first match wins.
    if (!std::regex_search(text, m, std::regex(" " + name + "=0x([0-9A-F]+)"))) return -1;
    return std::stoll(m[1], nullptr, 16);
}

Run runQuendar(const std::vector<std::string>& args, double timeoutSec) {
    std::vector<std::string> command{quendarPath()};
    command.insert(command.end(), args.begin(), args.end());
    return runProgram(command, timeoutSec);
}

bool waitGone(pid_t pid, double timeoutSec) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    // ESRCH means the process has ended and been reaped. An ended child not yet reaped still
    // yields a descriptor, which polls readable at once.
    if (fd < 0) return errno == ESRCH;
    pollfd p{fd, POLLIN, 0};
    const double end = nowSec() + timeoutSec;
    int r = 0;
    // The time left is worked out anew after each interrupting signal. The floor of 0 matters
    // because a negative timeout makes poll wait forever; a timeout of 0 just checks once.
    while ((r = poll(&p, 1, std::max(0, int((end - nowSec()) * 1000)))) < 0 && errno == EINTR) {
    }
    close(fd);
    return r == 1;
}

bool spawnProgram(const std::vector<std::string>& command, Spawned& child) {
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps programs started meanwhile by other threads from inheriting the write
    // ends, which would hold back end of file. The copies dup2 makes in the child stay open.
    if (pipe2(outPipe, O_CLOEXEC) != 0) return false;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);  // a group of its own, ended whole
    // Group 0 means the child's own pid becomes the group's id, so collect can signal the group as
    // -pid.
    posix_spawnattr_setpgroup(&attr, 0);
    std::vector<std::string> all = command;
    std::vector<char*> argv;
    // The pointers refer to the strings in `all`, which must stay unchanged until the spawn
    // returns.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, all[0].c_str(), &fa, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    // While the parent held a write end, reading would never reach end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return false;
    }
    child = Spawned{pid, outPipe[0], errPipe[0]};
    return true;
}

Run collect(Spawned& child, double timeoutSec, Run run) {
    const double end = nowSec() + timeoutSec;
    pollfd fds[2] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
    int open = 2;
    // A stream already closed is -1: it is not counted here, and poll ignores it.
    for (pollfd& p : fds) open -= p.fd < 0;
    bool timedOut = false;
    while (open > 0) {
        const double left = end - nowSec();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        // Adding 1 rounds up, so 0.4 ms left waits 1 ms rather than spinning on a zero timeout. A
        // time-out or an interruption goes back to the deadline check.
        if (poll(fds, 2, int(left * 1000) + 1) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? run.out : run.err).append(buf, std::size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    child.out = child.err = -1;
    // Both streams can end before the process does; without this wait the kill below could turn a
    // normal exit into 137.
    if (!timedOut) waitGone(child.pid, std::max(0.0, end - nowSec()));
    // This comes before waitpid: until the child is reaped, its pid cannot pass to another process
    // or group.
    kill(-child.pid, SIGKILL);  // the child when its time is up, and whatever it left in its group
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    child.pid = -1;
    // An exit with 3 gives 3, an end by SIGKILL (9) gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

Run runProgram(const std::vector<std::string>& command, double timeoutSec) {
    Spawned child;
    if (!spawnProgram(command, child)) return {-1, "", "spawn failed"};
    return collect(child, timeoutSec, Run{-1, "", ""});
}

Run Tmux::tmux(std::vector<std::string> args) {
    // A socket of its own and an empty configuration keep the user's tmux server and settings out
    // of the test.
    args.insert(args.begin(), {"tmux", "-S", socket_, "-f", "/dev/null"});
    return runProgram(args, 10);
}

namespace {

// The processes of session `sid`, from /proc.
std::vector<pid_t> sessionMembers(pid_t sid) {
    std::vector<pid_t> members;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return members;
    while (const dirent* e = readdir(proc)) {
        const pid_t pid = std::atoi(e->d_name);
        // Names that are not numbers, such as "self", convert to 0.
        if (pid <= 0) continue;
        // pid (comm) state ppid pgrp session: the name may hold blanks, its ')' ends it.
        const std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t nameEnd = stat.rfind(')');
        // A process that ended since the directory was read leaves no text to parse.
        if (nameEnd == std::string::npos) continue;
        std::istringstream fields(stat.substr(nameEnd + 1));
        std::string state;
        long ppid = 0, pgrp = 0, session = 0;
        if (fields >> state >> ppid >> pgrp >> session && session == sid) members.push_back(pid);
    }
    closedir(proc);
    return members;
}

}  // namespace

Tmux::~Tmux() {
    if (!started_) return;
    // The members are listed before the server is killed, while the pane's session still stands.
    // Without a pane pid there is no session to look for.
    const std::vector<pid_t> pane = panePid_ > 0 ? sessionMembers(panePid_) : std::vector<pid_t>{};
    tmux({"kill-server"});
    // The hang-up ends the pane's programs; one that outlives it by seconds is killed.
    const double end = nowSec() + 5;
    for (pid_t pid : pane)
        if (!waitGone(pid, std::max(0.0, end - nowSec()))) kill(pid, SIGKILL);
}

bool Tmux::start(const std::string& shellCommand) {
    // The directory stands in single quotes for the shell, so its path must hold none itself.
    const std::string command = "export XDG_STATE_HOME='" + dir_ + "'; " + shellCommand;
    started_ = tmux({"new-session", "-d", "-x", "80", "-y", "25", command}).status == 0;
    if (started_) panePid_ = std::atoi(tmux({"display-message", "-p", "#{pane_pid}"}).out.c_str());
    return started_;
}

void Tmux::keys(const std::string& keys) {
    tmux({"send-keys", keys});
}

std::string Tmux::screen() {
    return tmux({"capture-pane", "-p"}).out;
}

std::string Tmux::history() {
    return tmux({"capture-pane", "-p", "-J", "-S", "-"}).out;
}

bool Tmux::pipeTo(const std::string& file) {
    return tmux({"pipe-pane", "-o", "cat >> '" + file + "'"}).status == 0;
}

std::string Tmux::device() {
    std::string d = tmux({"display-message", "-p", "#{pane_tty}"}).out;
    while (!d.empty() && d.back() == '\n') d.pop_back();
    return d;
}

bool Tmux::waitFor(const std::string& text, double timeoutSec) {
    const double end = nowSec() + timeoutSec;
    for (;;) {
        // Looking before checking the time gives even a timeout of 0 one look. Text broken across
        // two rows does not match, since the rows are separated by newlines.
        if (screen().find(text) != std::string::npos) return true;
        if (nowSec() >= end) return false;
        usleep(50 * 1000);
    }
}

}  // namespace e2e
