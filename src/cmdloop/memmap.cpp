// The memory map operations.
#include "cmdloop/memmap.h"

#include <algorithm>

namespace {

// Entries in use, within the array whatever nBlocks holds.
int used(const MEM_MAP* mem) {
    // A negative nBlocks counts as an empty map and one above kMaxMemBlocks as a full one, so
    // loops and copies stay inside the array.
    return std::clamp<int>(mem->nBlocks, 0, kMaxMemBlocks);
}

}  // namespace

std::int16_t findMemBlock(std::uint32_t addr, const MEM_MAP* mem) {
    for (int i = 0; i < used(mem); ++i) {
        // Both ends belong to the range, so a block from 0x100 to 0x1FF holds 0x1FF but not 0x200.
        if (mem->mem[i].startAdd <= addr && addr <= mem->mem[i].endAdd)
            return static_cast<std::int16_t>(i);
    }
    return -1;
}

std::int16_t addMemBlock(const MEM_BLOCK* block, MEM_MAP* mem) {
    if (used(mem) >= kMaxMemBlocks) return 1;
    if (findMemBlock(block->startAdd, mem) >= 0 || findMemBlock(block->endAdd, mem) >= 0) return 2;
    const int n = used(mem);
    mem->mem[n] = *block;
    mem->nBlocks = static_cast<std::int16_t>(n + 1);
    return 0;
}

std::int16_t delMemBlock(std::uint32_t addr, MEM_MAP* mem) {
    const int i = findMemBlock(addr, mem);
    if (i < 0) return 1;
    const int n = used(mem);
    // The ranges overlap, which std::copy allows because the destination starts before the source.
    // Deleting entry 1 of 4 moves entries 2 and 3 to 1 and 2.
    std::copy(mem->mem + i + 1, mem->mem + n, mem->mem + i);
    mem->nBlocks = static_cast<std::int16_t>(n - 1);
    return 0;
}
