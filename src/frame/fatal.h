// The one way the program ends on a fatal error: the message written out, what was registered
// released (the link), the terminal restored, the exit status given.
#pragma once

// Releases what must not outlive the process (the link registers its close when it opens).
using FatalRelease = void (*)();
// Ends the process with a status once message and release are done; must not return.
using FatalExit = void (*)(int status);

// Keeps the fatal end of the operation under way: `result` is its message in one line.
using FatalRecord = void (*)(const char* result);

// Registers `release` for the fatal end (nullptr: nothing to release); returns the one before.
FatalRelease setFatalRelease(FatalRelease release);
// Replaces how the fatal end ends the process (tests and fuzz targets throw or record instead;
// nullptr: std::exit again); returns the one before. A replacement that returns is followed by
// std::exit, so the fatal end never returns.
FatalExit setFatalExit(FatalExit exitWith);
// Registers `record` to be told of the fatal end once its message is out, before the release
// (nullptr: nobody keeps it); returns the one before.
FatalRecord setFatalRecord(FatalRecord record);
// Readies the console for a fatal message: a screen that is taken is handed back for it (the
// message area its owner named blanked, the cursor there), so the message and the shell's
// prompt stand below the last screen; elsewhere an open line is ended.
void fatalBegin();
// fatalBegin(), then writes `message` to standard error as it is (nothing added; "" writes
// nothing) and pushes it out, tells the registered record `result` (by default the message's
// first line), runs the registered release, then ends with `status`: std::exit, whose console
// handler restores the terminal.
[[noreturn]] void fatalEnd(int status, const char* message, const char* result = nullptr);
