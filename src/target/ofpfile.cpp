#include "target/ofpfile.h"

#include <cstring>

#include "frame/fatal.h"
#include "platform/console.h"

std::int16_t sel_bin_file = 0;

namespace {

// The reader's one way out: once the image is short or garbled no operation can finish.
// The status is the -1 of the tool's design as the process reports it.
constexpr int kReaderStatus = 255;

[[noreturn]] void endOfFile() {
    char message[48];
    std::snprintf(message, sizeof message, "Error - unexpected end of file %d .", EOF);
    fatalEnd(kReaderStatus, message);
}

int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool lineBreak(int c) {
    return c == '\r' || c == '\n';
}

// Line breaks may stand before a pair; a break as its second character ends a one-digit pair.
std::uint8_t hexByte(std::FILE* f) {
    int hi;
    do hi = std::getc(f);
    while (lineBreak(hi));
    if (hi == EOF) endOfFile();
    int lo = std::getc(f);
    if (lo == EOF) endOfFile();
    if (hexValue(hi) < 0 || (hexValue(lo) < 0 && !lineBreak(lo))) {
        char message[48];
        std::snprintf(message, sizeof message, "Error - not a hex pair: 0x%02X 0x%02X .",
                      unsigned(hi), unsigned(lo));
        fatalEnd(kReaderStatus, message);
    }
    return std::uint8_t(lineBreak(lo) ? hexValue(hi) : hexValue(hi) * 16 + hexValue(lo));
}

std::uint32_t readWord(std::FILE* f) {
    std::uint8_t b[4];
    Read_file_bytes(f, b, 4);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

}  // namespace

std::int16_t openOfpFile(std::FILE** oFile, const char* filename) {
    if (std::strstr(filename, ".ser")) {
        sel_bin_file = 0;
    } else if (std::strstr(filename, ".bin")) {
        sel_bin_file = 1;
    }
    *oFile = std::fopen(filename, sel_bin_file ? "rb" : "r");
    return *oFile ? 0 : -1;
}

std::int16_t Get_1_byte(std::FILE* ofp_file, std::uint8_t* outbuf) {
    if (sel_bin_file) {
        int c = std::getc(ofp_file);
        if (c == EOF) endOfFile();
        *outbuf = std::uint8_t(c);
    } else {
        *outbuf = hexByte(ofp_file);
    }
    return 0;
}

void Read_file_bytes(std::FILE* ofp_file, void* outbuf, std::int16_t num_bytes) {
    auto* out = static_cast<std::uint8_t*>(outbuf);
    for (std::int16_t i = 0; i < num_bytes; ++i) Get_1_byte(ofp_file, out + i);
}

void Skip_file_bytes(std::FILE* ofp_file, std::uint32_t num_bytes) {
    std::uint8_t dropped;
    for (std::uint32_t i = 0; i < num_bytes; ++i) Get_1_byte(ofp_file, &dropped);
}

std::uint32_t Position_to_OFP_segment(std::FILE* ofp_file, std::int16_t debug) {
    std::uint32_t seg_size = 0;
    for (int seg_num = 1; seg_num <= OFP_SEG; ++seg_num) {
        seg_size = readWord(ofp_file);
        if (debug > 0)
            platform::conPrintf("\nseg %3d    size %8lx hex", seg_num,
                                static_cast<unsigned long>(seg_size));
        // The address, then (before the program section) the data, word by word: a size
        // near 2^32 must run into the end of the file, not wrap to a short skip.
        Skip_file_bytes(ofp_file, 4);
        if (seg_num != OFP_SEG)
            for (std::uint32_t w = 0; w < seg_size; ++w) Skip_file_bytes(ofp_file, 4);
    }
    return seg_size;
}
