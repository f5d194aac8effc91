// The lines entered at the command prompt, kept from one run to the next in a file of their
// own: each line appended as it is entered, the file cut to its last kHistoryLines at the
// start of a run. Windows open at once share the file: every append and the cut hold its lock,
// and the cut rewrites the file in place, so no window writes to a file that is gone.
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
    // Takes the last kHistoryLines of the file at `path` that the line editor could have
    // given (read from the file's end, never more than those lines can fill) and appends
    // there from now on; the file's folders are made (mode 0700) and the file is made with
    // mode 0600. A folder others may write is made 0700 and a file others may read 0600 first.
    // Returns "" when the file is kept, else why it is not (a link, no regular file, not the
    // user's to make private, ...): the history is then for this run only. Never blocks on a
    // FIFO.
    std::string open(const std::string& path);
    // Keeps `line` and appends it to the file at once; a line of blanks only, and the same
    // line as the last one, are not kept.
    void add(const std::string& line);
    // The lines, oldest first.
    const std::vector<std::string>& lines() const { return lines_; }

  private:
    // Reads the file's last lines into lines_ and cuts the file to them when it holds more;
    // under the file's lock.
    void loadAndCut();

    std::vector<std::string> lines_;
    int fd_ = -1;  // the file, opened for appending; -1 when there is none
};
