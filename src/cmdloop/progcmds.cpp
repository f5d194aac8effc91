#include <cstdio>
#include <cstdlib>

#include "board/ofpfile.h"
#include "board/packet.h"
#include "board/query.h"
#include "board/transfer.h"
#include "board/xmit.h"
#include "cmdloop/commands.h"
#include "cmdloop/input.h"
#include "cmdloop/layout.h"
#include "cmdloop/loopstate.h"
#include "cmdloop/messages.h"
#include "cmdloop/recording.h"
#include "frame/screenio.h"
#include "platform/console.h"

namespace {

// The file prompt of RU, BU and VE. A name too long for fileName is refused and leaves it
// empty, which no file opens as: the operation then reports the command's own file error.
void askFileName(LOOP_STATE& st, MSG_TYPE operation) {
    st.input.getFName("File name: ", st.fileName, kParamRow, st.fn);
    st.message_type = operation;
}

// A "%d" reply as the number typed; false when it does not scan. Not cut to 16 bits like
// scanDecimal: 65537 must not pass as pattern 1.
bool scanWideDecimal(const char* text, long& value) {
    char* end;
    const long v = std::strtol(text, &end, 10);  // saturates: a huge reply stays huge
    if (end == text) return false;
    value = v;
    return true;
}

long clampTo(long v, long lo, long hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// After a query of DS or RT: the warning of a failed one, the diagnostic key, the display
// (which `display` draws for a failed one too), and the failure message.
template <typename Display>
void showQueryResult(const LOOP_STATE& st, bool good, Display display) {
    if (!good && st.diagLevel > 0)
        platform::conPrintf("\n%s\n%s\n%s\n", kInvalidDataBanner[0], kInvalidDataBanner[1],
                            kInvalidDataBanner[2]);
    if (st.diagLevel >= 0) waitKey();
    display();
    if (!good) operationMessage("Status - comm error - press any key to continue");
}

// The image of RU, BU or VE read whole before the board is touched. 0 = whole; -1 = it
// cannot be opened (the operation says so in its own words); -2 = short or garbled: refused
// with `refusal`, the reader's message and where the image goes wrong.
std::int16_t inspectImage(const LOOP_STATE& st, OfpUse use, const char* refusal,
                          std::uint32_t* words) {
    OfpFault fault;
    const std::int16_t result = inspectOfpFile(st.fileName, use, words, &fault);
    if (result == -2) refusalMessage(refusal, fault.message, fault.where);
    return result;
}

void setSinglePacket(LOOP_STATE& st, std::int16_t command, float commWait) {
    st.cmd = command;
    st.cmdBlock = 0;
    st.auxWord = 0;
    st.commWait = commWait;
    st.message_type = MSG_SINGLE_PACKET;
}

}  // namespace

void bootDefaultParams(LOOP_STATE& st) {
    setSinglePacket(st, BOOT_DEFAULT, ackWait(BOOT_DEFAULT));
}

void eraseProgramParams(LOOP_STATE& st) {
    // A type 1 EEPROM takes its long wait to erase before it answers.
    const PacketCommand& erase = *packetCommand(ERASE_EEPROM);
    setSinglePacket(st, ERASE_EEPROM, st.status->type == 1 ? erase.longAckWait : erase.ackWait);
}

void runProgramParams(LOOP_STATE& st) {
    askFileName(st, MSG_RUN_PROGRAM);
}

void burnProgramParams(LOOP_STATE& st) {
    askFileName(st, MSG_BURN_PROGRAM);
}

void verifyProgramParams(LOOP_STATE& st) {
    askFileName(st, MSG_VERIFY_PROGRAM);
}

void ramTestParams(LOOP_STATE& st) {
    st.single = 1;
    st.message_type = MSG_NONE;
    long value;
    if (!st.input.getInput("Pattern Type (1 - 6): ", st.answer, kParamRow)) return;
    // Kept in the 16-bit range so that no reply wraps into 1..6; negative ones read unsigned.
    if (scanWideDecimal(st.answer, value)) st.temp = std::uint16_t(clampTo(value, -32768, 65535));
    if (!st.input.getInput("Start address (hex): ", st.answer, kParamRow)) return;
    scanHex(st.answer, st.tempAddress);
    if (!st.input.getInput("Bits in Address (0 - 19): ", st.answer, kParamRow)) return;
    if (scanWideDecimal(st.answer, value)) st.resp = std::int16_t(clampTo(value, -32768, 32767));

    if (st.temp < 1 || st.temp > 6) {
        commandMessage("Invalid pattern type.");
    } else if (st.resp < 0 || st.resp > 19) {
        commandMessage("Invalid memory size.");
    } else {
        st.message_type = MSG_RAM_TEST;
    }
}

void showStatusParams(LOOP_STATE& st) {
    st.single = 1;
    st.message_type = MSG_SHOW_STATUS;
}

void runProgramOperation(LOOP_STATE& st) {
    showTransferTitle("Run program in RAM", 32, st.fileName);
    if (inspectImage(st, OfpUse::Load, "Run refused - nothing loaded - press any key to continue",
                     nullptr) == -2)
        return;
    const std::int16_t result = loadRamAndRunOfp(st.fileName, 0, st.diagLevel);
    if (result > 0) {
        operationMessage("Run - comm error - press any key to continue");
    } else if (result < 0) {
        operationMessage("Run - file not found - press any key to continue");
    } else {
        // The program runs on the board now: the loop hands it over.
        st.done = 1;
        operationResultKnown();
        print("Press any key to continue", kMessageRow, kResultColumn, kReverse);
        waitKey();
    }
}

// A short or garbled image, or a program larger than the board's program area, is refused
// before any packet. The record is the board's only when it answered a status query (width
// 0: it never did).
bool programRefused(const LOOP_STATE& st) {
    constexpr char kRefused[] = "Burn refused - nothing burned - press any key to continue";
    std::uint32_t words = 0;
    const std::int16_t image = inspectImage(st, OfpUse::Burn, kRefused, &words);
    if (image != 0) return image == -2;  // a file that cannot be opened: burnOfp says it
    if (st.status->width == 0 || programFits(words, st.status)) return false;
    char reason[platform::kScreenCols + 1];
    std::snprintf(reason, sizeof reason, "The program is %lu words, the program area holds %ld",
                  static_cast<unsigned long>(words), long(st.status->promAvail));
    refusalMessage(kRefused, reason);
    return true;
}

void burnProgramOperation(LOOP_STATE& st) {
    showTransferTitle("Burn in Progress", 32, st.fileName);
    if (programRefused(st)) return;
    const std::int16_t result = burnOfp(st.fileName, 0, 0, st.diagLevel);
    if (result > 0) operationMessage("Burn error - press any key to continue");
    if (result < 0) operationMessage("Burn - file not found - press any key to continue");
}

void verifyProgramOperation(LOOP_STATE& st) {
    showTransferTitle("Verify in Progress", 32, st.fileName);
    if (inspectImage(st, OfpUse::Burn,
                     "Verify refused - nothing compared - press any key to continue",
                     nullptr) == -2)
        return;
    const char* message;
    bool failed = true;
    if (!GetStatus(st.status, sizeof *st.status, st.diagLevel)) {
        message = "Status error.";
    } else if (st.status->active == -1) {
        message = "No program in memory.";  // only -1: a board without boot loader (-2) is verified
    } else {
        const std::int16_t result = verifyOfp(st.fileName, st.status, st.diagLevel);
        if (result == -1) {
            message = "File not found.";
        } else if (result == -2) {
            message = "Comm error.";
        } else {
            std::snprintf(
                st.pbuffer, sizeof st.pbuffer,
                result == 1 ? "Verify complete: %d error." : "Verify complete: %d errors.",
                int(result));
            message = st.pbuffer;
            failed = result != 0;
        }
    }
    st.printColumn = std::uint16_t(verdictMessage(message, failed));
}

void showStatusOperation(LOOP_STATE& st) {
    const bool good = GetStatus(st.status, sizeof *st.status, st.diagLevel) != 0;
    showQueryResult(st, good, [&] {
        DisplayStatus(st.status, st.diagLevel);
        if (!good) DisplayStatusInvalid();  // the record as it stood before, marked
    });
}

void ramTestOperation(LOOP_STATE& st) {
    const bool good = GetRAMtest(&st.testStatus, st.tempAddress, std::int16_t(st.temp), st.resp,
                                 st.diagLevel) != 0;
    // The record of a test whose answer did not come whole holds no count to show.
    showQueryResult(st, good, [&] {
        if (good)
            DisplayRAMtest(&st.testStatus, st.diagLevel);
        else
            DisplayRAMtestTitle();
    });
}

void singlePacketOperation(LOOP_STATE& st) {
    PACKET pack{};
    pack.head.length = kPacketHeadBytes;
    pack.head.command = std::int8_t(st.cmd);
    pack.head.blockNum = std::int8_t(st.cmdBlock);
    pack.head.aux = std::uint32_t(std::int32_t(st.auxWord));  // widened with its sign
    if (!xmitPacket(&pack, st.commWait, st.diagLevel))
        operationMessage("Misc - comm error - press any key to continue");
}
