// What the commands of one loop run came to, for a run without an operator: how many ran,
// how many failed, and where the first failure stood and what the screen said of it.
#pragma once

#include <cstddef>

#include "cmdloop/input.h"

class CommandTally {
  public:
    // Installs the tally as the one the loop's failure messages report to while it lives;
    // the one installed before it is back after.
    CommandTally();
    ~CommandTally();
    CommandTally(const CommandTally&) = delete;
    CommandTally& operator=(const CommandTally&) = delete;

    // A new command, taken from the line at `place`.
    void commandBegins(const LoopInput::LinePlace& place);
    // The running command failed with `message` as the screen showed it (a key prompt at its
    // end is dropped), `detail` what stood below it (or nullptr). A command fails once.
    void commandFailed(const char* message, const char* detail = nullptr);
    // The running command's failure as report() would tell it (the message without its key
    // prompt, and what stood below it); null while it has not failed.
    const char* runningFailure() const { return currentFailed_ ? currentMessage_ : nullptr; }
    // Commands begun.
    unsigned commands() const { return commands_; }
    // Commands that failed.
    unsigned failures() const { return failures_; }
    // When any failed, one line on standard error with how many and the first (its line's
    // place and text, and its message); nothing otherwise.
    void report() const;

  private:
    struct Place {
        char source[kBatchNameSize] = {};  // the batch file; empty for standard input
        unsigned number = 0;               // 0: the start-up batch of the command line
        char text[kInputLineSize] = {};
    };

    CommandTally* before_;
    unsigned commands_ = 0;
    unsigned failures_ = 0;
    bool currentFailed_ = false;
    Place current_;
    Place first_;
    char currentMessage_[256] = {};
    char firstMessage_[256] = {};
};

// Tells the installed tally, if there is one, that the running command failed (see
// CommandTally::commandFailed).
void noteFailure(const char* message, const char* detail = nullptr);
