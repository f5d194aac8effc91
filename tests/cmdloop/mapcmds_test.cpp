// The memory map commands in the loop: MA's checks in their order, MC, MD, ML's two columns,
// MS's file, and a saved map run back as a batch file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "loop_fixture.h"
#include "support/images.h"
#include "support/temp_files.h"

namespace {

using test::LoopTest;

// Twenty blanks: the messages start at column 20 of row 21, and the screen rows keep their leading
// blanks.
const std::string kAt21(20, ' ');

// Holds a single blank before "Press". The loop's answer to an unknown command has two there, so
// it can't be built with this and is spelled out where needed.
std::string message(const std::string& text) {
    return kAt21 + text + " Press any key to continue";
}

// Reads in binary so that CR LF pairs reach the comparison unchanged. A file that can't be opened
// gives an empty string, the same as an empty file.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    return std::ifstream(path).good();
}

// One MA dialogue and its outcome. `added` is compared when `refusal` is null and ignored
// otherwise, which is why the refused cases leave it empty.
struct AddCase {
    const char* name;
    std::vector<std::string> lines;  // after an entry 0x100..0x1FF (width 4, RAM) is present
    const char* refusal;             // nullptr: the entry is appended
    MEM_BLOCK added;
};

class MapAdd : public LoopTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(MapAdd, ChecksInTheirOrderAndChangesTheMapOnlyWhenAllPass) {
    const AddCase& c = GetParam();
    addBlock(0x100, 0x1FF, 4);
    std::vector<std::string> lines = c.lines;
    // A refusal waits for a key, so the script must supply one; an accepted MA must not wait at
    // all.
    if (c.refusal != nullptr) lines.push_back("\ak");
    run(lines);
    if (c.refusal == nullptr) {
        // gtest evaluates the streamed text when the check fails, so atKey[0] is not touched while
        // atKey is empty.
        EXPECT_TRUE(term.atKey.empty()) << term.atKey[0][21];
        ASSERT_EQ(args.mem.nBlocks, 2);
        const MEM_BLOCK& b = args.mem.mem[1];
        EXPECT_EQ(b.startAdd, c.added.startAdd);
        EXPECT_EQ(b.endAdd, c.added.endAdd);
        EXPECT_EQ(b.width, c.added.width);
        EXPECT_EQ(b.type, c.added.type);
    } else {
        ASSERT_EQ(term.atKey.size(), 1u);
        EXPECT_EQ(term.atKey[0][21], message(c.refusal));
        // Reverse video covers the text and not the blanks before it: "Invalid type." with its
        // tail is 13 + 26 = 39 cells.
        const std::size_t cells = message(c.refusal).size() - kAt21.size();
        EXPECT_EQ(term.reverseAtKey[0][21], kAt21 + std::string(cells, 'R'));
        EXPECT_EQ(args.mem.nBlocks, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MapAdd,
    ::testing::Values(
        AddCase{"WholeSpaceEnclosingTheEntry", {"MA 0 ffffff 4 RAM"}, nullptr, {0, 0xFFFFFF, 4, 0}},
        AddCase{"OneAddressProm", {"ma 5 5 1 p"}, nullptr, {5, 5, 1, 1}},
        AddCase{"TypeByFirstLetterOnly", {"MA 300 3ff 2 rubbish"}, nullptr, {0x300, 0x3FF, 2, 0}},
        AddCase{"AnswersOnSeparateLines",
                {"MA", "400", "4ff", "2", "EROM"},
                nullptr,
                {0x400, 0x4FF, 2, 2}},
        AddCase{"EndPastTheAddressSpace", {"MA 0 1000000 4 RAM"}, "Invalid address.", {}},
        AddCase{"EndBelowStart", {"MA 300 2ff 4 RAM"}, "Invalid address.", {}},
        AddCase{"StartNotANumber", {"MA zz 2ff 4 RAM"}, "Invalid address.", {}},
        AddCase{"EndNotANumber", {"MA 300 . 4 RAM"}, "Invalid address.", {}},
        AddCase{"AddressBeforeWidth", {"MA 300 2ff 3 RAM"}, "Invalid address.", {}},
        AddCase{"WidthThreeBeforeType", {"MA 300 3ff 3 x"}, "Invalid width.", {}},
        AddCase{"WidthNotANumber", {"MA 300 3ff four RAM"}, "Invalid width.", {}},
        AddCase{"TypeX", {"MA 300 3ff 4 x"}, "Invalid type.", {}},
        AddCase{"TypeEmpty", {"MA 300 3ff 4", ""}, "Invalid type.", {}},
        AddCase{"EndInsideTheEntry", {"MA 0 100 4 RAM"}, "Block already defined.", {}},
        AddCase{"StartInsideTheEntry", {"MA 1f0 2ff 4 RAM"}, "Block already defined.", {}}),
    [](const ::testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

TEST_F(LoopTest, MapAddRefusesATwentySixthEntryWhateverItsRange) {
    // The entries fill 0..18FF, so the range added next overlaps none of them and the count alone
    // can refuse it.
    for (std::uint32_t i = 0; i < 25; ++i) addBlock(i * 0x100, i * 0x100 + 0xFF, 4);
    run({"MA 800000 80ffff 4 RAM", "\ak"});
    ASSERT_EQ(term.atKey.size(), 1u);
    EXPECT_EQ(term.atKey[0][21], message("Memory list full."));
    EXPECT_EQ(args.mem.nBlocks, 25);
}

TEST_F(LoopTest, MapDeleteTakesTheEntryHoldingTheAddressAndTheRestMoveUp) {
    addBlock(0x000, 0x0FF, 4);
    addBlock(0x100, 0x1FF, 2);
    addBlock(0x200, 0x2FF, 1);
    // 180 lies in the middle of the second entry, so any address inside will do, not just the
    // start. A word that is no number gets the same answer as an address outside the map.
    run({"MD 180", "MD 500", "\ak", "MD xyz", "\ak"});
    ASSERT_EQ(term.atKey.size(), 2u);
    EXPECT_EQ(term.atKey[0][21], message("Address not found."));
    EXPECT_EQ(term.atKey[1][21], message("Address not found."));
    ASSERT_EQ(args.mem.nBlocks, 2);
    EXPECT_EQ(args.mem.mem[0].startAdd, 0x000u);
    EXPECT_EQ(args.mem.mem[1].startAdd, 0x200u);
    // Width 1 belonged to the third entry, which shows that the whole entry moved up and not just
    // its start.
    EXPECT_EQ(args.mem.mem[1].width, 1);
}

TEST_F(LoopTest, MapClearEmptiesTheMapWithoutAWord) {
    addBlock(0x000, 0x0FF, 4);
    addBlock(0x100, 0x1FF, 2);
    run({"MC", "ML"});
    EXPECT_EQ(args.mem.nBlocks, 0);
    EXPECT_TRUE(term.atKey.empty());
    EXPECT_EQ(beforeLine(2)[7], "");  // ML then lists nothing
}

TEST_F(LoopTest, MapListShowsThirteenEntriesLeftAndTheRestRightThenDrawsFromTheTop) {
    for (std::uint32_t i = 0; i < 25; ++i) {
        // Widths cycle through 1, 2, 4 and types through RAM, PROM, EROM. Entry 13 is thus 00D000
        // with width 2 and PROM, the first row of the right column.
        addBlock(i * 0x1000, i * 0x1000 + 0xABF, std::int16_t(1 << (i % 3)));
        args.mem.mem[i].type = std::int16_t(i % 3);
    }
    run({"ML", "DT . . after"});
    const test::Screen& s = beforeLine(1);
    const std::string head = " Start    End    Width  Type";
    const std::string rule = "----------------------------";
    // The heading is 28 characters wide and 12 blanks follow, so the right column starts at column
    // 40.
    EXPECT_EQ(s[5], head + std::string(12, ' ') + head);
    EXPECT_EQ(s[6], rule + std::string(12, ' ') + rule);
    EXPECT_EQ(s[7].substr(0, 40), "000000  000ABF     1    RAM             ");
    EXPECT_EQ(s[19].substr(0, 27), "00C000  00CABF     1    RAM");
    EXPECT_EQ(s[7].substr(40), "00D000  00DABF     2    PROM");
    EXPECT_EQ(s[18].substr(40), "018000  018ABF     1    RAM");
    EXPECT_EQ(s[8].substr(24, 4), "PROM");
    EXPECT_EQ(s[9].substr(24, 4), "EROM");
    EXPECT_EQ(s[19].size(), 27u);  // the right column holds 12
    EXPECT_EQ(s[20], "");
    // The listing leaves its row and column cursor at 0: DT's '.' then means row 5, column 0.
    EXPECT_EQ(beforeLine(2)[5].substr(0, 6), "aftert");
}

class MapSave : public LoopTest {
  protected:
    test::TempDir dir;
};

TEST_F(MapSave, WritesMcAndOneMaLinePerEntryEndedByCrLf) {
    addBlock(0x100, 0x1FFFF, 4);
    addBlock(0x400000, 0x41FFFF, 1);
    args.mem.mem[1].type = 1;
    run({"MS " + dir.path("map.bat")});
    EXPECT_TRUE(term.atKey.empty());
    // Addresses are padded with blanks to six places, in lower-case hex. The leading MC empties
    // the map on replay, so old entries can't collide with the saved ones.
    EXPECT_EQ(fileText(dir.path("map.bat")),
              "MC\r\nMA    100  1ffff 4 RAM\r\nMA 400000 41ffff 1 PROM\r\n");
}

TEST_F(MapSave, RefusesAnEmptyMapWithoutAskingForAName) {
    // The first key answers the refusal, the second the invalid command made of the leftover file
    // name.
    run({"MS " + dir.path("map.bat"), "\ak", "\ak"});
    ASSERT_EQ(term.atKey.size(), 2u);
    EXPECT_EQ(term.atKey[0][21], message("No configuration defined."));
    // The name was not asked for: it stood on the line and was taken as the next command.
    EXPECT_EQ(term.atKey[1][21], kAt21 + "Invalid command.  Press any key to continue");
    EXPECT_FALSE(exists(dir.path("map.bat")));
}

TEST_F(MapSave, RefusesFilesItCannotCreateOrWrite) {
    const std::string longName = dir.path(std::string(60, 'n'));
    addBlock(0, 0xFF, 4);
    {
        const test::FileSizeLimit full(0);  // a full disk for the file that is made
        run({"MS " + dir.path("no/such/dir"), "\ak", "MS " + longName, "\ak",
             "MS " + dir.path("full.bat"), "\ak"});
    }
    ASSERT_EQ(term.atKey.size(), 3u);
    EXPECT_EQ(term.atKey[0][21], message("Error opening file."));
    EXPECT_EQ(term.atKey[0][23],
              std::string(10, ' ') + "Cannot create " + dir.path("no/such/dir") + ": no such file");
    EXPECT_EQ(term.atKey[1][21], message("Error opening file."));
    EXPECT_FALSE(exists(longName.substr(0, 49)));  // the name cut to fit is not written either
    EXPECT_EQ(term.atKey[2][21], message("Error writing file."));
}

// A full disk leaves the map saved before as it was, and nothing beside it.
TEST_F(MapSave, AFullDiskKeepsTheOldFileWhole) {
    const std::string file = dir.path("map.bat");
    test::writeText(file, "MC\r\n");
    addBlock(0, 0xFF, 4);
    {
        const test::FileSizeLimit full(0);
        run({"MS " + file, "\ak"});
    }
    ASSERT_EQ(term.atKey.size(), 1u);
    EXPECT_EQ(term.atKey[0][21], message("Error writing file."));
    EXPECT_EQ(fileText(file), "MC\r\n");
    EXPECT_EQ(test::namesIn(dir.path()), std::vector<std::string>{"map.bat"});
}

// BA runs only a regular file: MS writes into nothing else, and a FIFO no one reads does not
// block it.
TEST_F(MapSave, RefusesWhatIsNoRegularFileWithWhy) {
    addBlock(0, 0xFF, 4);
    auto refused = test::notRegularFiles(dir);
    refused.emplace_back("/dev/null", "not a regular file");
    std::vector<std::string> lines;
    for (const auto& [name, why] : refused) lines.insert(lines.end(), {"MS " + name, "\ak"});
    run(lines);
    ASSERT_EQ(term.atKey.size(), refused.size());
    for (std::size_t i = 0; i < refused.size(); ++i) {
        EXPECT_EQ(term.atKey[i][21], message("Error opening file.")) << refused[i].first;
        EXPECT_EQ(term.atKey[i][23], std::string(10, ' ') + "Cannot create " + refused[i].first +
                                         ": " + refused[i].second);
    }
}

class MapRoundTrip : public MapSave, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(MapRoundTrip, SavedMapRunAsBatchGivesTheSameEntriesInTheSameOrder) {
    const std::uint32_t n = GetParam();
    MEM_MAP before{};
    for (std::uint32_t i = 0; i < n; ++i) {  // descending ranges, every width and kind
        // Starts descend from F00000, so a save or replay that sorted the entries would fail. Ends
        // differ too: entry 1 is EF0000..EFFFFE.
        const std::uint32_t start = 0xF00000 - i * 0x10000;
        before.mem[i] = MEM_BLOCK{start, start + 0x0FFFF - i, std::int16_t(1 << (i % 3)),
                                  std::int16_t((i + 1) % 3)};
    }
    // It must come last: replayed earlier, it would contain the start of every later entry, and MA
    // would refuse those as already defined.
    before.mem[n - 1] = MEM_BLOCK{0, 0xFFFFFF, 4, 0};  // added last, it encloses the others
    before.nBlocks = std::int16_t(n);
    args.mem = before;
    const std::string file = dir.path("map.bat");
    // MC empties args.mem before the batch runs, so the entries compared below come from the file;
    // `before` is a separate copy.
    run({"MS " + file, "MC", "BA " + file});
    EXPECT_TRUE(term.atKey.empty()) << term.atKey[0][21];
    ASSERT_EQ(args.mem.nBlocks, before.nBlocks);
    for (std::uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(args.mem.mem[i].startAdd, before.mem[i].startAdd) << i;
        EXPECT_EQ(args.mem.mem[i].endAdd, before.mem[i].endAdd) << i;
        EXPECT_EQ(args.mem.mem[i].width, before.mem[i].width) << i;
        EXPECT_EQ(args.mem.mem[i].type, before.mem[i].type) << i;
    }
}

// One entry, the smallest map MS will save, then two, then 25, a full map.
INSTANTIATE_TEST_SUITE_P(Entries, MapRoundTrip, ::testing::Values(1u, 2u, 25u));

}  // namespace
