/*
 * Parses a file one line at a time, stopping at the first bad line.
 */
#include "support/json_lines.h"

#include <fstream>
#include <stdexcept>

namespace test {

std::vector<nlohmann::ordered_json> jsonLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<nlohmann::ordered_json> lines;
    for (std::string line; std::getline(in, line);) {
        // With exceptions off, a bad or blank line comes back discarded.
        lines.push_back(nlohmann::ordered_json::parse(line, nullptr, false));
        if (lines.back().is_discarded())
            throw std::runtime_error(path + ": a line that is no JSON: " + line);
    }
    return lines;
}

}  // namespace test
