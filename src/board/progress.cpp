#include "board/progress.h"

#include "board/consoleface.h"
#include "board/debugface.h"
#include "board/screenface.h"

std::unique_ptr<TransferProgress> progressFace(bool standAlone, bool quiet, std::int16_t debug) {
    if (debug > 0) return std::make_unique<DebugProgress>();
    if (quiet) return std::make_unique<TransferProgress>();
    if (standAlone) return std::make_unique<ConsoleProgress>(debug == 0);
    return std::make_unique<ScreenProgress>(debug == 0);
}
