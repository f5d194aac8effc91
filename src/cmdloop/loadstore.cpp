// Memory load and store: LM sends an Intel HEX file into target memory, SM writes a range of
// target memory into one. File address F stands for target address F / 4 + offset.
#include <string>

#include "board/operations.h"
#include "cmdloop/commands.h"
#include "cmdloop/display.h"
#include "cmdloop/layout.h"
#include "cmdloop/loopstate.h"
#include "cmdloop/messages.h"
#include "cmdloop/tally.h"
#include "frame/screenio.h"

namespace {

constexpr const char* kLoadError = "Load error - press any key to continue";
constexpr const char* kStoreError = "Store error - press any key to continue";

// `address` aligned down to the first address of its word at `width` bytes per address.
std::int32_t alignedDown(std::int32_t address, std::int16_t width) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(address) & ~(wordSpan(width) - 1));
}

// The file prompt of LM and SM into st.fileName; false when the name typed is longer than the
// field, which is refused with the command's file error (the prompts after it still take
// their answers, so that none of them runs as a command).
bool askFileName(LOOP_STATE& st, const char* prompt) {
    return st.input.getFName(prompt, st.fileName, kParamRow, st.fn) || st.input.endOfInput();
}

// Refuses the name askFileName would not take: `message` and why, and no operation.
Next refuseFileName(LOOP_STATE& st, const char* message) {
    char note[kNoteSize];
    longNameNote(note, sizeof st.fileName - 1);
    operationMessage(message, note);
    return Next::Nothing;
}

// A transfer's screen, drawn once its file is open.
class TitleOnOpen : public TransferProgress {
  public:
    TitleOnOpen(const char* title, const char* fileName) : title_(title), fileName_(fileName) {}
    void hexFileOpened() override { showTransferTitle(title_, 29, fileName_); }

  private:
    const char* title_;
    const char* fileName_;
};

// A note for the message rows: null for none.
const char* noteOf(const std::string& note) {
    return note.empty() ? nullptr : note.c_str();
}

// The loop's cursors after a load or a store, also one that failed.
void keepCursor(LOOP_STATE& st, const board::HexCursor& cursor) {
    st.tempAddress = cursor.fileAddress;
    st.wordsMoved += cursor.words;
}

}  // namespace

Next loadMemoryParams(LOOP_STATE& st) {
    const bool named = askFileName(st, "Load file: ");
    st.input.askAddress("Offset address (hex): ", st.loadOffset, kParamRow);
    st.loadOffset =
        alignedDown(st.loadOffset, widthAt(st.mem, static_cast<std::uint32_t>(st.loadOffset)));
    if (!named) return refuseFileName(st, kLoadError);
    return Next::Operation;
}

Next storeMemoryParams(LOOP_STATE& st) {
    st.input.askAddress("Start address (hex): ", st.storeAddressStart, kParamRow);
    const std::int16_t width = widthAt(st.mem, static_cast<std::uint32_t>(st.storeAddressStart));
    st.storeAddressStart = alignedDown(st.storeAddressStart, width);
    st.input.askAddress("End address (hex): ", st.storeAddressEnd, kParamRow);
    st.storeAddressEnd = alignedDown(st.storeAddressEnd, width);
    if (static_cast<std::uint32_t>(st.storeAddressEnd) <
        static_cast<std::uint32_t>(st.storeAddressStart))
        st.storeAddressEnd = st.storeAddressStart;
    const bool named = askFileName(st, "Store file: ");
    // '.' here starts the file at file address 0: the offset becomes the start address.
    st.input.getInput("Offset address (hex): ", st.answer, kParamRow);
    if (st.answer[0] == '.')
        st.storeOffset = st.storeAddressStart;
    else
        scanHex(st.answer, st.storeOffset);
    st.storeOffset = alignedDown(st.storeOffset, width);
    if (!named) return refuseFileName(st, kStoreError);
    return Next::Operation;
}

void loadMemoryOperation(LOOP_STATE& st) {
    board::HexCursor cursor{st.depositAddress, st.tempAddress, st.data, 0};
    TitleOnOpen title("Load memory in Progress", st.fileName);
    const auto loaded =
        board::loadHexFile(st.fileName, st.loadOffset, st.mem, cursor, title, st.diagLevel);
    keepCursor(st, cursor);
    st.depositAddress = cursor.targetAddress;
    st.data = cursor.lastRecord;
    if (!loaded) {
        const board::Failure& f = loaded.failure();
        operationMessage(f.message.c_str(), noteOf(f.note), noteOf(f.secondNote));
    } else {
        // Such records are loaded as they stand; a run without an operator must not pass
        // them for a clean load.
        if (!loaded->badChecksums.empty())
            noteFailure("Load memory complete", loaded->badChecksums.c_str());
        completionMessage("Load memory complete", noteOf(loaded->skipped),
                          noteOf(loaded->badChecksums));
    }
}

void storeMemoryOperation(LOOP_STATE& st) {
    board::HexCursor cursor{st.examineAddress, st.tempAddress, 0, 0};
    TitleOnOpen title("Store memory in Progress", st.fileName);
    const auto stored = board::storeHexFile(st.fileName, st.storeAddressStart, st.storeAddressEnd,
                                            st.storeOffset, st.mem, cursor, title, st.diagLevel);
    keepCursor(st, cursor);
    st.examineAddress = cursor.targetAddress;
    if (!stored)
        operationMessage(stored.failure().message.c_str(), noteOf(stored.failure().note));
    else
        completionMessage("Store memory complete");
}
