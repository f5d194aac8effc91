// The loop's side of the operation record (record/oprecord.h): which operations it keeps,
// with which file, and the board's state around them.
#pragma once

#include "record/oprecord.h"

struct COMMAND;
struct LOOP_STATE;
class CommandTally;

// The board's state now, from a status query at `debug` level (answered false when it did
// not answer).
BoardState readBoardState(std::int16_t debug);
// Runs the operation of `row`. When a record file is installed and the row says how the
// record keeps it, it is recorded: the board's state before it (and after one that changes
// the program) from status queries of its own, and as its result the failure `tally` heard
// of while it ran, or "ok". The record is written once the result is known: at
// operationResultKnown(), else when the operation returns.
void recordedOperation(const COMMAND& row, LOOP_STATE& st, const CommandTally& tally);
// The running operation's result is known, its message about to be shown and wait for a key:
// its record is finished now, so that neither the operator's wait nor a signal during it is
// counted as the operation's. Nothing when no recorded operation runs or its record is written.
void operationResultKnown();
