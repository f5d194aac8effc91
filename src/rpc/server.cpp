#include "rpc/server.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/console.h"

namespace rpc {

bool LineReader::next(std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    for (;;) {
        const char* begin = buffer_.data() + head_;
        const char* end = buffer_.data() + tail_;
        const char* newline = std::find(begin, end, '\n');
        const std::size_t piece = static_cast<std::size_t>(newline - begin);
        // Past the limit the line is only read on to its end, never held.
        if (!tooLong && line.size() + piece > limit_) {
            tooLong = true;
            line.clear();
        }
        if (!tooLong) line.append(begin, piece);
        if (newline != end) {
            head_ += piece + 1;
            return true;
        }
        head_ = tail_ = 0;
        if (ended_) return !line.empty() || tooLong;
        const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n > 0) {
            tail_ = static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd readable{fd_, POLLIN, 0};  // an input shared with a non-blocking reader
            (void)::poll(&readable, 1, -1);
            continue;
        } else {
            if (n < 0) failed_ = errno;
            ended_ = true;  // the end of input, or a descriptor that can give no more
            if (line.empty() && !tooLong) return false;
        }
    }
}

bool answerLine(const std::string& text, Session& session, Output& output) {
    const Line line = readLine(text);
    bool allGood = true;
    Json batch = Json::array();
    for (const Item& item : line.items) {
        Json response;
        if (const Refusal* refusal = std::get_if<Refusal>(&item)) {
            allGood = false;
            response = errorResponse(refusal->id, refusal->error);
        } else {
            const Request& request = std::get<Request>(item);
            const Outcome outcome = carryOut(request, session, output);
            const Error* error = std::get_if<Error>(&outcome);
            if (error != nullptr) allGood = false;
            if (request.notification) continue;
            response = error != nullptr ? errorResponse(request.id, *error)
                                        : resultResponse(request.id, std::get<Json>(outcome));
        }
        if (line.batch)
            batch.push_back(std::move(response));
        else
            output.send(response);
    }
    if (line.batch && !batch.empty()) output.send(batch);
    return allGood;
}

namespace {

// A line of nothing but blanks (an empty line, the CR of a CR LF line end) holds no request.
bool blank(const std::string& line) {
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

}  // namespace

int serve(int requests, Output& output, Session& session) {
    LineReader reader(requests);
    bool allGood = true;
    std::string line;
    bool tooLong = false;
    while (!output.broken() && reader.next(line, tooLong)) {
        if (tooLong) {
            allGood = false;
            output.send(errorResponse(
                nullptr,
                parseError("the line is longer than " + std::to_string(kMaxLineBytes) + " bytes")));
            continue;
        }
        if (blank(line)) continue;
        if (!answerLine(line, session, output)) allGood = false;
    }
    if (reader.failed() != 0) {
        platform::errPrintf("quendar: reading the requests failed: %s\n",
                            std::strerror(reader.failed()));
        allGood = false;
    }
    return allGood && !output.broken() ? 0 : 1;
}

}  // namespace rpc
