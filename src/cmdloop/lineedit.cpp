// The line editor's keys and its drawing on the prompt's row.
#include "cmdloop/lineedit.h"

#include <algorithm>

#include "cmdloop/layout.h"
#include "frame/screenio.h"
#include "platform/screen.h"

namespace {

// Edits one input line on the prompt's row, key by key. read draws the line and passes each key to
// press, which gives it to searchKey while a reverse search runs and to edit otherwise, then
// redraws until the line is entered or input ends. The line being edited is the entry at index_ of
// a private list, so walking the history and searching it only move index_ and cursor_. Completion
// lists and the search prompt borrow the message rows, and messagesUsed_ records that they must be
// blanked again.
constexpr int ctrl(char letter) {
    return letter & 0x1F;
}
constexpr int kBackspace = 0x7F;

// Bytes 0x80 to 0xFF count as text, each as one character and one column.
bool isText(int code) {
    return code >= 0x20 && code != kBackspace && code <= 0xFF;
}

void bell() {
    platform::screenBell();
}

std::size_t commonLength(const std::string& a, const std::string& b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return n;
}

}  // namespace

// The history is copied and an empty entry for the new line put behind it: three old lines give
// four entries, and index_ starts at 3. Changes to a recalled line therefore stay in this editor
// and leave the history itself alone.
LineEditor::LineEditor(std::int16_t row, std::int16_t column, std::size_t maxChars,
                       const std::vector<std::string>* history, const Completer* completer)
    : row_(row),
      column_(column),
      width_(static_cast<std::size_t>(std::max(1, platform::kScreenCols - column))),
      maxChars_(maxChars),
      completer_(completer) {
    if (history != nullptr) entries_ = *history;
    entries_.emplace_back();
    index_ = entries_.size() - 1;
}

// On the end of input `line` comes back empty, whatever had been typed.
bool LineEditor::read(std::string& line) {
    draw();
    Outcome outcome = Outcome::Editing;
    while (outcome == Outcome::Editing) outcome = press(platform::readKey());
    clearMessages();
    gotoXy(static_cast<std::int16_t>(row_ + 1), 0);
    line = outcome == Outcome::Entered ? text() : std::string();
    return outcome == Outcome::Entered;
}

LineEditor::Outcome LineEditor::press(platform::Key key) {
    const Outcome outcome = search_.active ? searchKey(key) : edit(key);
    if (outcome == Outcome::Editing) draw();
    return outcome;
}

LineEditor::Outcome LineEditor::edit(platform::Key key) {
    // Tab's list stands for the line it was made for: a Tab that lists shows it again.
    clearMessages();
    if (key.code < 0) return Outcome::Ended;
    std::string& s = line();
    if (key.extended) {  // any other sequence is taken whole and does nothing
        switch (key.code) {
            case platform::kLeft:
                if (cursor_ > 0) --cursor_;
                break;
            case platform::kRight:
                if (cursor_ < s.size()) ++cursor_;
                break;
            case platform::kHome:
                cursor_ = 0;
                break;
            case platform::kEnd:
                cursor_ = s.size();
                break;
            case platform::kDel:
                if (cursor_ < s.size()) s.erase(cursor_, 1);
                break;
            case platform::kUp:
                return edit(platform::Key{ctrl('P'), false});
            case platform::kDown:
                return edit(platform::Key{ctrl('N'), false});
            default:
                break;
        }
        return Outcome::Editing;
    }
    switch (const int c = key.code) {
        case '\n':
        case '\r':
            return Outcome::Entered;
        case ctrl('A'):
            cursor_ = 0;
            break;
        case ctrl('E'):
            cursor_ = s.size();
            break;
        case ctrl('B'):
            return edit(platform::Key{platform::kLeft, true});
        case ctrl('F'):
            return edit(platform::Key{platform::kRight, true});
        case ctrl('H'):
        case kBackspace:
            if (cursor_ > 0) s.erase(--cursor_, 1);
            break;
        case ctrl('D'):  // the end of input on an empty line, as the terminal has it
            if (s.empty()) return Outcome::Ended;
            return edit(platform::Key{platform::kDel, true});
        case ctrl('U'):
            kill(0, cursor_);
            break;
        case ctrl('K'):
            kill(cursor_, s.size());
            break;
        case ctrl('W'): {
            std::size_t from = cursor_;
            while (from > 0 && s[from - 1] == ' ') --from;
            while (from > 0 && s[from - 1] != ' ') --from;
            kill(from, cursor_);
            break;
        }
        case ctrl('Y'):
            insert(killed_);
            break;
        case ctrl('P'):
            if (index_ > 0)
                walk(index_ - 1);
            else
                bell();
            break;
        case ctrl('N'):
            if (index_ + 1 < entries_.size())
                walk(index_ + 1);
            else
                bell();
            break;
        case ctrl('R'):
            search_ = Search{true, {}, index_, index_, cursor_, false, cursor_};
            break;
        case '\t':
            complete();
            break;
        case platform::kEscKey:  // cancels the line
            s.clear();
            cursor_ = 0;
            break;
        default:
            if (isText(c)) insert(std::string(1, static_cast<char>(c)));
            break;
    }
    return Outcome::Editing;
}

