// The screen model and the console's two faces. The line face (the default) writes console
// text to the device as it comes, byte for byte; the screen face (the command loop, after
// screenTakeOver) draws the model with escape sequences, or as plain rows into a log.
#include "platform/screen.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix_terminal.h"
#include "platform/terminal.h"
#include "platform/wake.h"

namespace platform {
namespace {

constexpr int kLastRow = kScreenRows - 1;
constexpr int kLastCol = kScreenCols - 1;
constexpr std::size_t kFlushAt = 4096;
constexpr std::size_t kStatusMax = 160;

enum class Face { Line, Screen };

struct Model {
    Cell cells[kScreenRows][kScreenCols];
    int row = 0;
    int col = 0;
    bool pendingWrap = false;  // text filled column 79; the next character starts a new row

    // Device side.
    bool started = false;      // the device's kind is known for this model
    Face face = Face::Line;    // which face the console shows
    bool tty = false;          // standard output is a terminal
    bool errOnScreen = false;  // standard error shows on that terminal too

    // Line face: whether each stream's last byte left its line open, which stream wrote
    // last, and the in-place status line (a progress counter) while it stands.
    bool open[3] = {false, false, false};
    int lastFd = 1;
    bool statusOpen = false;
    char status[kStatusMax];
    std::size_t statusLen = 0;
    std::size_t statusShown = 0;  // (tty) the widest status written on this line

    // Screen face on a terminal: the cells as the device shows them, its cursor and attribute.
    std::string out;  // bytes waiting for fd 1
    Cell shown[kScreenRows][kScreenCols];
    bool render = true;     // false while the model follows what the device did itself
    bool tooSmall = false;  // the terminal shrank below 80x25; only the notice shows
    int devRow = -1;        // -1: unknown
    int devCol = -1;
    int devAttr = -1;

    // Screen face into a log, per row: text written since the row was last written out, and
    // how many columns of it went out already (a prompt flushed before its answer).
    bool dirty[kScreenRows];
    int emitted[kScreenRows];
    int extent[kScreenRows];  // columns up to the last one written (blanks written count)
    Stream source = Stream::Out;

