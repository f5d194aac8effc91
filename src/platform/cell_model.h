// The 80x25 cells and the cursor that every console byte goes through, and how text moves the
// cursor over them. The model knows no device: what a change means on a terminal or in a log
// is for the CellWatcher it is told with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/screen.h"

namespace platform {

inline constexpr int kLastRow = kScreenRows - 1;
inline constexpr int kLastCol = kScreenCols - 1;

// True for a place on the 80x25 screen.
bool onScreen(int row, int col);
// What a cell shows on a device: printable ASCII as it is, anything else as '?', so no written
// byte can act as a control on the device or break a plain line.
char glyph(std::uint8_t ch);

// Told of the changes that writing makes to the model, as they happen.
class CellWatcher {
  public:
    // The cell at row, col (on the screen) now holds what was written.
    virtual void cellWritten(int row, int col) = 0;
    // A line feed ends `row`; the cursor is still on it.
    virtual void rowEnded(int row) = 0;
    // Row 0 is about to scroll away and rows 1..24 to move up by one; nothing has moved yet.
    virtual void scrollingUp() = 0;

  protected:
    ~CellWatcher() = default;
};

class CellModel {
  public:
    // A blank model (blanks in the normal attribute), the cursor at row 0, column 0.
    CellModel();
    // Blanks every cell and puts the cursor at row 0, column 0.
    void reset();
    // Blanks rows r0..r1, columns c0..c1 (all on the screen) with `attr`; the cursor stays.
    void clear(int r0, int c0, int r1, int c1, std::uint8_t attr);
    // Puts `ch` with `attr` at the cursor (nothing off the screen); the cursor stays.
    void put(std::uint8_t ch, std::uint8_t attr, CellWatcher& watcher);
    // Moves the cursor; a place off the screen is kept but shows nothing. No wrap is pending.
    void moveTo(int row, int col);
    // Moves the cursor to `col` of its row; a wrap pending after column 79 stays pending.
    void setColumn(int col);
    // The cursor's row.
    int row() const { return row_; }
    // The cursor's column.
    int col() const { return col_; }
    // Console text at the cursor, which comes onto the screen first: line feed, carriage
    // return, backspace and tab move the cursor, other control characters are dropped, text
    // wraps after column 79 and scrolls at row 24.
    void text(const char* text, std::size_t n, CellWatcher& watcher);
    // A line feed at the cursor.
    void newLine(CellWatcher& watcher);
    // The cell at row, col, which must be on the screen.
    const Cell& at(int row, int col) const { return cells_[row][col]; }

  private:
    void textChar(std::uint8_t ch, CellWatcher& watcher);
    void scrollUp(CellWatcher& watcher);

    Cell cells_[kScreenRows][kScreenCols];
    int row_ = 0;
    int col_ = 0;
    bool pendingWrap_ = false;  // text filled column 79; the next character starts a new row
};

}  // namespace platform
