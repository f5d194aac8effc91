// The 80x25 text screen: cells with an attribute (7 normal, 0x70 reverse) and a cursor.
// These routines never scroll; console text (platform/console.h) goes through the same model.
#pragma once

#include <cstdint>

#include "platform/keyboard.h"

// Blanks the whole screen with `attribute`, then puts the cursor at row 0, column 0.
void clearScreen(std::uint8_t attribute);
// Blanks rows ulr..lrr, columns ulc..lrc (corners included, clipped to the screen); the cursor
// stays.
void clearBlock(std::uint8_t ulr, std::uint8_t ulc, std::uint8_t lrr, std::uint8_t lrc,
                std::uint8_t attr);
// Writes `ch` once with `attribute` at the cursor; the cursor stays.
void writeChar(std::uint8_t ch, std::uint8_t attribute);
// Moves the cursor (low 8 bits of each coordinate).
void gotoXy(std::int16_t row, std::int16_t column);
// Reads the cursor position from the screen model.
void getXy(std::int16_t& row, std::int16_t& column);
// Writes `what` on `row` from `column` on with `attribute`, no wrapping and nothing beyond
// column 79; the cursor ends where it was.
void print(const char* what, std::int16_t row, std::int16_t column, std::uint8_t attribute);
// Ends the console line the cursor stands in (a line feed on standard output), so that what
// follows starts a line of its own; nothing when the cursor is at column 0.
void endPartialLine();
// print() of the text that `fmt` makes of the arguments (cut to one row).
void printFormatted(std::int16_t row, std::int16_t column, std::uint8_t attribute, const char* fmt,
                    ...) __attribute__((format(printf, 4, 5)));
// Waits, sleeping, for one key pressed after the call (an extended key consumed whole; keys
// typed before stay for the next line read); code -1 at end of input.
platform::Key waitKey();
// A full page: shows "Press any key to continue (Q to quit)" on row 21 from column 20 in
// reverse, waits for a key and clears row 21. True when the key was Q or q.
bool pagePrompt();
