// The program face's run: requests read a line at a time from standard input, each answered
// on standard output in request order, until the input ends.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "rpc/methods.h"
#include "rpc/output.h"

namespace rpc {

// The lines of a descriptor, read as they come (the read sleeps until bytes arrive).
class LineReader {
  public:
    // Lines come from `fd`; one longer than `limit` bytes is not kept.
    explicit LineReader(int fd, std::size_t limit = kMaxLineBytes) : fd_(fd), limit_(limit) {}

    // The next line without its line end (a last one without a line end too) into `line`;
    // `tooLong` when it ran over the limit: it was read to its end and dropped, `line` empty.
    // False at the end of input, or when the descriptor fails (failed() then says why).
    bool next(std::string& line, bool& tooLong);
    // The errno of a read that failed; 0 when the input ended as input ends.
    int failed() const { return failed_; }

  private:
    int fd_;
    std::size_t limit_;
    std::vector<char> buffer_ = std::vector<char>(65536);
    std::size_t head_ = 0, tail_ = 0;  // bytes read and not yet taken: buffer_[head_, tail_)
    bool ended_ = false;
    int failed_ = 0;
};

// The answer of `line` (a line of input) as `output` gets it: each request carried out on
// `session`, a response for every one that is not a notification (an array for a batch).
// False when any request failed.
bool answerLine(const std::string& line, Session& session, Output& output);

// Answers every line of `requests` on `output` until the input ends or `output` breaks; a
// line of blanks only is passed over. 0 when every request succeeded, 1 when any failed or
// an answer could not be written.
int serve(int requests, Output& output, Session& session);

}  // namespace rpc
