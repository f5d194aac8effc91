// The settings record of one run and the command line that fills it.
#pragma once

#include <climits>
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
inline constexpr int kDevicePathSize = PATH_MAX;  // a device path holds what the system allows
inline constexpr int kResetTextSize = 256;        // a reset sequence holds 255 characters

// What follows a good burn of the command line (--after).
enum class AfterBurn : std::int16_t { Nothing, Boot, Reset };

struct ARGS {
    char batchFile[kArgTextSize];        // -b#: batch file run when the loop starts
    char burnFile[kArgTextSize];         // -p#: program file burned without the loop
    char confFile[kArgTextSize];         // -c#: serial port configuration file
    char dumpFile[kArgTextSize];         // -x#: shown in the settings print-out only
    char pgmFile[kArgTextSize];          // -e#: shown in the settings print-out only
    char header[40];                     // -i#: always exactly 19 characters
    MEM_MAP mem;                         // memory map, seeded from the status record
    EEP_BLKS eepBlks;                    // EEPROM block list
    FILE_NAMES fNames;                   // -f#, up to ten
    FILE_NAMES comments;                 // -z#, up to ten
    std::int16_t sel_bin_file;           // -t#: 0 hex text (.ser), 1 raw (.bin)
    std::int16_t sel_com_port;           // -s#: 1..4 built-in ports; 0 or 9 (-c#) the config file
    std::int16_t NOLOAD;                 // -n: no start-up handshake
    std::int16_t QUIET;                  // -q: no prompts, quiet burn
    std::int16_t HELP;                   // -h, -?: usage text and stop
    std::int16_t debug;                  // -d#: debug level, negative is off
    char lineDevice[kDevicePathSize];    // -l# or QUENDAR_LINE: the serial line device
    std::int16_t lineFromEnv;            // 1: lineDevice is QUENDAR_LINE's, not -l's
    std::int16_t VERSION;                // --version: the name and version, and stop
    std::int16_t VERIFY;                 // --verify: the burned program is read back and compared
    char recordFile[kDevicePathSize];    // --record# or QUENDAR_RECORD: the operation record
    std::int16_t usageError;             // 1: the command line was refused (said so), status 2
    char resetSequence[kResetTextSize];  // --reset# or QUENDAR_RESET: steps before the wake-up
    char resetCommand[kDevicePathSize];  // --reset-command#: the command that resets the board
    AfterBurn after;                     // --after#: what follows a good burn
    std::int16_t RPC;                    // --rpc: JSON-RPC requests on standard input, no loop
};

// Writes the defaults "QUENDAR.CNF" into confFile, "QND.DMP" into dumpFile and "QUENDAR" into
// header; touches nothing else.
void Config_IO(ARGS* a);
// Resets the other fields to their defaults, reads the options of argv[1] to argv[argc-1]
// (a value glued to its letter or as the next argument, "--" ends them), takes QUENDAR_LINE
// as the device when neither -l nor -s names one, QUENDAR_RECORD as the record file when
// --record names none, QUENDAR_RESET as the reset where neither --reset nor --reset-command
// names one, brings header to exactly 19 characters and,
// when debug is 0 or more, writes the settings print-out to standard error. The first
// argument it cannot use (an unknown option, a missing or unusable value, a name longer than
// its field, an eleventh name, a stray word, --verify or --after without -p, a malformed reset
// sequence, --reset with --reset-command, --after reset with no reset, --rpc with -p or -b) ends
// the reading: one line naming it and "Try 'quendar --help'." on standard error, usageError 1,
// no print-out. A comment cut to fit gets a warning line on standard error.
void extractArgs(ARGS* arg, std::int16_t argc, const char* const* argv);
// Writes the usage text to standard output: the first line always, the rest unless debug is 0.
void printUsage(const ARGS* a);
