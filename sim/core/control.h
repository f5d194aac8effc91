// The board's control input: lines of text that set its DTR, RTS and break inputs or pulse its
// reset, since a pseudo-terminal carries no modem lines. No I/O: the caller feeds what it read.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qsim {

// The inputs the outside drives besides the reset pulse.
enum class ControlInput { Dtr, Rts, Break };

// The input's name on a control line and in the trace: "dtr", "rts", "break".
const char* controlInputName(ControlInput input);

// Reads an input's name into `out`; false for any other text.
bool parseControlInput(const std::string& name, ControlInput& out);

// One control line understood.
struct ControlCommand {
    bool reset = false;                      // "reset": a pulse on the reset line
    ControlInput input = ControlInput::Dtr;  // otherwise "NAME 0" or "NAME 1"
    bool level = false;
};

// Parses "dtr 1", "rts 0", "break 1", "reset" (blanks around the words and a trailing CR are
// allowed); false for anything else.
bool parseControlLine(const std::string& line, ControlCommand& out);

// A line longer than this is not a command; it is handed on cut to this length, as a bad one.
inline constexpr std::size_t kMaxControlLine = 64;

// Cuts the control stream into lines at each newline, whatever the pieces it comes in.
class ControlLines {
  public:
    // Takes `n` bytes and appends every line they complete, without its newline, to `lines`.
    void feed(const char* data, std::size_t n, std::vector<std::string>& lines);

  private:
    std::string partial_;
    bool overlong_ = false;  // the line in hand passed kMaxControlLine and was handed on
};

}  // namespace qsim
