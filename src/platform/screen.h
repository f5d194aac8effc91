// The 80x25 screen model that every console byte goes through, and the console's two faces.
// The line face (until screenTakeOver, and after screenRelease) writes console text to the
// device at once and unchanged, as a Unix tool does; the model follows it for getXy and the
// tests, and positioned writes reach the model only. The screen face (the command loop)
// draws the model: on a terminal with ECMA-48 sequences in its top-left 80x25 cells,
// otherwise as plain rows (a row is written out when it is cleared, scrolled away or ended by
// a line feed, when the program waits for input and at the end, so text overwritten in place
// reaches a log once, as it then stood). This is the console's one entry; its parts are the
// cell model (cell_model.h), the line face (line_face.h) and the screen face's terminal
// renderer (screen_renderer.h) and log writer (screen_log.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;
inline constexpr std::uint8_t kNormalAttr = 0x07;
inline constexpr std::uint8_t kReverseAttr = 0x70;

struct Cell {
    std::uint8_t ch;    // the character as written (a blank when cleared)
    std::uint8_t attr;  // PC text attribute: low nibble foreground, high nibble background
};

// Which console stream a text belongs to.
enum class Stream { Out, Err };

// Whether the command loop's 80x25 screen fits the terminal (always, when standard output is
// not a terminal or its size is not known); false with the terminal's size. Draws nothing.
bool screenFits(int& rows, int& cols);
// Gives the command loop the terminal: from here on the model is drawn in the terminal's
// top-left 80x25 cells (plain rows when standard output is not a terminal). False, with
// the terminal's size, when it is smaller than 80x25; nothing is drawn then.
bool screenTakeOver(int& rows, int& cols);
// Names where a last message goes when the screen is handed back for one (a fatal end): rows
// `firstRow` to 24, blanked, with the cursor at their start. Until the screen's owner names it,
// and after screenTakeOver and screenRelease, there is none: the screen stays as it stands.
void screenSetMessageArea(int firstRow);
// Ends the command loop's screen: its last screen stays, the cursor stands where the model
// has it, the terminal's modes are as they were before quendar started.
void screenRelease();
// Ends the command loop's screen for a last message: the message area (screenSetMessageArea)
// blanked and the cursor put at its start, then screenRelease(). Nothing while not taken.
void screenReleaseForMessage();
// True while the command loop holds the screen (between screenTakeOver and screenRelease).
bool screenTaken();

// Blanks rows r0..r1, columns c0..c1 (clipped to the screen) with `attr`; the cursor stays.
void screenClear(int r0, int c0, int r1, int c1, std::uint8_t attr);
// Puts `ch` with `attr` at the cursor; the cursor stays. Nothing is written off the screen.
void screenPut(std::uint8_t ch, std::uint8_t attr);
// Moves the cursor; a place off the screen is kept (getXy reads it back) but shows nothing.
void screenMoveTo(int row, int col);
// The cursor as the model holds it.
void screenCursor(int& row, int& col);
// Console text at the cursor: line feed, carriage return, backspace and tab move the cursor,
// other control characters are dropped, text wraps after column 79 and scrolls at row 24.
void screenText(Stream s, const char* text, std::size_t n);
// The console's in-place line (a progress counter): on a terminal `text` replaces the line at
// once; into a log it is held and written once, as it last stood, when other text follows or
// the program ends. Text after it starts on a line of its own.
void screenStatus(const char* text, std::size_t n);
// A line the operator typed (already echoed by the device, or not) and its Enter.
void screenEcho(const char* line, bool deviceEchoed);
// Sends everything drawn so far to the device; into a log `forInput` also writes out every
// changed row and the plain text of the cursor's row so far (a prompt before its answer).
void screenFlush(bool forInput);
// The terminal changed under the screen face (resized, or continued after a stop): the next
// key or line wait redraws it. Async-signal-safe.
void screenChanged();
// Redraws the screen face after screenChanged(): the whole model, or while the terminal is
// smaller than 80x25 a one-line notice; after a continue (resumeTerminal) the terminal is
// taken again first. Nothing when nothing changed.
void screenRefresh();
// Rings the terminal's bell (a key refused) while the loop's screen is drawn on a terminal;
// nothing otherwise.
void screenBell();
// One cell of the model; a blank normal cell off the screen.
Cell screenCell(int row, int col);
// The 80 characters of a row (blanks included); empty off the screen.
std::string screenRow(int row);

}  // namespace platform
