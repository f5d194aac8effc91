// The EEPROM block commands: RS and WS on the serial EEPROM, the block list (EA, EC, ED, SB,
// ES), and SS and BS, which move a block between the target and an EEPROM block file.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/packet.h"
#include "board/query.h"
#include "board/xmit.h"
#include "cmdloop/batchsave.h"
#include "cmdloop/commands.h"
#include "cmdloop/display.h"
#include "cmdloop/layout.h"
#include "cmdloop/loopstate.h"
#include "cmdloop/messages.h"
#include "files/eepblks.h"
#include "frame/screenio.h"
#include "platform/console.h"
#include "platform/regular_file.h"

namespace {

constexpr std::int16_t kWordsPerPacket = kPacketDataBytes / 4;
constexpr std::size_t kExtChars = 4;

// The block in use whose number is `num`; null when none is.
EEP_BLOCK* findEepBlock(EEP_BLKS* list, std::int16_t num) {
    for (int i = 0; i < list->numEepBlks; ++i) {
        if (list->eepBlock[i].num == num) return &list->eepBlock[i];
    }
    return nullptr;
}

// The block number prompt of ED, BS and SS; false at the end of input.
bool askBlockNumber(LOOP_STATE& st) {
    if (!st.input.getInput("Block # : ", st.answer, kParamRow)) return false;
    scanDecimal(st.answer, st.blockNum);
    return true;
}

// The block of the number typed, or the refusal of BS and SS; null when refused.
EEP_BLOCK* blockOrRefuse(LOOP_STATE& st) {
    EEP_BLOCK* blk = findEepBlock(st.eepBlks, st.blockNum);
    // The message has two blanks before its prompt.
    if (blk == nullptr) commandMessage("Bad block number. ");
    return blk;
}

// The diagnostic stop between the packets of a block transfer.
void diagnosticKey() {
    platform::conPrintf("\nPress any key to continue\n");
    waitKey();
}

// Bytes of `words` words at `width` bytes per address, as address steps.
std::uint32_t addressSteps(std::int16_t words, std::int16_t width) {
    return static_cast<std::uint32_t>(words) * 4u / static_cast<std::uint32_t>(width);
}

// The width of a block's addresses: a parallel block's from the memory map, 4 for a serial one.
std::int16_t blockWidth(LOOP_STATE& st, const EEP_BLOCK* blk) {
    if (blk == nullptr || blk->type != 0) return 4;
    return widthAt(st.mem, static_cast<std::uint32_t>(blk->start));
}

// Reads st.examineCount words from st.examineAddress into st.eepBuf with `cmd`; false when a
// read failed.
bool readBlock(LOOP_STATE& st, std::int16_t cmd, std::int16_t width) {
    auto address = static_cast<std::uint32_t>(st.examineAddress);
    std::uint8_t* to = st.eepBuf;
    for (int remaining = st.examineCount; remaining > 0;) {
        const auto j = static_cast<std::int16_t>(std::min<int>(remaining, kWordsPerPacket));
        const bool good = GetDataBlock(cmd, to, j, address, st.diagLevel) != 0;
        if (st.diagLevel > 0) diagnosticKey();
        if (!good) return false;
        address += addressSteps(j, width);
        to += j * 4;
        remaining -= j;
    }
    return true;
}

// Sends `words` words of st.eepBuf from st.depositAddress with `cmd`; false when a packet
// went unacknowledged (those before it stay written).
bool writeBlock(LOOP_STATE& st, std::int16_t cmd, std::int16_t width, int words) {
    PACKET pack{};
    pack.head.command = static_cast<std::int8_t>(cmd);
    pack.head.blockNum = 0;
    pack.head.aux = static_cast<std::uint32_t>(st.depositAddress);
    const float wait = packetCommand(cmd)->longAckWait;  // an EEPROM write takes its time
    const std::uint8_t* from = st.eepBuf;
    for (int remaining = words; remaining > 0;) {
        const auto j = static_cast<std::int16_t>(std::min<int>(remaining, kWordsPerPacket));
        pack.head.length = static_cast<std::int16_t>(j * 4 + kPacketHeadBytes);
        std::memcpy(pack.data, from, static_cast<std::size_t>(j) * 4);
        if (!xmitPacket(&pack, wait, st.diagLevel)) return false;
        if (st.diagLevel > 0) diagnosticKey();
        pack.head.aux += addressSteps(j, width);
        from += j * 4;
        remaining -= j;
    }
    return true;
}

// SS's end: the block file written, and its name (or why not) told to the operator.
void saveBlockFile(LOOP_STATE& st) {
    const char* name = st.blockFile;
    const char* comment = st.token[0] != '\0' ? st.token : nullptr;
    const std::int16_t result =
        saveEep(st.eepBlkPtr, comment, st.eepBuf, st.cm, st.diagLevel, st.blockFile);
    char text[81];
    if (result == 0) {
        std::snprintf(text, sizeof text, "Block %d saved in %s", st.eepBlkPtr->num, name);
        completionMessage(text);
        return;
    }
    std::snprintf(text, sizeof text,
                  result == -1 ? "Cannot create %s - press any key to continue"
                               : "Writing %s failed, file removed - press any key to continue",
                  name);
    operationMessage(text);
}

// BS's end: the block file read into st.eepBuf and sent; every failure told.
void burnBlockFile(LOOP_STATE& st, std::int16_t cmd, std::int16_t width) {
    std::int16_t bytes = 0;
    const std::int16_t result = loadEep(st.fileName, &bytes, st.eepBuf, st.diagLevel);
    const int openError = errno;
    if (st.diagLevel > 2) diagnosticKey();
    if (result == -1) {
        char note[kNoteSize];
        fileNote(note, "Cannot open", st.fileName, platform::openProblem(openError));
        commandMessage("File not found.", note);
    } else if (result < 0 || bytes != st.eepBlkPtr->size * 4) {
        // Whole words of exactly the block's size: a stray byte is no block of this one.
        commandMessage("File size incorrect.");
    } else if (!writeBlock(st, cmd, width, st.eepBlkPtr->size)) {
        commandMessage("Write error.");
    }
}

}  // namespace

