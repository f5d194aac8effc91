// The console's two faces over one screen model: which face shows, and the terminal they
// write to. The cell model (cell_model.h) holds what the console shows; the line face
// (line_face.h) writes text as it comes outside the command loop; on the loop's screen the
// renderer (screen_renderer.h) draws the model on a terminal and the log (screen_log.h)
// writes it as plain rows when standard output is not one.
#include "platform/screen.h"

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/cell_model.h"
#include "platform/line_face.h"
#include "platform/posix_terminal.h"
#include "platform/screen_log.h"
#include "platform/screen_renderer.h"
#include "platform/terminal.h"
#include "platform/wake.h"

namespace platform {
namespace {

enum class Face { Line, Screen };

struct Console {
    CellModel cells;
    LineFace line;
    ScreenRenderer renderer;  // the screen face on a terminal
    ScreenLog log;            // the screen face into a log

    bool started = false;         // the device's kind is known for this console
    Face face = Face::Line;       // which face the console shows
    bool tty = false;             // standard output is a terminal
    bool errOnScreen = false;     // standard error shows on that terminal too
    Stream source = Stream::Out;  // whose text the model takes now
    int messageRow = -1;          // the screen's owner's message area for a last message
};

Console gConsole;
Terminal* gInstalled = nullptr;
volatile sig_atomic_t gChanged = 0;    // the terminal changed under the screen face
volatile sig_atomic_t gContinued = 0;  // continued after a stop: the terminal is to be taken

bool screenFace() {
    return gConsole.face == Face::Screen;
}

// Screen-face drawing with escape sequences (a terminal that is large enough).
bool drawing() {
    return screenFace() && gConsole.tty && !gConsole.renderer.tooSmall();
}

bool plainRows() {
    return screenFace() && !gConsole.tty;
}

// The model's changes, to the screen face that shows them (the line face wrote its text
// already).
class FaceWatcher final : public CellWatcher {
  public:
    void cellWritten(int row, int col) override {
        Console& c = gConsole;
        if (drawing()) {
            c.renderer.cellWritten(c.cells, row, col);
        } else if (plainRows()) {
            c.log.cellWritten(row, col, c.source);
        }
    }
    void rowEnded(int row) override {
        if (plainRows()) gConsole.log.rowEnded(gConsole.cells, row, gConsole.source);
    }
    void scrollingUp() override {
        if (plainRows()) gConsole.log.scrollingUp(gConsole.cells);
        if (drawing()) gConsole.renderer.scrollUp();
    }
};

void modelText(const char* text, std::size_t n) {
    FaceWatcher faces;
    gConsole.cells.text(text, n, faces);
}

void flushRenderer() {
    if (gConsole.tty) gConsole.renderer.flush();
}

void endOfProgram() {
    Console& c = gConsole;
    if (drawing()) c.renderer.flush();
    if (plainRows()) c.log.writeChangedRows(c.cells);
    restoreTerminal();
}

void start() {
    Console& c = gConsole;
    if (c.started) return;
    c.started = true;
    Terminal& t = terminal();
    c.tty = t.outputIsTerminal();
    c.errOnScreen = c.tty && t.errorIsTerminal();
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
    if (gConsole.started) endOfProgram();
    gInstalled = t;
    gConsole = Console();
    gChanged = 0;
    gContinued = 0;
}

void restoreTerminal() {
    Console& c = gConsole;
    Terminal& t = terminal();
    if (c.started) {
        if (screenFace() && c.tty) {
            c.renderer.handBack(c.cells.row(), c.cells.col());
            if (c.cells.col() > 0) t.write(1, "\r\n", 2);
        } else if (screenFace()) {
            c.log.writeChangedRows(c.cells);
        } else {
            c.line.endLines(c.tty, c.errOnScreen);
        }
        c.face = Face::Line;
        c.line.linesEnded();
    }
    t.restore();
}

void suspendTerminal() {
    Console& c = gConsole;
    if (c.started && screenFace() && c.tty) {
        c.renderer.handBack(c.cells.row(), c.cells.col());
        terminal().write(1, "\r\n", 2);
    }
    terminal().suspend();
}

void resumeTerminal() {
    gContinued = 1;
    screenChanged();
}

void screenChanged() {
    gChanged = 1;
    wakeWaits();
}

void screenRefresh() {
    Console& c = gConsole;
    if (!gChanged) return;
    gChanged = 0;
    if (gContinued) {
        gContinued = 0;
        terminal().resume();
    }
    if (!screenFace() || !c.tty) return;
    int rows = kScreenRows;
    int cols = kScreenCols;
    terminal().size(rows, cols);
    c.renderer.resized(c.cells, rows, cols);
}

bool screenTaken() {
    return screenFace();
}

bool screenFits(int& rows, int& cols) {
    rows = kScreenRows;
    cols = kScreenCols;
    start();
    return !gConsole.tty || !terminal().size(rows, cols) ||
           (rows >= kScreenRows && cols >= kScreenCols);
}

bool screenTakeOver(int& rows, int& cols) {
    if (!screenFits(rows, cols)) return false;
    Console& c = gConsole;
    Terminal& t = terminal();
    c.line.endOpenLine(c.tty);  // the loop's screen starts on a line of its own
    c.cells.reset();
    c.face = Face::Screen;
    c.messageRow = -1;
    if (c.tty) {
        t.watchResize(screenChanged);
        c.renderer.start(c.cells);
    }
    return true;
}

void screenSetMessageArea(int firstRow) {
    gConsole.messageRow = firstRow;
}

void screenRelease() {
    Console& c = gConsole;
    if (!screenFace()) return;
    Terminal& t = terminal();
    if (c.tty) {
        t.watchResize(nullptr);
        c.renderer.flush();
        c.renderer.handBack(c.cells.row(), c.cells.col());
    } else {
        c.log.writeChangedRows(c.cells);
    }
    c.line.resume(c.tty, c.cells.col() > 0);
    c.face = Face::Line;
    c.messageRow = -1;
    t.restore();
}

void screenReleaseForMessage() {
    if (!screenFace()) return;
    const int row = gConsole.messageRow;
    if (row >= 0) {
        screenClear(row, 0, kLastRow, kLastCol, kNormalAttr);
        screenMoveTo(row, 0);
    }
    screenRelease();
}

void screenClear(int r0, int c0, int r1, int c1, std::uint8_t attr) {
    start();
    Console& c = gConsole;
    r0 = std::max(r0, 0);
    c0 = std::max(c0, 0);
    r1 = std::min(r1, kLastRow);
    c1 = std::min(c1, kLastCol);
    if (r0 > r1 || c0 > c1) return;
    if (plainRows()) c.log.clearing(c.cells, r0, c0, r1, c1);
    c.cells.clear(r0, c0, r1, c1, attr);
    if (drawing()) c.renderer.cleared(c.cells, r0, c0, r1, c1, attr);
}

void screenPut(std::uint8_t ch, std::uint8_t attr) {
    start();
    gConsole.source = Stream::Out;
    FaceWatcher faces;
    gConsole.cells.put(ch, attr, faces);
}

void screenMoveTo(int row, int col) {
    start();
    gConsole.source = Stream::Out;
    gConsole.cells.moveTo(row, col);
}

void screenCursor(int& row, int& col) {
    row = gConsole.cells.row();
    col = gConsole.cells.col();
}

void screenText(Stream s, const char* text, std::size_t n) {
    start();
    Console& c = gConsole;
    if (n == 0) return;
    const int fd = s == Stream::Err ? 2 : 1;
    if (!screenFace()) {
        if (c.line.statusOpen()) {
            const bool follows = fd == 1 && text[0] == '\n';
            c.line.closeStatus(follows, c.tty);
            if (!follows) modelText("\n", 1);
        }
        c.line.write(fd, text, n);
        if (s == Stream::Err && c.tty && !c.errOnScreen) return;  // not on the screen
        modelText(text, n);
        return;
    }
    if (s == Stream::Err && !c.tty) {
        c.log.writeStanding(c.cells);  // keep the order of the two streams in a shared log
        terminal().write(2, text, n);
    } else if (s == Stream::Err && !c.errOnScreen) {
        flushRenderer();
        terminal().write(2, text, n);
        return;  // not on the screen, so not in the model
    }
    c.source = s;
    modelText(text, n);
    c.source = Stream::Out;
}

void screenStatus(const char* text, std::size_t n) {
    start();
    Console& c = gConsole;
    n = std::min(n, kStatusMax);
    if (screenFace()) {  // the screen has no lines of its own: write it where the cursor is
        c.cells.setColumn(0);
        modelText(text, n);
        return;
    }
    c.line.status(text, n, c.tty);
    c.cells.moveTo(c.cells.row(), 0);
    modelText(text, n);
}

void screenEcho(const char* line, bool deviceEchoed) {
    start();
    Console& c = gConsole;
    if (!screenFace() && !deviceEchoed) {  // a line read from a file shows as typed
        c.line.closeStatus(false, c.tty);
        c.line.write(1, line, std::strlen(line));
        c.line.write(1, "\n", 1);
    }
    if (!screenFace() && deviceEchoed) c.line.linesEnded();
    c.source = Stream::Out;
    const bool follow = drawing() && deviceEchoed;
    if (follow) c.renderer.deviceEchoes();
    FaceWatcher faces;
    c.cells.text(line, std::strlen(line), faces);
    c.cells.newLine(faces);
    if (follow) c.renderer.echoEnded();
}

void screenFlush(bool forInput) {
    Console& c = gConsole;
    if (!c.started || !screenFace()) return;
    if (drawing()) {
        if (onScreen(c.cells.row(), c.cells.col()))
            c.renderer.moveCursor(c.cells.row(), c.cells.col());
    } else if (plainRows() && forInput) {
        // The screen stands still while the program waits: its changed rows go into the log,
        // each once as it now stands, the prompt's row as far as it goes.
        c.log.writeStanding(c.cells);
    }
    flushRenderer();
}

void screenBell() {
    if (!drawing()) return;
    flushRenderer();
    terminal().write(1, "\a", 1);
}

Cell screenCell(int row, int col) {
    return onScreen(row, col) ? gConsole.cells.at(row, col) : Cell{' ', kNormalAttr};
}

std::string screenRow(int row) {
    std::string s;
    if (!onScreen(row, 0)) return s;
    for (int c = 0; c < kScreenCols; ++c) s += static_cast<char>(gConsole.cells.at(row, c).ch);
    return s;
}

}  // namespace platform
