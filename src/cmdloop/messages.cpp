#include "cmdloop/messages.h"

#include <cstring>

#include "cmdloop/layout.h"
#include "frame/screenio.h"

namespace {

constexpr std::int16_t kNoteRow = 23;

void dismiss(const char* note) {
    if (note != nullptr) print(note, kNoteRow, kResultColumn, kReverse);
    waitKey();
    clearMessageRows();
}

}  // namespace

void operationMessage(const char* text, const char* note) {
    print(text, kMessageRow, kResultColumn, kReverse);
    dismiss(note);
}

void completionMessage(const char* text, const char* note) {
    print(text, kMessageRow, kResultColumn, kNormal);
    print("Press any key to continue", kMessageRow + 1, 30, kReverse);
    dismiss(note);
}

void commandMessage(const char* text) {
    print(text, kMessageRow, kLoopMessageColumn, kReverse);
    print(" Press any key to continue", kMessageRow,
          static_cast<std::int16_t>(kLoopMessageColumn + std::strlen(text)), kReverse);
    dismiss(nullptr);
}

void loopMessage(const char* text) {
    print(text, kMessageRow, kLoopMessageColumn, kReverse);
    waitKey();
}
