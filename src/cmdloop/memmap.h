// The memory map operations.
#pragma once

#include <cstdint>

#include "frame/records.h"

// Index of the first entry, in list order, whose range holds `addr`; -1 when none does.
std::int16_t findMemBlock(std::uint32_t addr, const MEM_MAP* mem);
// Appends `block`: 0 done; 1 the map is full; 2 its start, or else its end, lies inside an
// entry already present. The map changes only on 0.
std::int16_t addMemBlock(const MEM_BLOCK* block, MEM_MAP* mem);
// Removes the entry that holds `addr`, the later ones moving up a place: 0 done; 1 no entry
// holds it (the map is unchanged).
std::int16_t delMemBlock(std::uint32_t addr, MEM_MAP* mem);
