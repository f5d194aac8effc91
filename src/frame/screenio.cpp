// The screen routines, on the terminal's screen model.
#include "frame/screenio.h"

#include <cstdarg>
#include <cstdio>

#include "platform/console.h"
#include "platform/screen.h"

void clearScreen(std::uint8_t attribute) {
    // Both corners are included, hence the minus one. The flush comes from gotoXy(), so the
    // blanked screen and the homed cursor go out together.
    platform::screenClear(0, 0, platform::kScreenRows - 1, platform::kScreenCols - 1, attribute);
    gotoXy(0, 0);
}

void clearBlock(std::uint8_t ulr, std::uint8_t ulc, std::uint8_t lrr, std::uint8_t lrc,
                std::uint8_t attr) {
    platform::screenClear(ulr, ulc, lrr, lrc, attr);
    platform::screenFlush(false);
}

void writeChar(std::uint8_t ch, std::uint8_t attribute) {
    platform::screenPut(ch, attribute);
    platform::screenFlush(false);
}

void gotoXy(std::int16_t row, std::int16_t column) {
    // The mask wraps instead of clipping: 256 becomes 0 and -1 becomes 255.
    platform::screenMoveTo(row & 0xFF, column & 0xFF);
    platform::screenFlush(false);
}

void getXy(std::int16_t& row, std::int16_t& column) {
    int r = 0;
    int c = 0;
    platform::screenCursor(r, c);
    row = static_cast<std::int16_t>(r);
    column = static_cast<std::int16_t>(c);
}

void print(const char* what, std::int16_t row, std::int16_t column, std::uint8_t attribute) {
    std::int16_t oldRow = 0;
    std::int16_t oldColumn = 0;
    getXy(oldRow, oldColumn);
    const int r = row & 0xFF;
    // Text from column 75 gets at most five characters, 75 to 79; a start at column 80 or beyond
    // writes nothing.
    for (int c = column & 0xFF; *what && c < platform::kScreenCols; ++what, ++c) {
        // screenPut() leaves the cursor where it is, so each character needs its own move.
        platform::screenMoveTo(r, c);
        platform::screenPut(static_cast<std::uint8_t>(*what), attribute);
    }
    // The cursor goes back before the one flush, so the terminal is not left with it inside the
    // text.
    platform::screenMoveTo(oldRow, oldColumn);
    platform::screenFlush(false);
}

void endPartialLine() {
    std::int16_t row = 0;
    std::int16_t column = 0;
    getXy(row, column);
    if (column != 0) platform::conPrintf("\n");
}

void printFormatted(std::int16_t row, std::int16_t column, std::uint8_t attribute, const char* fmt,
                    ...) {
    // One full row and the closing zero; vsnprintf cuts longer text here, and print() cuts again
    // at the right edge when the start column is above 0.
    char text[platform::kScreenCols + 1];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    print(text, row, column, attribute);
}

platform::Key waitKey() {
    return platform::readNewKey();
}

bool pagePrompt() {
    print("Press any key to continue (Q to quit)", 21, 20, 0x70);
    const platform::Key key = waitKey();
    // Clears the whole row in the normal attribute, not just the prompt's columns 20 to 56.
    clearBlock(21, 0, 21, 79, 7);
    // An extended key never quits, even if its code equals a letter's. End of input, code -1, also
    // gives false, so the caller goes on.
    return !key.extended && (key.code == 'Q' || key.code == 'q');
}
