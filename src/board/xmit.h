// The packet exchange: one packet out, its acknowledge judged, and the line kept in step.
//
// The protocol has no sequence numbers, so after an exchange that failed the board may still
// answer it: the line is then out of step, and the next packet first brings it back (the line
// left to go quiet, then a status answer that must show the boot loader's version and release
// whole, with nothing after it), so that a late answer is never taken for a later packet's.
#pragma once

#include <cstdint>

#include "board/packet.h"

// Why the last exchange failed (None after one that worked).
enum class ExchangeFault { None, Nak, Silence, Spoiled, OutOfStep, LostLine, BadLength };

// Seconds a query's answer bytes may take after its ACK.
inline constexpr float kAnswerWait = 3.0f;
// Tries at bringing the line back in step before a packet is given up unsent.
inline constexpr int kStepTries = 4;

// Fills in pack->head.cksum, sends head.length bytes and reads the acknowledge: one byte
// within commWait seconds, and once more when it was neither ACK nor NAK or none came.
// 1 = ACK; 0 = NAK, silence, a byte the line marked as spoiled (told), a length outside
// 12..524 (then nothing is sent), or a line out of step that could not be brought back (told;
// nothing is sent). Any other 0 leaves the line out of step. Changes nothing in *pack but
// cksum. Above debug level 0 it prints each packet and acknowledge read (those that bring the
// line back in step too), numbered with the last program-image packet sent (0 before the
// first).
std::int16_t xmitPacket(PACKET* pack, float commWait, std::int16_t debug);
// xmitPacket for program-image packet `burn_sec` (from 1; a load counts within its section):
// its debug line, and those of the exchanges after it, carry that number.
std::int16_t xmitPacket(PACKET* pack, float commWait, std::int16_t debug, std::int16_t burn_sec);
// Reads the answer of the query that xmitPacket just had acknowledged: nBytes into buf within
// waitSec seconds. 1 when all came and no byte followed at once; 0 otherwise (what came is in
// buf), and the line is then out of step. The first whole status answer on a line names the
// boot loader that later status answers must show to bring the line back in step.
std::int16_t readAnswer(void* buf, std::int16_t nBytes, float waitSec);
// Why the last xmitPacket or readAnswer failed: a NAK, no answer (Silence; LostLine when the
// line has gone away meanwhile), a spoiled byte, a line that could not be brought back in
// step, a length outside 12..524; None when it worked.
ExchangeFault lastExchangeFault();
// True once the board has sent a byte (an acknowledge, a NAK or a stray one) on the current
// line.
bool boardHeard();
