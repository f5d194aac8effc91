// The serial line driver: opens the device, keeps the receive ring, feeds the transmitter.
#pragma once

#include <cstdint>

#include "platform/serial.h"

inline constexpr int kRingEntries = 2500;
// The bits of a ring entry whose byte arrived with a parity or framing error (the line's mark
// does not say which of the two).
inline constexpr std::uint16_t kLineErrorBits = 0x0C00;
// What RS232rcv returns for such a byte.
inline constexpr std::int16_t kRcvLineError = -1;

// The receive ring. Each entry: bit 15 set, bit 14 when it overwrote an unread entry,
// kLineErrorBits for a byte the line marked, the byte in bits 0..7. It is filled from the
// device when the reader finds it empty; the device marks a byte with an error as 0xFF 0x00
// byte and sends a genuine 0xFF as 0xFF 0xFF.
extern std::uint16_t buf232[kRingEntries];
// Bytes of the running transmission the device has not yet taken; 0 when none runs.
extern std::int16_t xmitcnt;

// Opens `device` (locked for this program alone, DTR and RTS up) with the line-control codes
// and an empty ring l_buf232..l_end232; when that device is already open it is programmed
// afresh instead. The UART's base and interrupt line are not needed: the device stands for
// them. Returns 16 (bytes handed over at a time), or 0 when the device cannot be used
// (RS232why() says why; every exchange then fails until a later opening works).
std::int16_t RS232ini(std::uint16_t* l_buf232, std::uint16_t* l_end232, std::uint16_t l_base,
                      std::uint16_t l_irq, std::uint32_t baud, std::uint16_t parity,
                      std::uint16_t bits, std::uint16_t stops, const char* device);
// Drops DTR and RTS and releases the device; safe when it is not open and from a signal
// handler.
void RS232end();
// Stores the oldest unread byte in *rcvrchar and returns 1, or kRcvLineError when it arrived
// with a parity or framing error; 0 when nothing has come.
std::int16_t RS232rcv(char* rcvrchar);
// Starts sending count bytes straight from buffer (which must stay unchanged until xmitcnt is
// 0) and returns at once; a count of 0 or less changes nothing. A line that was lost is opened
// again first; when that fails the bytes are dropped (xmitcnt stays 0).
void RS232xmt(std::int16_t count, const char* buffer);
// Sleeps on the device for at most `seconds` until input waits (when forInput) or it can take
// more of the running transmission, and hands it what it takes; with neither, only a failed
// line ends the sleep early. 1 when the line is still up, 0 when it is lost or closed (returns
// at once then).
std::int16_t RS232wait(float seconds, bool forInput);
// Raises (on) or drops a modem line of the open device, or starts or ends a break; "" when
// done, else why not (a line without modem lines, as a pseudo-terminal, says so).
const char* RS232modem(platform::ModemLine which, bool on);
// Abandons the running transmission: xmitcnt becomes 0 and unsent output is thrown away.
void RS232drop();
// Seconds the line needs for count bytes at 11 bits a byte.
float RS232xmtTime(std::int16_t count);
// Why the device could not be opened, or why it was lost; "" when nothing failed.
const char* RS232why();
// The latency timer of the open device in milliseconds, once low latency was asked for; -1
// when it has none or it is not open.
int RS232latency();
// The line settings that baud and the line-control codes stand for (only their low bits
// count, as fields of one line-control byte).
platform::LineSettings lineSettings(std::uint32_t baud, std::uint16_t parity, std::uint16_t bits,
                                    std::uint16_t stops);
