// Memory and EEPROM blocks between quendar-sim and files, as an operator does it: the real
// quendar in tmux (80x25). A hex file made by objcopy is loaded with LM and stored back with
// SM across a 64K file boundary, and srec_cmp and srec_cat (strict) find the same bytes; a
// block file goes to the board with BS and comes back with SS, serial and parallel; ES writes
// the lines that rebuild the block list, and running them with BA after EC gives it back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "loop_session.h"
#include "support/temp_files.h"

namespace {

std::string pattern(std::size_t bytes, std::uint32_t seed) {
    std::string s(bytes, '\0');
    std::uint32_t x = seed;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    return s;
}

class DataFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        if (e2e::runProgram({"tmux", "-V"}).status != 0) GTEST_SKIP() << "tmux is not installed";
        sim = std::make_unique<e2e::Sim>(dir.path(""));
        ASSERT_TRUE(sim->ok()) << sim->error();
        const std::string command = "cd '" + dir.path("") + "' && '" + e2e::quendarPath() + "' -l" +
                                    sim->line() + "; echo exit=$?; sleep 600";
        ASSERT_TRUE(term.start(command));
        ASSERT_TRUE(term.waitFor("Enter Command :", 15)) << term.screen();
    }
    // Types `line` where the cursor stands, sees it echoed, and ends it.
    void enter(const std::string& line) {
        term.keys(line);
        ASSERT_TRUE(term.waitFor(line, 5)) << term.screen();
        term.keys("Enter");
    }
    // Waits for `shown` and dismisses it with a key.
    void dismiss(const std::string& shown, double timeoutSec = 30) {
        ASSERT_TRUE(term.waitFor(shown, timeoutSec)) << term.screen();
        term.keys("x");
    }
    // Waits until the loop asks for the next command: row 3 holds the prompt alone.
    void ready(double timeoutSec = 30) {
        std::string s;
        for (int i = 0; i < int(timeoutSec * 20); ++i) {
            s = term.screen();
            std::size_t at = 0;
            for (int row = 0; row < 3 && at != std::string::npos; ++row) at = s.find('\n', at) + 1;
            std::string row3 = s.substr(at, s.find('\n', at) - at);
            while (!row3.empty() && row3.back() == ' ') row3.pop_back();
            if (row3 == "Enter Command :") return;
            usleep(50 * 1000);
        }
        FAIL() << "no command prompt\n" << s;
    }
    // A command whose end shows nothing.
    void quiet(const std::string& line) {
        enter(line);
        ready();
    }
    // A command that ends with `shown`, dismissed with a key.
    void told(const std::string& line, const std::string& shown, double timeoutSec = 30) {
        enter(line);
        dismiss(shown, timeoutSec);
        ready();
    }
    // A tool in the test's directory: its exit status and output.
    e2e::Run tool(const std::string& shell) {
        return e2e::runProgram({"sh", "-c", "cd '" + dir.path("") + "' && " + shell + " 2>&1"});
    }
    // The name SS reports for the block file it wrote.
    std::string savedName() {
        const std::string s = term.screen();
        const std::size_t at = s.find("saved in ");
        return at == std::string::npos ? "" : s.substr(at + 9, 12);
    }

    test::TempDir dir;
    e2e::Tmux term{dir.path("")};
    std::unique_ptr<e2e::Sim> sim;
};

TEST_F(DataFiles, ObjcopyFileLoadedThenStoredAcross64K) {
    if (tool("command -v objcopy srec_cmp srec_cat").status != 0)
        GTEST_SKIP() << "binutils or srecord missing: scripts/setup.sh installs them";
    // 64K bytes at file addresses 0xFC00..0x1FBFF: 0x4000 words from 0x803F00 at offset 0x800000.
    test::writeText(dir.path("in.bin"), pattern(0x10000, 7));
    ASSERT_EQ(tool("objcopy -I binary -O ihex --change-addresses 0xFC00 in.bin in.hex").status, 0);
    told("LM in.hex 800000", "Load memory complete", 60);
    told("SM 803F00 807EFF out.hex 800000", "Store memory complete", 60);

    const e2e::Run same = tool("srec_cmp in.hex -intel out.hex -intel");
    EXPECT_EQ(same.status, 0) << same.out;
    const e2e::Run strict =
        tool("srec_cat out.hex -intel -offset -0xFC00 -o back.bin -binary");  // checksums checked
    EXPECT_EQ(strict.status, 0) << strict.out;
    EXPECT_EQ(strict.out, "");
    EXPECT_EQ(test::readText(dir.path("back.bin")), test::readText(dir.path("in.bin")));

    // The loads went in 128 packets of 512 bytes to consecutive words.
    std::size_t writes = 0;
    bool inOrder = true;
    for (const e2e::Received& r : sim->received()) {
        if (r.command != 10) continue;
        inOrder = inOrder && r.aux == 0x803F00u + 128u * writes && r.length == 524;
        ++writes;
    }
    EXPECT_EQ(writes, 128u);
    EXPECT_TRUE(inOrder);
}

