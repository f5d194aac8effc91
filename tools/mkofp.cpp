// mkofp: makes a program image from a list of sections.
//
//   mkofp [-n] [--] IMAGE SECTION...     mkofp --help | --version
//
// IMAGE whose own name (not its directory) contains ".ser" is written as hex text, else one
// containing ".bin" as raw bytes: the rule quendar reads them by. Each SECTION is
//   ADDR=FILE    the words of the raw file FILE (its length a multiple of 4) at word address ADDR
//   ADDR:COUNT   COUNT generated pattern words at ADDR
// with ADDR in hex (a 24-bit word address, at most FFFFFF) and COUNT in decimal (or 0x hex). The
// image ends with a zero size, which load-and-run needs and burn ignores; -n leaves it out. The
// fifth section is the program that a burn writes into the EEPROM.
#include <getopt.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ofpwrite.h"

namespace {

struct Section {
    std::uint32_t address;
    std::uint32_t words;
    std::string file;  // empty: generated words
};

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: mkofp [-n] [--] IMAGE SECTION...\n"
                 "  IMAGE      a name containing .ser (hex text) or .bin (raw bytes)\n"
                 "  SECTION    ADDR=FILE  words of raw FILE at word address ADDR (hex,\n"
                 "                        at most FFFFFF)\n"
                 "             ADDR:COUNT COUNT pattern words at ADDR\n"
                 "  -n         no zero size after the last section\n"
                 "  --help     this text\n"
                 "  --version  the version\n");
}

// A command line mkofp cannot use: the line that says why, and where help is.
int usageError(const std::string& why) {
    std::fprintf(stderr, "mkofp: %s\nTry 'mkofp --help'.\n", why.c_str());
    return 2;
}

constexpr int kVersionOption = 256;
const option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

bool parseNumber(const char* text, int base, std::uint32_t& value) {
    if (*text == '\0') return false;
    char* end;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, base);
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull || *text == '-') return false;
    value = std::uint32_t(v);
    return true;
}

constexpr std::uint32_t kMaxAddress = 0xFFFFFF;  // the target's word addresses are 24-bit

bool parseSection(const char* arg, Section& s) {
    const char* sep = std::strpbrk(arg, "=:");
    if (!sep) return false;
    const std::string addr(arg, sep);
    if (!parseNumber(addr.c_str(), 16, s.address)) return false;
    if (s.address > kMaxAddress) {
        std::fprintf(stderr, "mkofp: address %s is above FFFFFF, the last word address\n",
                     addr.c_str());
        return false;
    }
    if (*sep == ':') return parseNumber(sep + 1, 0, s.words);
    s.file = sep + 1;
    std::FILE* f = std::fopen(s.file.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "mkofp: %s: %s\n", s.file.c_str(), std::strerror(errno));
        return false;
    }
    std::fseek(f, 0, SEEK_END);
    const long bytes = std::ftell(f);
    std::fclose(f);
    if (bytes < 0 || bytes % 4 != 0 || bytes / 4 > 0xFFFFFFFFL) {
        std::fprintf(stderr, "mkofp: %s: length is not a whole number of 32-bit words\n",
                     s.file.c_str());
        return false;
    }
    s.words = std::uint32_t(bytes / 4);
    return true;
}

bool putSection(OfpWriter& w, const Section& s) {
    ofpPutSectionHead(w, s.words, s.address);
    if (s.file.empty()) {
        for (std::uint32_t k = 0; k < s.words; ++k) ofpPutWord(w, ofpPatternWord(s.address, k));
        return true;
    }
    std::FILE* f = std::fopen(s.file.c_str(), "rb");
    if (!f) return false;
    unsigned char b[4];
    std::uint32_t k = 0;
    for (; k < s.words && std::fread(b, 1, 4, f) == 4; ++k)
        ofpPutWord(w, std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                          std::uint32_t(b[3]) << 24);
    std::fclose(f);
    return k == s.words;
}

}  // namespace

int main(int argc, char** argv) {
    bool endMark = true;
    opterr = 0;  // the messages are ours
    // '+': the image and the sections follow the options; a section never reads as one.
    for (int opt; (opt = getopt_long(argc, argv, "+:nh", kOptions, nullptr)) != -1;) {
        const std::string given = argv[optind - 1];
        switch (opt) {
            case 'n':
                endMark = false;
                break;
            case 'h':
                usage(stdout);
                return 0;
            case kVersionOption:
                std::puts("mkofp V104 R1 011101");  // the release of quendar it comes with
                std::puts(
                    "Copyright (c) 2026 the quendar authors. MIT License: see the LICENSE file; NO "
                    "WARRANTY.");
                return 0;
            default:
                if (optopt != 0 && optopt < 256 && optopt != 'h')
                    return usageError(std::string("unknown option '-") + char(optopt) + "'");
                if (optopt != 0)
                    return usageError("option '" + given.substr(0, given.find('=')) +
                                      "' takes no value");
                return usageError("unknown or ambiguous option '" + given + "'");
        }
    }
    int argi = optind;
    if (argc - argi < 2) {
        usage(stderr);
        return 2;
    }
    const char* image = argv[argi++];
    const char* slash = std::strrchr(image, '/');
    const char* own = slash ? slash + 1 : image;
    bool hex;
    if (std::strstr(own, ".ser")) {
        hex = true;
    } else if (std::strstr(own, ".bin")) {
        hex = false;
    } else {
        std::fprintf(stderr, "mkofp: %s: the file's name must contain .ser or .bin\n", image);
        return 2;
    }
    std::vector<Section> sections;
    for (; argi < argc; ++argi) {
        Section s{};
        if (!parseSection(argv[argi], s))
            return usageError(std::string("bad section '") + argv[argi] + "'");
        sections.push_back(s);
    }

    std::FILE* out = std::fopen(image, hex ? "w" : "wb");
    if (!out) {
        std::fprintf(stderr, "mkofp: %s: %s\n", image, std::strerror(errno));
        return 1;
    }
    OfpWriter w = ofpWriter(out, hex);
    bool good = true;
    for (const Section& s : sections) good = good && putSection(w, s);
    if (endMark) ofpPutWord(w, 0);
    good = ofpFinish(w) && good;
    good = std::fclose(out) == 0 && good;
    if (!good) {
        std::fprintf(stderr, "mkofp: %s: could not write the image\n", image);
        std::remove(image);
        return 1;
    }
    if (sections.size() < 5)
        std::fprintf(stderr,
                     "mkofp: note: %zu section%s; a burn needs five (the fifth is the program)\n",
                     sections.size(), sections.size() == 1 ? "" : "s");
    return 0;
}
