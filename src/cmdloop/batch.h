// Batch files: command lines read from a file instead of the keyboard, one pass or several.
// The state is process-wide: the loop's input reads the lines, BA and MB start a batch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline constexpr std::size_t kBatchNameSize = 50;
inline constexpr std::size_t kBatchLineChars = 79;  // the rest of a longer line is the next line

extern std::FILE* fpBatch;                   // the open batch file; nullptr when none is open
extern std::int16_t batchFileActive;         // 1 while input lines come from the batch
extern std::int16_t batchCount;              // passes still to run, the current one included
extern char batch_filename[kBatchNameSize];  // reopened by name for every further pass

// No batch: the file closed, the state cleared (the counter on the screen is left alone).
void resetBatch();
// Puts "dummy BA <batchFile>" into the input line and takes "dummy" off it, so that the
// loop's first command is BA with the file's name.
void startupBatch(const char* batchFile);
// BA and MB: asks for the file name ("Batch Filename : ") and opens it as fpBatch. A file that
// cannot be opened (or a name too long for batch_filename) is said on row 21 with a key wait;
// false then and fpBatch is nullptr.
bool openBatch();
// Shows batchCount on row 0, "%03d" in reverse at column 77; a count of 1000 and more
// starts further left (columns 75 to 79 hold up to 32767), the columns left of it blank.
void showBatchCounter();
// The batch side of the input: the next line of the batch (at most kBatchLineChars, no line
// end, CR LF read as LF) into `line`. At the end of a pass the next one starts from the file
// reopened by name; after the last pass (or a file that yields no line) the counter is cleared,
// the batch is over and the result is false: the line comes from the keyboard.
bool nextBatchLine(char* line, std::size_t size);
