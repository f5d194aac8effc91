// The command loop as quendar runs it after the handshake, in the test's own process: the real
// link to quendar-sim's board in-process on the fake clock (e2e::SimInProcess), the fake
// terminal for the operator. The test types lines and keys as on LoopSession and names the
// screen that must stand after them; finish() then runs the loop to the end of what was typed
// and compares each screen with the model's cells as the loop left them at that moment.
//
//   start({"--fault", "nak@2"});
//   type("RM 1000 4");
//   expectScreen(Screen().prompt("RM 1000 4").at(21, 10, "Examine - comm error - ..."));
//   key();
//   finish();
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frame/args.h"
#include "frame/records.h"
#include "loop_session.h"
#include "sim_in_process.h"
#include "support/fake_terminal.h"
#include "support/temp_files.h"

namespace e2e {

// The fake terminal that keeps the screen whenever the loop asks for a line or a key, and
// lets the operator take `pause` seconds on the clock before each key.
class OperatorTerminal : public test::FakeTerminal {
  public:
    platform::Key readKey() override;
    bool readLine(char* buf, std::size_t size) override;
    // The 25 rows of the model as Screen::text() writes them.
    std::string screen() const;

    std::vector<std::string> asked;  // the screen at each line read or key wait, in order
    double pause = 0.0;
};

class LoopInProcess : public ::testing::Test {
  protected:
    void TearDown() override;
    // Starts the board with quendar-sim's `options` and does what quendar does before its
    // loop (the handshake, the status query, the map seeded from it) with `arguments` on its
    // command line; the loop runs in the test's directory.
    void start(const std::vector<std::string>& options = {},
               const std::vector<std::string>& arguments = {});
    // Types `line` and Enter; presses a key.
    void type(const std::string& line) {
        term.addLine(line);
        ++typed_;
    }
    void key() {
        term.addKey('x');
        ++typed_;
    }
    // The board's late answer to its packet `packet` leaves it `seconds` after the packet:
    // the operator takes that long (on the fake clock) before each key, and it lands then.
    void lateAnswerQueued(int /*packet*/, double seconds) { term.pause = seconds + 0.1; }
    // `expected` must stand after what was typed so far: at the loop's next line read or key
    // wait, or as the loop left the screen when it ended.
    void expectScreen(const Screen& expected) { expected_.emplace_back(typed_, expected); }
    // Runs the loop to the end of what was typed (the end of input then quits it) and checks
    // every expected screen; the loop's result.
    std::int16_t finish();
    // Every packet the board received, in order.
    std::vector<Received> received() const { return board->received(); }
    // How many lines and keys were typed so far.
    std::size_t typed() const { return typed_; }
    // After finish(): the screen that stood after `inputs` lines and keys, as expectScreen
    // takes it; empty when the loop ended before it.
    std::string shownAfter(std::size_t inputs) const {
        return inputs < term.asked.size() ? term.asked[inputs] : std::string();
    }

    test::TempDir dir;
    OperatorTerminal term;
    std::unique_ptr<SimInProcess> board;
    ARGS args{};
    OFP_STATUS status{};

  private:
    std::size_t typed_ = 0;
    std::vector<std::pair<std::size_t, Screen>> expected_;
    std::string home_;
};

}  // namespace e2e
