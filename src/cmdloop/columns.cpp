/*
 * Lays out a listing in two columns, using the row and column in the shared loop state as its
 * cursor. The constructor clears the area and sets the cursor, add moves it, and the destructor
 * zeroes it.
 */
#include "cmdloop/columns.h"

#include "cmdloop/layout.h"
#include "frame/screenio.h"

namespace {

constexpr std::uint16_t kFirstRow = 7;
constexpr std::uint16_t kEndRow = 20;  // a column is full when the next row would stand here
constexpr std::uint16_t kRightColumn = 40;

void showHeading(ColumnHeading heading, std::int16_t column) {
    print(heading.title, kWorkFirstRow, column, kNormal);
    print(heading.rule, kWorkFirstRow + 1, column, kNormal);
}

}  // namespace

TwoColumnList::TwoColumnList(LOOP_STATE& st, ColumnHeading first, ColumnHeading next, bool pages)
    : st_(st), next_(next), pages_(pages) {
    clearWorkArea();
    showHeading(first, 0);
    st_.printRow = kFirstRow;
    st_.printColumn = 0;
}

TwoColumnList::~TwoColumnList() {
    st_.printRow = 0;
    st_.printColumn = 0;
}

bool TwoColumnList::add(const char* text) {
    if (st_.printRow >= kEndRow) {
        if (st_.printColumn == kRightColumn) {
            // Without paging the cursor stays past the last row, so later calls return false as
            // well.
            if (!pages_ || pagePrompt()) return false;
            clearWorkArea();
        }
        st_.printRow = kFirstRow;
        // Swaps columns: 40 - 0 moves right, and 40 - 40 returns to the left on the fresh page.
        st_.printColumn = static_cast<std::uint16_t>(kRightColumn - st_.printColumn);
        showHeading(next_, static_cast<std::int16_t>(st_.printColumn));
    }
    print(text, static_cast<std::int16_t>(st_.printRow), static_cast<std::int16_t>(st_.printColumn),
          kNormal);
    ++st_.printRow;
    return true;
}
