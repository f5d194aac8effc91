// Files of JSON Lines, as the operation record writes them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace test {

// Each line of the file at `path` parsed, in order (none when it cannot be read); throws,
// naming the line, at one that is no JSON.
std::vector<nlohmann::ordered_json> jsonLines(const std::string& path);

}  // namespace test
