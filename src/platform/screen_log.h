// The command loop's screen into a log (standard output not a terminal): plain rows, no escape
// sequences. A row is written out as it then stands when it is cleared, scrolled away or ended
// by a line feed, when the program waits for input and at the end, so text overwritten in
// place reaches the log once; rows go out in screen order, each on a line of its own. Every
// write goes to fd 1 at once.
#pragma once

#include <cstddef>

#include "platform/cell_model.h"

namespace platform {

class ScreenLog {
  public:
    // No row holds text the log lacks.
    ScreenLog();
    // The cell at row, col was written by `source`: standard output's text is for the log;
    // standard error's went out already, so its columns count as written out.
    void cellWritten(int row, int col, Stream source);
    // A line feed ends `row`: standard output's row is written out with its line end (even
    // with nothing new), standard error's is forgotten.
    void rowEnded(const CellModel& cells, int row, Stream source);
    // Row 0 is about to scroll away: written out when it holds new text; every row's record
    // moves up with its cells.
    void scrollingUp(const CellModel& cells);
    // Rows r0..r1 are about to be blanked from c0 to c1: each row the log still lacks is
    // written out first, as it stands.
    void clearing(const CellModel& cells, int r0, int c0, int r1, int c1);
    // Writes out every changed row, top to bottom, each once as it now stands, with its line
    // end. Async-signal-safe.
    void writeChangedRows(const CellModel& cells);
    // The screen stands still (the program waits, or standard error writes): every changed row
    // goes out top to bottom with its line end, but a prompt (the cursor's row, the cursor
    // right after its text) goes last and without it, so that the answer joins its line.
    void writeStanding(const CellModel& cells);

  private:
    int lastText(const CellModel& cells, int row) const;
    // The row holds text the log lacks, or its line in the log is still open.
    bool pending(int row) const;
    // The cursor's row when it is a prompt (see writeStanding); -1 otherwise.
    int promptRow(const CellModel& cells) const;
    static std::size_t glyphs(const CellModel& cells, int row, int from, int to, char* text);
    // Writes out `row` in screen order: the pending rows above it first, a line left open
    // below it ended first.
    void writeRow(const CellModel& cells, int row, bool force);
    void emit(const CellModel& cells, int row, bool force);
    void forget(int row);

    // Per row: text written since the row was last written out, how many columns of it went
    // out already, and the columns up to the last one written (blanks written count).
    bool dirty_[kScreenRows];
    int emitted_[kScreenRows];
    int extent_[kScreenRows];
};

}  // namespace platform
