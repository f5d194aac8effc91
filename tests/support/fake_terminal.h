// A terminal for tests: the screen model with scripted keys and lines, and what reached the
// device kept as text. Constructing one installs it for the whole process (with a blank
// screen); destroying it brings back the standard streams.
//
//   test::FakeTerminal term;           // plain text, as when output goes to a file
//   term.addLine("RM 1000 10");        // the next readLine() gets this
//   term.addKey('q');                  // the next readKey() gets this
//   term.endInput();                   // then readLine() is false, readKey() gives -1
//   ... code under test ...
//   EXPECT_EQ(term.rowText(21), "Invalid command.  Press any key to continue");
//   EXPECT_EQ(term.out(), "...");      // the plain text that went to standard output
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/terminal.h"

namespace test {

class FakeTerminal : public platform::Terminal {
  public:
    // `tty`: standard output (and error) count as a terminal, so escape sequences are written.
    explicit FakeTerminal(bool tty = false);
    ~FakeTerminal() override;
    FakeTerminal(const FakeTerminal&) = delete;
    FakeTerminal& operator=(const FakeTerminal&) = delete;

    // Script. Every item waits in order; `at` (seconds of platform::clock()) holds it back until
    // the installed clock has reached that time, so keyWaiting() stays false until then.
    void addKey(int code, bool extended = false, double at = 0.0);
    // One key per character of `keys`.
    void addKeys(const std::string& keys, double at = 0.0);
    // A whole line for readLine(), without its line feed.
    void addLine(const std::string& line, double at = 0.0);
    // After the scripted items: end of input. An empty script also reads as end of input.
    void endInput();
    // Scripted items not yet read.
    std::size_t pending() const { return script_.size(); }

    // The screen model.
    std::string row(int r) const { return platform::screenRow(r); }  // 80 characters
    std::string rowText(int r) const;  // the row without its trailing blanks
    std::uint8_t attr(int r, int c) const { return platform::screenCell(r, c).attr; }
    char ch(int r, int c) const { return static_cast<char>(platform::screenCell(r, c).ch); }
    int cursorRow() const;
    int cursorCol() const;

    // Bytes that reached the device: standard output (plain lines, or drawing sequences when
    // `tty`) and standard error.
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }
    void clearOutput() {
        out_.clear();
        err_.clear();
    }
    // The size the terminal reports (80x25 unless set).
    void setSize(int rows, int cols) {
        rows_ = rows;
        cols_ = cols;
    }
    // Keys and lines as from a pipe or a file, with no one at the keyboard: key waits pass.
    void setInputFromFile() { inputTty_ = false; }
    // Keys come from a terminal (an operator typing): the loop edits its lines key by key
    // when output counts as a terminal too.
    void setTyping(bool typing) { typing_ = typing; }
    // How often restore() was called.
    int restores() const { return restores_; }

    // The Terminal side, as the screen model and the keyboard use it.
    bool outputIsTerminal() override { return tty_; }
    bool errorIsTerminal() override { return tty_; }
    bool inputIsTerminal() override { return inputTty_; }
    bool size(int& rows, int& cols) override;
    void write(int fd, const char* data, std::size_t n) override;
    bool keyWaiting() override;
    int keyFd() override { return -1; }  // scripted keys come from no descriptor
    platform::Key readKey() override;
    bool readLine(char* buf, std::size_t size) override;
    bool echoesLines() override { return false; }
    bool editsLines() override { return typing_ && tty_; }
    void restore() override { ++restores_; }
    void suspend() override {}
    void resume() override {}
    void watchResize(void (*)()) override {}

  private:
    struct Item {
        enum Kind { KeyItem, LineItem, End } kind;
        platform::Key key;
        std::string line;
        double at;
    };
    // The first item, once its time has come; nullptr while there is none.
    const Item* ready() const;

    bool tty_;
    bool inputTty_ = true;  // scripted keys stand for an operator's unless told otherwise
    bool typing_ = false;   // lines come whole from readLine() unless told otherwise
    int rows_ = platform::kScreenRows;
    int cols_ = platform::kScreenCols;
    std::deque<Item> script_;
    std::string out_;
    std::string err_;
    int restores_ = 0;
};

}  // namespace test
