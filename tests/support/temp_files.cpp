#include "support/temp_files.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace test {

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void writeText(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

std::string readText(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw std::runtime_error("cannot read " + path);
    std::string text;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
    std::fclose(f);
    return text;
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quendar-XXXXXX").string();
    // mkdtemp replaces the X's inside tmpl itself, so dir_ can take the finished name only
    // afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // File system errors go into ec instead of being thrown out of the destructor.
    std::filesystem::remove_all(dir_, ec);
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) : savedHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
    if (getrlimit(RLIMIT_FSIZE, &saved_) != 0) throw std::runtime_error("getrlimit failed");
    rlimit small = saved_;
    small.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) throw std::runtime_error("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, savedHandler_);
}

std::vector<std::pair<std::string, std::string>> notRegularFiles(const TempDir& dir) {
    const std::string fifo = dir.path("fifo");
    // The FIFO's name is fixed, so a second call while it still exists throws.
    if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("cannot make " + fifo);
    return {{"/dev/zero", "not a regular file"},
            {fifo, "not a regular file"},
            {dir.path(), "is a directory"}};
}

SmallFileSystem::SmallFileSystem() : root_(dir_.path("fs")) {
    ::mkdir(root_.c_str(), 0700);
    mounted_ = ::mount("tmpfs", root_.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (!mounted_) why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
}

SmallFileSystem::~SmallFileSystem() {
    if (mounted_) ::umount2(root_.c_str(), MNT_DETACH);
}

void SmallFileSystem::fill() {
    const int fd = ::open(path(".filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) throw std::runtime_error("cannot fill " + root_);
    const char block[4096] = {};
    // Pages first, then the bytes left in the last one.
    for (std::size_t size : {sizeof block, std::size_t(1)})
        while (::write(fd, block, size) > 0) {
        }
    ::close(fd);
}

void SmallFileSystem::release() {
    ::unlink(path(".filler").c_str());
}

}  // namespace test
