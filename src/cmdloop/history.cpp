// The command prompt's history and its file.
#include "cmdloop/history.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cmdloop/input.h"
#include "platform/regular_file.h"

namespace {

// The most of the file a run reads: its last kHistoryLines lines when each is as long as a
// typed line can be. Whatever the file's size, no more is read or kept.
constexpr off_t kTailBytes = static_cast<off_t>(kHistoryLines * kInputLineSize);

// The file's lock while it lives: every window's appends and cuts take turns. `held()` is
// false where the file system gives no lock.
class FileLock {
  public:
    explicit FileLock(int fd) : fd_(fd) {
        int result = 0;
        while ((result = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        held_ = result == 0;
    }
    ~FileLock() {
        if (held_) ::flock(fd_, LOCK_UN);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return held_; }

  private:
    int fd_;
    bool held_ = false;
};

// Makes every folder of `path` above its last name that is not there yet.
void makeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), 0700);
    }
}

// A line the editor could have given: no control byte, within the input line.
bool typable(const std::string& line) {
    if (line.empty() || line.size() >= kInputLineSize) return false;
    for (unsigned char c : line) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// Writes all of `text`, at the file's end (`at` < 0) or at offset `at`; false when the file
// did not take it.
bool writeAll(int fd, const std::string& text, off_t at = -1) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = at < 0 ? ::write(fd, text.data() + done, text.size() - done)
                                 : ::pwrite(fd, text.data() + done, text.size() - done,
                                            at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// True when the file is empty or its last byte ends a line: a line written behind it stands
// on its own.
bool endsWithLineEnd(int fd) {
    struct stat info {};
    char last = '\n';
    if (::fstat(fd, &info) != 0 || info.st_size == 0) return true;
    return ::pread(fd, &last, 1, info.st_size - 1) != 1 || last == '\n';
}

// Gives the file or folder `fd`, described by `info`, the mode `mode` when any of the mode bits
// `reachable` lets others at it; "" when it is private now, else why it cannot be.
std::string keepPrivate(int fd, const struct stat& info, mode_t reachable, mode_t mode,
                        const char* what) {
    if ((info.st_mode & reachable) == 0) return "";
    if (info.st_uid != ::geteuid()) return std::string(what) + " open to others and not yours";
    if (::fchmod(fd, mode) != 0) return std::strerror(errno);
    return "";
}

// Why the folder that holds `path` may not keep the history: one that others may write could
// have the file swapped under it. "" when it may (a folder that cannot be opened is left to
// the file's own open to name).
std::string privateFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return "";
    struct stat info {};
    std::string why;
    if (::fstat(fd, &info) == 0) why = keepPrivate(fd, info, S_IWGRP | S_IWOTH, 0700, "folder");
    ::close(fd);
    return why;
}

// The file's last kTailBytes bytes, and the one before them when there is one.
std::string readTail(int fd, off_t& from) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return "";
    from = info.st_size > kTailBytes ? info.st_size - kTailBytes - 1 : 0;
    std::string text(static_cast<std::size_t>(info.st_size - from), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n =
            ::pread(fd, text.data() + got, text.size() - got, from + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return text;
}

// Writes `lines` over the start of the file and cuts it behind them. Each line kept stood at
// or behind its new place, so an end before the cut leaves every one of them in the file.
void rewriteInPlace(int fd, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_APPEND) != 0) return;  // pwrite would append
    if (writeAll(fd, text, 0) && ::fdatasync(fd) == 0) {
        // A cut that fails leaves older lines behind the new ones: shown again, never lost.
        [[maybe_unused]] const int cut = ::ftruncate(fd, static_cast<off_t>(text.size()));
    }
    ::fcntl(fd, F_SETFL, flags);
}

}  // namespace

History::~History() {
    if (fd_ >= 0) ::close(fd_);
}

std::string History::standardPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return std::string(state) + "/quendar/history";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.local/state/quendar/history";
    return "";
}

std::string History::open(const std::string& path) {
    if (path.empty()) return "";
    makeFolders(path);
    if (std::string why = privateFolder(path); !why.empty()) return why;
    const int fd =
        platform::openWritable(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW, 0600);
    if (fd < 0) return platform::openProblem(errno);
    struct stat info {};
    std::string why;
    if (::fstat(fd, &info) != 0)
        why = std::strerror(errno);
    else if (info.st_nlink > 1)  // the cut rewrites the file: another name's file would change
        why = "has another name (a hard link)";
    else
        why = keepPrivate(fd, info, 0077, 0600, "file");
    if (!why.empty()) {
        ::close(fd);
        return why;
    }
    fd_ = fd;
    loadAndCut();
    return "";
}

void History::loadAndCut() {
    const FileLock lock(fd_);
    off_t from = 0;
    const std::string text = readTail(fd_, from);
    std::size_t at = 0;
    if (from > 0) {  // the window's first line is whole only behind a line end
        at = text.find('\n');
        at = at == std::string::npos ? text.size() : at + 1;
    }
    std::size_t inFile = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        ++inFile;
        if (typable(line)) lines_.push_back(std::move(line));
        at = end + 1;
    }
    if (lines_.size() > kHistoryLines)
        lines_.erase(lines_.begin(), lines_.end() - static_cast<std::ptrdiff_t>(kHistoryLines));
    if (lock.held() && (from > 0 || inFile > kHistoryLines)) rewriteInPlace(fd_, lines_);
}

void History::add(const std::string& line) {
    if (line.find_first_not_of(' ') == std::string::npos) return;
    if (!lines_.empty() && lines_.back() == line) return;
    lines_.push_back(line);
    if (lines_.size() > kHistoryLines) lines_.erase(lines_.begin());
    if (fd_ >= 0) {
        const FileLock lock(fd_);  // never between a cut's read and its rewrite
        // A last line left without its end (an editor's) would swallow this one; a line a full
        // disk cut short is taken back, so no other window ever reads half of it.
        struct stat before {};
        const bool sized = ::fstat(fd_, &before) == 0;
        if (!writeAll(fd_, (endsWithLineEnd(fd_) ? "" : "\n") + line + "\n") && sized)
            (void)::ftruncate(fd_, before.st_size);
    }
}
