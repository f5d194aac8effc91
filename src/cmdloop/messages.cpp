#include "cmdloop/messages.h"

#include <cstring>

#include "frame/screenio.h"

namespace {

constexpr std::int16_t kMessageRow = 21;
constexpr std::int16_t kNoteRow = 23;
constexpr std::uint8_t kNormal = 7;
constexpr std::uint8_t kReverse = 0x70;

void dismiss(const char* note) {
    if (note != nullptr) print(note, kNoteRow, 10, kReverse);
    waitKey();
    clearBlock(21, 0, 24, 79, kNormal);
}

}  // namespace

void operationMessage(const char* text, const char* note) {
    print(text, kMessageRow, 10, kReverse);
    dismiss(note);
}

void completionMessage(const char* text, const char* note) {
    print(text, kMessageRow, 10, kNormal);
    print("Press any key to continue", kMessageRow + 1, 30, kReverse);
    dismiss(note);
}

void commandMessage(const char* text) {
    print(text, kMessageRow, 20, kReverse);
    print(" Press any key to continue", kMessageRow,
          static_cast<std::int16_t>(20 + std::strlen(text)), kReverse);
    dismiss(nullptr);
}
