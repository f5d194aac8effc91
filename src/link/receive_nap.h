// How a receive of a known count of bytes sleeps while they come.
#pragma once

// Seconds a receive that still misses bytes sleeps, not woken by input, before it looks at
// the line again: when its last look brought bytes, the time the missing ones take on the line
// (missingLineSeconds), at most `left`; 0 when it brought none, and it then sleeps until input
// comes. Bytes at line speed so cost a receive a few wake-ups, not one a byte, and a sender
// slower than the line costs no more than two a byte.
double receiveNap(double missingLineSeconds, bool arrived, double left);
