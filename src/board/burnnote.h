// What a signal that ends the program during a burn must tell the operator: how far the burn
// got, since the board's program is then incomplete. Kept in async-signal-safe form.
#pragma once

#include <cstdint>

// A burn of `total` packets is under way; none is acknowledged yet.
void burnUnderWay(std::uint64_t total);
// Packet `n` (from 1) of the burn under way was acknowledged.
void burnAcknowledged(std::uint64_t n);
// The burn is over (complete or abandoned): nothing left to tell.
void burnOver();
// While a burn is under way, writes on a line of its own to standard error that it was
// interrupted after packet N of M and the board's program is incomplete; nothing otherwise.
// Async-signal-safe (write(2) only), for the signal handlers.
void sayBurnInterrupted();
// While a burn is under way, true with the packets acknowledged so far and its total; false
// otherwise. Async-signal-safe.
bool burnPacketsSoFar(std::uint64_t* acknowledgedSoFar, std::uint64_t* totalPackets);
