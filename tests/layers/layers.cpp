// The layering check.
#include "layers.h"

#include <algorithm>
#include <sstream>

namespace layers {
namespace {

// Reads the table of layers out of Markdown text and holds a file's quoted includes against it.
// readTable takes two passes, because a row may name a layer whose own row stands further down:
// the first collects rows and layer names, the second turns the "may use" words into include
// prefixes and exact headers. checkFile then finds the row that governs a file and tests its
// includes one by one. Both append their messages to the caller's list and leave what it already
// holds.
std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// The cells of a table line "| a | b |", trimmed.
std::vector<std::string> cells(const std::string& line) {
    std::vector<std::string> out;
    // Each bar closes one cell and opens the next, so "| a | b |" gives "a" and "b"; text after
    // the last bar belongs to no cell.
    std::string::size_type start = line.find('|');
    while (start != std::string::npos) {
        const std::string::size_type next = line.find('|', start + 1);
        if (next == std::string::npos) break;
        out.push_back(trim(line.substr(start + 1, next - start - 1)));
        start = next;
    }
    return out;
}

// The first `backticked` word of a cell, or "".
std::string backticked(const std::string& cell) {
    const auto open = cell.find('`');
    // With no opening backtick `close` becomes npos too, so the one test below covers both missing
    // ends.
    const auto close = open == std::string::npos ? open : cell.find('`', open + 1);
    return close == std::string::npos ? "" : cell.substr(open + 1, close - open - 1);
}

// The items of a "may use" cell: separated by commas and "and", an "only" at the end dropped.
std::vector<std::string> items(const std::string& cell) {
    std::string text = cell;
    // The blanks around "and" are part of the match, so a name that merely contains those letters
    // is not split. "a, and b" becomes "a,,b", whose empty item is dropped below.
    for (std::string::size_type at; (at = text.find(" and ")) != std::string::npos;)
        text.replace(at, 5, ",");
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        item = trim(item);
        // " only" is five characters long: "`board/packet.h` only" leaves "`board/packet.h`".
        if (item.size() > 5 && item.ends_with(" only"))
            item = trim(item.substr(0, item.size() - 5));
        if (!item.empty()) out.push_back(item);
    }
    return out;
}

// Include prefix of a folder's own headers: src/link/ gives link/, tests/support/ support/,
// sim/ sim/; a row for one file has none.
std::string ownPrefix(const std::string& folder) {
    if (!folder.ends_with("/")) return "";
    // The size test returns a bare "src/" whole instead of as an empty prefix.
    for (const char* top : {"src/", "tests/"}) {
        if (folder.starts_with(top) && folder.size() > std::string(top).size())
            return folder.substr(std::string(top).size());
    }
    return folder;
}

bool allows(const Row& row, const std::string& include) {
    if (!row.own.empty() && include.starts_with(row.own)) return true;
    for (const std::string& a : row.allowed) {
        // The closing slash decides the kind of match: "frame/" admits any header below it,
        // "frame/records.h" admits just itself.
        if (a.ends_with("/") ? include.starts_with(a) : include == a) return true;
    }
    return false;
}

// The row that governs `path`: the longest folder it lies in, or its own file row.
const Row* rowFor(const std::vector<Row>& rows, const std::string& path) {
    const Row* best = nullptr;
    for (const Row& r : rows) {
        // Because the slash is part of the prefix, "src/link/" does not cover a path such as
        // "src/linker/a.cpp".
        const bool covers = r.folder.ends_with("/") ? path.starts_with(r.folder) : path == r.folder;
        // Of two rows with the same folder the first one wins, as only a longer one replaces it.
        if (covers && (best == nullptr || r.folder.size() > best->folder.size())) best = &r;
    }
    return best;
}

// The quoted header of an #include line, or "" for any other line.
std::string quotedInclude(const std::string& line) {
    std::string::size_type i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return "";
    // Blanks may stand before and after the '#', as the preprocessor allows.
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
    const auto open = line.find_first_not_of(" \t", i + 7);
    // An include in angle brackets ends here and is therefore never held against the table.
    if (open == std::string::npos || line[open] != '"') return "";
    const auto close = line.find('"', open + 1);
    return close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
}

}  // namespace

