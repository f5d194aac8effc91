/*
 * Turns a board into lines of text and back, and moves that text to and from disk. The writer
 * emits a magic line, the status, the counters, one line for each stored page and a closing end
 * line; the parser picks a branch by the first word of each line. Saving builds the whole text
 * before it touches the disk, and loading reads the whole file before it parses.
 */
#include "sim/core/state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qsim {

namespace {

constexpr const char* kMagic = "quendar-sim state 1";

struct NamedStore {
    const char* name;
    SparseBytes Board::*store;
};
// Writer and parser share this table, so a store's name here is part of the file format: renaming
// one makes earlier files fail as a bad page line.
constexpr NamedStore kStores[] = {{"ram", &Board::ram},
                                  {"prom", &Board::prom},
                                  {"drom", &Board::drom},
                                  {"serial", &Board::serial}};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads NAME=VALUE into `out`; false when `word` is not that.
bool keyValue(const std::string& word, const std::string& name, std::uint32_t& out) {
    // The size test comes first so that the index of '=' is inside the word. Testing for '=' keeps
    // "runs=5" from matching the name "run".
    return word.size() > name.size() && word.compare(0, name.size(), name) == 0 &&
           word[name.size()] == '=' && parseNumber(word.substr(name.size() + 1), out);
}

}  // namespace

std::string stateText(const Board& b) {
    std::string t = kMagic;
    t += "\nstatus";
    char buf[64];
    for (int i = 0; i < 24; ++i) {
        std::snprintf(buf, sizeof buf, " %s=0x%08X", kStatusFields[i], statusField(b.status, i));
        t += buf;
    }
    std::snprintf(buf, sizeof buf, "\nboard programs=%d runs=%d boots=%d", b.programCount, b.runs,
                  b.boots);
    t += buf;
    std::snprintf(buf, sizeof buf, " run=0x%08X pagemap=0x%08X\n", b.runAddr, b.pageMap);
    t += buf;
    static const char digits[] = "0123456789ABCDEF";
    for (const NamedStore& ns : kStores) {
        for (const auto& [index, page] : (b.*ns.store).pages) {
            // The number is the page's index, not a byte offset: page 0x1 holds bytes 4096 to
            // 8191.
            std::snprintf(buf, sizeof buf, "page %s 0x%llX ", ns.name,
                          static_cast<unsigned long long>(index));
            t += buf;
            for (std::uint8_t byte : page) {
                t += digits[byte >> 4];
                t += digits[byte & 15];
            }
            t += '\n';
        }
    }
    t += "end\n";
    return t;
}

bool parseState(const std::string& text, Board& b, std::string& err) {
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    // Returns false so that a caller can report and leave in one statement. For an empty text the
    // line number is still 0.
    auto fail = [&](const char* what) {
        err = "line " + std::to_string(lineNo) + ": " + what;
        return false;
    };
    // Set by the end line, which tells a complete file from one cut off between two page lines.
    bool ended = false;
    while (std::getline(in, line)) {
        ++lineNo;
        if (ended) return fail("text after the end");
        if (lineNo == 1) {
            if (line != kMagic) return fail("not a quendar-sim state file");
            continue;
        }
        std::istringstream words(line);
        std::string kind, word;
        words >> kind;
        if (kind == "status") {
            int seen = 0;
            while (words >> word) {
                std::size_t eq = word.find('=');
                std::uint32_t v;
                if (eq == std::string::npos || !parseNumber(word.substr(eq + 1), v) ||
                    !setStatusField(b.status, word.substr(0, eq), v))
                    return fail("bad status field");
                ++seen;
            }
            if (seen != 24) return fail("the status needs all 24 fields");
        } else if (kind == "board") {
            std::uint32_t v[5];
            const char* names[5] = {"programs", "runs", "boots", "run", "pagemap"};
            // The five words must come in exactly this order, the one stateText writes.
            for (int i = 0; i < 5; ++i)
                if (!(words >> word) || !keyValue(word, names[i], v[i]))
                    return fail("bad board line");
            b.programCount = std::int32_t(v[0]);
            b.runs = std::int32_t(v[1]);
            b.boots = std::int32_t(v[2]);
            b.runAddr = v[3];
            b.pageMap = v[4];
        } else if (kind == "page") {
            std::string name, index, bytes;
            words >> name >> index >> bytes;
            SparseBytes* store = nullptr;
            for (const NamedStore& ns : kStores)
                if (name == ns.name) store = &(b.*ns.store);
            std::uint32_t at;
            // Each byte takes two hex digits, so the data word must be 8192 characters long; this
            // also keeps the indexing below in range.
            if (!store || !parseNumber(index, at) || bytes.size() != kSparsePage * 2)
                return fail("bad page line");
            // Creates the page if it is absent; the loop then overwrites all of it, so the store's
            // fill byte plays no part. Pages the board already holds and the text does not name
            // stay, so the caller should pass a fresh board.
            auto& page = store->pages[at];
            for (std::size_t i = 0; i < kSparsePage; ++i) {
                int hi = hexDigit(bytes[2 * i]), lo = hexDigit(bytes[2 * i + 1]);
                if (hi < 0 || lo < 0) return fail("bad page data");
                page[i] = std::uint8_t(hi << 4 | lo);
            }
        } else if (kind == "end") {
            ended = true;
        } else {
            return fail("unknown line");
        }
        // The status loop has already used up its line, so this catches words left over after the
        // board fields or after "end".
        if (kind != "page" && words >> word) return fail("extra words");
    }
    if (!ended) return fail("the file ends before its end line");
    return true;
}

bool loadStateFile(const std::string& path, Board& b, std::string& err) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        err = path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    // An empty file leaves the text empty, and parseState then refuses it for want of an end line.
    text << f.rdbuf();
    if (!parseState(text.str(), b, err)) {
        err = path + ": " + err;
        return false;
    }
    return true;
}

bool saveStateFile(const std::string& path, const Board& b, std::string& err) {
    // The temporary file sits beside the target because rename cannot cross file systems.
    std::string tmp = path + ".tmp";
    std::string text = stateText(b);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    // A write may take only part of the text, so each round goes on from what is done. An
    // interrupted call is retried; a return of zero counts as failure, or the loop could spin.
    for (std::size_t done = 0; ok && done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += std::size_t(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    ok = ok && ::fsync(fd) == 0;
    // Kept now because close and unlink may overwrite errno; a failed close replaces it only when
    // nothing failed earlier.
    int saved = errno;
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        err = path + ": " + std::strerror(saved);
    }
    return ok;
}

}  // namespace qsim
