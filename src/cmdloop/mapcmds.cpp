// The memory map commands: MA adds an entry, MC clears the map, MD deletes an entry, ML lists
// the map and MS saves it as a batch file of MC and MA lines that rebuilds it.
#include <cstdio>

#include "cmdloop/commands.h"
#include "cmdloop/input.h"
#include "cmdloop/loopstate.h"
#include "cmdloop/memmap.h"
#include "frame/screenio.h"

namespace {

constexpr std::int16_t kParamRow = 4;
constexpr std::uint32_t kLastAddress = 0xFFFFFF;
constexpr std::uint16_t kListFirstRow = 7;
constexpr std::uint16_t kListLastRow = 20;  // a column is full when the next line would stand here
constexpr std::uint16_t kRightColumn = 40;

// A rejection on row 21, then the key that dismisses it.
void mapMessage(const char* text) {
    printFormatted(21, 20, 0x70, "%s Press any key to continue", text);
    waitKey();
}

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

void listHeading(std::int16_t column) {
    print(" Start    End    Width  Type        ", 5, column, 7);
    print("----------------------------        ", 6, column, 7);
}

// The map as MS saves it: "MC", then one MA line an entry, each ended by CR LF. False when a
// write failed.
bool writeMap(std::FILE* f, const MEM_MAP* mem) {
    bool good = std::fputs("MC\r\n", f) >= 0;
    for (int i = 0; i < mem->nBlocks && i < kMaxMemBlocks; ++i) {
        const MEM_BLOCK& b = mem->mem[i];
        good = good &&
               std::fprintf(f, "MA %6lx %6lx %d %s\r\n", static_cast<unsigned long>(b.startAdd),
                            static_cast<unsigned long>(b.endAdd), b.width, kindName(b.type)) > 0;
    }
    return good;
}

}  // namespace

void addBlockParams(LOOP_STATE& st) {
    st.message_type = MSG_NONE;
    // A fresh entry: an answer that is not a number is refused by its check below, never
    // filled in from an earlier entry.
    MEM_BLOCK block{};
    const bool startGiven = askHex(st.input, "Start address (hex): ", block.startAdd);
    const bool endGiven = askHex(st.input, "End address (hex): ", block.endAdd);
    st.input.getInput("Width (1, 2 or 4 bytes): ", st.answer, kParamRow);
    const bool widthGiven = scanDecimal(st.answer, block.width);
    st.input.getInput("Type (RAM, PROM, EROM): ", st.answer, kParamRow);
    block.type = kindOf(st.answer);

    if (!startGiven || !endGiven || block.endAdd < block.startAdd || block.endAdd > kLastAddress) {
        mapMessage("Invalid address.");
    } else if (!widthGiven || (block.width != 1 && block.width != 2 && block.width != 4)) {
        mapMessage("Invalid width.");
    } else if (block.type < 0) {
        mapMessage("Invalid type.");
    } else {
        const std::int16_t result = addMemBlock(&block, st.mem);
        if (result == 1) mapMessage("Memory list full.");
        if (result == 2) mapMessage("Block already defined.");
    }
}

void clearBlocksParams(LOOP_STATE& st) {
    st.mem->nBlocks = 0;
    st.message_type = MSG_NONE;
}

void deleteBlockParams(LOOP_STATE& st) {
    st.message_type = MSG_NONE;
    std::uint32_t address = 0;
    if (!askHex(st.input, "Address (hex): ", address) || delMemBlock(address, st.mem) != 0)
        mapMessage("Address not found.");
}

void listBlocksParams(LOOP_STATE& st) {
    st.message_type = MSG_NONE;
    clearBlock(5, 0, 20, 79, 7);
    listHeading(0);
    st.printRow = kListFirstRow;
    st.printColumn = 0;
    for (int i = 0; i < st.mem->nBlocks && i < kMaxMemBlocks; ++i) {
        if (st.printRow >= kListLastRow) {
            if (st.printColumn == kRightColumn) break;  // both columns full
            st.printRow = kListFirstRow;
            st.printColumn = kRightColumn;
            listHeading(static_cast<std::int16_t>(st.printColumn));
        }
        const MEM_BLOCK& b = st.mem->mem[i];
        std::snprintf(st.pbuffer, sizeof st.pbuffer, "%06lX  %06lX   %3d    %s",
                      static_cast<unsigned long>(b.startAdd), static_cast<unsigned long>(b.endAdd),
                      b.width, kindName(b.type));
        print(st.pbuffer, static_cast<std::int16_t>(st.printRow),
              static_cast<std::int16_t>(st.printColumn), 7);
        ++st.printRow;
    }
    st.printRow = 0;
    st.printColumn = 0;
}

void saveBlocksParams(LOOP_STATE& st) {
    st.message_type = MSG_NONE;
    if (st.mem->nBlocks <= 0) {
        mapMessage("No configuration defined.");
        return;
    }
    char name[50];
    std::size_t length = 0;
    if (!st.input.getInput("Filename : ", name, sizeof name, kParamRow, &length)) return;
    // A name cut to fit would be another file: refused as one that cannot be created.
    std::FILE* f = length < sizeof name && name[0] != '\0' ? std::fopen(name, "wb") : nullptr;
    if (f == nullptr) {
        mapMessage("Error opening file.");
        return;
    }
    const bool written = writeMap(f, st.mem);
    if (std::fclose(f) != 0 || !written) mapMessage("Error writing file.");
}
