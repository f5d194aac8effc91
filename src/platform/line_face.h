// The console's line face (everything outside the command loop's screen): text goes to the
// device at once and unchanged, as a Unix tool's output does. The face remembers which
// stream's line stands open, so every way out ends it, and keeps the in-place status line (a
// progress counter). `tty` says that standard output is a terminal.
#pragma once

#include <cstddef>

namespace platform {

// The longest status line; a longer text is cut.
inline constexpr std::size_t kStatusMax = 160;

class LineFace {
  public:
    // Writes `text` to fd 1 or 2 at once and notes whether it left its line open.
    // Async-signal-safe.
    void write(int fd, const char* text, std::size_t n);
    // The status line becomes `text` (at most kStatusMax), on a line of its own: on a terminal
    // it replaces the one shown at once; into a log it is held until closeStatus().
    void status(const char* text, std::size_t n, bool tty);
    // True while a status line stands.
    bool statusOpen() const { return statusOpen_; }
    // Ends the status line: into a log it goes now, as it last stood; `textFollows` means the
    // next text begins with its own line end. Async-signal-safe.
    void closeStatus(bool textFollows, bool tty);
    // Ends the status line and the line the last text left open, so that what follows (the
    // command loop's screen) starts on a line of its own.
    void endOpenLine(bool tty);
    // Ends every line left open, so the shell (or the next line of a log) starts on its own;
    // standard error on the terminal shares standard output's lines. Async-signal-safe.
    void endLines(bool tty, bool errOnScreen);
    // The device ended every line itself (a line it echoed, the terminal handed back).
    void linesEnded();
    // Back from the screen face: standard output wrote last; on a terminal its line stands open
    // when `cursorInRow` (the cursor is past column 0).
    void resume(bool tty, bool cursorInRow);

  private:
    bool open_[3] = {false, false, false};  // per fd: its last byte left the line open
    int lastFd_ = 1;                        // the stream that wrote last
    bool statusOpen_ = false;
    char status_[kStatusMax];  // (log) the status line as it stands
    std::size_t statusLen_ = 0;
    std::size_t statusShown_ = 0;  // (tty) the widest status written on this line
};

}  // namespace platform