LineEditor::Outcome LineEditor::searchKey(platform::Key key) {
    if (key.code < 0) return Outcome::Ended;
    // An extended key becomes -1 so that its code cannot pass for a control letter or text; it
    // falls through to the end and acts on the match.
    const int c = key.extended ? -1 : key.code;
    if (c == ctrl('G') || c == platform::kEscKey) {  // back to the line before the search
        index_ = search_.from;
        cursor_ = search_.cursor;
        endSearch();
        return Outcome::Editing;
    }
    if (c == ctrl('R')) {
        // Ctrl-R before any text is typed takes up the text of the last search; with text it goes
        // on to the next older entry.
        if (search_.text.empty()) {
            search_.text = lastSearch_;
            if (!search_.text.empty()) searchBack(search_.entry);
        } else if (search_.entry > 0) {
            searchBack(search_.entry - 1);
        } else {
            search_.failed = true;
            bell();
        }
        return Outcome::Editing;
    }
    if (c == ctrl('H') || c == kBackspace) {
        if (!search_.text.empty()) search_.text.pop_back();
        // A shorter text may match a newer entry than the present one, so the search starts over
        // from where it began.
        index_ = search_.from;
        cursor_ = search_.cursor;
        search_.entry = search_.from;
        search_.failed = false;
        if (!search_.text.empty()) searchBack(search_.from);
        return Outcome::Editing;
    }
    if (c >= 0 && isText(c)) {
        search_.text += static_cast<char>(c);
        // The entry shown is tried first, since it may still match the longer text.
        searchBack(search_.entry);
        return Outcome::Editing;
    }
    endSearch();  // any other key takes the match shown and does its own work on it
    return edit(key);
}

bool LineEditor::searchBack(std::size_t entry) {
    // The test comes before the decrement, so the unsigned index ends cleanly after 0: entry 2
    // tries 2, 1 and 0. When nothing matches, index_ and cursor_ stay on the last match.
    for (std::size_t i = entry + 1; i-- > 0;) {
        const std::size_t place = entries_[i].rfind(search_.text);
        if (place != std::string::npos) {
            search_.entry = index_ = i;
            cursor_ = place;
            search_.failed = false;
            return true;
        }
    }
    search_.failed = true;
    bell();
    return false;
}

void LineEditor::endSearch() {
    // Kept after a cancelled search too, for the next Ctrl-R.
    if (!search_.text.empty()) lastSearch_ = search_.text;
    search_.active = false;
    clearMessages();
}

void LineEditor::insert(const std::string& text) {
    if (line().size() + text.size() > maxChars_) {
        bell();  // refused whole: the answer is never cut later
        return;
    }
    line().insert(cursor_, text);
    cursor_ += text.size();
}

void LineEditor::kill(std::size_t from, std::size_t to) {
    // An empty range leaves killed_ alone, so Ctrl-U at the start of the line does not lose the
    // text killed before.
    if (from >= to) return;
    killed_ = line().substr(from, to - from);
    line().erase(from, to - from);
    cursor_ = from;
}

void LineEditor::walk(std::size_t entry) {
    index_ = entry;
    cursor_ = line().size();
}

