// The input model: one token per prompt, prompts shown only when the line is used up, answers
// cut to their buffers, file names refused when they do not fit, the dollar-sign names.
#include "cmdloop/input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/fake_terminal.h"

namespace {

// The unread rest of a typed line stays in input between calls, so the calls one test makes follow
// on from each other.
class InputTest : public ::testing::Test {
  protected:
    // getInput's result is dropped here, so the end of input looks like an empty line; a test that
    // must tell them apart asks endOfInput().
    std::string next(const char* prompt = "P: ") {
        char answer[50];
        input.getInput(prompt, answer, 4);
        return answer;
    }
    test::FakeTerminal term;
    LoopInput input;
};

TEST_F(InputTest, ALineAnswersOnePromptAPieceAndOnlyBlanksSeparate) {
    term.addLine("  RM\t1  1000   10 ");
    term.addLine("next");
    EXPECT_EQ(next("First: "), "RM\t1");
    // "First: " and the two leading blanks put RM in columns 9 and 10, and the tab then fills up
    // to column 16. The tab does not split the token.
    EXPECT_EQ(term.rowText(4), "First:   RM     1  1000   10");  // echoed, the tab expanded
    EXPECT_EQ(next("Second: "), "1000");
    EXPECT_EQ(next(), "10");
    // Three answers have used up one typed line; "next" still waits in the terminal.
    EXPECT_EQ(term.pending(), 1u);
    EXPECT_EQ(term.rowText(4), "First:   RM     1  1000   10");  // no prompt for the rest
    EXPECT_EQ(next("Fourth: "), "next");                         // the blank at the end held none
    EXPECT_EQ(term.rowText(4), "Fourth: next");
}

TEST_F(InputTest, TheCursorWaitsBehindThePromptOnItsRow) {
    struct Peek : test::FakeTerminal {
        // The cursor is noted before the read, since reading a line moves it on. The prompt is 16
        // characters long, hence column 16.
        bool readLine(char* buf, std::size_t size) override {
            row = cursorRow();
            col = cursorCol();
            return FakeTerminal::readLine(buf, size);
        }
        int row = -1, col = -1;
    } peek;
    peek.addLine("x");
    char answer[20];
    input.getInput("Enter Command : ", answer, 3);
    EXPECT_EQ(peek.row, 3);
    EXPECT_EQ(peek.col, 16);
}

TEST_F(InputTest, AnEmptyOrBlankLineGivesAnEmptyAnswer) {
    term.addLine("");
    term.addLine("     ");
    EXPECT_EQ(next(), "");
    EXPECT_EQ(next(), "");
    EXPECT_FALSE(input.endOfInput());
}

TEST_F(InputTest, AnswersAreCutToTheirBuffer) {
    term.addLine(std::string(30, 'a') + " b");
    char comm[20];
    // Filled with '#', so that a missing terminator would show as extra characters in the
    // comparison.
    std::memset(comm, '#', sizeof comm);
    input.getInput("Enter Command : ", comm, 3);
    EXPECT_EQ(std::string(comm), std::string(19, 'a'));
    // The 11 characters cut from the first token are dropped, not kept as the answer to the next
    // prompt.
    EXPECT_EQ(next(), "b");
}

TEST_F(InputTest, TheEndOfInputGivesFalseAndAnEmptyAnswer) {
    char answer[50] = "old";
    EXPECT_FALSE(input.getInput("P: ", answer, 4));
    EXPECT_STREQ(answer, "");
    EXPECT_TRUE(input.endOfInput());
}

TEST_F(InputTest, ALineLongerThanTheBufferKeepsNinetyNineCharacters) {
    term.addLine(std::string(10000, 'x'));
    char answer[50];
    std::size_t length = 0;
    EXPECT_TRUE(input.getInput("P: ", answer, sizeof answer, 4, &length));
    // The length is that of the token before the cut to the answer's buffer: 99 here, while the
    // answer holds 49. A caller can tell from it that the answer was cut.
    EXPECT_EQ(length, kInputLineSize - 1);
    EXPECT_EQ(std::string(answer), std::string(49, 'x'));
    EXPECT_EQ(input.input_data[0], '\0');
}

TEST(ScanNumbers, ConvertLikeTheScanConversionsAndKeepTheValueOtherwise) {
    // 7 is both the value held before the call and the mark for "did not convert", so no case may
    // convert to 7.
    constexpr std::int16_t kOldDecimal = 7;
    constexpr std::int32_t kOldHex = 7;
    struct Case {
        const char* token;
        std::int16_t decimal;  // kOldDecimal: did not convert
        std::int32_t hex;      // kOldHex: did not convert
    } cases[] = {
        {"10", 10, 0x10},
        {"12x", 12, 0x12},
        {"-1", -1, -1},
        {"70000", 4464, 0x70000},  // decimal kept to 16 bits
        {"1FFFFFFFF", 1, -1},      // hex kept to 32 bits
        {"AB", kOldDecimal, 0xAB},
        {".", kOldDecimal, kOldHex},
        {"", kOldDecimal, kOldHex},
        {"x", kOldDecimal, kOldHex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        std::int16_t d = kOldDecimal;
        std::int32_t h = kOldHex;
        EXPECT_EQ(scanDecimal(c.token, d), c.decimal != kOldDecimal);
        EXPECT_EQ(scanHex(c.token, h), c.hex != kOldHex);
        EXPECT_EQ(d, c.decimal);
        EXPECT_EQ(h, c.hex);
    }
}

class FileNameTest : public InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        names.nNames = 2;
        std::strcpy(names.name[0], "first.ser");
        std::strcpy(names.name[1], "second.bin");
    }
    std::string name(const std::string& typed, const FILE_NAMES& fn) {
        term.addLine(typed);
        char ans[80];
        input.getFName("File name: ", ans, 4, &fn);
        return ans;
    }
    FILE_NAMES names{};
};

