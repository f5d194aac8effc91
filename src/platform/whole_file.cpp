#include "platform/whole_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/regular_file.h"

namespace platform {

namespace {

// The new file of the WholeFile under way, for the handlers. One at a time: quendar writes
// one file at a time.
std::atomic<const char*> gUnfinished{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "reached from handlers");

constexpr int kNameTries = 100;
constexpr std::size_t kSuffixLetters = 6;

// While it lives no signal is delivered, so that the handlers never see a new file made but
// not yet told, or renamed but still told.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &saved_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t saved_{};
};

// The file `name` stands for: `name` itself, or where its symbolic links lead. False with
// errno set (ELOOP for a link that leads nowhere).
bool resolveTarget(const char* name, std::string& target) {
    struct stat st {};
    if (::lstat(name, &st) != 0) {
        if (errno != ENOENT) return false;
        target = name;  // a new file
        return true;
    }
    if (!S_ISLNK(st.st_mode)) {
        target = name;
        return true;
    }
    char* resolved = ::realpath(name, nullptr);
    if (resolved == nullptr) {
        errno = ELOOP;
        return false;
    }
    target = resolved;
    std::free(resolved);
    return true;
}

// Whether the old file at `target`, if any, may be replaced: a regular file this process may
// write. `mode` takes its permissions, -1 when there is no old file. False with errno set.
bool replaceable(const std::string& target, mode_t& mode, bool& exists) {
    struct stat st {};
    exists = ::stat(target.c_str(), &st) == 0;
    if (!exists) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    mode = st.st_mode & 07777;
    return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
}

// ".NAME." beside `target`, NAME cut so that the whole name with its suffix still fits.
std::string tempStem(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
    std::string base = target.substr(baseStart);
    const std::size_t room = NAME_MAX - 2 - kSuffixLetters;
    if (base.size() > room) base.resize(room);
    return target.substr(0, baseStart) + "." + base + ".";
}

// Six letters or digits at random into `suffix`; false with errno set.
bool randomSuffix(char* suffix) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kSuffixLetters];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return false;
    for (std::size_t i = 0; i < kSuffixLetters; ++i)
        suffix[i] = kLetters[bytes[i] % (sizeof kLetters - 1)];
    return true;
}

}  // namespace

WholeFile::~WholeFile() {
    discard();
}

bool WholeFile::open(const char* name) {
    discard();
    mode_t oldMode = 0;
    bool replacing = false;
    if (!resolveTarget(name, target_) || !replaceable(target_, oldMode, replacing)) return false;
    if (target_.empty() || target_.back() == '/') {
        errno = EISDIR;
        return false;
    }
    const std::string stem = tempStem(target_);
    int fd = -1;
    const SignalsHeld held;
    for (int tries = 0; fd < 0 && tries < kNameTries; ++tries) {
        std::string candidate = stem + std::string(kSuffixLetters, 'X');
        if (!randomSuffix(candidate.data() + stem.size())) return false;
        fd = openWritable(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd >= 0)
            temp_ = std::move(candidate);
        else if (errno != EEXIST)
            return false;
    }
    if (fd < 0) return false;  // errno EEXIST: every name tried was taken
    const char* none = nullptr;
    gUnfinished.compare_exchange_strong(none, temp_.c_str());
    // The old file's readers keep their access, and nobody gains any.
    if (replacing && ::fchmod(fd, oldMode) != 0) {
        const int why = errno;
        ::close(fd);
        return failWith(why);
    }
    stream_ = streamOf(fd, "wb");
    return stream_ != nullptr || failWith(errno);
}

bool WholeFile::commit() {
    if (stream_ == nullptr) {
        errno = EBADF;
        return false;
    }
    std::FILE* f = stream_;
    stream_ = nullptr;
    bool whole = std::fflush(f) == 0 && std::ferror(f) == 0 && ::fsync(::fileno(f)) == 0;
    int why = errno;
    if (std::fclose(f) != 0 && whole) {
        whole = false;
        why = errno;
    }
    if (whole) {
        const SignalsHeld held;
        whole = ::rename(temp_.c_str(), target_.c_str()) == 0;
        why = errno;
        if (whole) forget();
    }
    return whole || failWith(why != 0 ? why : EIO);
}

void WholeFile::discard() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (temp_.empty()) return;
    const SignalsHeld held;
    ::unlink(temp_.c_str());
    forget();
}

void WholeFile::forget() {
    const char* mine = temp_.c_str();
    gUnfinished.compare_exchange_strong(mine, nullptr);
    temp_.clear();
}

bool WholeFile::failWith(int why) {
    discard();
    errno = why;
    return false;
}

void removeUnfinishedFile() {
    if (const char* name = gUnfinished.load()) ::unlink(name);
}

}  // namespace platform