    Model() {
        blank(cells);
        blank(shown);
        std::fill(std::begin(dirty), std::end(dirty), false);
        std::fill(std::begin(emitted), std::end(emitted), 0);
        std::fill(std::begin(extent), std::end(extent), 0);
    }
    static void blank(Cell (&grid)[kScreenRows][kScreenCols]) {
        for (auto& r : grid)
            for (Cell& c : r) c = Cell{' ', kNormalAttr};
    }
};

Model gModel;
Terminal* gInstalled = nullptr;
volatile sig_atomic_t gChanged = 0;  // the terminal changed under the screen face

bool onScreen(int row, int col) {
    return row >= 0 && row < kScreenRows && col >= 0 && col < kScreenCols;
}

bool screenFace() {
    return gModel.face == Face::Screen;
}

// Screen-face drawing with escape sequences (a terminal that is large enough).
bool drawing() {
    return screenFace() && gModel.tty && !gModel.tooSmall;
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

// ---- line face ----

void noteWritten(int fd, const char* text, std::size_t n) {
    if (n == 0) return;
    gModel.open[fd] = text[n - 1] != '\n';
    gModel.lastFd = fd;
}

void lineWrite(int fd, const char* text, std::size_t n) {
    terminal().write(fd, text, n);
    noteWritten(fd, text, n);
}

// Ends the status line: into a log it goes now, as it last stood; `textFollows` means the
// next text begins with its own line end. Async-signal-safe.
void closeStatus(bool textFollows) {
    Model& m = gModel;
    if (!m.statusOpen) return;
    m.statusOpen = false;
    if (!m.tty) lineWrite(1, m.status, m.statusLen);
    if (!textFollows) lineWrite(1, "\n", 1);
    m.statusShown = 0;
}

// Ends every line left open, so the shell (or the next line of a log) starts on its own.
// Async-signal-safe.
void endLines() {
    Model& m = gModel;
    closeStatus(false);
    if (m.tty && m.errOnScreen) {
        if (m.open[m.lastFd]) lineWrite(1, "\n", 1);
        m.open[1] = m.open[2] = false;
        return;
    }
    for (int fd = 1; fd <= 2; ++fd)
        if (m.open[fd]) lineWrite(fd, "\n", 1);
}

// ---- screen face on a terminal ----

void devMove(int row, int col) {
    Model& m = gModel;
    if (m.devRow == row && m.devCol == col) return;
    if (m.devRow == row && m.devCol >= 0 && col > m.devCol && col - m.devCol <= 4) {
        // A few cells to the right: writing what they show is shorter than a move.
        bool same = true;
        for (int c = m.devCol; c < col; ++c) same = same && m.shown[row][c].attr == m.devAttr;
        if (same) {
            for (int c = m.devCol; c < col; ++c) m.out += static_cast<char>(m.shown[row][c].ch);
            m.devCol = col;
            return;
        }
    }
    if (m.devRow == row && col == 0) {
        append("\r");
    } else if (m.devRow == row) {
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

// Brings one cell of the device up to the model; nothing is written for a cell that
// already shows what the model holds.
void devDraw(int row, int col) {
    Model& m = gModel;
    const Cell want{static_cast<std::uint8_t>(glyph(m.cells[row][col].ch)), m.cells[row][col].attr};
    Cell& has = m.shown[row][col];
    if (has.ch == want.ch && has.attr == want.attr) return;
    devMove(row, col);
    devAttr(want.attr);
    m.out += static_cast<char>(want.ch);
    has = want;
    // After column 79 the device waits to wrap; position it explicitly next time.
    m.devCol = (col == kLastCol) ? -1 : col + 1;
    if (m.out.size() >= kFlushAt) writeOut();
}

// Scrolls the device's rows 0..24 (its scroll region) up by one line.
void devScroll() {
    Model& m = gModel;
    devAttr(kNormalAttr);
    devMove(kLastRow, 0);
    append("\n");
    m.devCol = 0;
}

bool shownBlank(int r, int c0, int c1) {
    for (int c = c0; c <= c1; ++c) {
        const Cell& s = gModel.shown[r][c];
        if (s.ch != ' ' || s.attr != kNormalAttr) return false;
    }
    return true;
}

void devClear(int r0, int c0, int r1, int c1, std::uint8_t attr) {
    Model& m = gModel;
    if (attr != kNormalAttr) {  // erase sequences do not reverse; draw the blanks instead
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) devDraw(r, c);
        return;
    }
    for (int r = r0; r <= r1; ++r) {
        if (shownBlank(r, c0, c1)) continue;
        devAttr(attr);
        devMove(r, c0);
        if (c1 == kLastCol) {
            append("\033[K");
        } else {
            append("\033[");
            appendNumber(c1 - c0 + 1);
            append("X");
        }
        for (int c = c0; c <= c1; ++c) m.shown[r][c] = Cell{' ', kNormalAttr};
    }
    if (m.out.size() >= kFlushAt) writeOut();
}

// The whole model onto a blank device: the screen-face start and every redraw.
void devRedraw() {
    Model& m = gModel;
    append("\033[1;25r\033[0m\033[H\033[2J");
    m.devRow = m.devCol = 0;
    m.devAttr = kNormalAttr;
    Model::blank(m.shown);
    for (int r = 0; r < kScreenRows; ++r)
        for (int c = 0; c < kScreenCols; ++c) devDraw(r, c);
}

// The one line shown while the terminal is smaller than the screen.
void devNotice(int rows, int cols) {
    Model& m = gModel;
    char text[96];
    int n =
        std::snprintf(text, sizeof text, "Enlarge the terminal to 80x25 (it is %dx%d)", cols, rows);
    n = std::clamp(n, 0, std::max(cols - 1, 0));
    m.out += "\033[r\033[0m\033[H\033[2J";
    m.out.append(text, static_cast<std::size_t>(n));
    m.devRow = m.devCol = m.devAttr = -1;
}

// ---- screen face into a log ----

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
    writeOut();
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

bool plainRows() {
    return screenFace() && !gModel.tty;
}

// Every row that changed since it last went into the log, top to bottom, each once as it now
// stands (the row `except` stays open).
void emitChangedRows(int except) {
    Model& m = gModel;
    for (int r = 0; r < kScreenRows; ++r)
        if (r != except && (m.dirty[r] || m.emitted[r] > 0)) emitRow(r, false);
}

// ---- the model ----

void endOfProgram() {
    if (drawing()) writeOut();
    if (plainRows()) {
        emitChangedRows(-1);
        writeOut();
    }
    restoreTerminal();
}

void start() {
    Model& m = gModel;
    if (m.started) return;
    m.started = true;
    Terminal& t = terminal();
    m.tty = t.outputIsTerminal();
    m.errOnScreen = m.tty && t.errorIsTerminal();
}

// A line feed ends `row`: a log gets it (standard output's text only).
void endRow(int row) {
    Model& m = gModel;
    if (!plainRows() || !onScreen(row, 0)) return;
    if (m.source == Stream::Out) {
        emitRow(row, true);
    } else {  // standard error went out as it came; nothing of it belongs in the log
        m.dirty[row] = false;
        m.emitted[row] = 0;
        m.extent[row] = 0;
    }
}

void scrollUp() {
    Model& m = gModel;
    if (plainRows() && m.dirty[0]) emitRow(0, false);
    std::memmove(&m.cells[0], &m.cells[1], sizeof(m.cells[0]) * kLastRow);
    for (Cell& c : m.cells[kLastRow]) c = Cell{' ', kNormalAttr};
    std::copy(m.dirty + 1, m.dirty + kScreenRows, m.dirty);
    std::copy(m.emitted + 1, m.emitted + kScreenRows, m.emitted);
    std::copy(m.extent + 1, m.extent + kScreenRows, m.extent);
    m.dirty[kLastRow] = false;
    m.emitted[kLastRow] = 0;
    m.extent[kLastRow] = 0;
    if (drawing()) {
        // The device scrolls its region by itself while it echoes; else by our line feed.
        std::memmove(&m.shown[0], &m.shown[1], sizeof(m.shown[0]) * kLastRow);
        for (Cell& c : m.shown[kLastRow]) c = Cell{' ', kNormalAttr};
        if (m.render) devScroll();
    }
}

void newLine() {
    Model& m = gModel;
    endRow(m.row);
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
    if (drawing()) {
        if (m.render) {
            devDraw(m.row, m.col);
        } else {
            m.shown[m.row][m.col] = Cell{static_cast<std::uint8_t>(glyph(ch)), attr};
        }
    } else if (plainRows()) {
        if (m.source == Stream::Out) {
            m.dirty[m.row] = true;
            m.extent[m.row] = std::max(m.extent[m.row], m.col + 1);
        } else {
            m.emitted[m.row] = std::max(m.emitted[m.row], m.col + 1);
        }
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

void modelText(const char* text, std::size_t n) {
    clampCursor();
    for (std::size_t i = 0; i < n; ++i) textChar(static_cast<std::uint8_t>(text[i]));
}

// Async-signal-safe: leaves the screen face's terminal with plain attributes, the whole
// screen as scroll region and the cursor shown where the model has it.
void handBackScreen() {
    Model& m = gModel;
    char buf[64];
    int n = 0;
    // CAN ends any sequence cut short.
    const char head[] = "\030\033[0m\033[r\033[?25h\033[";
    std::memcpy(buf, head, sizeof head - 1);
    n = sizeof head - 1;
    putNumber(buf, n, std::clamp(m.row, 0, kLastRow) + 1);
    buf[n++] = ';';
    putNumber(buf, n, std::clamp(m.col, 0, kLastCol) + 1);
    buf[n++] = 'H';
    terminal().write(1, buf, static_cast<std::size_t>(n));
    m.devRow = m.devCol = m.devAttr = -1;
}

// Async-signal-safe: what a log still lacks of the rows that changed, each with its line end.
void handBackRows() {
    Model& m = gModel;
    for (int r = 0; r < kScreenRows; ++r) {
        if (!m.dirty[r] && m.emitted[r] == 0) continue;
        char buf[kScreenCols + 1];
        int n = 0;
        if (m.dirty[r])
            for (int c = m.emitted[r]; c < lastText(r); ++c) buf[n++] = glyph(m.cells[r][c].ch);
        buf[n++] = '\n';
        m.dirty[r] = false;
        m.emitted[r] = 0;
        terminal().write(1, buf, static_cast<std::size_t>(n));
    }
}

}  // namespace

Terminal& terminal() {
    static PosixTerminal standard(0, 1, 2);
    static const bool endHandled = std::atexit(endOfProgram) == 0;
    (void)endHandled;
    return gInstalled ? *gInstalled : standard;
}

void setTerminal(Terminal* t) {
    terminal();  // the end of the program is handled before the first terminal is used
    if (gModel.started) endOfProgram();
    gInstalled = t;
    gModel = Model();
    gChanged = 0;
}

void restoreTerminal() {
    Model& m = gModel;
    Terminal& t = terminal();
    if (m.started) {
        if (m.face == Face::Screen && m.tty) {
            handBackScreen();
            if (m.col > 0) t.write(1, "\r\n", 2);
        } else if (m.face == Face::Screen) {
            handBackRows();
        } else {
            endLines();
        }
        m.face = Face::Line;
        m.open[1] = m.open[2] = false;
    }
    t.restore();
}

void suspendTerminal() {
    Model& m = gModel;
    if (m.started && m.face == Face::Screen && m.tty) {
        handBackScreen();
        terminal().write(1, "\r\n", 2);
    }
    terminal().suspend();
}

void resumeTerminal() {
    terminal().resume();
    if (screenFace()) screenChanged();
}

void screenChanged() {
    gChanged = 1;
    wakeWaits();
}

void screenRefresh() {
    Model& m = gModel;
    if (!gChanged) return;
    gChanged = 0;
    if (!screenFace() || !m.tty) return;
    int rows = kScreenRows;
    int cols = kScreenCols;
    terminal().size(rows, cols);
    m.out.clear();  // whatever was waiting is drawn again, from the model
    m.tooSmall = rows < kScreenRows || cols < kScreenCols;
    if (m.tooSmall) {
        devNotice(rows, cols);
    } else {
        devRedraw();
        if (onScreen(m.row, m.col)) devMove(m.row, m.col);
    }
    writeOut();
}

bool screenTaken() {
    return screenFace();
}

bool screenTakeOver(int& rows, int& cols) {
    rows = kScreenRows;
    cols = kScreenCols;
    start();
    Model& m = gModel;
    Terminal& t = terminal();
    if (m.tty && t.size(rows, cols) && (rows < kScreenRows || cols < kScreenCols)) return false;
    closeStatus(false);
    if (m.open[m.lastFd]) lineWrite(1, "\n", 1);  // the loop's screen starts on a line of its own
    Model::blank(m.cells);
    m.row = m.col = 0;
    m.pendingWrap = false;
    m.face = Face::Screen;
    m.tooSmall = false;
    if (m.tty) {
        t.watchResize(screenChanged);
        devRedraw();
        writeOut();
    }
    return true;
}

void screenRelease() {
    Model& m = gModel;
    if (!screenFace()) return;
    Terminal& t = terminal();
    if (m.tty) {
        t.watchResize(nullptr);
        writeOut();
        handBackScreen();
        m.open[1] = m.col > 0;
    } else {
        emitChangedRows(-1);
        writeOut();
    }
    m.face = Face::Line;
    m.lastFd = 1;
    t.restore();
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
        // A log keeps what is cleared away, and a row it holds half ends there.
        if (plainRows() && (m.dirty[r] || m.emitted[r] > 0)) emitRow(r, false);
        for (int c = c0; c <= c1; ++c) m.cells[r][c] = Cell{' ', attr};
        if (c1 + 1 >= m.extent[r]) m.extent[r] = std::min(m.extent[r], c0);
    }
    if (drawing()) devClear(r0, c0, r1, c1, attr);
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
    if (n == 0) return;
    const int fd = s == Stream::Err ? 2 : 1;
    if (!screenFace()) {
        if (m.statusOpen) {
            const bool follows = fd == 1 && text[0] == '\n';
            closeStatus(follows);
            if (!follows) modelText("\n", 1);
        }
        lineWrite(fd, text, n);
        if (s == Stream::Err && m.tty && !m.errOnScreen) return;  // not on the screen
        modelText(text, n);
        return;
    }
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
    modelText(text, n);
    m.source = Stream::Out;
}

void screenStatus(const char* text, std::size_t n) {
    start();
    Model& m = gModel;
    n = std::min(n, kStatusMax);
    if (screenFace()) {  // the screen has no lines of its own: write it where the cursor is
        m.col = 0;
        modelText(text, n);
        return;
    }
    if (!m.statusOpen && m.open[1]) lineWrite(1, "\n", 1);  // the status takes a line of its own
    if (m.tty) {
        char line[kStatusMax + 1 + kStatusMax];
        std::size_t k = 0;
        line[k++] = '\r';
        std::memcpy(line + k, text, n);
        k += n;
        for (std::size_t i = n; i < m.statusShown; ++i) line[k++] = ' ';  // wipe a longer one
        m.statusShown = std::max(m.statusShown, n);
        lineWrite(1, line, k);
    } else {
        m.statusLen = 0;
        std::memcpy(m.status, text, n);
        m.statusLen = n;
    }
    m.statusOpen = true;
    m.col = 0;
    m.pendingWrap = false;
    modelText(text, n);
}

void screenEcho(const char* line, bool deviceEchoed) {
    start();
    Model& m = gModel;
    if (!screenFace() && !deviceEchoed) {  // a line read from a file shows as typed
        closeStatus(false);
        lineWrite(1, line, std::strlen(line));
        lineWrite(1, "\n", 1);
    }
    if (!screenFace() && deviceEchoed) m.open[1] = m.open[2] = false;
    m.source = Stream::Out;
    m.render = !(drawing() && deviceEchoed);
    clampCursor();
    for (const char* p = line; *p; ++p) textChar(static_cast<std::uint8_t>(*p));
    newLine();
    if (!m.render) m.devRow = m.devCol = -1;  // the device moved its cursor by itself
    m.render = true;
}

void screenFlush(bool forInput) {
    Model& m = gModel;
    if (!m.started || !screenFace()) return;
    if (drawing()) {
        if (onScreen(m.row, m.col)) devMove(m.row, m.col);
    } else if (plainRows() && forInput) {
        // The screen stands still while the program waits: its changed rows go into the log,
        // each once as it now stands, the prompt's row as far as it goes.
        emitChangedRows(m.row);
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
