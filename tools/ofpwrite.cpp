/*
 * Turns 32-bit words into image bytes on a stdio stream, with section heads going through the same
 * word writer as data.
 */
#include "ofpwrite.h"

OfpWriter ofpWriter(std::FILE* file, bool hex) {
    return OfpWriter{file, hex, 0};
}

void ofpPutWord(OfpWriter& w, std::uint32_t word) {
    // 0x00001000 goes out as 00 10 00 00, in hex text as 00100000.
    for (int i = 0; i < 4; ++i, word >>= 8) {
        const unsigned byte = word & 0xFF;
        if (!w.hex) {
            std::putc(int(byte), w.file);
            continue;
        }
        std::fprintf(w.file, "%02X", byte);
        if (++w.pairsOnLine == 32) {
            std::putc('\n', w.file);
            w.pairsOnLine = 0;
        }
    }
}

void ofpPutSectionHead(OfpWriter& w, std::uint32_t words, std::uint32_t address) {
    ofpPutWord(w, words);
    ofpPutWord(w, address);
}

bool ofpFinish(OfpWriter& w) {
    if (w.hex && w.pairsOnLine != 0) std::putc('\n', w.file);
    w.pairsOnLine = 0;
    return std::fflush(w.file) == 0 && !std::ferror(w.file);
}

// Depends only on address + k: word 1 at 0x1000 equals word 0 at 0x1001.
std::uint32_t ofpPatternWord(std::uint32_t address, std::uint32_t k) {
    std::uint32_t x = (address + k) * 0x9E3779B1u;
    x ^= x >> 15;
    x *= 0x85EBCA77u;
    return x ^ (x >> 13);
}