// Replaces the word from c.start to the cursor with what all candidates have in common, and lists
// them when that adds nothing. With "data1" and "data2", "LM da" becomes "LM data" at the first
// Tab; the second Tab finds "data" already there and shows the list.
void LineEditor::complete() {
    const Candidates c = completer_ ? completer_->complete(line(), cursor_) : Candidates{};
    if (c.words.empty()) {
        bell();
        return;
    }
    std::string common = c.words.front();
    for (const std::string& w : c.words) common.resize(commonLength(common, w));
    const bool blankFollows = cursor_ < line().size() && line()[cursor_] == ' ';
    // A single match is finished with a blank, ready for the next token, unless it ends in '/',
    // where typing goes on inside the folder, or a blank already stands there.
    if (c.words.size() == 1 && common.back() != '/' && !blankFollows) common += ' ';
    const std::size_t typed = cursor_ - c.start;
    // A common part shorter than the typed text is not put in, as it would take characters away.
    if (common.size() >= typed && common != line().substr(c.start, typed)) {
        if (line().size() - typed + common.size() > maxChars_) {
            bell();
            return;
        }
        line().replace(c.start, typed, common);
        cursor_ = c.start + common.size();
    } else if (c.words.size() > 1) {
        listCandidates(c.shown);
    }
}

void LineEditor::listCandidates(const std::vector<std::string>& shown) {
    constexpr std::size_t kRows = kLastRow - kMessageRow + 1;
    std::size_t longest = 0;
    for (const std::string& s : shown) longest = std::max(longest, s.size());
    const std::size_t cell = std::min<std::size_t>(longest + 2, platform::kScreenCols);
    const std::size_t perRow = platform::kScreenCols / cell;
    const std::size_t room = perRow * kRows;
    // One cell is given up for the count of those left out. On 80 columns, names of up to 10
    // characters take cells of 12, 6 to a row and 24 in all; of 30 names 23 are shown, then "(7
    // more)".
    const std::size_t listed = shown.size() > room ? room - 1 : shown.size();
    clearMessageRows();
    messagesUsed_ = true;
    const auto place = [&](std::size_t i, std::int16_t& r, std::int16_t& col) {
        r = static_cast<std::int16_t>(kMessageRow + i / perRow);
        col = static_cast<std::int16_t>(i % perRow * cell);
    };
    std::int16_t r = 0;
    std::int16_t col = 0;
    for (std::size_t i = 0; i < listed; ++i) {
        place(i, r, col);
        print(shown[i].c_str(), r, col, kNormal);
    }
    if (listed < shown.size()) {
        place(listed, r, col);
        printFormatted(r, col, kNormal, "(%zu more)", shown.size() - listed);
    }
}

void LineEditor::clearMessages() {
    // Without this test, messages the editor did not write would be wiped from these rows.
    if (!messagesUsed_) return;
    clearMessageRows();
    messagesUsed_ = false;
}

void LineEditor::draw() {
    const std::string& s = text();
    // The row shows the cursor's part of the line, and as much of the line as fits.
    const std::size_t needed = s.size() + 1;  // the cursor may stand behind the last character
    // After a deletion the view moves back, so that no more of the row stands empty than the
    // cursor's place needs.
    scroll_ = std::min(scroll_, needed > width_ ? needed - width_ : 0);
    if (cursor_ < scroll_) scroll_ = cursor_;
    // With a width of 64 and the cursor behind 70 characters, scroll_ becomes 7: characters 7 to
    // 69 show and the cursor stands in the last column.
    if (cursor_ >= scroll_ + width_) scroll_ = cursor_ + 1 - width_;
    std::string shown = s.substr(std::min(scroll_, s.size()), width_);
    // The blanks overwrite what a longer line left on the row.
    shown.resize(width_, ' ');
    print(shown.c_str(), row_, column_, kNormal);
    if (search_.active) {
        const std::string what =
            std::string(search_.failed ? "(failed reverse-i-search)`" : "(reverse-i-search)`") +
            search_.text + "'";
        clearBlock(kMessageRow, 0, kMessageRow, kLastColumn, kNormal);
        print(what.c_str(), kMessageRow, kLoopMessageColumn, kReverse);
        messagesUsed_ = true;
    }
    // Comes last, because the search prompt is drawn on another row and the cursor belongs in the
    // line.
    gotoXy(row_, static_cast<std::int16_t>(column_ + (cursor_ - scroll_)));
}
