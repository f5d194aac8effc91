// Console text. Every byte that goes to standard output or standard error passes through
// the terminal's screen model (so getXy and the tests see it); on a terminal it is drawn,
// otherwise it is written as plain text with no escape sequences.
#pragma once

namespace platform {

// printf to standard output at the cursor; returns the characters written.
int conPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// printf to standard error at the cursor; returns the characters written.
int errPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The console's in-place counter line, printf-style, up to 159 characters (see screenStatus):
// rewritten in place on a terminal, written once with its last text into a log.
void conStatus(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// A notice the operator must see whatever the console shows: outside the command loop a line
// of its own on standard error, whole; on the loop's screen row 24 from column 10 in reverse,
// in the message area that the loop clears after the command. One longer than that row is
// broken at a blank and starts on row 23; what two rows cannot hold is not shown there.
void conNotice(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The notice of a serial line lost: "Serial line LINE lost: WHY", the name shown as the screen
// shows outside text. Where the loop's two notice rows cannot hold it, the name is shortened
// to "..." and its end, never the reason.
void lostLineNotice(const char* line, const char* why);
// Pushes everything written so far to the devices.
void conFlush();

}  // namespace platform
