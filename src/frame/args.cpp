// The settings record: its defaults, the command line, the settings print-out and the usage.
#include "frame/args.h"

#include <getopt.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/batchname.h"
#include "frame/resetseq.h"
#include "platform/console.h"
#include "platform/shown_text.h"

namespace {

// The short options in getopt's terms: '+' stops at the first word that is not an option, ':'
// reports a missing value as ':'.
constexpr char kShortOptions[] = "+:b:c:d:e:f:hi:l:np:qs:t:x:z:";
constexpr int kVersionOption = 256;
constexpr int kVerifyOption = 257;
constexpr int kRecordOption = 258;
constexpr int kResetOption = 259;
constexpr int kResetCommandOption = 260;
constexpr int kAfterOption = 261;
constexpr int kRpcOption = 262;
const option kLongOptions[] = {
    {"after", required_argument, nullptr, kAfterOption},
    {"help", no_argument, nullptr, 'h'},
    {"record", required_argument, nullptr, kRecordOption},
    {"reset", required_argument, nullptr, kResetOption},
    {"reset-command", required_argument, nullptr, kResetCommandOption},
    {"rpc", no_argument, nullptr, kRpcOption},
    {"verify", no_argument, nullptr, kVerifyOption},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

// The line that names what the command line cannot use, and where help is: the reading ends.
__attribute__((format(printf, 2, 3))) void usageError(ARGS* a, const char* fmt, ...) {
    char line[160];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    platform::errPrintf("quendar: %s\nTry 'quendar --help'.\n", platform::shownText(line).c_str());
    a->usageError = 1;
}

// Copies `value` into a field of `size` bytes, cut to fit.
void setText(char* field, std::size_t size, const char* value) {
    std::size_t n = std::strlen(value);
    if (n > size - 1) n = size - 1;
    std::memcpy(field, value, n);
    field[n] = '\0';
}

template <std::size_t N>
void setText(char (&field)[N], const char* value) {
    setText(field, N, value);
}

// Copies the name `value`, given by `what` (the option or the variable), into a field of `size`
// bytes. A name that does not fit is refused rather than cut: a cut name may open another file.
void setName(ARGS* a, char* field, std::size_t size, const char* what, const char* value) {
    const std::size_t n = std::strlen(value);
    if (n > size - 1) {
        usageError(a, "%s: the name is %zu characters, more than the %zu it may have; refused",
                   what, n, size - 1);
        return;
    }
    setText(field, size, value);
}

template <std::size_t N>
void setName(ARGS* a, char (&field)[N], const char* what, const char* value) {
    setName(a, field, N, what, value);
}

// Takes the reset sequence `value`, given by `what` (the option or the variable), when every
// step of it is one the line can be given.
void setResetSequence(ARGS* a, const char* what, const char* value) {
    std::vector<ResetStep> steps;
    std::string why;
    if (!parseResetSequence(value, steps, why)) {
        usageError(a, "%s '%.60s': %s", what, value, why.c_str());
        return;
    }
    setName(a, a->resetSequence, what, value);
}

// Appends `value` to `list` while it holds fewer than ten entries. File names that do not fit
// are refused, comments are cut to fit.
void addName(ARGS* a, FILE_NAMES* list, const char* what, const char* value, bool isFileName) {
    if (list->nNames < 0 || list->nNames >= kMaxFileNames) {
        usageError(a, "%s '%.60s': ten %s are held already", what, value,
                   isFileName ? "file names" : "comments");
        return;
    }
    char* entry = list->name[list->nNames];
    if (isFileName) {
        setName(a, entry, kFileNameChars + 1, what, value);
        if (a->usageError) return;
    } else {
        if (std::strlen(value) > kFileNameChars) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "quendar: warning: %s '%.60s': comment cut to 50 characters", what,
                          value);
            platform::errPrintf("%s\n", platform::shownText(line).c_str());
        }
        setText(entry, kFileNameChars + 1, value);
    }
    ++list->nNames;
}

