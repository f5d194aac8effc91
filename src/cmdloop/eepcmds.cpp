// The EEPROM block commands: RS and WS on the serial EEPROM, the block list (EA, EC, ED, SB,
// ES), and SS and BS, which move a block between the target and an EEPROM block file.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/operations.h"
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

// The diagnostic stops of a block transfer: between its packets above level 0, after its
// block file was read above level 2.
class DiagnosticStops : public TransferProgress {
  public:
    explicit DiagnosticStops(std::int16_t diagLevel) : diagLevel_(diagLevel) {}
    void blockPacketAnswered() override {
        if (diagLevel_ > 0) diagnosticKey();
    }
    void blockFileRead() override {
        if (diagLevel_ > 2) diagnosticKey();
    }

  private:
    static void diagnosticKey() {
        platform::conPrintf("\nPress any key to continue\n");
        waitKey();
    }
    std::int16_t diagLevel_;
};

}  // namespace

Next readSerialParams(LOOP_STATE& st) {
    askExamineRange(st);
    st.eepBlkPtr = nullptr;
    return Next::Operation;
}

Next writeSerialParams(LOOP_STATE& st) {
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
    return Next::Operation;
}

Next addEepBlockParams(LOOP_STATE& st) {
    EEP_BLKS& list = *st.eepBlks;
    if (list.numEepBlks >= kMaxEepBlocks) {
        st.input.dropInputLine();  // the block's answers on the line are no commands
        commandMessage("EEPROM list full.");
        return Next::Nothing;
    }
    // The answers fill the next free place; it joins the list only when it is accepted.
    EEP_BLOCK& blk = list.eepBlock[list.numEepBlks];
    if (!st.input.getInput("Block # : ", st.answer, kParamRow)) return Next::Nothing;
    scanDecimal(st.answer, blk.num);
    if (!st.input.getInput("Start address (hex): ", st.answer, kParamRow)) return Next::Nothing;
    scanHex(st.answer, blk.start);
    if (!st.input.getInput("Size (words): ", st.answer, kParamRow)) return Next::Nothing;
    scanDecimal(st.answer, blk.size);
    if (!st.input.getInput("Type (PARALLEL, SERIAL): ", st.answer, kParamRow)) return Next::Nothing;
    const int type = std::toupper(static_cast<unsigned char>(st.answer[0]));
    if (!st.input.getInput("Extention (.xxx): ", st.answer, kParamRow)) return Next::Nothing;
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
    return Next::Nothing;
}

Next clearEepBlocksParams(LOOP_STATE& st) {
    st.eepBlks->numEepBlks = 0;
    return Next::Nothing;
}

Next deleteEepBlockParams(LOOP_STATE& st) {
    if (!askBlockNumber(st)) return Next::Nothing;
    EEP_BLKS& list = *st.eepBlks;
    EEP_BLOCK* blk = findEepBlock(&list, st.blockNum);
    if (blk == nullptr) {
        commandMessage("Block not found.");
        return Next::Nothing;
    }
    std::copy(blk + 1, list.eepBlock + list.numEepBlks, blk);
    --list.numEepBlks;
    return Next::Nothing;
}

Next showEepBlocksParams(LOOP_STATE& st) {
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
    return Next::Nothing;
}

Next saveEepBlocksParams(LOOP_STATE& st) {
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
    return Next::Nothing;
}

Next burnEepBlockParams(LOOP_STATE& st) {
    const bool named = st.input.getFName("File name: ", st.fileName, kParamRow, st.fn);
    if (!named && st.input.endOfInput()) return Next::Nothing;
    if (!askBlockNumber(st)) return Next::Nothing;
    st.eepBlkPtr = blockOrRefuse(st);
    if (st.eepBlkPtr == nullptr) return Next::Nothing;
    if (!named) {  // too long for fileName: refused, not cut to another file's name
        char note[kNoteSize];
        longNameNote(note, sizeof st.fileName - 1);
        commandMessage("File not found.", note);
        return Next::Nothing;
    }
    st.depositAddress = st.eepBlkPtr->start;
    return Next::Operation;
}

Next saveEepBlockParams(LOOP_STATE& st) {
    if (!askBlockNumber(st)) return Next::Nothing;
    // The rest of the line, blanks and all, is the comment for the file's head.
    st.input.takeRestOfLine(st.token);
    st.eepBlkPtr = blockOrRefuse(st);
    if (st.eepBlkPtr == nullptr) return Next::Nothing;
    if (const char* refusal = board::blockRefusal(*st.eepBlkPtr)) {
        commandMessage(refusal);
        return Next::Nothing;
    }
    st.examineAddress = st.eepBlkPtr->start;
    st.examineCount = static_cast<std::uint16_t>(st.eepBlkPtr->size);
    return Next::Operation;
}

void readSerialOperation(LOOP_STATE& st) {
    DiagnosticStops stops(st.diagLevel);
    const auto words = board::readSerialEeprom(static_cast<std::uint32_t>(st.examineAddress),
                                               st.examineCount, stops, st.diagLevel);
    if (!words) {
        operationMessage(words.failure().message.c_str());
        return;
    }
    std::memcpy(st.eepBuf, words->data(), words->size() * 4);
    displayData(st.examineAddress, static_cast<std::uint16_t>(st.examineCount * 4), st.eepBuf, 4,
                st.format);
}

void saveBlockOperation(LOOP_STATE& st) {
    DiagnosticStops stops(st.diagLevel);
    const char* comment = st.token[0] != '\0' ? st.token : nullptr;
    const auto saved = board::saveEepBlock(*st.eepBlkPtr, comment, st.cm, st.mem, stops,
                                           st.diagLevel, st.blockFile);
    if (!saved) {
        operationMessage(saved.failure().message.c_str());
        return;
    }
    char text[81];
    std::snprintf(text, sizeof text, "Block %d saved in %s", st.eepBlkPtr->num, st.blockFile);
    completionMessage(text);
}

void writeSerialOperation(LOOP_STATE& st) {
    DiagnosticStops stops(st.diagLevel);
    const auto written =
        board::writeSerialEeprom(static_cast<std::uint32_t>(st.depositAddress),
                                 static_cast<std::uint32_t>(st.data), stops, st.diagLevel);
    if (!written) commandMessage(written.failure().message.c_str());
}

void burnBlockOperation(LOOP_STATE& st) {
    DiagnosticStops stops(st.diagLevel);
    const auto burned =
        board::burnEepBlock(st.fileName, *st.eepBlkPtr, st.mem, stops, st.diagLevel);
    if (burned) return;
    const board::Failure& f = burned.failure();
    commandMessage(f.message.c_str(), f.note.empty() ? nullptr : f.note.c_str());
}
