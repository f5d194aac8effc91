// The packet exchange: one packet out, its acknowledge judged.
#pragma once

#include <cstdint>

#include "board/packet.h"

// Number of the program-image packet being sent (from 1; for a load, within its section).
// Set by the burn and the load, read only by the exchange's debug line; 0 until then.
extern std::int16_t burn_sec;

// Fills in pack->head.cksum, sends head.length bytes and reads the acknowledge: one byte
// within commWait seconds, and once more when it was neither ACK nor NAK or none came.
// Bytes left over from an earlier exchange are dropped first. 1 = ACK, 0 = NAK, silence or a
// length outside 12..524 (then nothing is sent). Changes nothing in *pack but cksum.
std::int16_t xmitPacket(PACKET* pack, float commWait, std::int16_t debug);