// The header is exactly 19 characters: padded with blanks, or cut.
void formHeader(char* header) {
    std::size_t n = std::strlen(header);
    while (n < kHeaderChars) header[n++] = ' ';
    header[kHeaderChars] = '\0';
}

// A decimal number (blanks and a sign first allowed; empty is 0) into `out`; false when the
// value is anything else or does not fit in 16 bits.
bool decimal16(const char* value, std::int16_t& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(value, &end, 10);
    if (*value != '\0' &&
        (end == value || *end != '\0' || errno != 0 || v < INT16_MIN || v > INT16_MAX))
        return false;
    out = static_cast<std::int16_t>(v);
    return true;
}

void printNames(const FILE_NAMES& list, const char* none, const char* each) {
    if (list.nNames == 0) {
        platform::errPrintf("%s", none);
        return;
    }
    for (int i = 0; i < list.nNames && i < kMaxFileNames; ++i)
        platform::errPrintf(each, i, platform::shownText(list.name[i]).c_str());
}

void printSettings(const ARGS* a) {
    // Every value came from the command line or the environment: none may drive the terminal.
    const auto shown = [](const char* value) { return platform::shownText(value); };
    platform::errPrintf("Debug:  %d\n", a->debug);
    platform::errPrintf("Header: %s\n", shown(a->header).c_str());
    if (a->NOLOAD) platform::errPrintf("NOLOAD\n");
    if (a->HELP) platform::errPrintf("HELP\n");
    if (a->QUIET) platform::errPrintf("QUIET\n");
    if (a->batchFile[0]) platform::errPrintf("Batch file:  %s\n", shown(a->batchFile).c_str());
    if (a->burnFile[0]) platform::errPrintf("Burn file:  %s\n", shown(a->burnFile).c_str());
    printNames(a->fNames, "No file name arguments\n", "File name %d: %s\n");
    printNames(a->comments, "No EEPROM comments\n", "Comment %d: %s\n");
    platform::errPrintf("Config/Comm file:  %s\n", shown(a->confFile).c_str());
    platform::errPrintf("Dump file:  %s\n", shown(a->dumpFile).c_str());
    platform::errPrintf("Exec file:  %s\n", shown(a->pgmFile).c_str());
    platform::errPrintf(a->sel_bin_file == 1 ? "Assume .bin input file\n"
                                             : "Assume .ser input file\n");
    platform::errPrintf("Port: %d\n", a->sel_com_port);
    if (a->lineDevice[0]) platform::errPrintf("Line device:  %s\n", shown(a->lineDevice).c_str());
    if (a->recordFile[0]) platform::errPrintf("Record file:  %s\n", shown(a->recordFile).c_str());
    if (a->resetSequence[0]) platform::errPrintf("Reset:  %s\n", shown(a->resetSequence).c_str());
    if (a->resetCommand[0])
        platform::errPrintf("Reset command:  %s\n", shown(a->resetCommand).c_str());
    if (a->after != AfterBurn::Nothing)
        platform::errPrintf("After burn:  %s\n", a->after == AfterBurn::Boot ? "boot" : "reset");
    if (a->RPC) platform::errPrintf("RPC\n");
}

}  // namespace

void Config_IO(ARGS* a) {
    setText(a->confFile, "QUENDAR.CNF");
    setText(a->dumpFile, "QND.DMP");
    setText(a->header, "QUENDAR");
}

