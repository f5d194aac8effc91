// Wakes the key and line waits from a signal handler (a resize, a continue after a stop): a
// self-pipe that the waits poll beside the keyboard.
#pragma once

namespace platform {

// The descriptor the waits poll; -1 when no pipe could be made (a wait then sleeps on).
int wakeFd();
// Makes wakeFd() readable; async-signal-safe, and nothing before the first wakeFd().
void wakeWaits();
// Empties the pipe once wakeFd() was readable.
void wakeTaken();

}  // namespace platform
