#include "cmdloop/messages.h"

#include <cstdio>
#include <cstring>

#include "cmdloop/layout.h"
#include "cmdloop/recording.h"
#include "cmdloop/tally.h"
#include "frame/screenio.h"

namespace {

constexpr std::int16_t kNoteRow = 23;
constexpr char kContinue[] = " Press any key to continue";

// What the screen is about to show is the running operation's end: its record is written
// before the message waits for the operator.
void ended(const char* failure, const char* detail = nullptr) {
    if (failure != nullptr) noteFailure(failure, detail);
    operationResultKnown();
}

void showNotes(const char* note, const char* secondNote) {
    if (note != nullptr) print(note, kNoteRow, kResultColumn, kReverse);
    if (secondNote != nullptr) print(secondNote, kNoteRow + 1, kResultColumn, kReverse);
}

void dismiss(const char* note, const char* secondNote = nullptr) {
    showNotes(note, secondNote);
    waitKey();
    clearMessageRows();
}

// `text` from `row`, `column` on; what does not fit the row goes on the next one, broken at
// the last blank that fits (or at the edge when there is none).
void printBroken(const char* text, std::int16_t row, std::int16_t column) {
    const std::size_t room = static_cast<std::size_t>(kLastColumn + 1 - column);
    const std::size_t length = std::strlen(text);
    // On the last row there is no row to continue on, so the text is printed there whatever its
    // length.
    if (length <= room || row == kLastRow) {
        print(text, row, column, kReverse);
        return;
    }
    // The search starts one past the last character that fits, since a blank there lets the row be
    // filled completely. With room 10, "abcdefghij klm" breaks at index 10 into "abcdefghij" and
    // "klm". Reading text[room] stays inside the string because length is greater than room.
    std::size_t cut = room;
    while (cut > 0 && text[cut] != ' ') --cut;
    if (cut == 0) cut = room;
    char first[platform::kScreenCols + 1];
    std::snprintf(first, sizeof first, "%.*s", static_cast<int>(cut), text);
    print(first, row, column, kReverse);
    // The blank at the break is skipped so that the second row starts with a word; a break at the
    // edge inside a word drops no character.
    print(text + cut + (text[cut] == ' ' ? 1 : 0), static_cast<std::int16_t>(row + 1), column,
          kReverse);
}

// The loop's message and its note; the rows stay for the loop to clear.
void showLoopMessage(const char* text, const char* note) {
    print(text, kMessageRow, kLoopMessageColumn, kReverse);
    showNotes(note, nullptr);
    waitKey();
}

}  // namespace

void operationMessage(const char* text, const char* note, const char* secondNote) {
    ended(text, note);
    print(text, kMessageRow, kResultColumn, kReverse);
    dismiss(note, secondNote);
}

void completionMessage(const char* text, const char* note, const char* secondNote) {
    ended(nullptr);
    print(text, kMessageRow, kResultColumn, kNormal);
    print("Press any key to continue", kMessageRow + 1, 30, kReverse);
    dismiss(note, secondNote);
}

std::int16_t verdictMessage(const char* text, bool failed, const char* note) {
    ended(failed ? text : nullptr, note);
    print(text, kMessageRow, kResultColumn, kReverse);
    const auto column = static_cast<std::int16_t>(kResultColumn + std::strlen(text));
    print(kContinue, kMessageRow, column, kReverse);
    dismiss(note);
    return column;
}

void refusalMessage(const char* text, const char* reason, const char* where) {
    char detail[512];
    if (where != nullptr)
        std::snprintf(detail, sizeof detail, "%s; %s", reason, where);
    else
        std::snprintf(detail, sizeof detail, "%s", reason);
    ended(text, detail);
    print(text, kMessageRow, kResultColumn, kReverse);
    print(reason, kMessageRow + 1, kResultColumn, kReverse);
    if (where != nullptr) printBroken(where, kNoteRow, kResultColumn);
    dismiss(nullptr);
}

void commandMessage(const char* text, const char* note) {
    ended(text, note);
    print(text, kMessageRow, kLoopMessageColumn, kReverse);
    print(kContinue, kMessageRow, static_cast<std::int16_t>(kLoopMessageColumn + std::strlen(text)),
          kReverse);
    dismiss(note);
}

void loopMessage(const char* text, const char* note) {
    ended(text, note);
    showLoopMessage(text, note);
}

void pauseMessage(const char* text) {
    showLoopMessage(text, nullptr);
}

void fileNote(char* note, const char* what, const char* fileName, const char* why) {
    std::snprintf(note, kNoteSize, "%s %s: %s", what, fileName, why);
}

void longNameNote(char* note, std::size_t chars) {
    std::snprintf(note, kNoteSize, "The file name is longer than the %zu characters it may have",
                  chars);
}
