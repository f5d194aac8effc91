// The lines entered at the command prompt, kept from one run to the next in a file of their
// own: each line appended as it is entered, the file cut to its last kHistoryLines at the
// start of a run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

inline constexpr std::size_t kHistoryLines = 1000;

class History {
  public:
    // No lines and no file: lines added are kept for this run only.
    History() = default;
    History(const History&) = delete;
    History& operator=(const History&) = delete;
    // Closes the file.
    ~History();

    // Where the history is kept: $XDG_STATE_HOME/quendar/history, or
    // ~/.local/state/quendar/history when that is not set (or not absolute); empty when
    // neither can be named.
    static std::string standardPath();
    // Takes the last kHistoryLines of the file at `path` (a line that could not have been
    // typed is skipped) and appends there from now on; the file's folders are made (mode
    // 0700) and the file is made with mode 0600. A file that cannot be opened leaves the
    // history for this run only.
    void open(const std::string& path);
    // Keeps `line` and appends it to the file at once; a line of blanks only, and the same
    // line as the last one, are not kept.
    void add(const std::string& line);
    // The lines, oldest first.
    const std::vector<std::string>& lines() const { return lines_; }

  private:
    std::vector<std::string> lines_;
    int fd_ = -1;  // the file, opened for appending; -1 when there is none
};
