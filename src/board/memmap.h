// The memory map: which range of target addresses has which width and kind. Every face
// reaches it here, and every address step of a transfer takes its width from it.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/records.h"

// Index of the first entry, in list order, whose range holds `addr`; -1 when none does.
std::int16_t findMemBlock(std::uint32_t addr, const MEM_MAP* mem);
// Appends `block`: 0 done; 1 the map is full; 2 its start, or else its end, lies inside an
// entry already present. The map changes only on 0.
std::int16_t addMemBlock(const MEM_BLOCK* block, MEM_MAP* mem);
// Removes the entry that holds `addr`, the later ones moving up a place: 0 done; 1 no entry
// holds it (the map is unchanged).
std::int16_t delMemBlock(std::uint32_t addr, MEM_MAP* mem);

// Bytes per address of the map entry that holds `addr`; 4 when no entry holds it or the
// entry's width is not 1 or 2.
std::int16_t widthAt(const MEM_MAP* mem, std::uint32_t addr);
// Addresses one 32-bit word spans at `width` bytes per address.
inline std::uint32_t wordSpan(std::int16_t width) {
    return 4u / static_cast<std::uint32_t>(width);
}

namespace board {

// The highest address a map entry may reach: the top of the 24-bit bus.
inline constexpr std::uint32_t kLastMapAddress = 0xFFFFFF;
// Why `block` cannot be a map entry ("Invalid address.", "Invalid width.", "Invalid type.");
// null when it can.
const char* mapEntryRefusal(const MEM_BLOCK& block);
// Adds `block` to `map`; null when it joined, else why not: mapEntryRefusal's reasons,
// "Memory list full." or "Block already defined." (a start or end inside an entry).
const char* addMapEntry(const MEM_BLOCK& block, MEM_MAP& map);
// The entries of `map` in list order.
std::vector<MEM_BLOCK> mapEntries(const MEM_MAP& map);
// Empties `map`.
void clearMap(MEM_MAP& map);

}  // namespace board
