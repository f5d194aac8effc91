// The command prompt's history and its file.
#include "cmdloop/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "cmdloop/input.h"

namespace {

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

// Writes all of `text`; false when the file did not take it.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Replaces the file at `path` with `lines`, through a file beside it, so that an end at any
// moment leaves the old file or the new one whole.
void rewrite(const std::string& path, const std::vector<std::string>& lines) {
    const std::string next = path + ".new";
    const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    const bool written = writeAll(fd, text) && fsync(fd) == 0;
    if (::close(fd) == 0 && written && std::rename(next.c_str(), path.c_str()) == 0) return;
    ::unlink(next.c_str());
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

void History::open(const std::string& path) {
    if (path.empty()) return;
    std::size_t inFile = 0;
    {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            ++inFile;
            if (typable(line)) lines_.push_back(line);
        }
    }
    if (lines_.size() > kHistoryLines)
        lines_.erase(lines_.begin(), lines_.end() - static_cast<std::ptrdiff_t>(kHistoryLines));
    makeFolders(path);
    if (inFile > kHistoryLines) rewrite(path, lines_);
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

void History::add(const std::string& line) {
    if (line.find_first_not_of(' ') == std::string::npos) return;
    if (!lines_.empty() && lines_.back() == line) return;
    lines_.push_back(line);
    if (lines_.size() > kHistoryLines) lines_.erase(lines_.begin());
    if (fd_ >= 0) writeAll(fd_, line + "\n");
}
