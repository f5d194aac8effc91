// Program image files for the tests: sections written with the image writer (into a
// test::TempDir, which comes with this header).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_files.h"

namespace test {

struct Section {
    std::uint32_t address;
    std::vector<std::uint32_t> words;
};

// A section of `words` generated words (the pattern mkofp writes).
Section patternSection(std::uint32_t address, std::uint32_t words);
// Four small sections, then the program section of `programWords` words at 0x1000.
std::vector<Section> burnImage(std::uint32_t programWords);
// Writes the sections as hex text or raw bytes, then a zero size unless endMark is false.
void writeImage(const std::string& path, const std::vector<Section>& sections, bool hex,
                bool endMark = true);

}  // namespace test
