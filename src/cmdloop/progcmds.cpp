#include <cstdio>
#include <cstdlib>

#include "board/operations.h"
#include "board/packet.h"
#include "board/transfer.h"
#include "cmdloop/commands.h"
#include "cmdloop/input.h"
#include "cmdloop/layout.h"
#include "cmdloop/loopstate.h"
#include "cmdloop/messages.h"
#include "cmdloop/recording.h"
#include "cmdloop/screenface.h"
#include "cmdloop/statusscreens.h"
#include "frame/screenio.h"
#include "platform/console.h"

namespace {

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

// The RAM test RT's answers ask for.
board::RamTest ramTestOf(const LOOP_STATE& st) {
    return board::RamTest{st.temp, st.tempAddress, st.resp};
}

// After a query of DS or RT: the warning of a failed one (`failure`, null when it answered),
// the diagnostic key, the display (which `display` draws for a failed one too), and the
// failure's message.
template <typename Display>
void showQueryResult(const LOOP_STATE& st, const board::Failure* failure, Display display) {
    const bool good = failure == nullptr;
    if (!good && st.diagLevel > 0)
        platform::conPrintf("\n%s\n%s\n%s\n", kInvalidDataBanner[0], kInvalidDataBanner[1],
                            kInvalidDataBanner[2]);
    if (st.diagLevel >= 0) waitKey();
    display();
    if (!good) operationMessage(failure->message.c_str());
}

// An operation's failure shown as the loop shows the board's: a refusal before the board was
// touched with its reason and where, every other one as the operation's failure.
void showFailure(const board::Failure& f) {
    const char* note = f.note.empty() ? nullptr : f.note.c_str();
    const char* second = f.secondNote.empty() ? nullptr : f.secondNote.c_str();
    if (f.kind == board::FailureKind::BadImage)
        refusalMessage(f.message.c_str(), f.note.c_str(), f.secondNote.c_str());
    else if (f.kind == board::FailureKind::TooLarge)
        refusalMessage(f.message.c_str(), f.note.c_str());
    else
        operationMessage(f.message.c_str(), note, second);
}

}  // namespace

Next noParams(LOOP_STATE&) {
    return Next::Operation;
}

Next imageFileParams(LOOP_STATE& st) {
    // A name too long for fileName is refused and leaves it empty, which no file opens as:
    // the operation then reports the command's own file error.
    st.input.getFName("File name: ", st.fileName, kParamRow, st.fn);
    return Next::Operation;
}

Next ramTestParams(LOOP_STATE& st) {
    st.single = 1;
    long value;
    if (!st.input.getInput("Pattern Type (1 - 6): ", st.answer, kParamRow)) return Next::Nothing;
    // Kept in the 16-bit range so that no reply wraps into 1..6; negative ones read unsigned.
    if (scanWideDecimal(st.answer, value)) st.temp = std::uint16_t(clampTo(value, -32768, 65535));
    if (!st.input.getInput("Start address (hex): ", st.answer, kParamRow)) return Next::Nothing;
    scanHex(st.answer, st.tempAddress);
    if (!st.input.getInput("Bits in Address (0 - 19): ", st.answer, kParamRow))
        return Next::Nothing;
    if (scanWideDecimal(st.answer, value)) st.resp = std::int16_t(clampTo(value, -32768, 32767));

    if (const char* refusal = board::ramTestRefusal(ramTestOf(st))) {
        commandMessage(refusal);
        return Next::Nothing;
    }
    return Next::Operation;
}

Next showStatusParams(LOOP_STATE& st) {
    st.single = 1;
    return Next::Operation;
}

void runProgramOperation(LOOP_STATE& st) {
    showTransferTitle("Run program in RAM", 32, st.fileName);
    const auto ran = board::loadAndRun(st.fileName, *loopProgressFace(st.diagLevel), st.diagLevel);
    if (!ran) {
        showFailure(ran.failure());
        return;
    }
    // The program runs on the board now: the loop hands it over.
    st.done = 1;
    operationResultKnown();
    print("Press any key to continue", kMessageRow, kResultColumn, kReverse);
    waitKey();
}

void burnProgramOperation(LOOP_STATE& st) {
    showTransferTitle("Burn in Progress", 32, st.fileName);
    const auto burned =
        board::burnProgram(st.fileName, *st.status, *loopProgressFace(st.diagLevel), st.diagLevel);
    if (!burned) showFailure(burned.failure());
}

void verifyProgramOperation(LOOP_STATE& st) {
    showTransferTitle("Verify in Progress", 32, st.fileName);
    const auto verified =
        board::verifyProgram(st.fileName, *st.status, *screenProgress(false), st.diagLevel);
    if (!verified && verified.failure().kind == board::FailureKind::BadImage) {
        showFailure(verified.failure());
        return;
    }
    const char* message = st.pbuffer;
    const char* note = nullptr;
    bool failed = true;
    if (!verified) {
        message = verified.failure().message.c_str();
        if (!verified.failure().note.empty()) note = verified.failure().note.c_str();
    } else {
        const int differences = verified->differences;
        std::snprintf(
            st.pbuffer, sizeof st.pbuffer,
            differences == 1 ? "Verify complete: %d error." : "Verify complete: %d errors.",
            differences);
        failed = differences != 0;
    }
    st.printColumn = std::uint16_t(verdictMessage(message, failed, note));
}

void showStatusOperation(LOOP_STATE& st) {
    const auto status = board::readStatus(st.diagLevel);
    if (status) *st.status = status.value();
    showQueryResult(st, status.ok() ? nullptr : &status.failure(), [&] {
        DisplayStatus(st.status, st.diagLevel);
        if (!status) DisplayStatusInvalid();  // the record as it stood before, marked
    });
}

void ramTestOperation(LOOP_STATE& st) {
    const auto test = board::ramTest(ramTestOf(st), st.diagLevel);
    if (test) st.testStatus = test.value();
    // The record of a test whose answer did not come whole holds no count to show.
    showQueryResult(st, test.ok() ? nullptr : &test.failure(), [&] {
        if (test)
            DisplayRAMtest(&st.testStatus, st.diagLevel);
        else
            DisplayRAMtestTitle();
    });
}

void bootOperation(LOOP_STATE& st) {
    const auto booted = board::boot(st.diagLevel);
    if (!booted) operationMessage(booted.failure().message.c_str());
}

void eraseOperation(LOOP_STATE& st) {
    const auto erased = board::erase(*st.status, st.diagLevel);
    if (!erased) operationMessage(erased.failure().message.c_str());
}
