// A listing in two columns of the work area: rows 7..19 at columns 0 and 40, each column under
// a heading on rows 5 and 6. HE and ML list this way, in the loop's shared cursor
// (st.printRow, st.printColumn).
#pragma once

#include "cmdloop/loopstate.h"

// The two heading rows of a column.
struct ColumnHeading {
    const char* title;  // row 5
    const char* rule;   // row 6
};

class TwoColumnList {
  public:
    // Clears the work area and starts the first column under `first`; a column begun later
    // stands under `next`. `pages`: with both columns full, the next row asks for a key on row
    // 21 (Q ends the listing, any other key starts a fresh screen); without it the listing
    // ends there.
    TwoColumnList(LOOP_STATE& st, ColumnHeading first, ColumnHeading next, bool pages);
    TwoColumnList(const TwoColumnList&) = delete;
    TwoColumnList& operator=(const TwoColumnList&) = delete;
    // Ends the listing: the cursor back at 0, 0.
    ~TwoColumnList();
    // Shows `text` on the next row; false when the listing has ended (nothing shown).
    bool add(const char* text);

  private:
    LOOP_STATE& st_;
    ColumnHeading next_;
    bool pages_;
};
