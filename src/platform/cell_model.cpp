// The cell model: the cells, the cursor and how text moves it.
#include "platform/cell_model.h"

#include <algorithm>
#include <cstring>

namespace platform {

// Keeps a grid of cells and a cursor, and runs console bytes through them. text() hands each byte
// to textChar(), which stores printable ones through put() and moves the cursor. Filling the last
// column only sets pendingWrap_; the next byte that needs room calls newLine(), which scrolls on
// the last row. The watcher hears of a cell after it is stored, but of a line end or scroll before
// anything moves.
bool onScreen(int row, int col) {
    return row >= 0 && row < kScreenRows && col >= 0 && col < kScreenCols;
}

char glyph(std::uint8_t ch) {
    return (ch >= 0x20 && ch < 0x7F) ? static_cast<char>(ch) : '?';
}

CellModel::CellModel() {
    reset();
}

void CellModel::reset() {
    for (auto& r : cells_)
        for (Cell& c : r) c = Cell{' ', kNormalAttr};
    row_ = col_ = 0;
    pendingWrap_ = false;
}

void CellModel::clear(int r0, int c0, int r1, int c1, std::uint8_t attr) {
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) cells_[r][c] = Cell{' ', attr};
}

void CellModel::put(std::uint8_t ch, std::uint8_t attr, CellWatcher& watcher) {
    if (!onScreen(row_, col_)) return;
    cells_[row_][col_] = Cell{ch, attr};
    watcher.cellWritten(row_, col_);
}

void CellModel::moveTo(int row, int col) {
    row_ = row;
    col_ = col;
    pendingWrap_ = false;
}

void CellModel::setColumn(int col) {
    col_ = col;
}

void CellModel::text(const char* text, std::size_t n, CellWatcher& watcher) {
    // moveTo() keeps places off the screen, and the steps below index cells_ by row_, so the
    // cursor is clamped first.
    row_ = std::clamp(row_, 0, kLastRow);
    col_ = std::clamp(col_, 0, kLastCol);
    for (std::size_t i = 0; i < n; ++i) textChar(static_cast<std::uint8_t>(text[i]), watcher);
}

void CellModel::newLine(CellWatcher& watcher) {
    watcher.rowEnded(row_);
    col_ = 0;
    pendingWrap_ = false;
    if (row_ < kLastRow) {
        ++row_;
    } else {
        scrollUp(watcher);
    }
}

void CellModel::scrollUp(CellWatcher& watcher) {
    watcher.scrollingUp();
    // The 24 rows moved overlap their destination, so this must be memmove, not memcpy.
    std::memmove(&cells_[0], &cells_[1], sizeof(cells_[0]) * kLastRow);
    for (Cell& c : cells_[kLastRow]) c = Cell{' ', kNormalAttr};
}

void CellModel::textChar(std::uint8_t ch, CellWatcher& watcher) {
    switch (ch) {
        case '\n':
            newLine(watcher);
            return;
        case '\r':
            col_ = 0;
            pendingWrap_ = false;
            return;
        case '\b':
            // With a wrap pending the cursor still stands on column 79, so backspace only cancels
            // the wrap and the next character overwrites that column.
            if (col_ > 0 && !pendingWrap_) --col_;
            pendingWrap_ = false;
            return;
        case '\t':
            if (pendingWrap_) newLine(watcher);
            // Column 5 goes to 8 and 8 to 16; 75 would give 80 and stops at 79, with no wrap
            // pending.
            col_ = std::min((col_ / 8 + 1) * 8, kLastCol);
            return;
        default:
            break;
    }
    if (ch < 0x20 || ch == 0x7F) return;
    if (pendingWrap_) newLine(watcher);
    put(ch, kNormalAttr, watcher);
    if (col_ < kLastCol) {
        ++col_;
    } else {
        pendingWrap_ = true;
    }
}

}  // namespace platform
