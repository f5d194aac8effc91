// The keyboard. Keys are read unechoed; an escape sequence (arrow, function key) arrives as
// one extended key; a lone Esc is told from a sequence by a short gap.
#pragma once

#include <cstddef>

namespace platform {

inline constexpr int kEscKey = 0x1B;

inline constexpr int kNoOperatorKey = -2;

// PC keyboard codes of the extended keys a terminal sends as sequences; an unknown one is 0.
enum ExtendedKey : int {
    kHome = 71,
    kUp = 72,
    kPgUp = 73,
    kLeft = 75,
    kRight = 77,
    kEnd = 79,
    kDown = 80,
    kPgDn = 81,
    kIns = 82,
    kDel = 83,
    kF1 = 59,
    kF6 = 64,
    kF11 = 133,
    kF12 = 134,
};

struct Key {
    int code;       // the character, or the extended key's code; -1 at end of input;
                    // kNoOperatorKey for a wait that passed with no one at the keyboard
    bool extended;  // an escape sequence or other non-character key, consumed whole
};

// True when keys come from someone at a terminal; false when standard input is a pipe or a
// file, whose bytes are the lines of an unattended run and never answer a key wait.
bool operatorAtKeys();
// True when readKey() would return at once (a key, or the end of input, is waiting; always
// without an operator).
bool keyWaiting();
// The descriptor keys arrive on, switched to key mode, for a poll() that also watches other
// descriptors; -1 when keys come from no descriptor (poll() then skips the entry). Ask
// keyWaiting() before such a poll: input already read ahead is not seen by poll().
int keyFd();
// Waits (sleeping, never spinning) for one key; end of input counts as a key with code -1.
// Without an operator the wait passes at once, consuming nothing: code kNoOperatorKey.
Key readKey();
// readKey() for a key pressed once the screen stands: keys typed before stay, in order, for
// the next line or key read, so type-ahead never answers a message the operator has not seen.
Key readNewKey();
// True when keys come from a terminal that also shows the screen: the loop then edits its
// lines itself, key by key, instead of reading them with readLine().
bool typingOnTerminal();
// Reads one command line in canonical mode with echo and the terminal's line editing into
// `buf` (cut to size-1 characters, no line feed kept); false at end of input.
bool readLine(char* buf, std::size_t size);

}  // namespace platform
