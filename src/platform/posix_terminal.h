// The terminal on POSIX file descriptors: termios for key and line modes, poll() for waits.
#pragma once

#include <termios.h>

#include "platform/terminal.h"

namespace platform {

class PosixTerminal : public Terminal {
  public:
    // Keys and lines come from `in`; fd 1 and 2 of write() go to `out` and `err`.
    PosixTerminal(int in, int out, int err);

    // The Terminal contract; keys put `in` in non-canonical mode without echo, lines in
    // canonical mode with echo while the line is read and back without echo once it is, so
    // that keys typed between lines reach the screen only when the program shows them; Ctrl-C
    // raises the interrupt in both.
    bool outputIsTerminal() override;
    bool errorIsTerminal() override;
    bool inputIsTerminal() override;
    bool size(int& rows, int& cols) override;
    void write(int fd, const char* data, std::size_t n) override;
    bool keyWaiting() override;
    int keyFd() override;
    Key readKey() override;
    void holdTypedAhead() override;
    bool readLine(char* buf, std::size_t size) override;
    bool echoesLines() override;
    bool editsLines() override;
    void restore() override;
    void suspend() override;
    void resume() override;
    void watchResize(void (*changed)()) override;

    // How long each byte of a sequence may take to follow the one before it, readline's
    // wait: an arrow key over a slow remote link stays one key, and a lone Esc counts once
    // nothing followed it for this long.
    static constexpr int kEscGapMs = 500;

  private:
    enum class Mode { Untouched, Keys, Lines };
    void setMode(Mode mode);
    // One byte of input: 1 read, 0 end of input, -1 nothing within `timeoutMs` (-1: no limit).
    // Keys and lines share the buffer, so no byte is lost between the two.
    int readByte(unsigned char& c, int timeoutMs);
    // Reads what was typed and is waiting, without blocking, behind the bytes not yet taken,
    // up to buf_[limit].
    void takeTypedAhead(std::size_t limit);
    // One key from the bytes not yet taken or the device (readKey without the held keys).
    Key decodeKey();
    // The held keys go back before the bytes not yet taken.
    void releaseHeld();
    // Takes the bytes not yet taken into buf (from `n` on, cut to size-1) up to a line end,
    // with the terminal's erase and kill keys applied; true when a line end was among them.
    bool typedAheadLine(char* buf, std::size_t size, std::size_t& n);

    int in_;
    int out_;
    int err_;
    bool inTty_;                        // `in` is a terminal whose modes we switch
    bool lineEchoed_;                   // the device echoed the line readLine returned last
    bool ended_ = false;                // the input has ended; it stays ended
    Mode mode_ = Mode::Untouched;       // the mode `in` is in now
    Mode stoppedIn_ = Mode::Untouched;  // the mode to take again after a stop
    bool saved_ok_ = false;             // saved_ holds the modes as found
    termios saved_{};                   // the modes as found, for restore()
    unsigned char buf_[512];            // input read but not yet taken: buf_[head_..tail_)
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
    std::size_t held_ = 0;  // buf_[0..held_) typed ahead of a key wait, taken after its key
};

}  // namespace platform
