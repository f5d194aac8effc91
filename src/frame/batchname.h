// A batch file's name reaches BA's prompt as a line of the loop's input, where a blank ends a
// name: a name with a blank would run the file of its first word and type the rest as
// commands, so such a name is refused wherever it is given.
#pragma once

// Why a name with a blank is refused, for the operator.
inline constexpr const char* kBatchNameBlank = "a batch file name cannot hold a blank";

// True when `name` holds a blank.
bool batchNameHasBlank(const char* name);
