#include "cmdloop/messages.h"

#include <cstdio>
#include <cstring>

#include "cmdloop/layout.h"
#include "frame/screenio.h"

namespace {

constexpr std::int16_t kNoteRow = 23;

void showNotes(const char* note, const char* secondNote) {
    if (note != nullptr) print(note, kNoteRow, kResultColumn, kReverse);
    if (secondNote != nullptr) print(secondNote, kNoteRow + 1, kResultColumn, kReverse);
}

void dismiss(const char* note, const char* secondNote = nullptr) {
    showNotes(note, secondNote);
    waitKey();
    clearMessageRows();
}

}  // namespace

void operationMessage(const char* text, const char* note, const char* secondNote) {
    print(text, kMessageRow, kResultColumn, kReverse);
    dismiss(note, secondNote);
}

void completionMessage(const char* text, const char* note, const char* secondNote) {
    print(text, kMessageRow, kResultColumn, kNormal);
    print("Press any key to continue", kMessageRow + 1, 30, kReverse);
    dismiss(note, secondNote);
}

void commandMessage(const char* text, const char* note) {
    print(text, kMessageRow, kLoopMessageColumn, kReverse);
    print(" Press any key to continue", kMessageRow,
          static_cast<std::int16_t>(kLoopMessageColumn + std::strlen(text)), kReverse);
    dismiss(note);
}

void loopMessage(const char* text, const char* note) {
    print(text, kMessageRow, kLoopMessageColumn, kReverse);
    showNotes(note, nullptr);
    waitKey();
}

void fileNote(char* note, const char* what, const char* fileName, const char* why) {
    std::snprintf(note, kNoteSize, "%s %s: %s", what, fileName, why);
}

void longNameNote(char* note, std::size_t chars) {
    std::snprintf(note, kNoteSize, "The file name is longer than the %zu characters it may have",
                  chars);
}
