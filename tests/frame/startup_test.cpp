// The heading and the memory map seeding.
#include "frame/startup.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Checks the heading text and the seeding of a memory map from a status record. The seeding cases
// build records with prom and withData, seed an empty map, and compare the block count before the
// blocks themselves. A last test shows that a map which already holds a block stays as it is.
TEST(Heading, IsHeaderVersionReleaseAndDate) {
    char heading[kHeadingSize];
    buildHeading(heading, "QUENDAR            ");
    EXPECT_EQ(std::string(heading),
              "QUENDAR" + std::string(12, ' ') + "V104 R1" + std::string(18, ' ') + "011101");
    // 7 + 12 + 7 + 18 + 6 characters make 50.
    EXPECT_EQ(std::string(heading).size(), 50u);
}

struct SeedCase {
    const char* what;
    OFP_STATUS status;
    int blocks;
    // Only the first `blocks` of these are compared, so {} stands where no block is expected.
    MEM_BLOCK b0, b1;
};

// The data fields stay zero, so a record from here alone has dWidth 0 and seeds no second block.
OFP_STATUS prom(std::int32_t width, std::int32_t total, std::uint32_t start) {
    OFP_STATUS s{};
    s.width = width;
    s.totalBytes = total;
    s.startAddr = start;
    return s;
}

OFP_STATUS withData(OFP_STATUS s, std::int32_t width, std::int32_t total, std::uint32_t start) {
    s.dWidth = width;
    s.dTotalBytes = total;
    s.dStartAddr = start;
    return s;
}

TEST(SeedMemMap, Cases) {
    // A block ends at start + total / width - 1: 0x80000 / 4 is 0x20000, so 0x400000 runs to
    // 0x41FFFF. Block 0 is also cut at its region's end: 0x4F0000 + 0x200000 - 1 would be 0x6EFFFF
    // and becomes 0x4FFFFF. With -7 / 2 = -3 the end falls below the start, at 0xFFC.
    const SeedCase cases[] = {
        {"all zeros", OFP_STATUS{}, 0, {}, {}},
        {"width 0 seeds nothing, data EEPROM or not",
         withData(prom(0, 0x1000, 0x400000), 2, 64, 0x800000),
         0,
         {},
         {}},
        {"dWidth 0: one block", prom(4, 0x80000, 0x400000), 1, {0x400000, 0x41FFFF, 4, 1}, {}},
        {"both",
         withData(prom(1, 0x20000, 0x400000), 2, 0x4000, 0x810000),
         2,
         {0x400000, 0x41FFFF, 1, 1},
         {0x810000, 0x811FFF, 2, 2}},
        {"block 0 ends with the 1M-word region of its start",
         prom(1, 0x200000, 0x4F0000),
         1,
         {0x4F0000, 0x4FFFFF, 1, 1},
         {}},
        {"block 1 is never limited",
         withData(prom(4, 4, 0), 1, 0x400000, 0x8F0000),
         2,
         {0, 0, 4, 1},
         {0x8F0000, 0xCEFFFF, 1, 2}},
        {"the division drops the remainder, signed",
         prom(2, -7, 0x1000),
         1,
         {0x1000, 0xFFC, 2, 1},
         {}},
        {"a quotient beyond 32 bits wraps",
         prom(-1, INT_MIN, 0x300000),
         1,
         {0x300000, 0x3FFFFF, -1, 1},
         {}},
        {"width keeps its low 16 bits", prom(0x10002, 0x10002 * 8, 0), 1, {0, 7, 2, 1}, {}},
        {"a negative dWidth still seeds",
         withData(prom(4, 16, 0), -4, 16, 0x100),
         2,
         {0, 3, 4, 1},
         {0x100, 0xFB, -4, 2}},
    };
    for (const SeedCase& c : cases) {
        SCOPED_TRACE(c.what);
        MEM_MAP mem{};
        seedMemMap(&mem, &c.status);
        // A wrong count stops the test here, before the loop reads blocks that were not seeded.
        ASSERT_EQ(mem.nBlocks, c.blocks);
        const MEM_BLOCK* want[] = {&c.b0, &c.b1};
        for (int i = 0; i < c.blocks; ++i) {
            EXPECT_EQ(mem.mem[i].startAdd, want[i]->startAdd) << "block " << i;
            EXPECT_EQ(mem.mem[i].endAdd, want[i]->endAdd) << "block " << i;
            EXPECT_EQ(mem.mem[i].width, want[i]->width) << "block " << i;
            EXPECT_EQ(mem.mem[i].type, want[i]->type) << "block " << i;
        }
    }
}

TEST(SeedMemMap, LeavesAMapThatHoldsBlocks) {
    MEM_MAP mem{};
    mem.nBlocks = 1;
    // Start 5 differs from the 0x400000 in the record, so an overwrite would show.
    mem.mem[0] = MEM_BLOCK{5, 6, 1, 0};
    OFP_STATUS s = prom(4, 0x1000, 0x400000);
    seedMemMap(&mem, &s);
    EXPECT_EQ(mem.nBlocks, 1);
    EXPECT_EQ(mem.mem[0].startAdd, 5u);
}

}  // namespace
