/*
 * Takes the counter's place from the console cursor once, so later counts overwrite the same five
 * columns.
 */
#include "target/progress.h"

#include <cstdio>

#include "frame/screenio.h"

ProgressCounter consoleCounter() {
    ProgressCounter c;
    getXy(c.row, c.col);
    c.col = std::int16_t(c.col - 5);
    return c;
}

void showCount(const ProgressCounter& counter, long n) {
    char field[24];
    std::snprintf(field, sizeof field, "%5ld", n);
    print(field, counter.row, counter.col, 7);
}
