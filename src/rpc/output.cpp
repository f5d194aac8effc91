#include "rpc/output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace rpc {

bool Output::send(const Json& message) {
    if (broken_) return false;
    const std::string line = dumped(message) + "\n";
    std::size_t at = 0;
    while (at < line.size()) {
        const ssize_t n = ::write(fd_, line.data() + at, line.size() - at);
        if (n > 0) {
            at += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd ready{fd_, POLLOUT, 0};  // a descriptor left non-blocking: wait, asleep
            (void)::poll(&ready, 1, -1);
        } else {
            broken_ = true;
            return false;
        }
    }
    return true;
}

}  // namespace rpc
