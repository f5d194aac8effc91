// The screen face on a terminal: the model drawn with escape sequences.
#include "platform/screen_renderer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/terminal.h"

namespace platform {
namespace {

constexpr std::size_t kFlushAt = 4096;

void blank(Cell (&grid)[kScreenRows][kScreenCols]) {
    for (auto& r : grid)
        for (Cell& c : r) c = Cell{' ', kNormalAttr};
}

// Async-signal-safe decimal into buf at n.
void putNumber(char* buf, int& n, int v) {
    char digits[12];
    int k = 0;
    do {
        digits[k++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    while (k > 0) buf[n++] = digits[--k];
}

}  // namespace

ScreenRenderer::ScreenRenderer() {
    blank(shown_);
}

void ScreenRenderer::start(const CellModel& cells) {
    tooSmall_ = false;
    redraw(cells);
    flush();
}

void ScreenRenderer::flush() {
    if (!out_.empty()) {
        terminal().write(1, out_.data(), out_.size());
        out_.clear();
    }
}

void ScreenRenderer::append(const char* s) {
    out_ += s;
}

void ScreenRenderer::appendNumber(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", n);
    out_ += buf;
}

void ScreenRenderer::moveCursor(int row, int col) {
    if (devRow_ == row && devCol_ == col) return;
    if (devRow_ == row && devCol_ >= 0 && col > devCol_ && col - devCol_ <= 4) {
        // A few cells to the right: writing what they show is shorter than a move.
        bool same = true;
        for (int c = devCol_; c < col; ++c) same = same && shown_[row][c].attr == devAttr_;
        if (same) {
            for (int c = devCol_; c < col; ++c) out_ += static_cast<char>(shown_[row][c].ch);
            devCol_ = col;
            return;
        }
    }
    if (devRow_ == row && col == 0) {
        append("\r");
    } else if (devRow_ == row) {
        append("\033[");
        appendNumber(col + 1);
        append("G");
    } else {
        append("\033[");
        appendNumber(row + 1);
        if (col > 0) {
            append(";");
            appendNumber(col + 1);
        }
        append("H");
    }
    devRow_ = row;
    devCol_ = col;
}

// SGR for a PC attribute: 7 plain, 0x70 reverse, others the nearest of the eight colours.
void ScreenRenderer::setAttr(std::uint8_t attr) {
    if (devAttr_ == attr) return;
    devAttr_ = attr;
    if (attr == kNormalAttr) {
        append("\033[0m");
    } else if (attr == kReverseAttr) {
        append("\033[0;7m");
    } else {
        static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC colour order to ANSI
        append("\033[0;");
        if (attr & 0x08) append("1;");
        appendNumber(30 + kAnsi[attr & 0x07]);
        append(";");
        appendNumber(40 + kAnsi[(attr >> 4) & 0x07]);
        append("m");
    }
}

// Brings one cell of the device up to the model; nothing is written for a cell that
// already shows what the model holds.
void ScreenRenderer::draw(const CellModel& cells, int row, int col) {
    const Cell& cell = cells.at(row, col);
    const Cell want{static_cast<std::uint8_t>(glyph(cell.ch)), cell.attr};
    Cell& has = shown_[row][col];
    if (has.ch == want.ch && has.attr == want.attr) return;
    moveCursor(row, col);
    setAttr(want.attr);
    out_ += static_cast<char>(want.ch);
    has = want;
    // After column 79 the device waits to wrap; position it explicitly next time.
    devCol_ = (col == kLastCol) ? -1 : col + 1;
    if (out_.size() >= kFlushAt) flush();
}

void ScreenRenderer::cellWritten(const CellModel& cells, int row, int col) {
    if (render_) {
        draw(cells, row, col);
    } else {
        const Cell& cell = cells.at(row, col);
        shown_[row][col] = Cell{static_cast<std::uint8_t>(glyph(cell.ch)), cell.attr};
    }
}

void ScreenRenderer::scrollUp() {
    std::memmove(&shown_[0], &shown_[1], sizeof(shown_[0]) * kLastRow);
    for (Cell& c : shown_[kLastRow]) c = Cell{' ', kNormalAttr};
    if (!render_) return;
    // The device's rows 0..24 are its scroll region: a line feed on the last one scrolls them.
    setAttr(kNormalAttr);
    moveCursor(kLastRow, 0);
    append("\n");
    devCol_ = 0;
}

bool ScreenRenderer::shownBlank(int row, int c0, int c1) const {
    for (int c = c0; c <= c1; ++c) {
        const Cell& s = shown_[row][c];
        if (s.ch != ' ' || s.attr != kNormalAttr) return false;
    }
    return true;
}

void ScreenRenderer::cleared(const CellModel& cells, int r0, int c0, int r1, int c1,
                             std::uint8_t attr) {
    if (attr != kNormalAttr) {  // erase sequences do not reverse; draw the blanks instead
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) draw(cells, r, c);
        return;
    }
    for (int r = r0; r <= r1; ++r) {
        if (shownBlank(r, c0, c1)) continue;
        setAttr(attr);
        moveCursor(r, c0);
        if (c1 == kLastCol) {
            append("\033[K");
        } else {
            append("\033[");
            appendNumber(c1 - c0 + 1);
            append("X");
        }
        for (int c = c0; c <= c1; ++c) shown_[r][c] = Cell{' ', kNormalAttr};
    }
    if (out_.size() >= kFlushAt) flush();
}

void ScreenRenderer::deviceEchoes() {
    render_ = false;
}

void ScreenRenderer::echoEnded() {
    if (!render_) devRow_ = devCol_ = -1;  // the device moved its cursor by itself
    render_ = true;
}

// The whole model onto a blank device: the screen-face start and every redraw.
void ScreenRenderer::redraw(const CellModel& cells) {
    append("\033[1;25r\033[0m\033[H\033[2J");
    devRow_ = devCol_ = 0;
    devAttr_ = kNormalAttr;
    blank(shown_);
    for (int r = 0; r < kScreenRows; ++r)
        for (int c = 0; c < kScreenCols; ++c) draw(cells, r, c);
}

// The one line shown while the terminal is smaller than the screen.
void ScreenRenderer::notice(int rows, int cols) {
    char text[96];
    int n =
        std::snprintf(text, sizeof text, "Enlarge the terminal to 80x25 (it is %dx%d)", cols, rows);
    n = std::clamp(n, 0, std::max(cols - 1, 0));
    out_ += "\033[r\033[0m\033[H\033[2J";
    out_.append(text, static_cast<std::size_t>(n));
    devRow_ = devCol_ = devAttr_ = -1;
}

void ScreenRenderer::resized(const CellModel& cells, int rows, int cols) {
    out_.clear();  // whatever was waiting is drawn again, from the model
    tooSmall_ = rows < kScreenRows || cols < kScreenCols;
    if (tooSmall_) {
        notice(rows, cols);
    } else {
        redraw(cells);
        if (onScreen(cells.row(), cells.col())) moveCursor(cells.row(), cells.col());
    }
    flush();
}

void ScreenRenderer::handBack(int row, int col) {
    char buf[64];
    int n = 0;
    // CAN ends any sequence cut short.
    const char head[] = "\030\033[0m\033[r\033[?25h\033[";
    std::memcpy(buf, head, sizeof head - 1);
    n = sizeof head - 1;
    putNumber(buf, n, std::clamp(row, 0, kLastRow) + 1);
    buf[n++] = ';';
    putNumber(buf, n, std::clamp(col, 0, kLastCol) + 1);
    buf[n++] = 'H';
    terminal().write(1, buf, static_cast<std::size_t>(n));
    devRow_ = devCol_ = devAttr_ = -1;
}

}  // namespace platform
