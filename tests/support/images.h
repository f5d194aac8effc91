// Program image files for the tests: sections written with the image writer into a
// directory of the test's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct Section {
    std::uint32_t address;
    std::vector<std::uint32_t> words;
    std::int64_t claimed = -1;  // the size written, when not the count of `words`
};

// A section of `words` generated words (the pattern mkofp writes).
Section patternSection(std::uint32_t address, std::uint32_t words);
// Four small sections, then the program section of `programWords` words at 0x1000.
std::vector<Section> burnImage(std::uint32_t programWords);
// Writes the sections as hex text or raw bytes, then a zero size unless endMark is false.
void writeImage(const std::string& path, const std::vector<Section>& sections, bool hex,
                bool endMark = true);
// Writes `text` to `path` as it is.
void writeText(const std::string& path, const std::string& text);

// A fresh directory, removed with its files when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

  private:
    std::string dir_;
};

}  // namespace test
