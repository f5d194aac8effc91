// A command of the user's own, run through the shell while the program waits for it.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// How much of a command's output is kept; the rest is read and dropped.
inline constexpr std::size_t kShellOutputKept = 4096;

struct ShellResult {
    bool ran;            // false: the shell could not be started (output says why)
    int status;          // its exit status, when it exited
    int signal;          // the signal that ended it, else 0
    std::string output;  // its standard output and standard error as they came, cut to fit
};

// Runs `command` through /bin/sh -c with `name`=`value` in its environment (in place of any
// it had), standard input from /dev/null and its standard output and standard error caught,
// and waits for it to end. The text of the command is the caller's own: nothing is put into it.
ShellResult runShellCommand(const char* command, const char* name, const char* value);

}  // namespace platform
