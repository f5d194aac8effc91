// The messages of the loop, its commands and their operations on the message rows (21..24),
// each dismissed by a key.
#pragma once

#include <cstddef>

// Room for a note: print() cuts it at the screen's edge.
inline constexpr std::size_t kNoteSize = 256;

// An operation's result or failure on row 21 from column 10, reverse; `note`, when given,
// stands on row 23 (why a file failed, what was passed over) and `secondNote` on row 24. The
// rows are cleared after the key.
void operationMessage(const char* text, const char* note = nullptr,
                      const char* secondNote = nullptr);
// An operation's completion: `text` on row 21 from column 10 in normal text, the key prompt
// on row 22 from column 30, reverse; the notes as above. The rows are cleared after the key.
void completionMessage(const char* text, const char* note = nullptr,
                       const char* secondNote = nullptr);
// A command's own message on row 21 from column 20, reverse, with " Press any key to
// continue" behind it, and `note`, when given, on row 23. The rows are cleared after the key.
void commandMessage(const char* text, const char* note = nullptr);
// The loop's own message, its key prompt included, on row 21 from column 20, reverse, and
// `note`, when given, on row 23; the rows stay until the loop clears them after the parameter
// phase.
void loopMessage(const char* text, const char* note = nullptr);
// Writes "<what> <fileName>: <why>" into `note` (room for kNoteSize), a note naming a file.
void fileNote(char* note, const char* what, const char* fileName, const char* why);
// Writes into `note` (room for kNoteSize) why a typed file name was refused: it is longer
// than the `chars` characters its field holds.
void longNameNote(char* note, std::size_t chars);
