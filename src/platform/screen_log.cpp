// The screen face into a log: the loop's rows as plain text, each once.
#include "platform/screen_log.h"

#include <algorithm>
#include <cstddef>

#include "platform/terminal.h"

namespace platform {

ScreenLog::ScreenLog() {
    for (int r = 0; r < kScreenRows; ++r) forget(r);
}

void ScreenLog::forget(int row) {
    dirty_[row] = false;
    emitted_[row] = 0;
    extent_[row] = 0;
}

// Where the row's text ends: its last written column, or its last non-blank.
int ScreenLog::lastText(const CellModel& cells, int row) const {
    int end = kScreenCols;
    while (end > extent_[row] && cells.at(row, end - 1).ch == ' ') --end;
    return end;
}

// What columns from..to-1 of `row` show, into `text`; returns how many.
std::size_t ScreenLog::glyphs(const CellModel& cells, int row, int from, int to, char* text) {
    std::size_t n = 0;
    for (int c = from; c < to; ++c) text[n++] = glyph(cells.at(row, c).ch);
    return n;
}

bool ScreenLog::pending(int row) const {
    return dirty_[row] || emitted_[row] > 0;
}

int ScreenLog::promptRow(const CellModel& cells) const {
    const int row = cells.row();
    if (!onScreen(row, 0) || !pending(row) || cells.col() < lastText(cells, row)) return -1;
    return row;
}

// Writes out what is new on `row` and ends the line (`force`: even when nothing is new).
void ScreenLog::emit(const CellModel& cells, int row, bool force) {
    char line[kScreenCols + 1];
    std::size_t n = 0;
    if (dirty_[row]) n = glyphs(cells, row, emitted_[row], lastText(cells, row), line);
    if (dirty_[row] || emitted_[row] > 0 || force) line[n++] = '\n';
    forget(row);
    if (n > 0) terminal().write(1, line, n);
}

// Screen order: the pending rows above `row` go out first, and a line left open elsewhere is
// ended before `row` starts its own.
void ScreenLog::writeRow(const CellModel& cells, int row, bool force) {
    for (int r = 0; r < kScreenRows; ++r)
        if (r != row && (r < row ? pending(r) : emitted_[r] > 0)) emit(cells, r, false);
    emit(cells, row, force);
}

void ScreenLog::cellWritten(int row, int col, Stream source) {
    if (source == Stream::Out) {
        dirty_[row] = true;
        extent_[row] = std::max(extent_[row], col + 1);
    } else {
        emitted_[row] = std::max(emitted_[row], col + 1);
    }
}

void ScreenLog::rowEnded(const CellModel& cells, int row, Stream source) {
    if (!onScreen(row, 0)) return;
    if (source == Stream::Out) {
        writeRow(cells, row, true);
    } else {  // standard error went out as it came; nothing of it belongs in the log
        forget(row);
    }
}

void ScreenLog::scrollingUp(const CellModel& cells) {
    if (pending(0)) writeRow(cells, 0, false);
    std::copy(dirty_ + 1, dirty_ + kScreenRows, dirty_);
    std::copy(emitted_ + 1, emitted_ + kScreenRows, emitted_);
    std::copy(extent_ + 1, extent_ + kScreenRows, extent_);
    forget(kLastRow);
}

void ScreenLog::clearing(const CellModel& cells, int r0, int c0, int r1, int c1) {
    for (int r = r0; r <= r1; ++r) {
        // A log keeps what is cleared away, and a row it holds half ends there.
        if (pending(r)) writeRow(cells, r, false);
        if (c1 + 1 >= extent_[r]) extent_[r] = std::min(extent_[r], c0);
    }
}

void ScreenLog::writeChangedRows(const CellModel& cells) {
    for (int r = 0; r < kScreenRows; ++r)
        if (pending(r)) emit(cells, r, false);
}

void ScreenLog::writeStanding(const CellModel& cells) {
    const int prompt = promptRow(cells);
    for (int r = 0; r < kScreenRows; ++r)
        if (r != prompt && pending(r)) emit(cells, r, false);
    if (prompt < 0 || !dirty_[prompt]) return;
    const int end = std::max(lastText(cells, prompt), std::min(cells.col(), kScreenCols));
    if (end > emitted_[prompt]) {
        char text[kScreenCols];
        terminal().write(1, text, glyphs(cells, prompt, emitted_[prompt], end, text));
        emitted_[prompt] = end;
    }
    dirty_[prompt] = false;
}

}  // namespace platform