namespace {

// Whether `c` is one of the short options' letters.
bool isShortOption(int c) {
    return c > 0 && c < 256 && c != ':' && c != '+' && std::strchr(kShortOptions, c) != nullptr;
}

// The long option that a failed getopt_long stopped at, `given` as typed ("--ver", "--help=x"):
// the line that says why it cannot be used.
void longOptionError(ARGS* a, const char* given) {
    const char* name = given + 2;
    const std::size_t nameLen = std::strcspn(name, "=");
    char candidates[64] = "";
    int matches = 0;
    const option* match = nullptr;
    for (const option* o = kLongOptions; o->name != nullptr; ++o) {
        if (std::strncmp(o->name, name, nameLen) != 0) continue;
        const std::size_t used = std::strlen(candidates);
        std::snprintf(candidates + used, sizeof candidates - used, "%s--%s", matches ? ", " : "",
                      o->name);
        ++matches;
        match = o;
        if (std::strlen(o->name) == nameLen) break;  // exact: it was given a value
    }
    if (matches == 1 || (match != nullptr && std::strlen(match->name) == nameLen)) {
        usageError(a, "option '--%s' takes no value", match->name);
    } else if (matches > 1) {
        usageError(a, "option '%.*s' is ambiguous (%s)", int(nameLen + 2), given, candidates);
    } else {
        usageError(a, "unknown option '%.60s'", given);
    }
}

// Takes one option that getopt_long returned, with its value; a value it cannot use is a usage
// error.
void takeOption(ARGS* arg, int opt, const char* value) {
    const char name[] = {'-', static_cast<char>(opt), '\0'};
    switch (opt) {
        case 'b':
            if (batchNameHasBlank(value))
                usageError(arg, "-b '%.60s': %s", value, kBatchNameBlank);
            else
                setName(arg, arg->batchFile, name, value);
            break;
        case 'c':
            setName(arg, arg->confFile, name, value);
            arg->sel_com_port = 9;
            break;
        case 'd':
            if (!decimal16(value, arg->debug))
                usageError(arg, "-d '%.60s': not a number from -32768 to 32767", value);
            break;
        case 'e':
            setName(arg, arg->pgmFile, name, value);
            break;
        case 'f':
            addName(arg, &arg->fNames, name, value, true);
            break;
        case 'h':
            arg->HELP = 1;
            break;
        case 'i':
            setText(arg->header, kHeaderChars, value);
            break;  // its first 18 characters
        case 'l':
            if (value[0] == '\0')
                usageError(arg, "-l: no device named");
            else
                setName(arg, arg->lineDevice, name, value);
            break;
        case 'n':
            arg->NOLOAD = 1;
            break;
        case 'p':
            setName(arg, arg->burnFile, name, value);
            break;
        case 'q':
            arg->QUIET = 1;
            break;
        case 's':  // only the first character counts
            if (value[0] >= '1' && value[0] <= '4')
                arg->sel_com_port = static_cast<std::int16_t>(value[0] - '0');
            else
                usageError(arg, "-s '%.60s': the port selection is 1, 2, 3 or 4", value);
            break;
        case 't':  // only the first character counts
            if (value[0] == 'b')
                arg->sel_bin_file = 1;
            else if (value[0] == 's')
                arg->sel_bin_file = 0;
            else
                usageError(arg, "-t '%.60s': the file type is b (raw .bin) or s (hex text .ser)",
                           value);
            break;
        case 'x':
            setName(arg, arg->dumpFile, name, value);
            break;
        case 'z':
            addName(arg, &arg->comments, name, value, false);
            break;
        case kVersionOption:
            arg->VERSION = 1;
            break;
        case kVerifyOption:
            arg->VERIFY = 1;
            break;
        case kRpcOption:
            arg->RPC = 1;
            break;
        case kRecordOption:
            if (value[0] == '\0')
                usageError(arg, "--record: no file named");
            else
                setName(arg, arg->recordFile, "--record", value);
            break;
        case kResetOption:
            setResetSequence(arg, "--reset", value);
            break;
        case kResetCommandOption:
            if (value[0] == '\0')
                usageError(arg, "--reset-command: no command named");
            else
                setName(arg, arg->resetCommand, "--reset-command", value);
            break;
        case kAfterOption:
            if (std::strcmp(value, "boot") == 0)
                arg->after = AfterBurn::Boot;
            else if (std::strcmp(value, "reset") == 0)
                arg->after = AfterBurn::Reset;
            else
                usageError(arg, "--after '%.60s': after a burn, boot or reset", value);
            break;
    }
}

// How the board is reset, once the options are read: --reset and --reset-command exclude each
// other, QUENDAR_RESET stands in where neither is given, and --after needs its burn and, for
// a reset after it, a reset.
void settleReset(ARGS* arg) {
    if (arg->resetSequence[0] != '\0' && arg->resetCommand[0] != '\0') {
        usageError(arg, "--reset and --reset-command both reset the board: give one of them");
        return;
    }
    const char* envReset = std::getenv("QUENDAR_RESET");
    if (arg->resetSequence[0] == '\0' && arg->resetCommand[0] == '\0' && envReset != nullptr &&
        envReset[0] != '\0')
        setResetSequence(arg, "QUENDAR_RESET", envReset);
    if (arg->usageError || arg->after == AfterBurn::Nothing) return;
    if (arg->burnFile[0] == '\0')
        usageError(arg, "--after follows a burn: it needs -p");
    else if (arg->after == AfterBurn::Reset && arg->resetSequence[0] == '\0' &&
             arg->resetCommand[0] == '\0')
        usageError(arg, "--after reset needs a reset: --reset, --reset-command or QUENDAR_RESET");
}

// Reads the options of argv[1..argc-1] until the first one it cannot use.
void readOptions(ARGS* arg, int argc, const char* const* argv) {
    // With '+' getopt_long never reorders argv, so the strings it is handed stay as they are.
    char* const* args = const_cast<char* const*>(argv);
    optind = 0;  // a fresh scan: extractArgs may read more than one command line
    opterr = 0;  // its messages are ours, through the console
    while (!arg->usageError) {
        optopt = 0;
        const int opt = getopt_long(argc, args, kShortOptions, kLongOptions, nullptr);
        if (opt == -1) break;
        if (opt == ':' && !isShortOption(optopt)) {
            usageError(arg, "option '%.60s' needs a value", argv[optind - 1]);  // a long one
        } else if (opt == ':') {
            usageError(arg, "option '-%c' needs a value", optopt);
        } else if (opt != '?') {
            takeOption(arg, opt, optarg != nullptr ? optarg : "");
        } else if (optopt == '?') {
            arg->HELP = 1;  // -?, which getopt cannot name as an option of its own
        } else if (optopt > 0 && optopt < 256 && !isShortOption(optopt)) {
            usageError(arg, "unknown option '-%c'", optopt);
        } else {
            longOptionError(arg, argv[optind - 1]);
        }
    }
    if (!arg->usageError && optind < argc)
        usageError(arg, "'%.60s' is not an option, and quendar takes no other arguments",
                   argv[optind]);
}

}  // namespace

