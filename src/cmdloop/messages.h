// The messages of the loop's operations and commands on the message rows (21..24), each
// dismissed by a key, after which the rows are cleared.
#pragma once

// An operation's result or failure on row 21 from column 10, reverse; `note`, when given,
// stands on row 23 (why a file failed, what was passed over).
void operationMessage(const char* text, const char* note = nullptr);
// An operation's completion: `text` on row 21 from column 10 in normal text, the key prompt
// on row 22 from column 30, reverse; `note` as above.
void completionMessage(const char* text, const char* note = nullptr);
// A command's own message on row 21 from column 20, reverse, with " Press any key to
// continue" behind it.
void commandMessage(const char* text);
