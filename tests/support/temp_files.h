// Files for the tests: a directory of the test's own and whole files written or read at once.
#pragma once

#include <sys/resource.h>

#include <string>
#include <utility>
#include <vector>

namespace test {

// Writes `text` to `path` as it is.
void writeText(const std::string& path, const std::string& text);
// The whole file at `path`, byte for byte; throws when it cannot be read.
std::string readText(const std::string& path);

// The names in the folder `dir`, sorted, without "." and "..".
std::vector<std::string> namesIn(const std::string& dir);

// A fresh directory, removed with its files when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    const std::string& path() const { return dir_; }

  private:
    std::string dir_;
};

// A file system of 64 KB of the test's own (tmpfs), mounted in a fresh directory and taken
// down with the object: a disk that can be filled. Mounting needs root; where it fails,
// mounted() is false and why() says why.
class SmallFileSystem {
  public:
    SmallFileSystem();
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    std::string path(const std::string& name) const { return root_ + "/" + name; }
    // Takes every free byte with a file of its own: the next write that needs room fails.
    void fill();
    // Gives back what fill() took.
    void release();

  private:
    TempDir dir_;
    std::string root_;
    bool mounted_ = false;
    std::string why_;
};

// While it lives, a write that would make a regular file longer than `bytes` fails with EFBIG
// (SIGXFSZ ignored), as on a full disk; pipes and terminals are not held.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    void (*savedHandler_)(int);
};

// Names where a file belongs that are no regular file, each with the reason a reader gives
// for it: a device that never ends, a FIFO no one writes to (made in `dir`), a directory.
std::vector<std::pair<std::string, std::string>> notRegularFiles(const TempDir& dir);

}  // namespace test