void extractArgs(ARGS* arg, std::int16_t argc, const char* const* argv) {
    arg->mem.nBlocks = 0;
    arg->eepBlks.numEepBlks = 0;
    arg->fNames.nNames = 0;
    arg->comments.nNames = 0;
    arg->batchFile[0] = '\0';
    arg->burnFile[0] = '\0';
    arg->pgmFile[0] = '\0';
    arg->lineDevice[0] = '\0';
    arg->lineFromEnv = 0;
    arg->sel_bin_file = 0;
    arg->sel_com_port = 0;
    arg->NOLOAD = 0;
    arg->HELP = 0;
    arg->QUIET = 0;
    arg->debug = -1;
    arg->VERSION = 0;
    arg->VERIFY = 0;
    arg->recordFile[0] = '\0';
    arg->usageError = 0;
    arg->resetSequence[0] = '\0';
    arg->resetCommand[0] = '\0';
    arg->after = AfterBurn::Nothing;
    arg->RPC = 0;

    readOptions(arg, argc, argv);
    // Standard input carries the requests: neither a burn nor a batch can run beside them.
    if (!arg->usageError && arg->RPC && arg->burnFile[0] != '\0')
        usageError(arg, "--rpc answers requests on standard input: it takes no -p");
    if (!arg->usageError && arg->RPC && arg->batchFile[0] != '\0')
        usageError(arg, "--rpc answers requests on standard input: it takes no -b");
    if (!arg->usageError && arg->VERIFY && arg->burnFile[0] == '\0')
        usageError(arg, "--verify checks a burn: it needs -p");
    if (!arg->usageError) settleReset(arg);
    // The environment names the line only where the command line does not.
    const char* envLine = std::getenv("QUENDAR_LINE");
    const bool portChosen = arg->sel_com_port >= 1 && arg->sel_com_port <= 4;
    if (!arg->usageError && arg->lineDevice[0] == '\0' && !portChosen && envLine != nullptr &&
        envLine[0] != '\0') {
        setName(arg, arg->lineDevice, "QUENDAR_LINE", envLine);
        arg->lineFromEnv = 1;
    }
    const char* envRecord = std::getenv("QUENDAR_RECORD");
    if (!arg->usageError && arg->recordFile[0] == '\0' && envRecord != nullptr &&
        envRecord[0] != '\0')
        setName(arg, arg->recordFile, "QUENDAR_RECORD", envRecord);
    formHeader(arg->header);
    if (arg->debug >= 0 && !arg->usageError) printSettings(arg);
}

