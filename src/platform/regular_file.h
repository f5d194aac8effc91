// Named files opened for reading or writing: only a regular file is read or written as a file.
// A device or a FIFO named where a file belongs would feed a reader without end (/dev/zero),
// swallow a writer's data, or block either.
#pragma once

#include <sys/types.h>

#include <cstdio>

namespace platform {

// Opens `name` for reading when it is a regular file; the descriptor, or -1 with errno set
// (EISDIR for a directory, EINVAL for anything else that is not a regular file). Never blocks
// on a FIFO and never takes a terminal as the controlling one.
int openRegular(const char* name);
// Opens `name` for writing with `flags` (O_WRONLY or O_RDWR, and O_CREAT, O_EXCL, O_TRUNC,
// O_APPEND, O_NOFOLLOW as the caller needs; `mode` for a new file) when it is, or becomes, a
// regular file: the descriptor, or -1 with errno set as openRegular (ELOOP for a link under
// O_NOFOLLOW). Never blocks in the open, on a FIFO either; O_TRUNC cuts only a regular file.
int openWritable(const char* name, int flags, mode_t mode);
// openRegular as a stream in stdio `mode` ("r" or "rb"); null with errno set as there.
std::FILE* openRegularFile(const char* name, const char* mode);
// The descriptor `fd` (as openRegular or openWritable give it) as a stream in stdio `mode`;
// null with errno set, `fd` closed, when it cannot be one or `fd` is -1 (errno then kept).
std::FILE* streamOf(int fd, const char* mode);
// Why openRegular or openWritable failed with `error`, in a few words: "no such file", "is a
// directory", "not a regular file", "permission denied", "is a symbolic link", or the
// system's own text.
const char* openProblem(int error);

}  // namespace platform
