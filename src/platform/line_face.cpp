// The line face: console text to the device as it comes, and the in-place status line.
#include "platform/line_face.h"

#include <algorithm>
#include <cstring>

#include "platform/terminal.h"

namespace platform {

// Writes text straight to the terminal and remembers, for each stream, whether its last byte left
// a line open. On a terminal a status line is redrawn over itself; in a log it waits in status_
// until closeStatus() writes it. The functions that end lines use these flags to add a line feed
// only where one is due.
void LineFace::write(int fd, const char* text, std::size_t n) {
    terminal().write(fd, text, n);
    if (n == 0) return;
    open_[fd] = text[n - 1] != '\n';
    lastFd_ = fd;
}

void LineFace::status(const char* text, std::size_t n, bool tty) {
    n = std::min(n, kStatusMax);
    // A status on a terminal leaves open_[1] set itself, so without the statusOpen_ test each
    // update would start a new line.
    if (!statusOpen_ && open_[1]) write(1, "\n", 1);  // the status takes a line of its own
    if (tty) {
        char line[kStatusMax + 1 + kStatusMax];
        std::size_t k = 0;
        line[k++] = '\r';
        std::memcpy(line + k, text, n);
        k += n;
        // After "100 left", a shorter "99 left" gets one blank to cover the old last letter.
        for (std::size_t i = n; i < statusShown_; ++i) line[k++] = ' ';  // wipe a longer one
        statusShown_ = std::max(statusShown_, n);
        write(1, line, k);
    } else {
        std::memcpy(status_, text, n);
        statusLen_ = n;
    }
    statusOpen_ = true;
}

void LineFace::closeStatus(bool textFollows, bool tty) {
    if (!statusOpen_) return;
    statusOpen_ = false;
    if (!tty) write(1, status_, statusLen_);
    if (!textFollows) write(1, "\n", 1);
    statusShown_ = 0;
}

void LineFace::endOpenLine(bool tty) {
    closeStatus(false, tty);
    if (open_[lastFd_]) write(1, "\n", 1);
}

void LineFace::endLines(bool tty, bool errOnScreen) {
    closeStatus(false, tty);
    if (tty && errOnScreen) {
        // Both streams share one cursor here, so a single line feed ends the line for both.
        if (open_[lastFd_]) write(1, "\n", 1);
        linesEnded();
        return;
    }
    for (int fd = 1; fd <= 2; ++fd)
        if (open_[fd]) write(fd, "\n", 1);
}

void LineFace::linesEnded() {
    open_[1] = open_[2] = false;
}

void LineFace::resume(bool tty, bool cursorInRow) {
    if (tty) open_[1] = cursorInRow;
    lastFd_ = 1;
}

}  // namespace platform
