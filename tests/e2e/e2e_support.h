// End-to-end helpers: quendar-sim started on a pseudo-terminal with a trace and a state file,
// the real quendar run against it, and readers for what the simulated board saw and holds.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/client/simclient.h"

namespace e2e {

// The second line of every program's --version.
inline constexpr char kLicenseLine[] =
    "Copyright (c) 2026 the quendar authors. MIT License: see the LICENSE file; NO WARRANTY.";

// The programs under test, from the build.
const char* quendarPath();
const char* simPath();
const char* mkofpPath();
// The source tree (for its scripts).
const char* sourceDir();

// The whole file at `path`, byte for byte; empty when it cannot be read (not written yet).
std::string fileText(const std::string& path);

// One packet the board received, from its trace.
struct Received {
    int number;  // from 1 after each handshake
    int command;
    int length;
    std::uint32_t aux;
    std::string data;  // hex
};

// The packets a trace of quendar-sim shows received, in order.
std::vector<Received> receivedIn(const std::string& trace);

// A quendar-sim of the test's own, with a trace and a state file in `dir`.
class Sim {
  public:
    Sim(const std::string& dir, const std::vector<std::string>& options = {});
    ~Sim();
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;
    bool ok() const { return proc_.pid > 0; }
    const std::string& error() const { return err_; }
    const std::string& line() const { return proc_.path; }
    // Stops the simulator (it saves its state); safe to call twice.
    void stop();
    // Every packet of the trace so far, in order.
    std::vector<Received> received() const;
    // The whole trace text.
    std::string trace() const;
    // Whether the trace shows `text` `times` times within `timeoutSec`: what the board takes
    // from outside (its control input) may reach its trace after the program that caused it
    // ended.
    bool traceShows(const std::string& text, double timeoutSec, int times = 1) const;
    // A status field of the saved state (stop() first), or -1 when the state has none.
    long long statusField(const std::string& name) const;

  private:
    qsim::SimProcess proc_;
    std::string tracePath_, statePath_, err_;
};

struct Run {
    int status;  // exit status, or 128 + signal
    std::string out, err;
};

// A program a test started: its pid, and the read ends of its standard output and error.
struct Spawned {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

// Starts `command` (a path, or a name looked up on PATH, then its arguments) in a process group
// of its own, standard input from /dev/null; false when it could not be started.
bool spawnProgram(const std::vector<std::string>& command, Spawned& child);
// Reads the child's output into `run` until both streams end, at most `timeoutSec` in all, then
// kills what is left of its group (the child too when its time is up) and reaps it.
Run collect(Spawned& child, double timeoutSec, Run run);
// Waits, sleeping, at most `timeoutSec` for the process `pid` (a child or not) to end; true once
// it has (a child is not reaped).
bool waitGone(pid_t pid, double timeoutSec);

// Runs quendar with `args` (standard input from /dev/null), at most `timeoutSec`.
Run runQuendar(const std::vector<std::string>& args, double timeoutSec = 60);
// Runs `command` the same way: spawnProgram, then collect.
Run runProgram(const std::vector<std::string>& command, double timeoutSec = 60);

// A real terminal: an 80x25 tmux session on a tmux server of the test's own, driven with
// send-keys and read with capture-pane. Its end kills the server and makes sure that the
// pane's programs are gone.
class Tmux {
  public:
    explicit Tmux(const std::string& dir) : dir_(dir), socket_(dir + "/tmux.sock") {}
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;
    // Starts `shellCommand` in the session, with `dir` as XDG_STATE_HOME (so the command
    // prompt's history is the test's own); false when tmux could not start it.
    bool start(const std::string& shellCommand);
    // Types `keys` as tmux send-keys names them ("Escape", "C-c", "q", "Enter").
    void keys(const std::string& keys);
    // The screen as it stands, one line a row.
    std::string screen();
    // Waits until the screen shows `text`, at most `timeoutSec`; false on time-out.
    bool waitFor(const std::string& text, double timeoutSec);
    // The screen and what scrolled off it, a line the terminal wrapped joined again.
    std::string history();
    // From now on every byte the program writes to the terminal is appended to `file`.
    bool pipeTo(const std::string& file);
    // The terminal device of the session (for stty -F).
    std::string device();

  private:
    Run tmux(std::vector<std::string> args);
    std::string dir_;
    std::string socket_;
    bool started_ = false;
    pid_t panePid_ = -1;  // the pane's first process, the leader of its session
};

}  // namespace e2e
