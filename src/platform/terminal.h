// The terminal device under the console: where the screen model's bytes go and where keys
// and lines come from. One POSIX implementation (posix_terminal.h); tests install a fake.
#pragma once

#include <cstddef>

#include "platform/keyboard.h"

namespace platform {

class Terminal {
  public:
    virtual ~Terminal() = default;
    // True when standard output is a terminal: the screen is drawn with escape sequences.
    virtual bool outputIsTerminal() = 0;
    // True when standard error shows on that same screen.
    virtual bool errorIsTerminal() = 0;
    // True when keys and lines come from a terminal, where someone can press a key.
    virtual bool inputIsTerminal() = 0;
    // The terminal's size in cells; false when standard output is not a terminal or its size
    // is not known.
    virtual bool size(int& rows, int& cols) = 0;
    // Writes all of `data` to fd 1 or 2; a device that fails is dropped without a message.
    virtual void write(int fd, const char* data, std::size_t n) = 0;
    // True when a key (or the end of input) is waiting; never blocks.
    virtual bool keyWaiting() = 0;
    // The descriptor keys arrive on, in key mode; -1 when there is none.
    virtual int keyFd() = 0;
    // Blocks (sleeping) for one key; code -1 at end of input.
    virtual Key readKey() = 0;
    // Keys typed so far are held: the next readKey() takes a key that arrives after this call,
    // and the held keys then come first, in order. A device that cannot tell holds none.
    virtual void holdTypedAhead() {}
    // Blocks for one line without its line feed, cut to size-1; false at end of input.
    virtual bool readLine(char* buf, std::size_t size) = 0;
    // True when the device itself echoed the line that readLine returned.
    virtual bool echoesLines() = 0;
    // True when the loop edits its lines itself, key by key: keys come from a terminal (an
    // operator typing) that also shows the screen.
    virtual bool editsLines() = 0;
    // Puts the device modes back as they were found; async-signal-safe and idempotent.
    virtual void restore() = 0;
    // Gives the device back while the program is stopped (its modes as found); async-signal-safe.
    virtual void suspend() = 0;
    // Takes the device again after a stop, in the mode it had before suspend(); does nothing
    // while the program is not in the foreground. Async-signal-safe.
    virtual void resume() = 0;
    // Calls `changed` (from a signal handler) whenever the terminal's size changes; nullptr
    // stops that.
    virtual void watchResize(void (*changed)()) = 0;
};

// The installed terminal: the process's standard streams unless a test installed another.
Terminal& terminal();
// Installs `t` for the whole process (nullptr: the standard streams again) and starts a blank
// screen model with the cursor at row 0, column 0.
void setTerminal(Terminal* t);
// Puts the terminal back as it was found (modes, attributes, scroll region, the cursor on a
// line of its own; a log gets the line it still lacks); async-signal-safe, for signal
// handlers and every way out. The normal end does this by itself.
void restoreTerminal();
// The terminal given back while the program is stopped (Ctrl-Z); async-signal-safe.
void suspendTerminal();
// The program was continued after a stop: only noted (async-signal-safe, for a handler); the
// next key or line wait takes the terminal again in its mode and redraws the loop's screen.
void resumeTerminal();

}  // namespace platform
