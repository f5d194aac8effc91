#include "frame/batchname.h"

#include <cstring>

#include "platform/console.h"

bool batchNameHasBlank(const char* name) {
    return std::strchr(name, ' ') != nullptr;
}

bool refuseBatchName(ARGS* a, const char* name) {
    if (!batchNameHasBlank(name)) return false;
    platform::errPrintf("quendar: -b: %s: %s; refused\n", name, kBatchNameBlank);
    ++a->refused;
    return true;
}
