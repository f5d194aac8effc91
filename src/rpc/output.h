// The client's side of standard output: every response and notification a line of its own,
// written whole and at once.
#pragma once

#include "rpc/protocol.h"

namespace rpc {

class Output {
  public:
    // Lines go to the descriptor `fd`.
    explicit Output(int fd) : fd_(fd) {}

    // Writes `message` and a line end, all of it, before it returns. False once a write has
    // failed (the client went away): nothing more is written.
    bool send(const Json& message);
    // True when a write failed.
    bool broken() const { return broken_; }

  private:
    int fd_;
    bool broken_ = false;
};

}  // namespace rpc
