// The fatal end.
#include "frame/fatal.h"

#include <cstdlib>

#include "platform/console.h"

namespace {

FatalRelease registeredRelease = nullptr;
FatalExit installedExit = nullptr;

}  // namespace

FatalRelease setFatalRelease(FatalRelease release) {
    FatalRelease before = registeredRelease;
    registeredRelease = release;
    return before;
}

FatalExit setFatalExit(FatalExit exitWith) {
    FatalExit before = installedExit;
    installedExit = exitWith;
    return before;
}

void fatalEnd(int status, const char* message) {
    if (message[0] != '\0') platform::conPrintf("%s", message);
    platform::conFlush();
    if (registeredRelease != nullptr) registeredRelease();
    if (installedExit != nullptr) installedExit(status);
    std::exit(status);
}
