#include "board/progress.h"

std::unique_ptr<TransferProgress> progressFace(bool quiet, std::int16_t debug) {
    if (debug > 0) return debugProgress();
    if (quiet) return std::make_unique<TransferProgress>();
    return consoleProgress(debug == 0);
}
