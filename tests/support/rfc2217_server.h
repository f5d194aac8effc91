// The RFC 2217 server of rfc2217_server.py (pyserial's PortManager), run by a test or a
// benchmark in the foreground on 127.0.0.1 in front of quendar-sim's pseudo-terminal, with the
// client's DTR, RTS and break settings sent into the simulator's control FIFO.
#pragma once

#include <sys/types.h>

#include <string>

namespace test {

// Why the server cannot run here (python3 or its serial module is missing), or "" when it can.
std::string rfc2217ServerMissing();

// The server in front of `line`, writing the modem lines into the FIFO `control`; its output
// in `dir`/rfc2217_server.log. Killed and reaped when it goes.
class Rfc2217Server {
  public:
    Rfc2217Server(const std::string& dir, const std::string& line, const std::string& control);
    ~Rfc2217Server();
    Rfc2217Server(const Rfc2217Server&) = delete;
    Rfc2217Server& operator=(const Rfc2217Server&) = delete;

    // True when it runs and has said the port it listens on.
    bool ok() const { return pid_ > 0 && port_ > 0; }
    // The line's name for quendar: rfc2217://127.0.0.1:PORT.
    std::string url() const;
    // What it wrote so far (its port, or why it failed).
    std::string log() const;

  private:
    std::string log_;
    pid_t pid_ = -1;
    int port_ = -1;
};

}  // namespace test
