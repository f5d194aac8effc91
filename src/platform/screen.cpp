// The screen model and its two writers: escape sequences on a terminal, plain lines elsewhere.
#include "platform/screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix_terminal.h"
#include "platform/terminal.h"

namespace platform {
namespace {

constexpr int kLastRow = kScreenRows - 1;
constexpr int kLastCol = kScreenCols - 1;
constexpr std::size_t kFlushAt = 4096;

struct Model {
    Cell cells[kScreenRows][kScreenCols];
    int row = 0;
    int col = 0;
    bool pendingWrap = false;  // text filled column 79; the next character starts a new row

    // Device side.
    bool started = false;      // the device has been set up for this model
    bool tty = false;          // escape sequences on fd 1
    bool errOnScreen = false;  // (tty) standard error is drawn on the screen too
    bool render = true;        // (tty) false while the model follows what the device did
    std::string out;           // bytes waiting for fd 1
    int devRow = -1;           // (tty) where the device's cursor is; -1 unknown
    int devCol = -1;
    int devAttr = -1;  // (tty) the device's current attribute; -1 unknown

    // Plain writer, per row: text written since the row was last written out, and how many
    // columns of it went out already (a prompt flushed before its answer).
    bool dirty[kScreenRows];
    int emitted[kScreenRows];
    int extent[kScreenRows];  // columns up to the last one written (blanks written count)
    Stream source = Stream::Out;

