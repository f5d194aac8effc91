// displayData and the width rules.
#include "cmdloop/display.h"

#include <algorithm>
#include <cstdio>

#include "cmdloop/layout.h"
#include "frame/screenio.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

namespace {

constexpr int kRowBytes = 16;
constexpr std::int16_t kRepeatRow = kMessageRow + 1;  // the repetition's notice
constexpr std::int16_t kRepeatColumn = 23;
constexpr int kDataColumn = 10;
constexpr int kGroupColumns = 13;
constexpr int kCharColumn = 62;

char shown(std::uint8_t byte) {
    return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.';
}

// One word's data group (13 columns) and its four characters, in `format`.
void formatGroup(const std::uint8_t* b, std::int16_t format, char* group, char* chars) {
    switch (format) {
        case 1:
            std::snprintf(group, kGroupColumns + 1, "%02X%02X  %02X%02X   ", b[1], b[0], b[3],
                          b[2]);
            chars[0] = shown(b[1]);
            chars[1] = shown(b[0]);
            chars[2] = shown(b[3]);
            chars[3] = shown(b[2]);
            return;
        case 2:
            std::snprintf(group, kGroupColumns + 1, "%02X%02X%02X%02X     ", b[3], b[2], b[1],
                          b[0]);
            break;
        default:
            std::snprintf(group, kGroupColumns + 1, "%02X %02X %02X %02X  ", b[0], b[1], b[2],
                          b[3]);
            break;
    }
    for (int i = 0; i < 4; ++i) chars[i] = shown(b[i]);
}

}  // namespace

void displayData(std::int32_t address, std::uint16_t count, const std::uint8_t* buffer,
                 std::uint16_t addrIncr, std::int16_t format) {
    clearWorkArea();
    const int bytes = std::min<int>(count, 256) & ~3;
    std::uint32_t rowAddress = static_cast<std::uint32_t>(address);
    for (int first = 0, row = kWorkFirstRow; first < bytes; first += kRowBytes, ++row) {
        char line[81];
        // An address past 24 bits takes the two leading blanks, so ": " stays at columns 8
        // and 9 and the data column still starts at 10.
        char digits[9];
        std::snprintf(digits, sizeof digits, "%06lX", static_cast<unsigned long>(rowAddress));
        std::snprintf(line, sizeof line, "%8s: ", digits);
        char chars[kRowBytes + 1] = {};
        const int groups = std::min(kRowBytes, bytes - first) / 4;
        for (int g = 0; g < groups; ++g) {
            formatGroup(buffer + first + 4 * g, format, line + kDataColumn + kGroupColumns * g,
                        chars + 4 * g);
        }
        // Blanks up to the character column when the last row is short.
        for (int c = kDataColumn + kGroupColumns * groups; c < kCharColumn; ++c) line[c] = ' ';
        std::snprintf(line + kCharColumn, sizeof line - kCharColumn, "%s", chars);
        print(line, static_cast<std::int16_t>(row), 0, kNormal);
        rowAddress += addrIncr;
    }
}

void checkRepeat(std::uint16_t* repeat) {
    if (*repeat == 0) return;
    if (platform::keyWaiting()) {
        (void)platform::readKey();  // the key that is waiting stops it
        *repeat = 0;
        print("                                      ", kRepeatRow, kRepeatColumn, kNormal);
        return;
    }
    print("Press any key to STOP Repeating Action", kRepeatRow, kRepeatColumn, kReverse);
    platform::clock().wait(nullptr, 0, 0.01);  // a breath between passes, not a spin
}
