// The start-up handshake that catches the target's boot loader.
#pragma once

#include <cstdint>

#include "link/conf.h"

// Sends the wake-up pattern on the installed link every 0.1 s for up to 10 s until the boot
// loader answers ACK; 1 when it did, 0 on time-out. A wrong answer opens the link afresh with
// `port`. Esc at the keyboard closes the port and ends the program with status 1.
std::int16_t Send_startup_bytes(const COM_PORT_TYPE* port, std::int16_t debug);
