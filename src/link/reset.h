// The board reset from the host before its wake-up (and after a burn): the steps of --reset
// on the line's modem lines and break, or the user's --reset-command.
#pragma once

#include <string>

#include "frame/args.h"

// Whether a asks for a reset of the board.
bool resetAsked(const ARGS* a);
// What the wake-up says in place of "Reset target system now ..." while quendar resets the
// board, with the line end before it.
std::string resetNotice(const ARGS* a);
// Resets the board as a asks, on the installed link, open on `line`: each step in order (a
// break held, a wait slept, on the installed clock), or the command through /bin/sh -c with
// `line` in QUENDAR_LINE. "" when done or none was asked for, else what failed: the step and
// why the line cannot do it, or the command's status and output; each line ends with a line end.
std::string resetBoard(const ARGS* a, const char* line);