// The digit counts from 0, and a dollar sign without a digit means 0. An index not below nNames
// leaves the text as typed: $5 with two names, and even $ with none.
TEST_F(FileNameTest, DollarSignsNameTheCommandLinesFiles) {
    const FILE_NAMES none{};
    struct Case {
        const char* typed;
        const FILE_NAMES* fn;
        const char* result;
    } cases[] = {
        {"$1", &names, "second.bin"}, {"$0", &names, "first.ser"}, {"$", &names, "first.ser"},
        {"$x", &names, "first.ser"},  {"$5", &names, "$5"},        {"plain", &names, "plain"},
        {"$1", &none, "$1"},          {"$", &none, "$"},
    };
    for (const Case& c : cases) EXPECT_EQ(name(c.typed, *c.fn), c.result) << c.typed;
}

TEST_F(FileNameTest, ANameThatDoesNotFitIsRefusedNotCut) {
    // 80 characters need 81 bytes with the terminator, one more than ans has. The refused line is
    // used up all the same, so the second call reads the 79.
    term.addLine(std::string(80, 'n'));
    term.addLine(std::string(79, 'n'));
    char ans[80] = "old";
    EXPECT_FALSE(input.getFName("File name: ", ans, 4, &names));
    EXPECT_STREQ(ans, "");
    EXPECT_FALSE(input.endOfInput());
    EXPECT_TRUE(input.getFName("File name: ", ans, 4, &names));
    EXPECT_EQ(std::string(ans), std::string(79, 'n'));
    // A smaller buffer refuses a substituted name that does not fit it.
    term.addLine("$1");
    // The typed "$1" would fit in 8 bytes, but "second.bin" needs 11: the size is checked after
    // the name is substituted.
    char small[8];
    EXPECT_FALSE(input.getFName("File name: ", small, 4, &names));
    EXPECT_STREQ(small, "");
}

}  // namespace
