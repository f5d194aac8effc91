// The program image reader on both kinds of file, and its fatal end.
#include "board/ofpfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/terminal.h"
#include "support/fake_link.h"
#include "support/fake_terminal.h"
#include "support/images.h"

namespace {

// Keeps one image file open across the steps of a test, with a terminal to catch the reader's
// output and a directory for the files. The link is there because the reader's fatal end also
// releases it.
class ReaderTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // A test may end with no file open, and closing a null stream is not allowed.
        if (file) std::fclose(file);
        // The kind is global and would otherwise carry over into the next test.
        sel_bin_file = 0;
    }
    // Opens `name` (already written), reading it in the kind its name gives.
    void open(const std::string& name) {
        // Tests open several files in a row, and the pointer to the previous one is about to be
        // overwritten.
        if (file) std::fclose(file);
        ASSERT_EQ(openOfpFile(&file, dir.path(name).c_str()), 0) << name;
    }
    // Returns exactly n decoded bytes. Running out of file does not shorten the result: it ends
    // the process. The count is passed on as 16 bits, so n must stay at or below 32767.
    std::vector<std::uint8_t> read(int n) {
        std::vector<std::uint8_t> bytes(std::size_t(n), 0);
        Read_file_bytes(file, bytes.data(), std::int16_t(n));
        return bytes;
    }

    test::FakeTerminal term;
    test::FakeLink link;
    test::TempDir dir;
    std::FILE* file = nullptr;
};

// The match is on lower case and may stand anywhere in the file's own name, so x.series counts as
// hex text. When both marks occur, .ser wins whatever their order. A name with neither leaves the
// kind as it was, which is why PROG.SER is tried from both starting values.
TEST_F(ReaderTest, KindComesFromTheName) {
    struct Case {
        const char* name;
        std::int16_t before;
        std::int16_t after;
    };
    const Case cases[] = {
        {"prog.ser", 1, 0},
        {"prog.bin", 0, 1},
        {"PROG.SER", 1, 1},
        {"PROG.SER", 0, 0},
        {"a.bin.ser", 1, 0},
        {"a.ser.bin", 1, 0},
        {"image", 1, 1},
        {"x.series", 1, 0},
        {"x.binary", 0, 1},
        // Only the file's own name counts, never its directories.
        {"a.serial/prog.bin", 0, 1},
        {"a.serial/prog", 1, 1},
        {"b.binary/prog", 0, 0},
    };
    // The directories must exist before files can be written into them.
    std::filesystem::create_directories(dir.path("a.serial"));
    std::filesystem::create_directories(dir.path("b.binary"));
    for (const Case& c : cases) {
        test::writeText(dir.path(c.name), "00");
        // Starts from a chosen kind, so that a kind left alone can be told from one that was set.
        sel_bin_file = c.before;
        open(c.name);
        EXPECT_EQ(sel_bin_file, c.after) << c.name;
    }
}

// The kind is taken from the name even though the open then fails: it goes from 0 to 1.
TEST_F(ReaderTest, MissingFileFailsAndKeepsOnlyTheKind) {
    sel_bin_file = 0;
    // Any pointer other than null will do, as it is not dereferenced.
    std::FILE* f = reinterpret_cast<std::FILE*>(&link);  // must be overwritten
    EXPECT_EQ(openOfpFile(&f, dir.path("absent.bin").c_str()), -1);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(sel_bin_file, 1);
}

