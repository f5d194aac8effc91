// The memory map commands: MA adds an entry, MC clears the map, MD deletes an entry, ML lists
// the map and MS saves it as a batch file of MC and MA lines that rebuilds it.
#include <cstdio>

#include "board/memmap.h"
#include "cmdloop/batchsave.h"
#include "cmdloop/columns.h"
#include "cmdloop/commands.h"
#include "cmdloop/input.h"
#include "cmdloop/layout.h"
#include "cmdloop/loopstate.h"
#include "cmdloop/messages.h"

namespace {

constexpr ColumnHeading kListHeading = {" Start    End    Width  Type        ",
                                        "----------------------------        "};

// A hexadecimal answer; false when it is not a number.
bool askHex(LoopInput& input, const char* prompt, std::uint32_t& value) {
    char answer[50];
    input.getInput(prompt, answer, kParamRow);
    std::int32_t v = 0;
    if (!scanHex(answer, v)) return false;
    value = static_cast<std::uint32_t>(v);
    return true;
}

// The kind's name; a kind outside the table (never made by MA) shows as "?".
const char* kindName(std::int16_t type) {
    return type >= 0 && type < 3 ? memTypes[type] : "?";
}

// The kind whose name begins with the answer's first letter, either case; -1 for none.
std::int16_t kindOf(const char* answer) {
    char first = answer[0];
    if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
    for (std::int16_t k = 0; k < 3; ++k) {
        if (first != '\0' && memTypes[k][0] == first) return k;
    }
    return -1;
}

// The map as MS saves it: "MC", then one MA line an entry, each ended by CR LF.
void writeMap(std::FILE* f, const MEM_MAP* mem) {
    std::fputs("MC\r\n", f);
    for (int i = 0; i < mem->nBlocks && i < kMaxMemBlocks; ++i) {
        const MEM_BLOCK& b = mem->mem[i];
        std::fprintf(f, "MA %6lx %6lx %d %s\r\n", static_cast<unsigned long>(b.startAdd),
                     static_cast<unsigned long>(b.endAdd), b.width, kindName(b.type));
    }
}

}  // namespace

Next addBlockParams(LOOP_STATE& st) {
    // A fresh entry: an answer that is not a number is refused by its check below, never
    // filled in from an earlier entry.
    MEM_BLOCK block{};
    const bool startGiven = askHex(st.input, "Start address (hex): ", block.startAdd);
    const bool endGiven = askHex(st.input, "End address (hex): ", block.endAdd);
    st.input.getInput("Width (1, 2 or 4 bytes): ", st.answer, kParamRow);
    const bool widthGiven = scanDecimal(st.answer, block.width);
    st.input.getInput("Type (RAM, PROM, EROM): ", st.answer, kParamRow);
    block.type = kindOf(st.answer);

    if (!widthGiven) block.width = 0;  // no width is a width refused
    const char* refusal =
        !startGiven || !endGiven ? "Invalid address." : board::addMapEntry(block, *st.mem);
    if (refusal != nullptr) commandMessage(refusal);
    return Next::Nothing;
}

Next clearBlocksParams(LOOP_STATE& st) {
    board::clearMap(*st.mem);
    return Next::Nothing;
}

Next deleteBlockParams(LOOP_STATE& st) {
    std::uint32_t address = 0;
    if (!askHex(st.input, "Address (hex): ", address) || delMemBlock(address, st.mem) != 0)
        commandMessage("Address not found.");
    return Next::Nothing;
}

Next listBlocksParams(LOOP_STATE& st) {
    TwoColumnList list(st, kListHeading, kListHeading, false);
    for (int i = 0; i < st.mem->nBlocks && i < kMaxMemBlocks; ++i) {
        const MEM_BLOCK& b = st.mem->mem[i];
        std::snprintf(st.pbuffer, sizeof st.pbuffer, "%06lX  %06lX   %3d    %s",
                      static_cast<unsigned long>(b.startAdd), static_cast<unsigned long>(b.endAdd),
                      b.width, kindName(b.type));
        if (!list.add(st.pbuffer)) break;  // both columns full
    }
    return Next::Nothing;
}

Next saveBlocksParams(LOOP_STATE& st) {
    saveAsBatch(st.input, st.mem->nBlocks, [&](std::FILE* f) { writeMap(f, st.mem); });
    return Next::Nothing;
}
