#include "fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qsim {

namespace {

// Removes a FIFO at `path` that nobody reads; false with a message for anything else there.
bool clearStale(const std::string& path, std::string& err) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return true;  // gone meanwhile
    if (!S_ISFIFO(st.st_mode)) {
        err = path + " exists and is not a FIFO";
        return false;
    }
    const int probe = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (probe >= 0) {
        ::close(probe);
        err = path +
              " is a FIFO that another program reads: another quendar-sim? Stop that "
              "one or choose another --control";
        return false;
    }
    if (errno != ENXIO) {
        err = path + ": " + std::strerror(errno);
        return false;
    }
    ::unlink(path.c_str());
    return true;
}

}  // namespace

bool openControlFifo(const std::string& path, ControlFifo& fifo, std::string& err) {
    for (int attempt = 0; ::mkfifo(path.c_str(), 0600) != 0; ++attempt) {
        if (errno != EEXIST || attempt > 0) {
            err = "cannot make the FIFO " + path + ": " + std::strerror(errno);
            return false;
        }
        if (!clearStale(path, err)) return false;
    }
    fifo.path = path;
    fifo.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    fifo.keeper = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    const bool opened = fifo.fd >= 0 && fifo.keeper >= 0 && ::fstat(fifo.fd, &st) == 0;
    if (!opened || !S_ISFIFO(st.st_mode)) {
        err = "cannot open the FIFO " + path + ": " +
              (opened ? std::string("it is not a FIFO") : std::string(std::strerror(errno)));
        ::unlink(path.c_str());  // ours: just made
        fifo.path.clear();
        closeControlFifo(fifo);
        return false;
    }
    fifo.dev = st.st_dev;
    fifo.ino = st.st_ino;
    return true;
}

void closeControlFifo(ControlFifo& fifo) {
    struct stat st {};
    if (!fifo.path.empty() && ::lstat(fifo.path.c_str(), &st) == 0 && st.st_dev == fifo.dev &&
        st.st_ino == fifo.ino)
        ::unlink(fifo.path.c_str());
    for (int* fd : {&fifo.fd, &fifo.keeper}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    fifo.path.clear();
}

}  // namespace qsim