// A directory, a FIFO or a device is refused like a missing file (and a FIFO without a
// writer must not hang the open); the reason is there to be told.
TEST_F(ReaderTest, OnlyARegularFileIsOpened) {
    std::filesystem::create_directories(dir.path("d.ser"));
    // Makes a FIFO that no process writes to, on which a plain blocking open for reading would
    // wait.
    ASSERT_EQ(::mkfifo(dir.path("f.ser").c_str(), 0600), 0);
    test::writeText(dir.path("real.ser"), "00");
    // The link is followed: it leads to a regular file and is therefore accepted.
    std::filesystem::create_symlink(dir.path("real.ser"), dir.path("link.ser"));
    struct Case {
        std::string name;
        const char* why;  // nullptr: opened
    };
    const Case cases[] = {
        {dir.path("d.ser"), "is a directory"},    {dir.path("f.ser"), "not a regular file"},
        {"/dev/zero", "not a regular file"},      {"/dev/null", "not a regular file"},
        {dir.path("absent.ser"), "no such file"}, {dir.path("link.ser"), nullptr},
    };
    for (const Case& c : cases) {
        std::FILE* f = nullptr;
        const std::int16_t opened = openOfpFile(&f, c.name.c_str());
        EXPECT_EQ(opened, c.why ? -1 : 0) << c.name;
        // The accepted file is open here and belongs to the test; the refused ones leave a null
        // pointer.
        if (f) std::fclose(f);
        if (c.why) {
            // The reason is asked for by name after the refusal, since the open itself returns
            // just -1.
            EXPECT_STREQ(ofpOpenProblem(c.name.c_str()), c.why) << c.name;
        }
    }
}

// A line break before a pair is skipped, while one in second place ends a pair of one digit. In
// "7\r\n80" the CR closes the 7 as 0x07, and the LF is then skipped on the way to 80.
TEST_F(ReaderTest, HexTextDecodingTable) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"upper and lower case", "aBcD0f", {0xAB, 0xCD, 0x0F}},
        {"breaks before pairs", "\r\n\n12\r\n34\n\n56", {0x12, 0x34, 0x56}},
        {"break after one digit ends the pair", "A\nBC", {0x0A, 0xBC}},
        {"CR after one digit", "7\r\n80", {0x07, 0x80}},
        {"break every eight characters",
         "00112233\n44556677\n",
         {0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}},
    };
    for (const Case& c : cases) {
        test::writeText(dir.path("t.ser"), c.text);
        open("t.ser");
        // Asks for as many bytes as the table lists; one too few in the decoded text would end the
        // process instead of failing the comparison.
        EXPECT_EQ(read(int(c.bytes.size())), c.bytes) << c.name;
    }
}

// A section is its size, its address and its data, all as 32-bit little-endian words, and the size
// counts words, not bytes. Both files are walked with the same calls, so the kind makes no
// difference to a caller.
TEST_F(ReaderTest, BothKindsYieldTheSameImage) {
    const std::vector<test::Section> image = test::burnImage(300);
    test::writeImage(dir.path("p.ser"), image, true);
    test::writeImage(dir.path("p.bin"), image, false);
    for (const char* name : {"p.ser", "p.bin"}) {
        open(name);
        for (const test::Section& s : image) {
            std::uint32_t size = 0, addr = 0;
            // The bytes go straight into the integer, which works because the host is
            // little-endian like the file.
            Read_file_bytes(file, &size, 4);
            Read_file_bytes(file, &addr, 4);
            EXPECT_EQ(size, s.words.size()) << name;
            EXPECT_EQ(addr, s.address) << name;
            std::vector<std::uint32_t> words(s.words.size());
            for (std::uint32_t& w : words) Read_file_bytes(file, &w, 4);
            EXPECT_EQ(words, s.words) << name;
        }
    }
}

// The call passes four whole sections plus the size and address of the fifth. It returns the fifth
// size and leaves the file at that section's first data word.
TEST_F(ReaderTest, PositionsAtTheProgramSectionData) {
    const std::vector<test::Section> image = test::burnImage(129);
    for (bool hex : {true, false}) {
        const char* name = hex ? "p.ser" : "p.bin";
        test::writeImage(dir.path(name), image, hex);
        open(name);
        term.clearOutput();
        // Debug level 1 prints one line per section with the size in hex: the fourth has 130
        // words, shown as 82, and the program 129, shown as 81.
        EXPECT_EQ(Position_to_OFP_segment(file, 1), 129u);
        platform::conPrintf("\n");  // the last line reaches the log when the cursor leaves it
        EXPECT_EQ(term.out(),
                  "\nseg   1    size       10 hex\nseg   2    size        3 hex"
                  "\nseg   3    size        1 hex\nseg   4    size       82 hex"
                  "\nseg   5    size       81 hex\n");
        std::uint32_t first = 0;
        Read_file_bytes(file, &first, 4);
        EXPECT_EQ(first, image[4].words[0]);
    }
}