void readSerialParams(LOOP_STATE& st) {
    askExamineRange(st);
    st.eepBlkPtr = nullptr;
    st.message_type = MSG_READ_EEP_BLOCK;
}

void writeSerialParams(LOOP_STATE& st) {
    // The serial EEPROM has one word per address.
    st.input.getInput("Address (hex): ", st.answer, kParamRow);
    const auto address = static_cast<std::uint32_t>(st.depositAddress);
    if (st.answer[0] == '+')
        st.depositAddress = static_cast<std::int32_t>(address + 1);
    else if (st.answer[0] == '-')
        st.depositAddress = static_cast<std::int32_t>(address - 1);
    else if (st.answer[0] != '.')
        scanHex(st.answer, st.depositAddress);
    st.input.getInput("Data (hex): ", st.answer, kParamRow);
    scanHex(st.answer, st.data);
    st.eepBlkPtr = nullptr;
    st.message_type = MSG_WRITE_EEP_BLOCK;
}

void addEepBlockParams(LOOP_STATE& st) {
    st.message_type = MSG_NONE;
    EEP_BLKS& list = *st.eepBlks;
    if (list.numEepBlks >= kMaxEepBlocks) {
        st.input.dropInputLine();  // the block's answers on the line are no commands
        commandMessage("EEPROM list full.");
        return;
    }
    // The answers fill the next free place; it joins the list only when it is accepted.
    EEP_BLOCK& blk = list.eepBlock[list.numEepBlks];
    if (!st.input.getInput("Block # : ", st.answer, kParamRow)) return;
    scanDecimal(st.answer, blk.num);
    if (!st.input.getInput("Start address (hex): ", st.answer, kParamRow)) return;
    scanHex(st.answer, blk.start);
    if (!st.input.getInput("Size (words): ", st.answer, kParamRow)) return;
    scanDecimal(st.answer, blk.size);
    if (!st.input.getInput("Type (PARALLEL, SERIAL): ", st.answer, kParamRow)) return;
    const int type = std::toupper(static_cast<unsigned char>(st.answer[0]));
    if (!st.input.getInput("Extention (.xxx): ", st.answer, kParamRow)) return;
    if (st.answer[0] == '\0') {
        std::strcpy(blk.ext, ".blk");
    } else {
        std::snprintf(blk.ext, sizeof blk.ext, "%.*s", static_cast<int>(kExtChars), st.answer);
    }

    if (type != 'P' && type != 'S') {
        commandMessage("Invalid type.");
    } else if (findEepBlock(&list, blk.num) != nullptr) {
        commandMessage("Block already defined.");
    } else {
        blk.type = type == 'P' ? 0 : 1;
        ++list.numEepBlks;
    }
}

void clearEepBlocksParams(LOOP_STATE& st) {
    st.eepBlks->numEepBlks = 0;
    st.message_type = MSG_NONE;
}

void deleteEepBlockParams(LOOP_STATE& st) {
    st.message_type = MSG_NONE;
    if (!askBlockNumber(st)) return;
    EEP_BLKS& list = *st.eepBlks;
    EEP_BLOCK* blk = findEepBlock(&list, st.blockNum);
    if (blk == nullptr) {
        commandMessage("Block not found.");
        return;
    }
    std::copy(blk + 1, list.eepBlock + list.numEepBlks, blk);
    --list.numEepBlks;
}

