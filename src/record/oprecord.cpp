#include "record/oprecord.h"

#include <fcntl.h>
#include <unistd.h>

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
#include "record/digest.h"

namespace {

// The record file of the run; the operations reach it from wherever they run.
RecordFile* gInstalled = nullptr;

using Json = nlohmann::ordered_json;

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
    fd_ = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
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
    ssize_t written;
    do {
        written = ::write(fd_, record.data(), record.size());
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(record.size())) return true;
    const char* why = written < 0 ? std::strerror(errno) : "written only in part";
    platform::errPrintf("quendar: warning: the record of the %s was not written to %s: %s\n",
                        operation, path_.c_str(), why);
    return false;
}

RecordFile* installedRecordFile() {
    return gInstalled;
}

OperationRecord::OperationRecord(const char* operation) : file_(gInstalled), operation_(operation) {
    if (!recording()) return;
    time_ = utcNow();
    start_ = platform::clock().now();
}

void OperationRecord::setFile(const char* given) {
    if (!recording()) return;
    hasFile_ = true;
    given_ = given;
    path_ = absolutePath(given);
    char hex[kSha256HexSize];
    sha256_ = fileSha256(given, hex) ? hex : "";
}

void OperationRecord::setWords(std::uint64_t words) {
    hasWords_ = true;
    words_ = words;
}

void OperationRecord::setBefore(const BoardState& board) {
    before_ = board;
}

void OperationRecord::setAfter(const BoardState& board) {
    hasAfter_ = true;
    after_ = board;
}

bool OperationRecord::finish(const char* failure) {
    if (!recording() || finished_) return false;
    finished_ = true;
    const double seconds = std::round((platform::clock().now() - start_) * 1000) / 1000;
    Json record = {{"time", time_}, {"line", file_->line()}, {"operation", operation_}};
    record["file"] = hasFile_ ? Json(given_) : Json(nullptr);
    record["path"] = hasFile_ ? Json(path_) : Json(nullptr);
    record["sha256"] = sha256_.empty() ? Json(nullptr) : Json(sha256_);
    record["words"] = hasWords_ ? Json(words_) : Json(nullptr);
    record["before"] = boardJson(before_);
    if (hasAfter_) record["after"] = boardJson(after_);
    record["result"] = failure != nullptr ? failure : "ok";
    record["seconds"] = seconds;
    // Names and the board's text are bytes, not always UTF-8: a stray byte becomes U+FFFD
    // rather than costing the record.
    return file_->append(record.dump(-1, ' ', false, Json::error_handler_t::replace), operation_);
}
