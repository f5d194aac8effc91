#include "board/progress.h"

#include <cstdio>

#include "frame/screenio.h"
#include "platform/console.h"

ProgressCounter consoleCounter(const char* label) {
    ProgressCounter c{0, 0, label};
    showCount(c, 0);
    return c;
}

void showCount(const ProgressCounter& counter, long n) {
    if (counter.label != nullptr) {
        platform::conStatus("%s%5ld", counter.label, n);
        return;
    }
    char field[24];
    std::snprintf(field, sizeof field, "%5ld", n);
    print(field, counter.row, counter.col, 7);
}
