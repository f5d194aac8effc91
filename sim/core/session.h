// The boot loader's side of the line: wakes on the pattern, frames packets by their length,
// refuses bad ones with NAK and resynchronises, runs each command on the board and queues the
// answer bytes, with the faults the tests ask for. No I/O and no clock of its own: the caller
// feeds bytes with their arrival times (nanoseconds, any monotonic origin) and sends what it
// queues.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/core/board.h"
#include "sim/core/control.h"

namespace qsim {

// A packet framed with a length outside 12..524, cut short, or failing its checksum is answered
// NAK once the line has been quiet this long; bytes up to then are dropped as its remains.
inline constexpr std::int64_t kQuietGapNs = 50'000'000;

// A pattern arriving this long after the previous one starts a new handshake even before any
// packet came.
inline constexpr std::int64_t kHandshakeGapNs = 1'000'000'000;

inline constexpr std::uint8_t kWrongByte = 0xFF;  // the stray and the wrong handshake byte

// What a fault does to its packet's answer (see the --help text).
enum class FaultKind { Nak, Silent, Stray, Late, Short, Corrupt, Hangup, Weak };

// A fault at packet `packet` (counted from 1 after each handshake).
struct Fault {
    FaultKind kind;
    int packet;
};

struct SessionConfig {
    std::int64_t wakeAfterNs = 0;  // the pattern must have been arriving this long
    std::int64_t latencyNs = 0;    // turnaround before every answer
    std::int64_t burnNs = 0;       // time to write one burn packet
    std::int64_t eraseNs = 0;      // time to erase the program EEPROM
    bool deaf = false;             // never answer the pattern
    bool wrongThenAck = false;     // answer each handshake's first pattern with a wrong byte
    std::vector<Fault> faults;
    bool held = false;          // starts held in reset: answers nothing until a reset
    bool resetOnInput = false;  // `resetInput` holds the board in reset while it is 1
    ControlInput resetInput = ControlInput::Rts;
};

// Bytes to send, not before `notBefore`, after every chunk queued before them.
struct OutChunk {
    std::int64_t notBefore;
    std::vector<std::uint8_t> bytes;
    // The byte sent with a parity error (the corrupt fault), -1 for none: how the host's side
    // of the line shows it is the line's business.
    int spoiled = -1;
};

// What one call produced; the caller drains it.
struct SessionOutput {
    bool flush = false;  // drop every byte queued earlier and not yet taken by the client
    std::vector<OutChunk> chunks;
    std::vector<std::string> trace;  // lines without their newline
    bool stateChanged = false;       // a burn or an erase changed the stored program
};

enum class Phase {
    Asleep,   // waiting for the pattern
    Awake,    // framing packets
    Discard,  // dropping a bad packet's remains until the line is quiet
};

struct Session {
    SessionConfig cfg;
    Phase phase = Phase::Asleep;
    std::uint64_t window = 0;        // the last five bytes, for the pattern while asleep
    std::vector<std::uint8_t> buf;   // the packet so far
    std::int64_t lastByte = 0;       // arrival of the last byte
    std::int64_t firstPattern = -1;  // first pattern of the current run of patterns
    std::int64_t lastPattern = -1;
    bool wrongSent = false;   // this handshake already got its wrong byte
    int packetNo = 0;         // packets framed since the handshake
    int discarded = 0;        // bytes dropped after the current bad packet
    int refusedCommand = 0;   // command byte of the bad packet awaiting its NAK, for its wait
    std::int64_t origin = 0;  // the moment the trace's times count from
    bool inputs[3] = {};      // the DTR, RTS and break inputs, by ControlInput
    int resets = 0;           // resets since the start
};

// Takes one byte that arrived at `now`.
void sessionByte(Session& s, Board& b, std::uint8_t byte, std::int64_t now, SessionOutput& out);

// The client has closed the line: forget the packet in hand and any burn in progress and drop
// unsent answers. An awake board stays awake (packets are taken at once); a pattern still wakes
// it anew.
void sessionHangup(Session& s, Board& b, SessionOutput& out);

// Takes one line of the control input that arrived at `now`: sets an input or pulses the reset
// (a line it does not understand is traced and changes nothing). While the reset input of
// --reset-on is 1 the board is held in reset; its release, or a pulse, resets it: the boot
// loader starts again and waits for the pattern, the board's memories kept.
void sessionControl(Session& s, Board& b, const std::string& line, std::int64_t now,
                    SessionOutput& out);

// True while the board is held in reset: held from the start and never reset, or its reset
// input is 1. A board in reset answers nothing.
bool sessionInReset(const Session& s);

// Runs the quiet-line timers that are due at `now`.
void sessionTick(Session& s, Board& b, std::int64_t now, SessionOutput& out);

// When sessionTick next has work, or INT64_MAX for never (until another byte comes).
std::int64_t sessionDeadline(const Session& s);

// The host's acknowledge wait for a command, in seconds: the erase's by the EEPROM type, the
// longer of the two for any other command of the packet table, the longest of all (12) for an
// unknown one.
double commandWait(const Board& b, int command);

// The command's name (GET_STATUS, ...), or "?" for an unknown number.
const char* commandName(int command);

}  // namespace qsim
