#include "record/oprecord.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/regular_file.h"
#include "platform/shown_text.h"
#include "record/digest.h"
#include "record/signaltext.h"

namespace {

// The record file of the run; the operations reach it from wherever they run.
RecordFile* gInstalled = nullptr;

// The interrupted line of the operation under way, for the signal handlers.
std::atomic<InterruptedLine*> gUnderWay{nullptr};
static_assert(std::atomic<InterruptedLine*>::is_always_lock_free, "reached from handlers");

// Room after the prepared text for what the handler adds: the result's words, the seconds
// and the line end, or why the line was not written.
constexpr std::size_t kHandlerRoom = 192;

using Json = nlohmann::ordered_json;

// Names and the board's text are bytes, not always UTF-8: a stray byte becomes U+FFFD rather
// than costing the record.
std::string dumped(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The warning for a record of `operation` not written to `path`, up to why.
std::string warningBefore(const char* operation, const std::string& path) {
    return std::string("quendar: warning: the record of the ") + operation +
           " was not written to " + platform::shownText(path) + ": ";
}

// `text` and kHandlerRoom bytes more.
std::vector<char> withRoom(const std::string& text) {
    std::vector<char> buffer(text.size() + kHandlerRoom);
    text.copy(buffer.data(), text.size());
    return buffer;
}

// Appends `size` bytes at `data` to the record on `fd` as a whole line or not at all: under
// the file's lock, so that no other quendar appends between its parts, and a write cut short
// (a full disk) is taken back to the size before it. 0 when all went; the errno of the
// failure; -1 when a part went and could not be taken back. Async-signal-safe.
int appendWhole(int fd, const char* data, std::size_t size) {
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat before {};
    const bool sized = ::fstat(fd, &before) == 0;
    std::size_t done = 0;
    int error = 0;
    while (done < size) {
        const ssize_t written = ::write(fd, data + done, size - done);
        if (written > 0) {
            done += std::size_t(written);
        } else if (written < 0 && errno != EINTR) {
            error = errno;
            break;
        } else if (written == 0) {
            error = EIO;
            break;
        }
    }
    if (done > 0 && done < size && !(sized && ::ftruncate(fd, before.st_size) == 0)) error = -1;
    ::flock(fd, LOCK_UN);
    return error;
}

// Milliseconds from `start` to now on CLOCK_MONOTONIC; 0 when the clock went back.
// Async-signal-safe.
std::uint64_t millisSince(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::int64_t ms =
        (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    return std::uint64_t(ms > 0 ? ms : 0);
}

// Now in UTC as ISO 8601 with milliseconds: "2024-05-01T12:34:56.789Z".
std::string utcNow() {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    const std::time_t seconds = static_cast<std::time_t>(ms.count() / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(ms.count() % 1000));
    return text;
}

// `given` as an absolute path, without "." and ".." steps; as given when there is none.
std::string absolutePath(const char* given) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(given, error);
    return error ? std::string(given) : path.lexically_normal().string();
}

// The boot loader's identification text and the program checksum, as the status screen
// shows them; null when the board did not answer.
Json boardJson(const BoardState& board) {
    if (!board.answered) return nullptr;
    const char* id = reinterpret_cast<const char*>(&board.status);
    char checksum[16];
    std::snprintf(checksum, sizeof checksum, "0x%08lx",
                  static_cast<unsigned long>(board.status.checksum));
    return Json{{"loader", std::string(id, strnlen(id, sizeof board.status))},
                {"checksum", checksum}};
}

}  // namespace

RecordFile::RecordFile(const char* path, const char* line) : path_(path), line_(line) {
    // Only a regular file: a FIFO would block the run, a device swallow its records.
    fd_ = platform::openWritable(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd_ < 0) {
        openError_ = errno;
        return;
    }
    before_ = gInstalled;
    gInstalled = this;
}

RecordFile::~RecordFile() {
    if (fd_ < 0) return;
    gInstalled = before_;
    ::close(fd_);
}

bool RecordFile::append(const std::string& text, const char* operation) {
    const std::string record = text + "\n";
    const int error = appendWhole(fd_, record.data(), record.size());
    if (error == 0) return true;
    const char* why = error > 0 ? std::strerror(error) : "written only in part";
    platform::errPrintf("%s%s\n", warningBefore(operation, path_).c_str(), why);
    return false;
}

RecordFile* installedRecordFile() {
    return gInstalled;
}

OperationRecord::OperationRecord(const char* operation) : file_(gInstalled), operation_(operation) {
    restart();
}

void OperationRecord::restart() {
    if (!recording() || finished_) return;
    time_ = utcNow();
    start_ = platform::clock().now();
    clock_gettime(CLOCK_MONOTONIC, &monotonicStart_);
    prepareInterrupted();
}

OperationRecord::~OperationRecord() {
    withdrawInterrupted();
}

void OperationRecord::setFile(const char* given) {
    if (!recording()) return;
    hasFile_ = true;
    given_ = given;
    path_ = absolutePath(given);
    char hex[kSha256HexSize];
    sha256_ = fileSha256(given, hex) ? hex : "";
    prepareInterrupted();
}

void OperationRecord::setWords(std::uint64_t words) {
    hasWords_ = true;
    words_ = words;
    prepareInterrupted();
}

void OperationRecord::setBefore(const BoardState& board) {
    before_ = board;
    prepareInterrupted();
}

void OperationRecord::setAfter(const BoardState& board) {
    hasAfter_ = true;
    after_ = board;
    prepareInterrupted();
}

std::string OperationRecord::openRecord() const {
    Json record = {{"time", time_}, {"line", file_->line()}, {"operation", operation_}};
    record["file"] = hasFile_ ? Json(given_) : Json(nullptr);
    record["path"] = hasFile_ ? Json(path_) : Json(nullptr);
    record["sha256"] = sha256_.empty() ? Json(nullptr) : Json(sha256_);
    record["words"] = hasWords_ ? Json(words_) : Json(nullptr);
    record["before"] = boardJson(before_);
    if (hasAfter_) record["after"] = boardJson(after_);
    std::string text = dumped(record);
    text.pop_back();  // the closing brace
    return text;
}

void OperationRecord::prepareInterrupted() {
    if (!recording() || finished_) return;
    InterruptedLine& line = interrupted_[nextInterrupted_];
    line.text = withRoom(openRecord() + ",\"result\":\"");
    line.prefix = line.text.size() - kHandlerRoom;
    const std::string warning = warningBefore(operation_, file_->path());
    line.warning = withRoom(warning);
    line.warningPrefix = warning.size();
    line.fd = file_->descriptor();
    line.start = monotonicStart_;
    gUnderWay.store(&line);
    nextInterrupted_ = 1 - nextInterrupted_;
}

void OperationRecord::withdrawInterrupted() {
    for (InterruptedLine& line : interrupted_) {
        InterruptedLine* mine = &line;
        gUnderWay.compare_exchange_strong(mine, nullptr);
    }
}

bool OperationRecord::finish(const char* failure) {
    if (!recording() || finished_) return false;
    finished_ = true;
    const double seconds = std::round((platform::clock().now() - start_) * 1000) / 1000;
    const std::string record = openRecord() +
                               ",\"result\":" + dumped(failure != nullptr ? failure : "ok") +
                               ",\"seconds\":" + dumped(seconds) + "}";
    // Between taking the interrupted line away and writing this one, a signal would lose
    // both, and before it, write both: it waits until this line is out.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    withdrawInterrupted();
    const bool written = file_->append(record, operation_);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return written;
}

void recordInterrupted(const char* signalName, const BurnPackets* burn) {
    InterruptedLine* line = gUnderWay.exchange(nullptr);
    if (line == nullptr) return;
    SignalText rest(line->text.data() + line->prefix, kHandlerRoom);
    rest.put("interrupted by ");
    rest.put(signalName);
    if (burn != nullptr) {
        rest.put(" after packet ");
        rest.putNumber(burn->acknowledged);
        rest.put(" of ");
        rest.putNumber(burn->total);
    }
    rest.put("\",\"seconds\":");
    rest.putMillis(millisSince(line->start));
    rest.put("}\n");
    const int error =
        rest.whole() ? appendWhole(line->fd, line->text.data(), line->prefix + rest.size()) : -1;
    if (error == 0) return;
    SignalText why(line->warning.data() + line->warningPrefix, kHandlerRoom);
    if (error > 0) {
        why.put("the write failed with errno ");
        why.putNumber(std::uint64_t(error));
    } else {
        why.put("written only in part");
    }
    why.put("\n");
    (void)::write(2, line->warning.data(), line->warningPrefix + why.size());
}

namespace {

// recordFatalEnd's line, with signals held.
void writeFatalEnd(const char* result) {
    InterruptedLine* line = gUnderWay.exchange(nullptr);
    if (line == nullptr) return;
    // The prepared text ends in the result's opening quote: the result goes in as JSON.
    const std::string record = std::string(line->text.data(), line->prefix - 1) + dumped(result) +
                               ",\"seconds\":" + dumped(double(millisSince(line->start)) / 1000) +
                               "}\n";
    const int error = appendWhole(line->fd, record.data(), record.size());
    if (error == 0) return;
    platform::errPrintf("%.*s%s\n", int(line->warningPrefix), line->warning.data(),
                        error > 0 ? std::strerror(error) : "written only in part");
}

}  // namespace

void recordFatalEnd(const char* result) {
    // A signal between taking the line and writing it would find nothing to write: it waits.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    writeFatalEnd(result);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}
