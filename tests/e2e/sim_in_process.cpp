/*
 * Plays a simulated board as the platform's serial line inside the test process, over a
 * non-blocking socket pair. What the host writes waits in the socket until the fake clock calls
 * serve, which feeds it to the session byte by byte; take queues the answers with departure times,
 * and serve sends those now due. The clock asks next for the board's next moment, so no real time
 * passes. Session, board, queue and trace are shared by all these steps.
 */
#include "sim_in_process.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>

#include "sim/core/options.h"

namespace e2e {

namespace {

// Rounds rather than truncates: next hands the clock a time divided by 1e9, and a product one
// nanosecond short would leave the byte due at that moment unsent.
std::int64_t toNs(double seconds) {
    return std::llround(seconds * 1e9);
}

}  // namespace

SimInProcess::SimInProcess(const std::vector<std::string>& options)
    : board_(qsim::boardDefaults()) {
    std::vector<const char*> argv{"quendar-sim"};
    for (const std::string& o : options) argv.push_back(o.c_str());
    qsim::SimOptions opt;
    if (!qsim::parseSimOptions(int(argv.size()), argv.data(), opt, error_)) return;
    if (opt.pace) error_ = "--pace is not played in-process";
    for (const auto& [field, value] : opt.status) qsim::setStatusField(board_.status, field, value);
    board_.ramFailures = opt.ramFailures;
    board_.serialWords = opt.serialWords;
    session_.cfg = opt.session;
    clock_.onWait([this](double now) { serve(now); });
    clock_.wakeAt([this] { return next(); });
    platform::setSerialLine(this);
}

SimInProcess::~SimInProcess() {
    // Uninstalls the line before it goes, so the platform keeps no pointer to a dead object.
    platform::setSerialLine(nullptr);
    close();
}

std::vector<Received> SimInProcess::received() const {
    return receivedIn(trace());
}

std::string SimInProcess::trace() const {
    std::string text;
    for (const std::string& l : trace_) text += l + "\n";
    return text;
}

int SimInProcess::open(const char*) {
    // Opening again hangs up the earlier session first, so both descriptors are always replaced as
    // a pair.
    close();
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) return errno;
    host_ = ends[0];
    board_end_ = ends[1];
    return 0;
}

int SimInProcess::configure(const platform::LineSettings&) {
    if (host_ < 0) return EBADF;
    discard(host_);  // a tty drops its unread input when programmed
    return 0;
}

long SimInProcess::read(void* buf, std::size_t n) {
    if (host_ < 0) {
        errno = EBADF;
        return -1;
    }
    const ssize_t r = ::recv(host_, buf, n, 0);
    if (r > 0) return r;
    // Zero already tells the caller that nothing has come yet, so end of stream has to become an
    // error.
    if (r == 0) {  // the board's end went: a hang-up
        errno = EIO;
        return -1;
    }
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

long SimInProcess::write(const void* buf, std::size_t n) {
    if (host_ < 0) {
        errno = EBADF;
        return -1;
    }
    const ssize_t r = ::send(host_, buf, n, MSG_NOSIGNAL);
    if (r >= 0) return r;
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

void SimInProcess::dropOutput() {
    if (board_end_ >= 0) discard(board_end_);  // what the board has not taken yet
}

void SimInProcess::close() {
    if (host_ < 0) return;
    ::close(host_);
    ::close(board_end_);
    host_ = board_end_ = -1;
    // Both ends are already -1 here, so a flush asked for by the hang-up empties only the queue.
    qsim::SessionOutput o;
    qsim::sessionHangup(session_, board_, o);
    take(o);
}

void SimInProcess::serve(double now) {
    const std::int64_t t = toNs(now);
    if (board_end_ < 0) return;
    std::uint8_t buf[4096];
    ssize_t n;
    while ((n = ::recv(board_end_, buf, sizeof buf, 0)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            qsim::SessionOutput o;
            // Timers that ran out by now act before the byte is seen; the tick after the loop
            // covers a turn without input.
            qsim::sessionTick(session_, board_, t, o);
            qsim::sessionByte(session_, board_, buf[i], t, o);
            take(o);
        }
    }
    qsim::SessionOutput o;
    qsim::sessionTick(session_, board_, t, o);
    take(o);
    std::vector<std::uint8_t> due;
    while (!out_.empty() && out_.front().at <= t) {
        const TimedByte& b = out_.front();
        if (b.spoiled)
            due.insert(due.end(), {0xFF, 0x00});
        else if (b.byte == 0xFF)
            due.push_back(0xFF);
        due.push_back(b.byte);
        out_.pop_front();
    }
    if (!due.empty()) (void)!::send(board_end_, due.data(), due.size(), MSG_NOSIGNAL);
}

void SimInProcess::take(qsim::SessionOutput& o) {
    if (o.flush) {
        out_.clear();
        if (host_ >= 0) discard(host_);
    }
    for (const qsim::OutChunk& c : o.chunks) {
        for (std::size_t i = 0; i < c.bytes.size(); ++i) {
            // Departures never go backwards: after a byte at 8000, a chunk allowed from 5000 also
            // leaves at 8000. The queue thus stays sorted, and serve and next need only look at
            // its front.
            lastDepart_ = std::max(c.notBefore, lastDepart_);
            out_.push_back({lastDepart_, c.bytes[i], int(i) == c.spoiled});
        }
    }
    trace_.insert(trace_.end(), o.trace.begin(), o.trace.end());
}

double SimInProcess::next() const {
    std::int64_t at = qsim::sessionDeadline(session_);
    if (!out_.empty()) at = std::min(at, out_.front().at);
    // INT64_MAX means no timer and no queued byte, reported to the clock as 0.0.
    return at == INT64_MAX ? 0.0 : double(at) / 1e9;
}

void SimInProcess::discard(int fd) {
    char buf[4096];
    while (::recv(fd, buf, sizeof buf, 0) > 0) {
    }
}

}  // namespace e2e
