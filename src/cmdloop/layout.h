// The command loop's screen: where the heading, the prompts, the work and the messages stand,
// and the two attributes it draws with.
#pragma once

#include <cstdint>

#include "frame/screenio.h"
#include "platform/screen.h"

inline constexpr std::int16_t kHeadingRow = 0;      // the heading, and a batch's pass counter
inline constexpr std::int16_t kHeadingColumn = 10;  // where the heading starts
inline constexpr std::int16_t kTerminatedRow = 2;   // "Terminated" when the loop ends
inline constexpr std::int16_t kCommandRow = 3;      // "Enter Command : "
inline constexpr std::int16_t kParamRow = 4;        // every parameter prompt
inline constexpr std::int16_t kWorkFirstRow = 5;    // listings, displays, transfers' progress
inline constexpr std::int16_t kWorkLastRow = 20;
inline constexpr std::int16_t kMessageRow = 21;  // messages; rows 21..24 are the message rows
inline constexpr std::int16_t kLastRow = 24;
inline constexpr std::int16_t kLastColumn = 79;
inline constexpr std::int16_t kLoopMessageColumn = 20;  // the loop's and refused parameters'
inline constexpr std::int16_t kResultColumn = 10;       // operation results

// A transfer's progress and verify's listing, in the work area.
inline constexpr std::int16_t kListingHeadingRow = 7;  // the listing's heading
inline constexpr std::int16_t kListingFirstRow = 8;    // a page's first entries
inline constexpr std::int16_t kProgressRow = 8;        // the total or the section line
inline constexpr std::int16_t kCounterRow = 9;         // the packet counter
inline constexpr std::int16_t kTransferEndRow = 11;    // the final message

inline constexpr std::uint8_t kNormal = platform::kNormalAttr;    // 7: normal text
inline constexpr std::uint8_t kReverse = platform::kReverseAttr;  // 0x70: messages, DR's text

// Blanks the work area, rows 5..20.
inline void clearWorkArea() {
    clearBlock(kWorkFirstRow, 0, kWorkLastRow, kLastColumn, kNormal);
}
// Blanks the message rows 21..24.
inline void clearMessageRows() {
    clearBlock(kMessageRow, 0, kLastRow, kLastColumn, kNormal);
}
// Blanks everything below the prompts, rows 5..24 (CL, and a transfer's screen).
inline void clearBelowPrompts() {
    clearBlock(kWorkFirstRow, 0, kLastRow, kLastColumn, kNormal);
}
// A transfer's screen: everything below the prompts blanked, `title` on row 5 from `column`,
// the file's name under it on row 6 from column 34, reverse.
inline void showTransferTitle(const char* title, std::int16_t column, const char* fileName) {
    clearBelowPrompts();
    print(title, kWorkFirstRow, column, kNormal);
    print(fileName, kWorkFirstRow + 1, 34, kReverse);
}
