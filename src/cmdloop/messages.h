// The messages of the loop, its commands and their operations on the message rows (21..24),
// each dismissed by a key. A failure's message also tells the run's tally (tally.h) that the
// command failed; a completion's, a verdict that passed and a pause's do not. Every message but
// a pause ends the running operation: its record is written before the key wait.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for a note: print() cuts it at the screen's edge.
inline constexpr std::size_t kNoteSize = 256;

// An operation's failure on row 21 from column 10, reverse; `note`, when given, stands on
// row 23 (why a file failed, what was passed over) and `secondNote` on row 24. The rows are
// cleared after the key.
void operationMessage(const char* text, const char* note = nullptr,
                      const char* secondNote = nullptr);
// An operation's completion: `text` on row 21 from column 10 in normal text, the key prompt
// on row 22 from column 30, reverse; the notes as above. The rows are cleared after the key.
void completionMessage(const char* text, const char* note = nullptr,
                       const char* secondNote = nullptr);
// An operation's verdict on row 21 from column 10, reverse, with " Press any key to continue"
// right behind it, and `note` (when not null) on row 23; a failure when `failed`. Returns the
// prompt's column; the rows are cleared after the key.
std::int16_t verdictMessage(const char* text, bool failed, const char* note = nullptr);
// An operation refused before it touched the board: `text` on row 21 and `reason` on row 22
// from column 10, reverse; `where`, when given, from row 23 on (broken at a blank onto row 24
// when it is longer than a row). The rows are cleared after the key.
void refusalMessage(const char* text, const char* reason, const char* where = nullptr);
// A command's own failure on row 21 from column 20, reverse, with " Press any key to
// continue" behind it, and `note`, when given, on row 23. The rows are cleared after the key.
void commandMessage(const char* text, const char* note = nullptr);
// The loop's own failure, its key prompt included, on row 21 from column 20, reverse, and
// `note`, when given, on row 23; the rows stay until the loop clears them after the parameter
// phase.
void loopMessage(const char* text, const char* note = nullptr);
// PA's pause: as loopMessage, but no failure.
void pauseMessage(const char* text);
// Writes "<what> <fileName>: <why>" into `note` (room for kNoteSize), a note naming a file.
void fileNote(char* note, const char* what, const char* fileName, const char* why);
// Writes into `note` (room for kNoteSize) why a typed file name was refused: it is longer
// than the `chars` characters its field holds.
void longNameNote(char* note, std::size_t chars);
