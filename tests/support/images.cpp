/*
 * Builds images as sections of pattern words and writes them, binary or hex, through one
 * OfpWriter.
 */
#include "support/images.h"

#include <cstdio>
#include <stdexcept>

#include "ofpwrite.h"

namespace test {

Section patternSection(std::uint32_t address, std::uint32_t words) {
    Section s{address, {}};
    s.words.reserve(words);
    for (std::uint32_t k = 0; k < words; ++k) s.words.push_back(ofpPatternWord(address, k));
    return s;
}

// Four sections are fixed at 16 + 3 + 1 + 130 = 150 words, so a `programWords` of 100 gives 250
// words in all.
std::vector<Section> burnImage(std::uint32_t programWords) {
    return {patternSection(0x809800, 16), patternSection(0x809C00, 3), patternSection(0x809D00, 1),
            patternSection(0x809E00, 130), patternSection(0x1000, programWords)};
}

void writeImage(const std::string& path, const std::vector<Section>& sections, bool hex,
                bool endMark) {
    std::FILE* f = std::fopen(path.c_str(), hex ? "w" : "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    OfpWriter w = ofpWriter(f, hex);
    for (const Section& s : sections) {
        ofpPutSectionHead(w, std::uint32_t(s.words.size()), s.address);
        for (std::uint32_t word : s.words) ofpPutWord(w, word);
    }
    if (endMark) ofpPutWord(w, 0);
    // The writer was made on `f`, so it has to finish before the file is closed.
    ofpFinish(w);
    std::fclose(f);
}

}  // namespace test
