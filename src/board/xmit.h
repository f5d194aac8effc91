// The packet exchange: one packet out, its acknowledge judged.
#pragma once

#include <cstdint>

#include "board/packet.h"

// Fills in pack->head.cksum, sends head.length bytes and reads the acknowledge: one byte
// within commWait seconds, and once more when it was neither ACK nor NAK or none came.
// Bytes left over from an earlier exchange are dropped first. 1 = ACK, 0 = NAK, silence or a
// length outside 12..524 (then nothing is sent). Changes nothing in *pack but cksum. Above
// debug level 0 it prints the packet and each acknowledge read, the packet numbered with the
// last program-image packet sent (0 before the first).
std::int16_t xmitPacket(PACKET* pack, float commWait, std::int16_t debug);
// xmitPacket for program-image packet `burn_sec` (from 1; a load counts within its section):
// its debug line, and those of the exchanges after it, carry that number.
std::int16_t xmitPacket(PACKET* pack, float commWait, std::int16_t debug, std::int16_t burn_sec);