// An empty program is a valid result of 0, and debug level 0 prints no section lines.
TEST_F(ReaderTest, EmptyProgramSectionPositionsQuietly) {
    test::writeImage(dir.path("e.bin"), test::burnImage(0), false);
    open("e.bin");
    term.clearOutput();
    EXPECT_EQ(Position_to_OFP_segment(file, 0), 0u);
    EXPECT_EQ(term.out(), "");
}

// The skip counts decoded bytes, not characters: five pass over 00 to 44 along with the line
// break, and 55 comes next.
TEST_F(ReaderTest, SkipPassesOverDecodedBytes) {
    test::writeText(dir.path("s.ser"), "0011\n2233445566");
    open("s.ser");
    Skip_file_bytes(file, 5);
    EXPECT_EQ(read(2), (std::vector<std::uint8_t>{0x55, 0x66}));
}

// Runs `body` in a child whose console is the real standard error, so the death test sees
// the reader's message and the release of the link.
template <typename F>
void readerStops(F body) {
    platform::setTerminal(nullptr);
    // A death test looks at standard error alone, so standard output is sent there as well.
    dup2(2, 1);
    body();
}

using ReaderDeathTest = ReaderTest;

// The cases without a message of their own expect the end-of-file one. The others show the two
// characters that failed as hex codes: G is 0x47 and a blank 0x20.
TEST_F(ReaderDeathTest, ShortOrGarbledImagesStopTheProgram) {
    std::vector<test::Section> four = test::burnImage(10);
    // Drops the program section, so the file ends where its header and data should be.
    four.pop_back();
    std::vector<test::Section> tooBig = test::burnImage(10);
    tooBig[4].words.resize(5);  // written size 5, then patched below to claim more
    struct Case {
        const char* name;
        std::string text;  // hex text of the whole file
        const char* message;
    };
    // The -1 is the value of EOF as the reader prints it. The dot is escaped because the text is
    // used as a regular expression.
    const std::string eof = "Error - unexpected end of file -1 \\.";
    const Case cases[] = {
        {"four sections", "", nullptr},
        {"size larger than data", "", nullptr},
        {"odd digit at the end", "0", nullptr},
        {"line breaks at the end", "0A\r\n\r\n", nullptr},
        {"not a hex digit first", "G0", "Error - not a hex pair: 0x47 0x30 \\."},
        {"blank inside a pair", "1 ", "Error - not a hex pair: 0x31 0x20 \\."},
    };
    for (const Case& c : cases) {
        std::string name = "c.ser";
        if (std::string(c.name) == "four sections") {
            test::writeImage(dir.path(name), four, true);
        } else if (std::string(c.name) == "size larger than data") {
            name = "c.bin";
            // No closing zero size is written, so nothing follows the fifth section's five words.
            test::writeImage(dir.path(name), tooBig, false, false);
            std::FILE* f = std::fopen(dir.path(name).c_str(), "r+b");
            // Adds up the four sections before it, each two header words and its data, at 4 bytes
            // a word: 72 + 20 + 12 + 528 puts the fifth size at byte 632.
            const long fifthSize = (2 + 16) * 4 + (2 + 3) * 4 + (2 + 1) * 4 + (2 + 130) * 4;
            std::fseek(f, fifthSize, SEEK_SET);
            // Replaces the lowest byte of the little-endian size, turning 5 into 6.
            std::fputc(6, f);
            std::fclose(f);
        } else {
            test::writeText(dir.path(name), c.text);
        }
        open(name);
        // The message and the release of the link, in whichever order they reach the log.
        const std::string message = c.message ? c.message : eof;
        const std::string expected =
            "(" + message + ".*\\[link released|\\[link released.*" + message + ")";
        EXPECT_EXIT(readerStops([&] {
                        Position_to_OFP_segment(file, -1);
                        // Positioning succeeds when just the program data is short, so the read
                        // has to go past it: 64 bytes against the 20 present.
                        std::uint8_t rest[64];
                        Read_file_bytes(file, rest, sizeof rest);
                    }),
                    ::testing::ExitedWithCode(255), expected)
            << c.name;
    }
}

