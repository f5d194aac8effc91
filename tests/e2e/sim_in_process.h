// quendar-sim's board and session in the test's own process, as the serial line, on the fake
// clock: the host's real link talks to it over a socket pair, and every wait of the host moves
// the time straight to the board's next answer or to the wait's end. A fault case that costs
// quendar-sim seconds of real waiting runs here at once, with the same trace. The host's end
// reads as a tty that marks line errors does: a genuine 0xFF as 0xFF 0xFF, a byte the board
// sent with a parity error (the corrupt fault) as 0xFF 0x00 byte.
//
//   e2e::SimInProcess board({"--fault", "silent@5"});  // installs the line and the clock
//   ... Init_IO(&args) with any device name, then the operations under test ...
//   EXPECT_EQ(board.received().size(), 5u);
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "platform/serial.h"
#include "sim/core/board.h"
#include "sim/core/session.h"
#include "support/fake_clock.h"

namespace e2e {

class SimInProcess : public platform::SerialLine {
  public:
    // Takes quendar-sim's options (--status, --fault, --latency-ms, ...; not --pace or the
    // line and file options); ok() is false with error() for one it refuses.
    explicit SimInProcess(const std::vector<std::string>& options = {});
    ~SimInProcess() override;
    SimInProcess(const SimInProcess&) = delete;
    SimInProcess& operator=(const SimInProcess&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // The clock the host runs on while the board lives.
    test::FakeClock& clock() { return clock_; }
    // Every packet of the trace so far, in order, as Sim::received() reads them.
    std::vector<Received> received() const;
    // The whole trace text, as quendar-sim writes it.
    std::string trace() const;

    // The host's end of the line (any device name opens it).
    int open(const char* device) override;
    int configure(const platform::LineSettings& s) override;
    long read(void* buf, std::size_t n) override;
    long write(const void* buf, std::size_t n) override;
    void dropOutput() override;
    int fd() const override { return host_; }
    void close() override;

  private:
    struct TimedByte {
        std::int64_t at;
        std::uint8_t byte;
        bool spoiled;  // sent with a parity error
    };
    // The board's turn at fake time `now`: takes what the host sent, runs its timers, sends
    // what is due.
    void serve(double now);
    void take(qsim::SessionOutput& o);
    // The board's next moment (an answer due, a timer), in the clock's seconds.
    double next() const;
    // Reads and drops whatever waits at `fd`.
    static void discard(int fd);

    test::FakeClock clock_;
    qsim::Board board_;
    qsim::Session session_;
    std::deque<TimedByte> out_;  // answer bytes not yet sent, by departure
    std::int64_t lastDepart_ = 0;
    std::vector<std::string> trace_;
    std::string error_;
    int host_ = -1;
    int board_end_ = -1;
};

}  // namespace e2e
