// check_layers ROOT: holds every source file of the tree at ROOT against the table of layers
// in ROOT/HACKING.md; prints each include that runs upward or sideways as file:line and
// exits 1 when there is one.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "layers.h"

namespace fs = std::filesystem;

namespace {

// The folders that hold the tool's, the simulator's and the tests' sources.
constexpr const char* kSourceFolders[] = {"src", "sim", "tests", "tools", "bench", "fuzz"};

bool isSource(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".h" || ext == ".cpp";
}

bool readWhole(const fs::path& p, std::string& text) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::stringstream buf;
    buf << in.rdbuf();
    text = buf.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: check_layers ROOT\n";
        return 2;
    }
    const fs::path root = argv[1];
    std::vector<std::string> errors;
    std::string hacking;
    if (!readWhole(root / "HACKING.md", hacking)) {
        std::cerr << (root / "HACKING.md").string() << ": cannot be read\n";
        return 2;
    }
    const std::vector<layers::Row> rows = layers::readTable(hacking, "HACKING.md", errors);

    std::vector<fs::path> files;
    for (const char* folder : kSourceFolders) {
        if (!fs::is_directory(root / folder)) continue;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / folder))
            if (e.is_regular_file() && isSource(e.path())) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        std::string text;
        const std::string rel = fs::relative(f, root).generic_string();
        if (!readWhole(f, text)) {
            errors.push_back(rel + ":1: cannot be read");
            continue;
        }
        const fs::path dir = f.parent_path();
        layers::checkFile(
            rows, rel, text, [&](const std::string& name) { return fs::exists(dir / name); },
            errors);
    }
    for (const std::string& e : errors) std::cerr << e << "\n";
    if (!errors.empty()) return 1;
    std::cout << files.size() << " files keep to the layers of HACKING.md\n";
    return 0;
}
