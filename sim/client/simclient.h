// The host's side of quendar-sim for its tests and benchmarks: starts the real program, opens
// its line and exchanges raw bytes and packets with it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qsim {

struct SimProcess {
    pid_t pid = -1;
    int stdoutFd = -1;  // the rest of the simulator's standard output
    std::string path;   // the line it listens on
};

// Starts `program` with `args` and reads its "listening on PATH" line (within 5 s); false with
// a message in `err` (the process is then stopped).
bool startSim(const std::string& program, const std::vector<std::string>& args, SimProcess& p,
              std::string& err);

// Sends `sig` and waits for the process; its exit status, 128 + signal when killed, -1 when it
// was not running.
int stopSim(SimProcess& p, int sig);

// Opens the line raw and non-blocking; -1 on failure.
int openLine(const std::string& path);

// Writes all `n` bytes (waiting in poll while the line is full); false on an error.
bool sendBytes(int fd, const void* data, std::size_t n);

// Reads up to `n` bytes, waiting at most `timeoutMs` in all; the number read.
std::size_t readBytes(int fd, void* buf, std::size_t n, int timeoutMs);

// A packet on the wire: head with its checksum, then `data`.
std::vector<std::uint8_t> packetBytes(int command, int blockNum, std::uint32_t aux,
                                      const std::vector<std::uint8_t>& data = {});

// Sends the pattern every 100 ms until an ACK comes (within `timeoutMs`), skipping other bytes;
// true when it came.
bool wakeTarget(int fd, int timeoutMs);

}  // namespace qsim
