// A command of the user's own, run through the shell.
#include "platform/shell_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace platform {
namespace {

// The program's environment with `name` set to `value`, as execve takes it.
std::vector<std::string> environmentWith(const char* name, const char* value) {
    const std::string prefix = std::string(name) + "=";
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.emplace_back(*e);
    }
    env.push_back(prefix + value);
    return env;
}

ShellResult notRun(int err) {
    return {false, 0, 0, std::string("it could not be started: ") + std::strerror(err)};
}

}  // namespace

ShellResult runShellCommand(const char* command, const char* name, const char* value) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return notRun(errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    // The command gets the signals as a shell's child does, whatever this program holds back.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);

    const std::vector<std::string> env = environmentWith(name, value);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char sh[] = "/bin/sh";
    char dashC[] = "-c";
    char* argv[] = {sh, dashC, const_cast<char*>(command), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, sh, &actions, &attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return notRun(spawned);
    }

    // Read until the output ends; a process the command left behind may hold the pipe open,
    // so once the command itself has ended, what waits is read and no more.
    ShellResult result{true, 0, 0, ""};
    int waitStatus = 0;
    bool ended = false;
    char chunk[1024];
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, ended ? 0 : 100);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) {
            const ssize_t n = ::read(out[0], chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            const std::size_t room = kShellOutputKept - result.output.size();
            result.output.append(chunk, std::min(room, static_cast<std::size_t>(n)));
            continue;
        }
        if (ended) break;
        const pid_t w = ::waitpid(pid, &waitStatus, WNOHANG);
        ended = w == pid || (w < 0 && errno != EINTR);
    }
    ::close(out[0]);
    while (!ended && ::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(waitStatus))
        result.signal = WTERMSIG(waitStatus);
    else
        result.status = WEXITSTATUS(waitStatus);
    return result;
}

}  // namespace platform
