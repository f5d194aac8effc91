// The loop's line editor: a prompt's answer typed key by key on the prompt's row of the
// screen model, with the cursor keys, the kill and yank keys, the command history with its
// reverse search, and Tab completion. Lines longer than the row scroll within it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cmdloop/completion.h"
#include "platform/keyboard.h"

class LineEditor {
  public:
    // What a key did to the line.
    enum class Outcome { Editing, Entered, Ended };

    // Edits on `row` from `column` (behind the prompt) a line of at most `maxChars`;
    // `history` (oldest first) is walked with Up and Down and searched with Ctrl-R, none when
    // nullptr; `completer` answers Tab, none when nullptr. Both must outlive the editor.
    LineEditor(std::int16_t row, std::int16_t column, std::size_t maxChars,
               const std::vector<std::string>* history, const Completer* completer);

    // Reads keys until the line is entered (true, the line in `line`) or input ends (Ctrl-D
    // on an empty line, or the keyboard's end: false, `line` empty). The cursor is left at
    // the start of the next row, as a typed line's Enter leaves it.
    bool read(std::string& line);
    // Takes one key and draws the line as it now stands.
    Outcome press(platform::Key key);
    // The line as it stands.
    const std::string& text() const { return entries_[index_]; }
    // The cursor's place in the line.
    std::size_t cursor() const { return cursor_; }

  private:
    struct Search {
        bool active = false;
        std::string text;        // what is searched for
        std::size_t from = 0;    // the entry the search started on
        std::size_t entry = 0;   // the entry of the match shown
        std::size_t place = 0;   // where the match begins in it
        bool failed = false;     // the text is in no earlier entry
        std::size_t cursor = 0;  // the cursor to go back to when the search is cancelled
    };

    std::string& line() { return entries_[index_]; }
    Outcome edit(platform::Key key);
    Outcome searchKey(platform::Key key);
    // Finds search_.text in the entries from `entry` back; false (and the bell) when none.
    bool searchBack(std::size_t entry);
    void endSearch();
    void insert(const std::string& text);
    void kill(std::size_t from, std::size_t to);
    void walk(std::size_t entry);
    void complete();
    void listCandidates(const std::vector<std::string>& shown);
    void clearMessages();
    void draw();

    std::int16_t row_;
    std::int16_t column_;
    std::size_t width_;  // cells from column_ to the end of the row
    std::size_t maxChars_;
    const Completer* completer_;
    std::vector<std::string> entries_;  // the history's lines as edited here, then the new line
    std::size_t index_ = 0;             // the entry being edited
    std::size_t cursor_ = 0;
    std::size_t scroll_ = 0;  // the first character the row shows
    std::string killed_;      // what the last kill took, for Ctrl-Y
    Search search_;
    std::string lastSearch_;     // Ctrl-R on an empty search text searches for this again
    bool messagesUsed_ = false;  // the editor wrote on the message rows
};
