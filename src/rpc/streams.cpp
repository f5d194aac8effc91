#include "rpc/streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "platform/posix_terminal.h"
#include "platform/terminal.h"

namespace rpc {

bool takeStandardStreams(FaceStreams& streams) {
    const int requests = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    const int responses = requests < 0 ? -1 : fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int nothing = responses < 0 ? -1 : open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing < 0 || dup2(nothing, STDIN_FILENO) < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        const int saved = errno;
        for (int fd : {requests, responses, nothing})
            if (fd >= 0) close(fd);
        errno = saved;
        return false;
    }
    close(nothing);
    streams.requests = requests;
    streams.responses = responses;
    // Made afresh: the console made before took standard input for an operator's keys. It
    // is never destroyed, since the screen's last line at the exit and the signal handlers
    // still reach it.
    static platform::PosixTerminal* const console =
        new platform::PosixTerminal(STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
    platform::setTerminal(console);
    return true;
}

}  // namespace rpc
