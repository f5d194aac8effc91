// The board's state as a text file, so a restarted simulator finds the board as it was: the
// status record, the stored memory pages and the counters.
#pragma once

#include <string>

#include "sim/core/board.h"

namespace qsim {

// The board's state in the file format (see docs/protocol.md).
std::string stateText(const Board& b);

// Reads a state written by stateText into `b`; false with a message naming the line in `err`
// when the text is not such a state (`b` may then be partly changed).
bool parseState(const std::string& text, Board& b, std::string& err);

// Loads `path` into `b`; false with a message in `err` when it cannot be read or parsed.
bool loadStateFile(const std::string& path, Board& b, std::string& err);

// Writes the state to `path` through a temporary file renamed over it, so a reader never sees
// half a file; false with a message in `err` (the old file is then untouched).
bool saveStateFile(const std::string& path, const Board& b, std::string& err);

}  // namespace qsim
