// The screen routines on the cell model.
#include "frame/screenio.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "support/fake_terminal.h"

namespace {

// Checks the screen routines against a terminal model of 25 rows by 80 columns. Before a test
// runs, the fixture fills the whole model with '#' in attribute 7, so the checks show both what a
// routine changed and what it left alone. Cells and attributes are read back from the fake
// terminal, while the cursor is read through getXy.
class Screen : public ::testing::Test {
  protected:
    void SetUp() override {
        for (std::int16_t r = 0; r < 25; ++r) print(std::string(80, '#').c_str(), r, 0, 7);
    }
    std::int16_t row() {
        std::int16_t r = 0, c = 0;
        getXy(r, c);
        return r;
    }
    std::int16_t col() {
        std::int16_t r = 0, c = 0;
        getXy(r, c);
        return c;
    }
    test::FakeTerminal term;
};

TEST_F(Screen, ClearBlockOfOneRowBlanksExactlyThatRow) {
    // The cursor is parked outside the block, so the last two checks show that clearBlock leaves
    // it where it was.
    gotoXy(2, 7);
    clearBlock(4, 0, 4, 79, 7);
    EXPECT_EQ(term.row(3), std::string(80, '#'));
    EXPECT_EQ(term.row(4), std::string(80, ' '));
    EXPECT_EQ(term.row(5), std::string(80, '#'));
    EXPECT_EQ(row(), 2);
    EXPECT_EQ(col(), 7);
}

TEST_F(Screen, ClearBlockTakesBothCornersAndTheAttribute) {
    clearBlock(21, 10, 22, 12, 0x70);
    // Columns 8 to 14: two untouched cells, the blanked columns 10 to 12, then two untouched
    // cells.
    EXPECT_EQ(term.row(21).substr(8, 7), "##   ##");
    EXPECT_EQ(term.row(22).substr(8, 7), "##   ##");
    EXPECT_EQ(term.attr(22, 12), 0x70);
    EXPECT_EQ(term.attr(22, 13), 7);
    EXPECT_EQ(term.row(23), std::string(80, '#'));
}

TEST_F(Screen, ClearScreenBlanksAllAndHomesTheCursor) {
    gotoXy(9, 9);
    clearScreen(7);
    for (int r = 0; r < 25; ++r) EXPECT_EQ(term.row(r), std::string(80, ' '));
    EXPECT_EQ(row(), 0);
    EXPECT_EQ(col(), 0);
}

TEST_F(Screen, PrintFillsToColumn79AndTheCursorReturns) {
    gotoXy(3, 16);
    print("abc", 10, 77, 0x70);
    EXPECT_EQ(term.row(10).substr(76), "#abc");
    EXPECT_EQ(term.attr(10, 79), 0x70);
    EXPECT_EQ(term.row(11), std::string(80, '#'));
    EXPECT_EQ(row(), 3);
    EXPECT_EQ(col(), 16);
}

TEST_F(Screen, PrintWritesNothingBeyondColumn79) {
    // Columns 75 to 79 take "01234"; the other five characters are dropped and do not wrap to row
    // 13.
    print("0123456789", 12, 75, 7);
    EXPECT_EQ(term.row(12).substr(70), "#####01234");
    EXPECT_EQ(term.row(13), std::string(80, '#'));
    print("zz", 12, 200, 7);  // a column off the row writes nothing
    EXPECT_EQ(term.row(12).substr(70), "#####01234");
}

TEST_F(Screen, PrintGivesNoCharacterAMeaningAndAnEmptyStringWritesNothing) {
    print("a\nb\tc", 0, 0, 7);
    EXPECT_EQ(term.row(0).substr(0, 6), "a\nb\tc#");
    print("", 1, 0, 0x70);
    EXPECT_EQ(term.attr(1, 0), 7);
}

TEST_F(Screen, WriteCharLeavesTheCursorAndGotoTakesLow8Bits) {
    // 0x105 keeps 0x05 and 0x203 keeps 0x03.
    gotoXy(0x105, 0x203);
    EXPECT_EQ(row(), 5);
    EXPECT_EQ(col(), 3);
    writeChar('W', 0x70);
    // The cursor has not moved, so V replaces W in the same cell.
    writeChar('V', 7);
    EXPECT_EQ(term.row(5).substr(2, 3), "#V#");
    EXPECT_EQ(col(), 3);
}

}  // namespace
