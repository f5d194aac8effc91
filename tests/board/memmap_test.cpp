// The memory map operations.
#include "board/memmap.h"

#include <gtest/gtest.h>

namespace {

MEM_MAP mapOf(std::initializer_list<MEM_BLOCK> blocks) {
    MEM_MAP m{};
    for (const MEM_BLOCK& b : blocks) m.mem[m.nBlocks++] = b;
    return m;
}

TEST(FindMemBlock, FirstEntryInListOrderThatHoldsTheAddress) {
    MEM_MAP empty{};
    EXPECT_EQ(findMemBlock(0, &empty), -1);
    // Entry 1 encloses entry 0; entry 2 ends at the top of the address space.
    MEM_MAP m = mapOf({{0x100, 0x1FF, 1, 0}, {0x000, 0xFFF, 4, 0}, {0xFFFF00, 0xFFFFFFFF, 2, 2}});
    EXPECT_EQ(findMemBlock(0x100, &m), 0);
    EXPECT_EQ(findMemBlock(0x1FF, &m), 0);
    EXPECT_EQ(findMemBlock(0x200, &m), 1);
    EXPECT_EQ(findMemBlock(0x0, &m), 1);
    EXPECT_EQ(findMemBlock(0x1000, &m), -1);
    EXPECT_EQ(findMemBlock(0xFFFFFFFF, &m), 2);  // unsigned comparisons
}

TEST(AddMemBlock, Results) {
    MEM_MAP m = mapOf({{0x100, 0x1FF, 1, 0}});
    MEM_BLOCK endInside{0x50, 0x100, 1, 0};
    MEM_BLOCK startInside{0x1FF, 0x300, 1, 0};
    EXPECT_EQ(addMemBlock(&endInside, &m), 2);
    EXPECT_EQ(addMemBlock(&startInside, &m), 2);
    EXPECT_EQ(m.nBlocks, 1);
    MEM_BLOCK encloses{0x0, 0x1000, 4, 1};
    EXPECT_EQ(addMemBlock(&encloses, &m), 0);
    ASSERT_EQ(m.nBlocks, 2);
    EXPECT_EQ(m.mem[1].endAdd, 0x1000u);
    EXPECT_EQ(m.mem[1].type, 1);
}

TEST(AddMemBlock, AFullMapTakesNothing) {
    MEM_MAP m{};
    for (std::uint32_t i = 0; i < kMaxMemBlocks; ++i) {
        MEM_BLOCK b{i * 0x10, i * 0x10 + 0xF, 1, 0};
        ASSERT_EQ(addMemBlock(&b, &m), 0);
    }
    MEM_MAP before = m;
    MEM_BLOCK outside{0x100000, 0x100010, 1, 0};
    MEM_BLOCK inside{0x0, 0x5, 1, 0};
    EXPECT_EQ(addMemBlock(&outside, &m), 1);
    EXPECT_EQ(addMemBlock(&inside, &m), 1);
    EXPECT_EQ(m.nBlocks, kMaxMemBlocks);
    EXPECT_EQ(m.mem[kMaxMemBlocks - 1].startAdd, before.mem[kMaxMemBlocks - 1].startAdd);
}

TEST(DelMemBlock, LaterEntriesMoveUp) {
    MEM_MAP m = mapOf({{0x000, 0x0FF, 1, 0}, {0x100, 0x1FF, 2, 1}, {0x200, 0x2FF, 4, 2}});
    EXPECT_EQ(delMemBlock(0x180, &m), 0);
    ASSERT_EQ(m.nBlocks, 2);
    EXPECT_EQ(m.mem[0].startAdd, 0x000u);
    EXPECT_EQ(m.mem[1].startAdd, 0x200u);
    EXPECT_EQ(m.mem[1].width, 4);
    EXPECT_EQ(delMemBlock(0x180, &m), 1);
    EXPECT_EQ(m.nBlocks, 2);
    EXPECT_EQ(delMemBlock(0x2FF, &m), 0);
    EXPECT_EQ(delMemBlock(0x0, &m), 0);
    EXPECT_EQ(m.nBlocks, 0);
    EXPECT_EQ(delMemBlock(0x0, &m), 1);
}

}  // namespace
