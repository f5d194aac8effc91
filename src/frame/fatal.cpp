// The fatal end.
#include "frame/fatal.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/screenio.h"
#include "platform/console.h"
#include "platform/screen.h"

namespace {

FatalRelease registeredRelease = nullptr;
FatalExit installedExit = nullptr;
FatalRecord registeredRecord = nullptr;

}  // namespace

// Handing back the earlier value lets a caller put it back afterwards.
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

FatalRecord setFatalRecord(FatalRecord record) {
    FatalRecord before = registeredRecord;
    registeredRecord = record;
    return before;
}

void fatalBegin() {
    if (platform::screenTaken()) {
        platform::screenReleaseForMessage();
    } else {
        endPartialLine();
    }
}

void fatalEnd(int status, const char* message, const char* result) {
    fatalBegin();
    if (message[0] != '\0') platform::errPrintf("%s", message);
    platform::conFlush();
    if (registeredRecord != nullptr)
        registeredRecord(
            result != nullptr ? result : std::string(message, std::strcspn(message, "\n")).c_str());
    if (registeredRelease != nullptr) registeredRelease();
    if (installedExit != nullptr) installedExit(status);
    std::exit(status);
}
