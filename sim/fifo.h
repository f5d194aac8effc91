// The control FIFO (--control): made by the simulator with mode 0600, read without ever seeing
// an end of input as writers come and go, removed at the end.
#pragma once

#include <sys/types.h>

#include <string>

namespace qsim {

struct ControlFifo {
    int fd = -1;      // read end
    int keeper = -1;  // a write end of our own, so that the last writer leaving is no end of input
    std::string path;
    dev_t dev = 0;  // of the FIFO made, to remove only that one
    ino_t ino = 0;
};

// Makes the FIFO `path` and opens it. A FIFO left there by a simulator that is gone (nobody
// reads it) is replaced; one that is being read, and any other file, are refused. False with
// a message in `err`.
bool openControlFifo(const std::string& path, ControlFifo& fifo, std::string& err);

// Closes both ends and removes the FIFO when it is still the one made.
void closeControlFifo(ControlFifo& fifo);

}  // namespace qsim
