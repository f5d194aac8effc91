// The loop's screens of the status record and of a RAM test's answer, in the work area.
#pragma once

#include <cstdint>

#include "board/packet.h"
#include "frame/records.h"

// Draws the status record on rows 5..20 (cleared first). `debug` is not used.
void DisplayStatus(const OFP_STATUS* status, std::int16_t debug);
// The three lines of the warning over data that a failed query may have left stale.
inline constexpr const char* kInvalidDataBanner[] = {
    "************************************************",
    "*    ERROR: data displayed may be invalid      *",
    "************************************************"};
// Marks the status screen as not the board's answer: kInvalidDataBanner on rows 17..19,
// below the record.
void DisplayStatusInvalid();
// Draws the RAM test result on rows 5..20 (cleared first). `debug` is not used.
void DisplayRAMtest(const TEST_STATUS* status, std::int16_t debug);
// Draws the RAM test screen's title alone on rows 5..20 (cleared first), for a test whose
// result did not come.
void DisplayRAMtestTitle();
