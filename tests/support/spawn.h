// Starting a helper program for tests and benchmarks: standard input from /dev/null, standard
// output (and, when asked, standard error) into a file.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace test {

// Starts `args` (the program's path first) with its output into `out`, and its standard error
// there too when `errorToo`; its pid, or -1 when it could not be started.
inline pid_t spawnProgram(std::vector<std::string> args, const std::string& out = "/dev/null",
                          bool errorToo = false) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (errorToo) posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    const int rc = args.empty() || args[0].empty()
                       ? -1
                       : posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

}  // namespace test
