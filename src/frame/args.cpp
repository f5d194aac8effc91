// The settings record: its defaults, the command line, the settings print-out and the usage.
#include "frame/args.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/batchname.h"
#include "platform/console.h"

namespace {

// A warning about one argument, shown by its first 60 characters.
void warn(const char* arg, const char* why) {
    platform::errPrintf("quendar: warning: %.60s: %s\n", arg, why);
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

// Copies the name `value` of option `arg` into a field of `size` bytes. A name that does not fit
// is refused rather than cut: a cut name may open another file. False when refused.
bool setName(ARGS* a, char* field, std::size_t size, const char* arg, const char* value) {
    const std::size_t n = std::strlen(value);
    if (n > size - 1) {
        platform::errPrintf(
            "quendar: -%c: the name is %zu characters, more than the %zu it may "
            "have; refused\n",
            arg[1], n, size - 1);
        ++a->refused;
        return false;
    }
    setText(field, size, value);
    return true;
}

template <std::size_t N>
void setName(ARGS* a, char (&field)[N], const char* arg, const char* value) {
    setName(a, field, N, arg, value);
}

// Appends `value` to `list` while it holds fewer than ten entries; later ones are dropped with
// a warning. File names that do not fit are refused, comments are cut to fit.
void addName(ARGS* a, FILE_NAMES* list, const char* arg, const char* value, bool isFileName) {
    if (list->nNames < 0 || list->nNames >= kMaxFileNames) {
        warn(arg, "ten are held already; dropped");
        return;
    }
    char* entry = list->name[list->nNames];
    if (isFileName) {
        if (!setName(a, entry, kFileNameChars + 1, arg, value)) return;
    } else {
        if (std::strlen(value) > kFileNameChars) warn(arg, "comment cut to 50 characters");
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

// A decimal number as atoi reads it (blanks and a sign first, up to the first non-digit,
// none gives 0), kept in 16 bits. strtol saturates where atoi would overflow. `whole` tells
// whether the value was a number and nothing else (an empty one counts as whole: 0).
std::int16_t decimal16(const char* value, bool& whole) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(value, &end, 10);
    whole = *value == '\0' ||
            (end != value && *end == '\0' && errno == 0 && v >= INT16_MIN && v <= INT16_MAX);
    if (end == value) v = 0;
    return static_cast<std::int16_t>(static_cast<unsigned long>(v) & 0xFFFFu);
}

void printNames(const FILE_NAMES& list, const char* none, const char* each) {
    if (list.nNames == 0) {
        platform::errPrintf("%s", none);
        return;
    }
    for (int i = 0; i < list.nNames && i < kMaxFileNames; ++i)
        platform::errPrintf(each, i, list.name[i]);
}

void printSettings(const ARGS* a) {
    platform::errPrintf("Debug:  %d\n", a->debug);
    platform::errPrintf("Header: %s\n", a->header);
    if (a->NOLOAD) platform::errPrintf("NOLOAD\n");
    if (a->HELP) platform::errPrintf("HELP\n");
    if (a->QUIET) platform::errPrintf("QUIET\n");
    if (a->batchFile[0]) platform::errPrintf("Batch file:  %s\n", a->batchFile);
    if (a->burnFile[0]) platform::errPrintf("Burn file:  %s\n", a->burnFile);
    printNames(a->fNames, "No file name arguments\n", "File name %d: %s\n");
    printNames(a->comments, "No EEPROM comments\n", "Comment %d: %s\n");
    platform::errPrintf("Config/Comm file:  %s\n", a->confFile);
    platform::errPrintf("Dump file:  %s\n", a->dumpFile);
    platform::errPrintf("Exec file:  %s\n", a->pgmFile);
    platform::errPrintf(a->sel_bin_file == 1 ? "Assume .bin input file\n"
                                             : "Assume .ser input file\n");
    platform::errPrintf("Port: %d\n", a->sel_com_port);
    if (a->lineDevice[0]) platform::errPrintf("Line device:  %s\n", a->lineDevice);
}

}  // namespace

void Config_IO(ARGS* a) {
    setText(a->confFile, "QUENDAR.CNF");
    setText(a->dumpFile, "QND.DMP");
    setText(a->header, "QUENDAR");
}

void extractArgs(ARGS* arg, std::int16_t argc, const char* const* argv) {
    arg->mem.nBlocks = 0;
    arg->eepBlks.numEepBlks = 0;
    arg->fNames.nNames = 0;
    arg->comments.nNames = 0;
    arg->batchFile[0] = '\0';
    arg->burnFile[0] = '\0';
    arg->pgmFile[0] = '\0';
    arg->lineDevice[0] = '\0';
    arg->sel_bin_file = 0;
    arg->sel_com_port = 0;
    arg->NOLOAD = 0;
    arg->HELP = 0;
    arg->QUIET = 0;
    arg->debug = -1;
    arg->VERSION = 0;
    arg->refused = 0;

    for (int i = 1; i < argc; ++i) {
        const char* s = argv[i];
        if (s == nullptr) continue;
        if (s[0] != '-') {
            warn(s, "not an option (options begin with '-'); ignored");
            continue;
        }
        if (std::strcmp(s, "--help") == 0) {
            arg->HELP = 1;
            continue;
        }
        if (std::strcmp(s, "--version") == 0) {
            arg->VERSION = 1;
            continue;
        }
        const char* value = s + 2;
        switch (s[1]) {
            case 'b':
                if (!refuseBatchName(arg, value)) setName(arg, arg->batchFile, s, value);
                break;
            case 'c':
                setName(arg, arg->confFile, s, value);
                arg->sel_com_port = 9;
                break;
            case 'd': {
                bool whole = true;
                arg->debug = decimal16(value, whole);
                if (!whole) {
                    char why[80];
                    std::snprintf(why, sizeof why,
                                  "not a number from -32768 to 32767; debug level %d taken",
                                  int(arg->debug));
                    warn(s, why);
                }
                break;
            }
            case 'e':
                setName(arg, arg->pgmFile, s, value);
                break;
            case 'f':
                addName(arg, &arg->fNames, s, value, true);
                break;
            case 'h':
            case '?':
                arg->HELP = 1;
                break;
            case 'i':
                setText(arg->header, kHeaderChars, value);
                break;  // its first 18 characters
            case 'l':
                if (value[0] == '\0') {
                    platform::errPrintf(
                        "quendar: -l: no device named (write it right after the letter, as in "
                        "-l/dev/ttyUSB0)\n");
                    ++arg->refused;
                } else {
                    setName(arg, arg->lineDevice, s, value);
                }
                break;
            case 'n':
                arg->NOLOAD = 1;
                break;
            case 'p':
                setName(arg, arg->burnFile, s, value);
                break;
            case 'q':
                arg->QUIET = 1;
                break;
            case 's':
                if (value[0] >= '1' && value[0] <= '4')
                    arg->sel_com_port = static_cast<std::int16_t>(value[0] - '0');
                else
                    warn(s, "the port selection is 1, 2, 3 or 4; ignored");
                break;
            case 't':
                if (value[0] == 'b') arg->sel_bin_file = 1;
                if (value[0] == 's') arg->sel_bin_file = 0;
                if (value[0] != 'b' && value[0] != 's')
                    warn(s, "the file type is b (raw .bin) or s (hex text .ser); ignored");
                break;
            case 'x':
                setName(arg, arg->dumpFile, s, value);
                break;
            case 'z':
                addName(arg, &arg->comments, s, value, false);
                break;
            default:
                warn(s, "unknown option; ignored");
                break;
        }
    }
    formHeader(arg->header);
    if (arg->debug >= 0) printSettings(arg);
}

void printUsage(const ARGS* a) {
    const bool quendar = std::strncmp(a->header, "QUENDAR", 7) == 0;
    platform::conPrintf("Usage:   %s [options]\n", a->header);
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
}
