// A pseudo-terminal pair for tests that need a real terminal device.
#pragma once

#include <string>

namespace test {

class Pty {
  public:
    // Opens a master and its slave (raw on neither side); ok() is false when that failed.
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return master_ >= 0 && slave_ >= 0; }
    int master() const { return master_; }
    int slave() const { return slave_; }
    const std::string& slaveName() const { return name_; }
    // Writes `bytes` to the master, as if typed.
    void type(const std::string& bytes) const;
    // Whatever the slave side has written so far (waits up to `seconds` for the first byte).
    std::string drain(double seconds = 0.2) const;

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
};

}  // namespace test
