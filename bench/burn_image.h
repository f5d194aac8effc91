// What the burn benchmarks share: their options and the image they burn.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "ofpwrite.h"

namespace bench {

struct BurnOptions {
    std::uint32_t words = 65536;  // the program section's words
    int burnMs = 2;               // the board's write time per burn packet
};

// --words N and --burn-ms N; anything else ends `program` with its name.
inline BurnOptions burnOptions(const char* program, int argc, char** argv) {
    BurnOptions o;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--words") == 0)
            o.words = std::uint32_t(std::atol(argv[i + 1]));
        else if (std::strcmp(argv[i], "--burn-ms") == 0)
            o.burnMs = std::atoi(argv[i + 1]);
        else
            fail(program, std::string("unknown option ") + argv[i]);
    }
    return o;
}

// Writes five sections, the fifth the program of `words` words, to `path`; the program's
// words.
inline std::vector<std::uint32_t> writeBurnImage(const char* program, const std::string& path,
                                                 std::uint32_t words) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fail(program, "cannot write " + path);
    OfpWriter w = ofpWriter(f, false);
    const std::uint32_t small[4][2] = {
        {0x809800, 16}, {0x809C00, 8}, {0x809D00, 4}, {0x809E00, 32}};
    for (const auto& s : small) {
        ofpPutSectionHead(w, s[1], s[0]);
        for (std::uint32_t k = 0; k < s[1]; ++k) ofpPutWord(w, ofpPatternWord(s[0], k));
    }
    std::vector<std::uint32_t> programWords;
    programWords.reserve(words);
    ofpPutSectionHead(w, words, 0x1000);
    for (std::uint32_t k = 0; k < words; ++k) {
        programWords.push_back(ofpPatternWord(0x1000, k));
        ofpPutWord(w, programWords.back());
    }
    ofpPutWord(w, 0);
    if (!ofpFinish(w)) fail(program, "cannot write " + path);
    std::fclose(f);
    return programWords;
}

}  // namespace bench
