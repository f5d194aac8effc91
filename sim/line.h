// The simulator's end of the line: a pseudo-terminal that outlives its clients, or a real
// serial device.
#pragma once

#include <string>

namespace qsim {

struct SimLine {
    int fd = -1;       // what the simulator reads and writes
    int holder = -1;   // its own descriptor of the pty's client side, or -1 on a device
    int watch = -1;    // inotify descriptor reporting closes of the pty's client side, or -1
    std::string path;  // what clients open
};

// Opens a pseudo-terminal with its client side raw and held open by the simulator itself, so
// a client closing it leaves no hang-up behind; false with a message in `err`.
bool openPty(SimLine& line, std::string& err);

// Opens a serial device raw at 115200 bit/s, 8 data bits, odd parity; false with a message.
bool openDevice(const std::string& path, SimLine& line, std::string& err);

// After `watch` reported a close: reads its events and tells whether no client has the line
// open any more. The holder is briefly closed to find out (a master polls POLLHUP only with no
// client side open) and opened again; a client's exclusive flag is kept, a departed one's is
// cleared. False with errno set when the holder cannot be opened again.
bool checkClients(SimLine& line, bool& gone);

// Drops what the simulator sent that no client has read yet (pseudo-terminal only).
void dropUnread(const SimLine& line);

// Closes every descriptor of the line.
void closeLine(SimLine& line);

}  // namespace qsim
