// The SHA-256 of a file, as the record names the file it read or wrote.
#pragma once

#include <cstddef>

// Room for the digest in hexadecimal and its zero.
inline constexpr std::size_t kSha256HexSize = 65;

// Writes the SHA-256 of the regular file `path` into `hex` (room for kSha256HexSize) as 64
// lower-case hexadecimal digits. False when the file cannot be opened or read whole (`hex`
// is then empty).
bool fileSha256(const char* path, char* hex);
