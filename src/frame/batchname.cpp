/*
 * Tells whether a name holds a space character; a tab does not count.
 */
#include "frame/batchname.h"

#include <cstring>

bool batchNameHasBlank(const char* name) {
    return std::strchr(name, ' ') != nullptr;
}
