// quendar-sim's command line.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/core/session.h"

namespace qsim {

struct SimOptions {
    std::string link;         // --link: a symbolic link to the pseudo-terminal
    std::string device;       // --device: serve this serial line instead of a pseudo-terminal
    std::string statePath;    // --state
    std::string tracePath;    // --trace
    std::string controlPath;  // --control: the FIFO that takes the control lines
    std::vector<std::pair<std::string, std::uint32_t>> status;  // --status, in order
    std::int32_t ramFailures = 0;
    std::uint32_t serialWords = 8192;
    bool pace = false;
    bool help = false;
    bool version = false;
    SessionConfig session;  // timings and faults
};

// Parses argv[1..argc-1] into `out` (a value as --opt=VALUE or as the next argument); false
// with a one-line message in `err` for a bad option or value or a word that is no option.
bool parseSimOptions(int argc, const char* const* argv, SimOptions& out, std::string& err);

// The --help text.
const char* simUsage();

}  // namespace qsim