void showEepBlocksParams(LOOP_STATE& st) {
    clearWorkArea();
    print("Block #   Start   Size    Type     Ext'n", kWorkFirstRow, 0, kNormal);
    print("----------------------------------------", kWorkFirstRow + 1, 0, kNormal);
    const EEP_BLKS& list = *st.eepBlks;
    for (int i = 0; i < list.numEepBlks; ++i) {
        const EEP_BLOCK& blk = list.eepBlock[i];
        printFormatted(static_cast<std::int16_t>(kWorkFirstRow + 2 + i), 0, kNormal,
                       "   %2d    %06lX   %4d   %-8s   %4s", blk.num,
                       static_cast<unsigned long>(static_cast<std::uint32_t>(blk.start)), blk.size,
                       eepTypes[blk.type == 1 ? 1 : 0], blk.ext);
    }
    st.printRow = 0;
    st.printColumn = 0;
    st.message_type = MSG_NONE;
}

void saveEepBlocksParams(LOOP_STATE& st) {
    st.message_type = MSG_NONE;
    const EEP_BLKS& list = *st.eepBlks;
    // "EC", then one EA line a block, each ended by CR LF as the tool's batch files are.
    saveAsBatch(st.input, list.numEepBlks, [&](std::FILE* out) {
        std::fprintf(out, "EC\r\n");
        for (int i = 0; i < list.numEepBlks; ++i) {
            const EEP_BLOCK& blk = list.eepBlock[i];
            std::fprintf(out, "EA %d %6lx %d %s %s\r\n", blk.num,
                         static_cast<unsigned long>(static_cast<std::uint32_t>(blk.start)),
                         blk.size, eepTypes[blk.type == 1 ? 1 : 0], blk.ext);
        }
    });
}

void burnEepBlockParams(LOOP_STATE& st) {
    st.message_type = MSG_NONE;
    const bool named = st.input.getFName("File name: ", st.fileName, kParamRow, st.fn);
    if (!named && st.input.endOfInput()) return;
    if (!askBlockNumber(st)) return;
    st.eepBlkPtr = blockOrRefuse(st);
    if (st.eepBlkPtr == nullptr) return;
    if (!named) {  // too long for fileName: refused, not cut to another file's name
        char note[kNoteSize];
        longNameNote(note, sizeof st.fileName - 1);
        commandMessage("File not found.", note);
        return;
    }
    st.depositAddress = st.eepBlkPtr->start;
    st.message_type = MSG_WRITE_EEP_BLOCK;
}

void saveEepBlockParams(LOOP_STATE& st) {
    st.message_type = MSG_NONE;
    if (!askBlockNumber(st)) return;
    // The rest of the line, blanks and all, is the comment for the file's head.
    st.input.takeRestOfLine(st.token);
    st.eepBlkPtr = blockOrRefuse(st);
    if (st.eepBlkPtr == nullptr) return;
    if (st.eepBlkPtr->size < 0 || st.eepBlkPtr->size > kEepBufWords) {
        commandMessage("Block size not 0 to 512 words.");
        return;
    }
    st.examineAddress = st.eepBlkPtr->start;
    st.examineCount = static_cast<std::uint16_t>(st.eepBlkPtr->size);
    st.message_type = MSG_READ_EEP_BLOCK;
}

void readEepOperation(LOOP_STATE& st) {
    const bool parallel = st.eepBlkPtr != nullptr && st.eepBlkPtr->type == 0;
    const std::int16_t cmd = parallel ? READ_MEMORY : READ_SERIAL_EEPROM;
    if (!readBlock(st, cmd, blockWidth(st, st.eepBlkPtr))) {
        operationMessage("Comm error - press any key to continue");
    } else if (st.eepBlkPtr != nullptr) {
        saveBlockFile(st);
    } else {
        displayData(st.examineAddress, static_cast<std::uint16_t>(st.examineCount * 4), st.eepBuf,
                    4, st.format);
    }
}

void writeEepOperation(LOOP_STATE& st) {
    const bool parallel = st.eepBlkPtr != nullptr && st.eepBlkPtr->type == 0;
    const std::int16_t cmd = parallel ? WRITE_MEMORY : WRITE_SERIAL_EEPROM;
    if (st.eepBlkPtr != nullptr) {
        burnBlockFile(st, cmd, blockWidth(st, st.eepBlkPtr));
        return;
    }
    std::memcpy(st.eepBuf, &st.data, 4);
    if (!writeBlock(st, cmd, 4, 1)) commandMessage("Write error.");
}