std::vector<Row> readTable(const std::string& text, const std::string& name,
                           std::vector<std::string>& errors) {
    // A row whose "may use" words are not resolved yet, with its line number kept for the messages
    // of the second pass.
    struct Pending {
        Row row;
        std::vector<std::string> words;
        int line;
    };
    std::vector<Pending> pending;
    std::vector<std::string> layerNames;
    bool inSection = false;
    // -1 until the header row is seen; still -1 at the end, it means that no table was found.
    int mayUseColumn = -1;
    std::stringstream in(text);
    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        if (line.starts_with("## ")) {
            // Any other "## " heading ends the section, so later tables are ignored; a "### "
            // heading does not.
            inSection = trim(line) == "## The layers";
            continue;
        }
        if (!inSection || !line.starts_with("|")) continue;
        const std::vector<std::string> c = cells(line);
        if (mayUseColumn < 0) {  // the header row
            for (std::size_t i = 0; i < c.size(); ++i)
                if (c[i] == "may use") mayUseColumn = int(i);
            if (mayUseColumn < 0) {
                errors.push_back(name + ":" + std::to_string(lineNo) +
                                 ": the table of layers has no \"may use\" column");
                return {};
            }
            continue;
        }
        if (c.empty() || c[0].starts_with("---")) continue;
        const std::string folder = backticked(c[0]);
        // The size is checked before the "may use" cell is read by index below.
        if (folder.empty() || int(c.size()) <= mayUseColumn) {
            errors.push_back(name + ":" + std::to_string(lineNo) +
                             ": a row needs a `folder` and a \"may use\" cell");
            continue;
        }
        Row row{folder, ownPrefix(folder), {}, c[std::size_t(mayUseColumn)]};
        // Only folders under src/ become layer names: "src/link/" gives "link". A folder such as
        // "sim/" gives none, so the bare word "sim" would be reported as unknown.
        if (folder.starts_with("src/") && folder.ends_with("/"))
            layerNames.push_back(row.own.substr(0, row.own.size() - 1));
        pending.push_back(Pending{row, items(row.mayUse), lineNo});
    }
    if (mayUseColumn < 0) errors.push_back(name + ": no table under \"## The layers\"");

    std::vector<Row> rows;
    for (Pending& p : pending) {
        for (const std::string& w : p.words) {
            const std::string path = backticked(w);
            if (!path.empty()) {
                // A path in backticks is taken as written and needs no row of its own.
                p.row.allowed.push_back(path);
            } else if (w == "every library") {
                for (const std::string& l : layerNames) p.row.allowed.push_back(l + "/");
            } else if (w == "libc") {
                // the C and C++ libraries: nothing quoted
            } else if (std::find(layerNames.begin(), layerNames.end(), w) != layerNames.end()) {
                p.row.allowed.push_back(w + "/");
            } else {
                errors.push_back(name + ":" + std::to_string(p.line) + ": \"" + w +
                                 "\" in \"may use\" is neither a layer nor a `path`");
            }
        }
        // A row with an unknown word is still kept, so its files stay covered by the words that
        // were understood.
        rows.push_back(p.row);
    }
    return rows;
}

void checkFile(const std::vector<Row>& rows, const std::string& path, const std::string& text,
               const std::function<bool(const std::string&)>& besideExists,
               std::vector<std::string>& errors) {
    const Row* row = rowFor(rows, path);
    if (row == nullptr) {
        errors.push_back(path + ":1: no row of the table of layers covers this file");
        return;
    }
    std::stringstream in(text);
    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        const std::string include = quotedInclude(line);
        if (include.empty()) continue;
        if (allows(*row, include)) continue;
        // Only a name without a slash can be excused by a header beside the file; "sub/x.h" must
        // be allowed by the row.
        if (include.find('/') == std::string::npos && besideExists(include)) continue;
        errors.push_back(path + ":" + std::to_string(lineNo) + ": #include \"" + include +
                         "\" is not for " + row->folder + ", which may use " + row->mayUse);
    }
}

}  // namespace layers
