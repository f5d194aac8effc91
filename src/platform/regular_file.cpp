/*
 * Opens first and judges the file type afterwards on the descriptor, reporting each refusal
 * through errno, which openProblem turns into words.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

int openRegular(const char* name) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before fstat could
    // reject it.
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    int why = 0;
    if (::fstat(fd, &st) != 0)
        why = errno;
    else if (S_ISDIR(st.st_mode))
        why = EISDIR;
    else if (!S_ISREG(st.st_mode))
        why = EINVAL;
    else if (::fcntl(fd, F_SETFL, 0) != 0)  // a regular file reads as it always does
        why = errno;
    if (why == 0) return fd;
    ::close(fd);
    // Set after close(), which may itself change errno.
    errno = why;
    return -1;
}

std::FILE* openRegularFile(const char* name, const char* mode) {
    const int fd = openRegular(name);
    if (fd < 0) return nullptr;
    // On success the stream owns fd, and fclose() closes it; on failure fd is still ours to close.
    std::FILE* f = ::fdopen(fd, mode);
    if (f == nullptr) {
        const int why = errno;
        ::close(fd);
        errno = why;
    }
    return f;
}

const char* openProblem(int error) {
    switch (error) {
        case EISDIR:
            return "is a directory";
        case EINVAL:
            return "not a regular file";
        case EACCES:
        case EPERM:
            return "permission denied";
        case ENOENT:
            return "no such file";
        default:
            // strerror's text may be overwritten by a later call, so use it before then.
            return std::strerror(error);
    }
}

}  // namespace platform
