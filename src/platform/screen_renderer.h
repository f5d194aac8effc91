// The command loop's screen drawn on a terminal with ECMA-48 sequences in its top-left 80x25
// cells. The renderer keeps what the device shows, so it sends only the cells that differ
// from the model, and the shortest move between them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/cell_model.h"

namespace platform {

class ScreenRenderer {
  public:
    // Nothing shown yet: every cell blank, the device's cursor and attribute unknown.
    ScreenRenderer();
    // The screen face starts: the whole model drawn onto a cleared device and sent.
    void start(const CellModel& cells);
    // Brings the cell at row, col up to the device; while the device echoes a line itself it
    // only notes what the cell now shows there.
    void cellWritten(const CellModel& cells, int row, int col);
    // Scrolls the device's rows up by one with the model (the device does it itself while it
    // echoes).
    void scrollUp();
    // Brings the cleared rows r0..r1, columns c0..c1 up to the model (`attr` the blanks').
    void cleared(const CellModel& cells, int r0, int c0, int r1, int c1, std::uint8_t attr);
    // Moves the device's cursor to row, col (on the screen).
    void moveCursor(int row, int col);
    // The device echoes what follows itself (a typed line): cells are noted, not drawn.
    void deviceEchoes();
    // The device's echo ended: its cursor is wherever the device left it.
    void echoEnded();
    // The terminal is now rows x cols: the model redrawn with the cursor where the model has
    // it, or while it is smaller than 80x25 a one-line notice; then sent.
    void resized(const CellModel& cells, int rows, int cols);
    // True while the terminal is smaller than 80x25: nothing is drawn but the notice.
    bool tooSmall() const { return tooSmall_; }
    // Sends what is drawn so far to fd 1.
    void flush();
    // Leaves the terminal with plain attributes, the whole screen as scroll region and the
    // cursor shown at row, col (brought onto the screen). Async-signal-safe.
    void handBack(int row, int col);

  private:
    void append(const char* s);
    void appendNumber(int n);
    void setAttr(std::uint8_t attr);
    void draw(const CellModel& cells, int row, int col);
    bool shownBlank(int row, int c0, int c1) const;
    void redraw(const CellModel& cells);
    void notice(int rows, int cols);

    std::string out_;  // bytes waiting for fd 1
    Cell shown_[kScreenRows][kScreenCols];
    bool render_ = true;     // false while the device echoes and the renderer only follows
    bool tooSmall_ = false;  // the terminal shrank below 80x25; only the notice shows
    int devRow_ = -1;        // -1: unknown
    int devCol_ = -1;
    int devAttr_ = -1;
};

}  // namespace platform