// The reader's message stands on a line of its own, whatever was on the console before it,
// and ends its line.
TEST_F(ReaderDeathTest, TheMessageHasALineOfItsOwn) {
    test::writeText(dir.path("e.ser"), "");
    open("e.ser");
    EXPECT_EXIT(readerStops([&] {
                    // Leaves the cursor in the middle of a line, as a burn under way would. The
                    // expected text then needs a break before the message and another after it.
                    platform::conPrintf("         sent:     3");
                    std::uint8_t b;
                    Get_1_byte(file, &b);
                }),
                ::testing::ExitedWithCode(255),
                "sent:     3\nError - unexpected end of file -1 \\.\n");
}

// The whole-image check reads what the operation will read and nothing more: a burn the five
// sections, a load the sections up to its zero size.
TEST_F(ReaderTest, AWholeImageChecksGoodAndTellsTheProgramSize) {
    for (bool hex : {true, false}) {
        const std::string name = dir.path(hex ? "g.ser" : "g.bin");
        // A burn image passes without a closing zero size, because its five sections are counted.
        test::writeImage(name, test::burnImage(77), hex, false);
        std::uint32_t words = 0;
        EXPECT_EQ(checkOfpFile(name.c_str(), OfpUse::Burn, &words), 0);
        EXPECT_EQ(words, 77u);
        // For a load the closing zero is needed, as it is what ends the list of sections.
        test::writeImage(name, {test::patternSection(0x1000, 3)}, hex, true);
        // The word count is optional: null may be passed when it is not wanted.
        EXPECT_EQ(checkOfpFile(name.c_str(), OfpUse::Load, nullptr), 0);
    }
    // A file that cannot be opened is reported by the result and does not end the process.
    EXPECT_EQ(checkOfpFile(dir.path("absent.ser").c_str(), OfpUse::Burn, nullptr), -1);
}

TEST_F(ReaderDeathTest, AShortOrGarbledImageIsToldWhereItEnds) {
    struct Case {
        const char* name;
        OfpUse use;
        std::vector<test::Section> sections;
        bool endMark;
        std::string text;  // instead of the sections, when not empty
        std::string first, second;
    };
    std::vector<test::Section> shortFifth = test::burnImage(10);
    shortFifth[4].claimed = 12;
    std::vector<test::Section> three = test::burnImage(10);
    three.resize(3);
    const std::string eof = "Error - unexpected end of file -1 \\.";
    const std::string five = ", but a program image has five sections, the fifth the program";
    const Case cases[] = {
        {"burn: no section", OfpUse::Burn, {}, false, "", eof, ": holds no section" + five},
        {"burn: three sections", OfpUse::Burn, three, false, "", eof,
         ": ends after section 3" + five},
        {"burn: fifth short", OfpUse::Burn, shortFifth, false, "", eof,
         ": ends in section 5: its size promises 12 words, 10 found"},
        {"burn: cut inside a size",
         OfpUse::Burn,
         {},
         false,
         "0100",
         eof,
         ": ends in the size of section 1"},
        {"burn: cut inside an address",
         OfpUse::Burn,
         {},
         false,
         "01000000"
         "0010",
         eof,
         ": ends in the address of section 1"},
        {"burn: not hex",
         OfpUse::Burn,
         {},
         false,
         "01000000"
         "00100000"
         "zz",
         "Error - not a hex pair: 0x7A 0x7A \\.",
         ": not hex text in word 0 of section 1"},
        {"load: no zero size",
         OfpUse::Load,
         {test::patternSection(0x1000, 2)},
         false,
         "",
         eof,
         ": ends after section 1, without the zero size that ends a load image"},
        {"load: larger than any board",
         OfpUse::Load,
         {test::patternSection(0x1000, 2), test::Section{0x2000, {1}, 0x7FFFFFFF}},
         true,
         "",
         "Error - the image is larger than any board \\.",
         ": its sizes promise 2147483649 words by section 2, a board holds at most 16777216"},
    };
    for (const Case& c : cases) {
        const std::string name = dir.path("w.ser");
        if (c.text.empty())
            test::writeImage(name, c.sections, true, c.endMark);
        else
            test::writeText(name, c.text);
        EXPECT_EXIT(readerStops([&] { checkOfpFile(name.c_str(), c.use, nullptr); }),
                    ::testing::ExitedWithCode(255),
                    c.first + ".*quendar: " + name + c.second + "\n")
            << c.name;
    }
}

}  // namespace
