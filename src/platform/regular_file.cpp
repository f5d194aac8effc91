#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// `fd` when it is open on a regular file, now in blocking mode; else closes it and gives -1
// with errno set as openRegular says.
int keepIfRegular(int fd) {
    if (fd < 0) return -1;
    struct stat st {};
    int why = 0;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || flags < 0)
        why = errno;
    else if (S_ISDIR(st.st_mode))
        why = EISDIR;
    else if (!S_ISREG(st.st_mode))
        why = EINVAL;
    else if (::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)  // a regular file acts as always
        why = errno;
    if (why == 0) return fd;
    ::close(fd);
    errno = why;
    return -1;
}

}  // namespace

int openRegular(const char* name) {
    return keepIfRegular(::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

int openWritable(const char* name, int flags, mode_t mode) {
    const int fd = ::open(name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    // A FIFO that nobody reads refuses a non-blocking writer with ENXIO: not a file either way.
    if (fd < 0 && errno == ENXIO) errno = EINVAL;
    return keepIfRegular(fd);
}

std::FILE* openRegularFile(const char* name, const char* mode) {
    return streamOf(openRegular(name), mode);
}

std::FILE* streamOf(int fd, const char* mode) {
    if (fd < 0) return nullptr;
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
        case ELOOP:
            return "is a symbolic link";
        default:
            return std::strerror(error);
    }
}

}  // namespace platform
