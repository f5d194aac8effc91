// The settings record of one run and the command line that fills it.
#pragma once

#include <cstdint>

#include "frame/records.h"

inline constexpr int kMaxFileNames = 10;
inline constexpr int kFileNameChars = 50;

// A counted list of up to ten short names ($0 .. $9 at the file prompts).
struct FILE_NAMES {
    std::int16_t nNames;
    char name[kMaxFileNames][kFileNameChars + 1];
};

inline constexpr int kArgTextSize = 80;  // text fields hold 79 characters and a zero
inline constexpr int kHeaderChars = 19;

struct ARGS {
    char batchFile[kArgTextSize];   // -b#: batch file run when the loop starts
    char burnFile[kArgTextSize];    // -p#: program file burned without the loop
    char confFile[kArgTextSize];    // -c#: serial port configuration file
    char dumpFile[kArgTextSize];    // -x#: shown in the settings print-out only
    char pgmFile[kArgTextSize];     // -e#: shown in the settings print-out only
    char header[40];                // -i#: always exactly 19 characters
    MEM_MAP mem;                    // memory map, seeded from the status record
    EEP_BLKS eepBlks;               // EEPROM block list
    FILE_NAMES fNames;              // -f#, up to ten
    FILE_NAMES comments;            // -z#, up to ten
    std::int16_t sel_bin_file;      // -t#: 0 hex text (.ser), 1 raw (.bin)
    std::int16_t sel_com_port;      // -s#: 1..4 built-in ports; 0 or 9 (-c#) the config file
    std::int16_t NOLOAD;            // -n: no start-up handshake
    std::int16_t QUIET;             // -q: no prompts, quiet burn
    std::int16_t HELP;              // -h, -?: usage text and stop
    std::int16_t debug;             // -d#: debug level, negative is off
    char lineDevice[kArgTextSize];  // -l#: serial line device; wins over -s# and the file
    std::int16_t VERSION;           // --version: the name and version, and stop
    std::int16_t refused;           // options refused (each said so): the run ends, status 1
};

// Writes the defaults "QUENDAR.CNF" into confFile, "QND.DMP" into dumpFile and "QUENDAR" into
// header; touches nothing else.
void Config_IO(ARGS* a);
// Resets the other fields to their defaults, reads the options of argv[1] to argv[argc-1],
// brings header to exactly 19 characters and, when debug is 0 or more, writes the settings
// print-out to standard error. Every argument it ignores or cannot use whole (an unknown
// option, a value it cannot use, an eleventh name, a comment cut to fit) gets one warning line
// on standard error. A file or device name longer than its field, or an empty -l, is refused
// with a line naming the option and counted in `refused`; the field keeps its default.
void extractArgs(ARGS* arg, std::int16_t argc, const char* const* argv);
// Writes the usage text to standard output: the first line always, the rest unless debug is 0.
void printUsage(const ARGS* a);
