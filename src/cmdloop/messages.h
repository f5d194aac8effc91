// The messages of the loop, its commands and their operations on the message rows (21..24),
// each dismissed by a key.
#pragma once

// An operation's result or failure on row 21 from column 10, reverse; `note`, when given,
// stands on row 23 (why a file failed, what was passed over). The rows are cleared after the
// key.
void operationMessage(const char* text, const char* note = nullptr);
// An operation's completion: `text` on row 21 from column 10 in normal text, the key prompt
// on row 22 from column 30, reverse; `note` as above. The rows are cleared after the key.
void completionMessage(const char* text, const char* note = nullptr);
// A command's own message on row 21 from column 20, reverse, with " Press any key to
// continue" behind it. The rows are cleared after the key.
void commandMessage(const char* text);
// The loop's own message, its key prompt included, on row 21 from column 20, reverse; the
// rows stay until the loop clears them after the parameter phase.
void loopMessage(const char* text);
