// ser2net, the serial server, run by a test or a benchmark in the foreground on 127.0.0.1 in
// front of a line (quendar-sim's pseudo-terminal), with free ports of its own.
#pragma once

#include <sys/types.h>

#include <string>

namespace test {

// ser2net's path (PATH, then /usr/sbin), or "" when it is not installed.
std::string ser2netPath();
// A port of 127.0.0.1 that nothing listens on now (the system's choice, let go at once).
int freePort();

// One raw and one RFC 2217 port in front of `device`, which the server opens at 9600 bit/s
// without parity and passes answers on unheld (chardelay off, as the README configures it);
// its configuration and log in `dir`; killed when it goes.
class Ser2net {
  public:
    Ser2net(const std::string& dir, const std::string& device);
    ~Ser2net();
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;

    // True when it runs and listens on both ports.
    bool ok() const;
    // The line's name for quendar: "socket" the raw port, "rfc2217" the Telnet one.
    std::string url(const std::string& scheme) const;
    // Ends it at once (SIGKILL), as a server that dies; safe to call twice.
    void kill();

  private:
    int rawPort_, telnetPort_;
    pid_t pid_ = -1;
};

}  // namespace test
