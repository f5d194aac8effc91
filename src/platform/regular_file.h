// Named files opened for reading: only a regular file is read as a file. A device or a FIFO
// named where a file belongs would feed a reader without end (/dev/zero) or block it.
#pragma once

#include <cstdio>

namespace platform {

// Opens `name` for reading when it is a regular file; the descriptor, or -1 with errno set
// (EISDIR for a directory, EINVAL for anything else that is not a regular file). Never blocks
// on a FIFO and never takes a terminal as the controlling one.
int openRegular(const char* name);
// openRegular as a stream in stdio `mode` ("r" or "rb"); null with errno set as there.
std::FILE* openRegularFile(const char* name, const char* mode);
// Why openRegular failed with `error`, in a few words: "no such file", "is a directory", "not
// a regular file", "permission denied", or the system's own text.
const char* openProblem(int error);

}  // namespace platform
