// The settings record: its defaults, the command line, the settings print-out and the usage.
#include "frame/args.h"

#include <cstdlib>
#include <cstring>

#include "platform/console.h"

namespace {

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

// Appends `value` to `list` while it holds fewer than ten names; later ones are dropped.
void addName(FILE_NAMES* list, const char* value) {
    if (list->nNames < 0 || list->nNames >= kMaxFileNames) return;
    setText(list->name[list->nNames], value);
    ++list->nNames;
}

// The header is exactly 19 characters: padded with blanks, or cut.
void formHeader(char* header) {
    std::size_t n = std::strlen(header);
    while (n < kHeaderChars) header[n++] = ' ';
    header[kHeaderChars] = '\0';
}

// A decimal number as atoi reads it (blanks and a sign first, up to the first non-digit,
// none gives 0), kept in 16 bits. strtol saturates where atoi would overflow.
std::int16_t decimal16(const char* value) {
    long v = std::strtol(value, nullptr, 10);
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

    for (int i = 1; i < argc; ++i) {
        const char* s = argv[i];
        if (s == nullptr || s[0] != '-' || s[1] == '\0') continue;
        const char* value = s + 2;
        switch (s[1]) {
            case 'b':
                setText(arg->batchFile, value);
                break;
            case 'c':
                setText(arg->confFile, value);
                arg->sel_com_port = 9;
                break;
            case 'd':
                arg->debug = decimal16(value);
                break;
            case 'e':
                setText(arg->pgmFile, value);
                break;
            case 'f':
                addName(&arg->fNames, value);
                break;
            case 'h':
            case '?':
                arg->HELP = 1;
                break;
            case 'i':
                setText(arg->header, kHeaderChars, value);
                break;  // its first 18 characters
            case 'l':
                setText(arg->lineDevice, value);
                break;
            case 'n':
                arg->NOLOAD = 1;
                break;
            case 'p':
                setText(arg->burnFile, value);
                break;
            case 'q':
                arg->QUIET = 1;
                break;
            case 's':
                if (value[0] >= '1' && value[0] <= '4')
                    arg->sel_com_port = static_cast<std::int16_t>(value[0] - '0');
                break;
            case 't':
                if (value[0] == 'b') arg->sel_bin_file = 1;
                if (value[0] == 's') arg->sel_bin_file = 0;
                break;
            case 'x':
                setText(arg->dumpFile, value);
                break;
            case 'z':
                addName(&arg->comments, value);
                break;
            default:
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
