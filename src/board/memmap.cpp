// The memory map operations.
#include "board/memmap.h"

#include <algorithm>

namespace {

// Entries in use, within the array whatever nBlocks holds.
int used(const MEM_MAP* mem) {
    return std::clamp<int>(mem->nBlocks, 0, kMaxMemBlocks);
}

}  // namespace

std::int16_t findMemBlock(std::uint32_t addr, const MEM_MAP* mem) {
    for (int i = 0; i < used(mem); ++i) {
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
    std::copy(mem->mem + i + 1, mem->mem + n, mem->mem + i);
    mem->nBlocks = static_cast<std::int16_t>(n - 1);
    return 0;
}

std::int16_t widthAt(const MEM_MAP* mem, std::uint32_t addr) {
    MEM_BLOCK memBlock{};
    memBlock.width = 4;
    const std::int16_t index = findMemBlock(addr, mem);
    if (index >= 0) memBlock = mem->mem[index];
    // A width the rules cannot step by (a status record's odd value) steps as width 4.
    if (memBlock.width != 1 && memBlock.width != 2) memBlock.width = 4;
    return memBlock.width;
}

namespace board {

const char* mapEntryRefusal(const MEM_BLOCK& block) {
    if (block.endAdd < block.startAdd || block.endAdd > kLastMapAddress) return "Invalid address.";
    if (block.width != 1 && block.width != 2 && block.width != 4) return "Invalid width.";
    if (block.type < 0 || block.type > 2) return "Invalid type.";
    return nullptr;
}

const char* addMapEntry(const MEM_BLOCK& block, MEM_MAP& map) {
    if (const char* refusal = mapEntryRefusal(block)) return refusal;
    const std::int16_t result = addMemBlock(&block, &map);
    if (result == 1) return "Memory list full.";
    if (result == 2) return "Block already defined.";
    return nullptr;
}

std::vector<MEM_BLOCK> mapEntries(const MEM_MAP& map) {
    return std::vector<MEM_BLOCK>(map.mem, map.mem + used(&map));
}

void clearMap(MEM_MAP& map) {
    map.nBlocks = 0;
}

}  // namespace board