void printUsage(const ARGS* a) {
    const bool quendar = std::strncmp(a->header, "QUENDAR", 7) == 0;
    platform::conPrintf("Usage:   %s [options]\n", platform::shownText(a->header).c_str());
    if (a->debug == 0) return;
    platform::conPrintf("    options\n");
    platform::conPrintf("           -b# run batch file #\n");
    platform::conPrintf(quendar ? "           -c# set config file\n"
                                : "           -c# set comm file\n");
    platform::conPrintf("           -d# set debug level (default -1 = off)\n");
    if (!quendar)
        platform::conPrintf("           -e# set executable program file (default: norvadel.ser)\n");
    platform::conPrintf("           -f# specify file name arguments\n");
    platform::conPrintf("           -h  request help screen\n");
    platform::conPrintf("           -i# provide new program header string\n");
    platform::conPrintf(
        "           -l# use serial line device # (overrides -s# and config file)\n");
    platform::conPrintf(quendar ? "           -n  suppress startup handshake\n"
                                : "           -n  suppress program file download\n");
    platform::conPrintf("           -p# burn program file #\n");
    platform::conPrintf("           -q  run quietly\n");
    if (quendar) {
        platform::conPrintf(
            "           -s# set communications configuration (# = 1, 2, 3, 4)\n"
            "                 1 - COM1 (default if config file not found)\n"
            "                 2 - COM2\n"
            "                 3 - RS232 interface\n"
            "                 4 - RS422 interface\n");
    }
    platform::conPrintf("           -t# set file type (# = b, s) (default = s [.ser])\n");
    platform::conPrintf("           -x# set dump file (default: qnd.dmp)\n");
    platform::conPrintf("           -z# specify EEPROM comments\n");
    platform::conPrintf("           --verify   after -p#, read the program back and compare\n");
    platform::conPrintf(
        "           --record # append one JSON line per board operation to file #\n");
    platform::conPrintf(
        "           --reset S  reset the board by steps S before its wake-up: dtr, -dtr,\n"
        "                      rts, -rts, break:MS, wait:MS, comma apart\n");
    platform::conPrintf("           --reset-command C  reset the board by running command C\n");
    platform::conPrintf("           --after A  after -p#: boot (run the new program) or reset\n");
    platform::conPrintf(
        "           --rpc      answer JSON-RPC requests on standard input, one a line\n");
    platform::conPrintf("           --version  show the version\n");
    platform::conPrintf("           --help     request help screen (as -h)\n");
}
