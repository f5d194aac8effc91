// The layering check: HACKING.md's table of layers, read as data, and the quoted #include
// lines of every source file held against it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace layers {

// One row of the table: the folder (or file) it governs and the include paths it may use.
struct Row {
    std::string folder;                // "src/link/", "src/main.cpp", "tests/sim/"
    std::string own;                   // include prefix of its own headers ("link/"), or ""
    std::vector<std::string> allowed;  // include prefixes ("frame/") and exact headers
    std::string mayUse;                // the cell as written, for the messages
};

// Reads the table under the heading "## The layers" of `text` (read from `name`); an
// unreadable row or an unknown word in "may use" goes into `errors` as "name:line: ...".
std::vector<Row> readTable(const std::string& text, const std::string& name,
                           std::vector<std::string>& errors);

// Checks the quoted includes of the file at `path` (relative to the tree's root) holding
// `text`; `besideExists` says whether a header named without a folder stands beside it.
// Each include that its row does not allow, and a file that no row covers, go into `errors`
// as "path:line: ...".
void checkFile(const std::vector<Row>& rows, const std::string& path, const std::string& text,
               const std::function<bool(const std::string&)>& besideExists,
               std::vector<std::string>& errors);

}  // namespace layers
