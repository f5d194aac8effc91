// Byte transfer with time-outs over the serial line driver.
#pragma once

#include <cstdint>

#include "frame/uttime1.h"
#include "link/conf.h"

// Sends xmit_length bytes and returns when the device has taken them all, or when it has not
// within a second beyond their time on the line (the rest is then dropped, so the exchange
// fails as unanswered). A count of 0 or less sends nothing.
void RS232_xmit_bytes(const char* xmit_ptr, std::int16_t xmit_length);
// Receives rec_length bytes into rec_ptr within timeout_msec milliseconds from the call's
// start (the line is looked at at least once); 1 when all came, 0 otherwise (bytes that came
// stay in rec_ptr), kRcvLineError at once when a byte arrived with a parity or framing error.
// rec_length 0 or less gives 1 at once.
std::int16_t RS232_rec_bytes(char* rec_ptr, std::int16_t rec_length, float timeout_msec);
// Opens the port with com_port's settings and an empty ring (afresh when already open);
// the driver's result: 0 when the device cannot be used (RS232why() says why).
std::int16_t config_rs232(const COM_PORT_TYPE* com_port);
