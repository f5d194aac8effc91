// The loop's faces of the program image transfers: the screen face that draws a transfer's
// progress and verify's listing in the work area, and the choice between it and the debug lines.
#pragma once

#include <cstdint>
#include <memory>

#include "board/progress.h"

// The loop's screen face: the total or the section line on row 8, the counter on row 9, the
// final message on row 11; verify's listing on rows 7 to 20, 26 entries to a page, Q to stop.
// `showAddress`: a section's line carries its start address.
std::unique_ptr<TransferProgress> screenProgress(bool showAddress);
// The face of a transfer the loop runs at debug level `debug`: the debug lines above 0, the
// screen face otherwise, a load section's address shown at level 0 exactly.
std::unique_ptr<TransferProgress> loopProgressFace(std::int16_t debug);
