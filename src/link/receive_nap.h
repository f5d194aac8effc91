// How a receive of a known count of bytes sleeps while they come.
#pragma once

#include <cstddef>

// Seconds a receive that still misses `missing` bytes sleeps, not woken by input, before it
// looks at the line again: when its last look brought bytes, the time all but the last of
// them take on the line (byteSeconds each), at most `left`; 0 when it brought none or only one
// byte is missing, and it then sleeps until input comes, so the last byte is taken as it
// arrives. Bytes at line speed so cost a receive a few wake-ups, not one a byte, and a sender
// slower than the line costs no more than two a byte.
double receiveNap(std::size_t missing, double byteSeconds, bool arrived, double left);