    Model() {
        for (auto& r : cells)
            for (Cell& c : r) c = Cell{' ', kNormalAttr};
        std::fill(std::begin(dirty), std::end(dirty), false);
        std::fill(std::begin(emitted), std::end(emitted), 0);
        std::fill(std::begin(extent), std::end(extent), 0);
    }
};

Model gModel;
Terminal* gInstalled = nullptr;
bool gAtExitSet = false;

bool onScreen(int row, int col) {
    return row >= 0 && row < kScreenRows && col >= 0 && col < kScreenCols;
}

// What a cell shows: printable ASCII as it is, anything else as '?', so no written byte can
// act as a control on the device or break a plain line.
char glyph(std::uint8_t ch) {
    return (ch >= 0x20 && ch < 0x7F) ? static_cast<char>(ch) : '?';
}

void writeOut() {
    Model& m = gModel;
    if (!m.out.empty()) {
        terminal().write(1, m.out.data(), m.out.size());
        m.out.clear();
    }
}

void append(const char* s) {
    gModel.out += s;
}

void appendNumber(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", n);
    gModel.out += buf;
}

// ---- terminal writer ----

void devMove(int row, int col) {
    Model& m = gModel;
    if (m.devRow == row && m.devCol == col) return;
    append("\033[");
    appendNumber(row + 1);
    append(";");
    appendNumber(col + 1);
    append("H");
    m.devRow = row;
    m.devCol = col;
}

// SGR for a PC attribute: 7 plain, 0x70 reverse, others the nearest of the eight colours.
void devAttr(std::uint8_t attr) {
    Model& m = gModel;
    if (m.devAttr == attr) return;
    m.devAttr = attr;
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

void devDraw(int row, int col) {
    Model& m = gModel;
    const Cell& c = m.cells[row][col];
    devMove(row, col);
    devAttr(c.attr);
    m.out += glyph(c.ch);
    // After column 79 the device waits to wrap; position it explicitly next time.
    m.devCol = (col == kLastCol) ? -1 : col + 1;
    if (m.out.size() >= kFlushAt) writeOut();
}

// Scrolls the device's rows 0..24 (its scroll region) up by one line.
void devScroll() {
    devAttr(kNormalAttr);
    devMove(kLastRow, 0);
    append("\n");
    gModel.devCol = 0;
}

void devClear(int r0, int c0, int r1, int c1, std::uint8_t attr) {
    Model& m = gModel;
    if (attr != kNormalAttr) {  // erase sequences do not reverse; draw the blanks instead
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) devDraw(r, c);
        return;
    }
    devAttr(attr);
    if (r0 == 0 && c0 == 0 && r1 == kLastRow && c1 == kLastCol) {
        append("\033[2J");
        return;
    }
    for (int r = r0; r <= r1; ++r) {
        devMove(r, c0);
        if (c0 == 0 && c1 == kLastCol) {
            append("\033[2K");
        } else {
            append("\033[");
            appendNumber(c1 - c0 + 1);
            append("X");
        }
    }
    if (m.out.size() >= kFlushAt) writeOut();
}

// ---- plain writer ----

// Where the row's text ends: its last written column, or its last non-blank.
int lastText(int row) {
    int end = kScreenCols;
    while (end > gModel.extent[row] && gModel.cells[row][end - 1].ch == ' ') --end;
    return end;
}

void emitCells(int row, int from, int to) {
    for (int c = from; c < to; ++c) gModel.out += glyph(gModel.cells[row][c].ch);
}

// Writes out what is new on `row` and ends the line (`force`: even when nothing is new).
void emitRow(int row, bool force) {
    Model& m = gModel;
    bool any = m.dirty[row] || m.emitted[row] > 0 || force;
    if (m.dirty[row]) emitCells(row, m.emitted[row], lastText(row));
    if (any) m.out += '\n';
    m.dirty[row] = false;
    m.emitted[row] = 0;
    m.extent[row] = 0;
    if (m.out.size() >= kFlushAt) writeOut();
}

// Writes out what is new on the cursor's row without ending the line.
void emitPartial() {
    Model& m = gModel;
    if (!onScreen(m.row, 0) || !m.dirty[m.row]) return;
    int end = std::max(lastText(m.row), std::min(m.col, kScreenCols));
    if (end > m.emitted[m.row]) {
        emitCells(m.row, m.emitted[m.row], end);
        m.emitted[m.row] = end;
    }
    m.dirty[m.row] = false;
}

// ---- the model ----

void start() {
    Model& m = gModel;
    if (m.started) return;
    m.started = true;
    Terminal& t = terminal();
    m.tty = t.outputIsTerminal();
    m.errOnScreen = m.tty && t.errorIsTerminal();
    if (m.tty) {
        // The model is the screen from here on: a 25-row scroll region, blank, cursor home.
        append("\033[1;25r\033[0m\033[H\033[2J");
        m.devRow = m.devCol = 0;
        m.devAttr = kNormalAttr;
    }
    if (!gAtExitSet) {
        gAtExitSet = true;
        std::atexit([] {
            if (!gModel.started) return;
            if (!gModel.tty) emitPartial();
            writeOut();
            restoreTerminal();
        });
    }
}

// The cursor leaves `row` (for another row, or by scrolling).
void leaveRow(int row, bool newline) {
    Model& m = gModel;
    if (m.tty || !onScreen(row, 0)) return;
    if (m.source == Stream::Out) {
        emitRow(row, newline);
    } else {  // standard error went out as it came; nothing of it belongs in the log
        m.dirty[row] = false;
        m.emitted[row] = 0;
        m.extent[row] = 0;
    }
}

void scrollUp() {
    Model& m = gModel;
    if (!m.tty && m.dirty[0]) emitRow(0, false);
    std::memmove(&m.cells[0], &m.cells[1], sizeof(m.cells[0]) * kLastRow);
    for (Cell& c : m.cells[kLastRow]) c = Cell{' ', kNormalAttr};
    std::copy(m.dirty + 1, m.dirty + kScreenRows, m.dirty);
    std::copy(m.emitted + 1, m.emitted + kScreenRows, m.emitted);
    std::copy(m.extent + 1, m.extent + kScreenRows, m.extent);
    m.dirty[kLastRow] = false;
    m.emitted[kLastRow] = 0;
    m.extent[kLastRow] = 0;
    if (m.tty && m.render) devScroll();
}

void newLine() {
    Model& m = gModel;
    leaveRow(m.row, true);
    m.col = 0;
    m.pendingWrap = false;
    if (m.row < kLastRow) {
        ++m.row;
    } else {
        scrollUp();
    }
}

void setCell(std::uint8_t ch, std::uint8_t attr) {
    Model& m = gModel;
    if (!onScreen(m.row, m.col)) return;
    m.cells[m.row][m.col] = Cell{ch, attr};
    if (m.tty) {
        if (m.render) devDraw(m.row, m.col);
    } else if (m.source == Stream::Out) {
        m.dirty[m.row] = true;
        m.extent[m.row] = std::max(m.extent[m.row], m.col + 1);
    } else {
        m.emitted[m.row] = std::max(m.emitted[m.row], m.col + 1);
    }
}

void textChar(std::uint8_t ch) {
    Model& m = gModel;
    switch (ch) {
        case '\n':
            newLine();
            return;
        case '\r':
            m.col = 0;
            m.pendingWrap = false;
            return;
        case '\b':
            if (m.col > 0 && !m.pendingWrap) --m.col;
            m.pendingWrap = false;
            return;
        case '\t':
            if (m.pendingWrap) newLine();
            m.col = std::min((m.col / 8 + 1) * 8, kLastCol);
            return;
        default:
            break;
    }
    if (ch < 0x20 || ch == 0x7F) return;
    if (m.pendingWrap) newLine();
    setCell(ch, kNormalAttr);
    if (m.col < kLastCol) {
        ++m.col;
    } else {
        m.pendingWrap = true;
    }
}

// Text goes on at the cursor, which must be on the screen for it.
void clampCursor() {
    Model& m = gModel;
    m.row = std::clamp(m.row, 0, kLastRow);
    m.col = std::clamp(m.col, 0, kLastCol);
}

}  // namespace

Terminal& terminal() {
    static PosixTerminal standard(0, 1, 2);
    return gInstalled ? *gInstalled : standard;
}

void setTerminal(Terminal* t) {
    if (gModel.started) {
        if (!gModel.tty) emitPartial();
        writeOut();
        restoreTerminal();
    }
    gInstalled = t;
    gModel = Model();
}

void restoreTerminal() {
    Model& m = gModel;
    Terminal& t = terminal();
    if (m.started && m.tty) {
        // CAN ends any sequence cut short; then plain attributes, the whole screen as scroll
        // region, the cursor shown and put where the model has it (a new line if text stands
        // left of it).
        char buf[64];
        int row = std::clamp(m.row, 0, kLastRow);
        int col = std::clamp(m.col, 0, kLastCol);
        int n = 0;
        const char head[] = "\030\033[0m\033[r\033[?25h\033[";
        std::memcpy(buf, head, sizeof head - 1);
        n = sizeof head - 1;
        auto put = [&](int v) {  // snprintf is not async-signal-safe
            char digits[4];
            int k = 0;
            do {
                digits[k++] = static_cast<char>('0' + v % 10);
                v /= 10;
            } while (v > 0);
            while (k > 0) buf[n++] = digits[--k];
        };
        put(row + 1);
        buf[n++] = ';';
        put(col + 1);
        buf[n++] = 'H';
        if (col > 0) {
            buf[n++] = '\r';
            buf[n++] = '\n';
        }
        m.started = false;
        t.write(1, buf, static_cast<std::size_t>(n));
    }
    m.started = false;
    t.restore();
}

bool screenTakeOver(int& rows, int& cols) {
    rows = kScreenRows;
    cols = kScreenCols;
    Terminal& t = terminal();
    if (t.outputIsTerminal() && t.size(rows, cols) && (rows < kScreenRows || cols < kScreenCols))
        return false;
    start();
    return true;
}

void screenRelease() {
    restoreTerminal();
}

void screenClear(int r0, int c0, int r1, int c1, std::uint8_t attr) {
    start();
    Model& m = gModel;
    r0 = std::max(r0, 0);
    c0 = std::max(c0, 0);
    r1 = std::min(r1, kLastRow);
    c1 = std::min(c1, kLastCol);
    if (r0 > r1 || c0 > c1) return;
    for (int r = r0; r <= r1; ++r) {
        if (!m.tty && m.dirty[r]) emitRow(r, false);  // a log keeps what is cleared away
        for (int c = c0; c <= c1; ++c) m.cells[r][c] = Cell{' ', attr};
        if (c1 + 1 >= m.extent[r]) m.extent[r] = std::min(m.extent[r], c0);
    }
    if (m.tty) devClear(r0, c0, r1, c1, attr);
}

void screenPut(std::uint8_t ch, std::uint8_t attr) {
    start();
    gModel.source = Stream::Out;
    setCell(ch, attr);
}

void screenMoveTo(int row, int col) {
    start();
    Model& m = gModel;
    m.source = Stream::Out;
    if (row != m.row) leaveRow(m.row, false);
    m.row = row;
    m.col = col;
    m.pendingWrap = false;
}

void screenCursor(int& row, int& col) {
    row = gModel.row;
    col = gModel.col;
}

void screenText(Stream s, const char* text, std::size_t n) {
    start();
    Model& m = gModel;
    if (s == Stream::Err && !m.tty) {
        emitPartial();  // keep the order of the two streams in a shared log
        writeOut();
        terminal().write(2, text, n);
    } else if (s == Stream::Err && !m.errOnScreen) {
        writeOut();
        terminal().write(2, text, n);
        return;  // not on the screen, so not in the model
    }
    m.source = s;
    clampCursor();
    for (std::size_t i = 0; i < n; ++i) textChar(static_cast<std::uint8_t>(text[i]));
    m.source = Stream::Out;
}

void screenEcho(const char* line, bool deviceEchoed) {
    start();
    Model& m = gModel;
    m.source = Stream::Out;
    m.render = !(m.tty && deviceEchoed);
    clampCursor();
    for (const char* p = line; *p; ++p) textChar(static_cast<std::uint8_t>(*p));
    newLine();
    if (!m.render) m.devRow = m.devCol = -1;  // the device moved its cursor by itself
    m.render = true;
}

void screenFlush(bool forInput) {
    Model& m = gModel;
    if (!m.started) return;
    if (m.tty) {
        if (onScreen(m.row, m.col)) devMove(m.row, m.col);
    } else if (forInput) {
        emitPartial();
    }
    writeOut();
}

Cell screenCell(int row, int col) {
    return onScreen(row, col) ? gModel.cells[row][col] : Cell{' ', kNormalAttr};
}

std::string screenRow(int row) {
    std::string s;
    if (!onScreen(row, 0)) return s;
    for (const Cell& c : gModel.cells[row]) s += static_cast<char>(c.ch);
    return s;
}

}  // namespace platform
