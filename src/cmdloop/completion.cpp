// Tab's candidates: mnemonics from the command table, names from the file system.
#include "cmdloop/completion.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "cmdloop/commands.h"

namespace {

// The prompts that ask for a file name; each takes it as its first word.
constexpr const char* kFilePrompts[] = {
    "File name: ", "Load file: ", "Store file: ", "Batch Filename : ", "Filename : "};

// Touches only a to z; digits, punctuation and bytes past ASCII come back unchanged.
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The recognised mnemonics that begin with `typed`, letters compared regardless of case.
Candidates mnemonicCandidates(const std::string& typed) {
    Candidates c;
    for (const COMMAND& row : commandTable) {
        // Bit 0 of targets must be set, the same test that HE's list applies.
        if (!(row.targets & 1)) continue;
        const std::string name = row.cmd;
        // Must come before std::equal, which reads as many characters from name as typed holds.
        if (typed.size() > name.size()) continue;
        if (std::equal(typed.begin(), typed.end(), name.begin(),
                       [](char a, char b) { return upper(a) == b; }))
            c.words.push_back(name);
    }
    // std::unique drops only neighbours, so the sort has to come first for a mnemonic with several
    // rows to be offered once.
    std::sort(c.words.begin(), c.words.end());
    c.words.erase(std::unique(c.words.begin(), c.words.end()), c.words.end());
    c.shown = c.words;
    return c;
}

// The file word of a command line whose first word is `command`; 0 when it has none.
std::size_t fileWordOf(const std::string& command) {
    std::string name;
    for (std::size_t i = 0; i < command.size() && i < 2; ++i) name += upper(command[i]);
    for (const COMMAND& row : commandTable) {
        if (name == row.cmd) return row.fileWord;
    }
    return 0;
}

bool typableName(const char* name) {
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 names, don't compare as negative
    // and fail the blank test.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        if (*p <= ' ' || *p == 0x7F) return false;
    }
    return true;
}

}  // namespace

Candidates pathCandidates(const std::string& word) {
    Candidates c;
    // "logs/ab" splits into folder "logs/" and part "ab"; "ab" alone has an empty folder, and
    // "logs/" an empty part that matches each name not hidden.
    const std::size_t slash = word.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : word.substr(0, slash + 1);
    const std::string part = word.substr(folder.size());
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    // A folder that can't be opened gives an empty list, not an error.
    if (dir == nullptr) return c;
    std::vector<std::pair<std::string, std::string>> found;  // (word, shown)
    while (const dirent* e = readdir(dir)) {
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (name[0] == '.' && (part.empty() || part[0] != '.')) continue;
        if (std::strncmp(name, part.c_str(), part.size()) != 0 || !typableName(name)) continue;
        struct stat info {};
        const std::string path = folder + name;
        // stat follows links, so a link to a folder also gets its '/'; when stat fails the name is
        // offered as a plain file.
        const bool isFolder = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        const std::string shown = isFolder ? std::string(name) + "/" : std::string(name);
        found.emplace_back(folder + shown, shown);
    }
    closedir(dir);
    // Sorting the pairs keeps each word beside its shown form when they are split into two lists.
    std::sort(found.begin(), found.end());
    for (auto& [w, s] : found) {
        c.words.push_back(std::move(w));
        c.shown.push_back(std::move(s));
    }
    return c;
}

Completer::Completer(const char* display, bool commandPrompt)
    : commandPrompt_(commandPrompt),
      filePrompt_(std::any_of(std::begin(kFilePrompts), std::end(kFilePrompts),
                              [&](const char* p) { return std::strcmp(p, display) == 0; })) {}

Candidates Completer::complete(const std::string& line, std::size_t cursor) const {
    cursor = std::min(cursor, line.size());
    // The search starts one before the cursor, since a blank under the cursor lies behind the
    // word. At cursor 0 the subtraction would wrap, so the result is ignored there and start is 0.
    const std::size_t blank = line.rfind(' ', cursor == 0 ? std::string::npos : cursor - 1);
    const std::size_t start = cursor == 0 || blank == std::string::npos ? 0 : blank + 1;
    // The words before this one.
    std::size_t before = 0;
    std::string first;
    // For "SM 0 10 da" with the cursor at 10, start is 8 and three words stand before it; SM's
    // file word is 3, so "da" is completed as a path.
    for (std::size_t i = 0; i < start;) {
        while (i < start && line[i] == ' ') ++i;
        // The cap at start also covers find returning npos; after trailing blanks end equals i,
        // and no empty word is counted.
        const std::size_t end = std::min(line.find(' ', i), start);
        if (end > i) {
            if (before == 0) first = line.substr(i, end - i);
            ++before;
        }
        i = end;
    }
    const std::string word = line.substr(start, cursor - start);
    Candidates c;
    if (commandPrompt_ && before == 0) {
        c = mnemonicCandidates(word);
    } else if ((commandPrompt_ && before == fileWordOf(first) && before > 0) ||
               (filePrompt_ && before == 0)) {
        c = pathCandidates(word);
    }
    // Set last because both candidate functions leave start at 0.
    c.start = start;
    return c;
}