TEST_F(DataFiles, BlocksGoToTheBoardAndComeBackInTheirFiles) {
    // Block files of the test's own: a 300-word serial block and a 64-word parallel one.
    const std::string serialData = pattern(300 * 4, 3), parallelData = pattern(64 * 4, 5);
    test::writeText(dir.path("s.blk"), std::string(512, 'h') + serialData);
    test::writeText(dir.path("p.blk"), std::string(512, 'h') + parallelData);
    quiet("EA 2 40 300 S .ser");
    enter("EA 1 600000 64 P");
    ASSERT_TRUE(term.waitFor("Extention (.xxx):", 5)) << term.screen();
    term.keys("Enter");  // the default extension
    ready();
    quiet("BS s.blk 2");
    quiet("BS p.blk 1");
    enter("SS 2 bench copy");
    ASSERT_TRUE(term.waitFor("saved in I", 30)) << term.screen();
    const std::string serialName = savedName();
    dismiss("saved in I");
    ready();
    enter("SS 1");
    ASSERT_TRUE(term.waitFor("saved in I", 30)) << term.screen();
    const std::string parallelName = savedName();
    dismiss("saved in I");
    ready();
    ASSERT_EQ(serialName.substr(8), ".ser");
    ASSERT_EQ(parallelName.substr(8), ".blk");

    const std::string serialFile = test::readText(dir.path(serialName));
    ASSERT_EQ(serialFile.size(), 512u + 1200u);
    EXPECT_EQ(serialFile.substr(512), serialData);
    EXPECT_EQ(std::string(serialFile.c_str() + 4), "bench copy");
    const std::string parallelFile = test::readText(dir.path(parallelName));
    EXPECT_EQ(parallelFile.substr(512), parallelData);
    EXPECT_EQ(parallelFile.substr(4, 508), std::string(508, '\0'));

    // Serial: 128, 128 and 44 words to 0x40, 0xC0, 0x140. Parallel, width 1 on this board:
    // one packet to 0x600000.
    std::vector<std::pair<int, std::uint32_t>> writes;
    for (const e2e::Received& r : sim->received())
        if (r.command == 22 || r.command == 10) writes.push_back({r.command, r.aux});
    const std::vector<std::pair<int, std::uint32_t>> expected = {
        {22, 0x40}, {22, 0xC0}, {22, 0x140}, {10, 0x600000}};
    EXPECT_EQ(writes, expected);

    quiet("ES blocks.bat");
    EXPECT_EQ(test::readText(dir.path("blocks.bat")),
              "EC\r\nEA 2     40 300 SERIAL .ser\r\nEA 1 600000 64 PARALLEL .blk\r\n");
}

// SB's screen with the heads of the list and `rows` under them.
e2e::Screen blockList(const std::vector<std::string>& rows) {
    e2e::Screen s;
    s.prompt();
    s.at(5, 0, "Block #   Start   Size    Type     Ext'n");
    s.at(6, 0, "----------------------------------------");
    for (std::size_t i = 0; i < rows.size(); ++i) s.at(7 + int(i), 0, rows[i]);
    return s;
}

// A full list of both kinds, in an order of its own (not by number), saved with ES, cleared,
// and rebuilt by running the saved file: SB shows the same screen before and after.
TEST_F(DataFiles, SavedBlockListRunAsBatchGivesTheSameList) {
    struct Block {
        const char* typed;  // the EA line
        bool extAsked;      // the line stops short of the extension: its prompt answered empty
        const char* shown;  // its SB row
    };
    const Block blocks[] = {
        {"EA 7 40 300 S .ser", false, "    7    000040    300   SERIAL     .ser"},
        {"EA 2 600000 64 P", true, "    2    600000     64   PARALLEL   .blk"},
        {"EA 11 0 1 s .e2p", false, "   11    000000      1   SERIAL     .e2p"},
        {"EA 3 FFFFFF 512 p .parax", false, "    3    FFFFFF    512   PARALLEL   .par"},
        {"EA 12 1000000 16 S .hi", false, "   12    1000000     16   SERIAL      .hi"},
        {"EA 1 a00 128 P .cal", false, "    1    000A00    128   PARALLEL   .cal"},
        {"EA 9 400000 2 S .id", false, "    9    400000      2   SERIAL      .id"},
        {"EA 5 123456 200 P .tbl", false, "    5    123456    200   PARALLEL   .tbl"},
        {"EA 4 80 40 S .log", false, "    4    000080     40   SERIAL     .log"},
        {"EA 10 610000 8 P .cfg", false, "   10    610000      8   PARALLEL   .cfg"},
        {"EA 6 7f 0 S .nil", false, "    6    00007F      0   SERIAL     .nil"},
        {"EA 8 abcdef 511 P .b", false, "    8    ABCDEF    511   PARALLEL     .b"},
    };
    std::vector<std::string> rows;
    for (const Block& b : blocks) {
        rows.push_back(b.shown);
        if (!b.extAsked) {
            quiet(b.typed);
            continue;
        }
        enter(b.typed);
        ASSERT_TRUE(term.waitFor("Extention (.xxx):", 5)) << term.screen();
        term.keys("Enter");
        ready();
    }
    quiet("SB");
    const std::string before = e2e::normalised(term.screen());
    ASSERT_EQ(before, blockList(rows).text());

    quiet("ES blocks.bat");
    quiet("EC");
    quiet("SB");
    EXPECT_EQ(e2e::normalised(term.screen()), blockList({}).text());
    quiet("EA 99 0 1 P .new");  // the saved file clears what stands before it runs
    quiet("BA blocks.bat");
    quiet("SB");
    EXPECT_EQ(e2e::normalised(term.screen()), before);
}

}  // namespace
