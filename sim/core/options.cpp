#include "sim/core/options.h"

#include <getopt.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qsim {

namespace {

// A whole number from 0 to `max`.
bool parseCount(const std::string& v, std::int64_t max, std::int64_t& out) {
    std::uint32_t n;
    // The minus is refused here because parseNumber accepts it: -1 would arrive as 4294967295.
    // Hexadecimal counts are allowed.
    if (v.empty() || v[0] == '-' || !parseNumber(v, n) || n > max) return false;
    out = n;
    return true;
}

bool parseFault(const std::string& text, SessionConfig& cfg) {
    // The assignment is also the result: it sets the flag and returns true.
    if (text == "deaf") return cfg.deaf = true;
    if (text == "wrong-then-ack") return cfg.wrongThenAck = true;
    static const std::pair<const char*, FaultKind> kinds[] = {
        {"nak", FaultKind::Nak},       {"silent", FaultKind::Silent},
        {"stray", FaultKind::Stray},   {"late", FaultKind::Late},
        {"short", FaultKind::Short},   {"corrupt", FaultKind::Corrupt},
        {"hangup", FaultKind::Hangup}, {"weak", FaultKind::Weak}};
    std::size_t at = text.find('@');
    if (at == std::string::npos) return false;
    std::int64_t n;
    // Packets count from 1, so 0 could match none; the upper limit keeps `n` within an int for the
    // cast below.
    if (!parseCount(text.substr(at + 1), 1'000'000'000, n) || n < 1) return false;
    for (const auto& [name, kind] : kinds) {
        // The text before the '@' must be the whole name, so lat@3 is not taken for late@3.
        if (text.compare(0, at, name) != 0 || std::strlen(name) != at) continue;
        // One fault per packet, whatever its kind: the session looks up the first entry for a
        // packet number, so a second would never act.
        for (const Fault& f : cfg.faults)
            if (f.packet == n) return false;
        cfg.faults.push_back({kind, int(n)});
        return true;
    }
    return false;
}

}  // namespace

const char* simUsage() {
    return "usage: quendar-sim [options]\n"
           "Stands in for the board's boot loader on a pseudo-terminal (or a serial line).\n"
           "Prints 'quendar-sim: listening on PATH' first; runs until SIGINT or SIGTERM.\n"
           "\n"
           "  --link PATH          also make a symbolic link PATH to the pseudo-terminal\n"
           "  --device PATH        serve this serial line (115200 bit/s, 8 bits, odd\n"
           "                       parity)\n"
           "  --state FILE         load the board from FILE when it exists; save it there\n"
           "                       on exit and after every burn or erase\n"
           "  --status FIELD=VALUE set a status record field (decimal or 0x hex), e.g.\n"
           "                       width=1, dWidth=0, active=-2; repeatable\n"
           "  --serial-words N     serial EEPROM size in words (default 8192)\n"
           "  --ram-failures N     failures every RAM test reports (default 0)\n"
           "  --wake-after SECONDS answer the pattern once it has been arriving this long\n"
           "  --pace               hold every byte for its time at 115200 bit/s, 11 bits\n"
           "                       a byte\n"
           "  --burn-ms N          time to write one burn packet, before its answer\n"
           "  --erase-ms N         time to erase the program EEPROM, before the answer\n"
           "  --latency-ms N       turnaround before every answer\n"
           "  --fault FAULT        repeatable; N counts packets from 1 after each\n"
           "                       handshake:\n"
           "                         nak@N       answer NAK, do nothing\n"
           "                         silent@N    no answer, do nothing\n"
           "                         stray@N     a stray byte 0xFF, then the answer\n"
           "                         late@N      the answer after the host's two waits\n"
           "                         short@N     half of a query's answer data\n"
           "                         corrupt@N   one bit of the answer data flipped\n"
           "                                     (of the ACK when there is no data):\n"
           "                                     a parity error, which this line\n"
           "                                     cannot carry, so that byte is not\n"
           "                                     sent (as a line that drops bytes\n"
           "                                     with parity errors) and the answer\n"
           "                                     comes short\n"
           "                         hangup@N    stop answering until the next handshake\n"
           "                         weak@N      burn packet N stores its middle word\n"
           "                                     with the lowest bit flipped (a weak\n"
           "                                     EEPROM cell), and is acknowledged\n"
           "                         deaf        never answer the pattern\n"
           "                         wrong-then-ack  answer a handshake first with 0xFF\n"
           "  --control PATH       make a FIFO PATH that takes lines 'dtr 0|1', 'rts 0|1',\n"
           "                       'break 0|1' and 'reset', the board's inputs a\n"
           "                       pseudo-terminal cannot carry\n"
           "  --reset-on INPUT     dtr, rts or break (set through --control) holds the\n"
           "                       board in reset while 1; its release resets the board\n"
           "  --held               start held in reset: no pattern is answered until a\n"
           "                       reset (the boot loader restarts, the memories kept)\n"
           "  --trace FILE         one line per packet received and per answer sent, per\n"
           "                       input change and per reset (format in docs/protocol.md)\n"
           "  --help               this text\n"
           "  --version            the version\n";
}

namespace {

// Every option is long; each that takes a value takes it as --opt=VALUE or as the next argument.
enum OptionCode {
    kHelp = 'h',
    kVersion = 256,
    kPace,
    kHeld,
    kLink,
    kDevice,
    kState,
    kTrace,
    kStatus,
    kWakeAfter,
    kRamFailures,
    kSerialWords,
    kBurnMs,
    kEraseMs,
    kLatencyMs,
    kFault,
    kControl,
    kResetOn,
};

const option kOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"pace", no_argument, nullptr, kPace},
    {"held", no_argument, nullptr, kHeld},
    {"link", required_argument, nullptr, kLink},
    {"device", required_argument, nullptr, kDevice},
    {"state", required_argument, nullptr, kState},
    {"trace", required_argument, nullptr, kTrace},
    {"status", required_argument, nullptr, kStatus},
    {"wake-after", required_argument, nullptr, kWakeAfter},
    {"ram-failures", required_argument, nullptr, kRamFailures},
    {"serial-words", required_argument, nullptr, kSerialWords},
    {"burn-ms", required_argument, nullptr, kBurnMs},
    {"erase-ms", required_argument, nullptr, kEraseMs},
    {"latency-ms", required_argument, nullptr, kLatencyMs},
    {"fault", required_argument, nullptr, kFault},
    {"control", required_argument, nullptr, kControl},
    {"reset-on", required_argument, nullptr, kResetOn},
    {nullptr, 0, nullptr, 0},
};

const char* optionName(int code) {
    for (const option* o = kOptions; o->name != nullptr; ++o)
        if (o->val == code) return o->name;
    return "?";
}

// Takes the value of option `code`; false with the message in `err` when it cannot be used.
bool takeValue(int code, const std::string& value, SimOptions& out, std::string& err) {
    auto bad = [&](const char* what) {
        err =
            std::string("bad value for --") + optionName(code) + ": '" + value + "' (" + what + ")";
        return false;
    };
    std::int64_t n = 0;
    switch (code) {
        case kLink:
        case kDevice:
        case kState:
        case kTrace:
        case kControl:
            if (value.empty()) return bad("a path");
            (code == kLink     ? out.link
             : code == kDevice ? out.device
             : code == kState  ? out.statePath
             : code == kTrace  ? out.tracePath
                               : out.controlPath) = value;
            return true;
        case kResetOn:
            if (!parseControlInput(value, out.session.resetInput)) return bad("dtr, rts or break");
            out.session.resetOnInput = true;
            return true;
        case kStatus: {
            std::size_t eq = value.find('=');
            std::uint32_t v;
            OFP_STATUS probe{};
            if (eq == std::string::npos || !setStatusField(probe, value.substr(0, eq), 0))
                return bad("FIELD=VALUE with a field of the status record");
            if (!parseNumber(value.substr(eq + 1), v))
                return bad("a decimal or 0x hexadecimal 32-bit value");
            out.status.emplace_back(value.substr(0, eq), v);
            return true;
        }
        case kWakeAfter: {
            char* end = nullptr;
            double s = std::strtod(value.c_str(), &end);
            if (value.empty() || *end || !std::isfinite(s) || s < 0 || s > 86400)
                return bad("seconds, 0 to 86400");
            out.session.wakeAfterNs = std::int64_t(s * 1e9);
            return true;
        }
        case kRamFailures:
            if (!parseCount(value, 0x7FFFFFFF, n)) return bad("a count");
            out.ramFailures = std::int32_t(n);
            return true;
        case kSerialWords:
            if (!parseCount(value, 1 << 24, n)) return bad("a count up to 16777216");
            out.serialWords = std::uint32_t(n);
            return true;
        case kBurnMs:
        case kEraseMs:
        case kLatencyMs:
            if (!parseCount(value, 600000, n)) return bad("milliseconds, 0 to 600000");
            (code == kBurnMs    ? out.session.burnNs
             : code == kEraseMs ? out.session.eraseNs
                                : out.session.latencyNs) = n * 1'000'000;
            return true;
        case kFault:
            if (!parseFault(value, out.session))
                return bad(
                    "nak@N, silent@N, stray@N, late@N, short@N, corrupt@N, hangup@N, weak@N "
                    "with N from 1 and one fault per packet, deaf or wrong-then-ack");
            return true;
    }
    return true;
}

}  // namespace

bool parseSimOptions(int argc, const char* const* argv, SimOptions& out, std::string& err) {
    // '+' keeps argv in its order (it is the caller's); ':' reports a missing value as ':'.
    char* const* args = const_cast<char* const*>(argv);
    optind = 0;  // a fresh scan each call
    opterr = 0;  // the messages are ours
    for (;;) {
        optopt = 0;
        const int code = getopt_long(argc, args, "+:h", kOptions, nullptr);
        if (code == -1) break;
        const std::string given = argv[optind - 1];
        const std::string name = given.substr(0, given.find('='));
        if (code == ':') {
            err = name + " needs a value";
            return false;
        }
        if (code == '?') {
            const bool known = optopt >= kVersion || optopt == kHelp;  // but given a value
            err = known ? name + " takes no value" : "unknown or ambiguous option '" + given + "'";
            return false;
        }
        if (code == kHelp) {
            out.help = true;
        } else if (code == kVersion) {
            out.version = true;
        } else if (code == kPace) {
            out.pace = true;
        } else if (code == kHeld) {
            out.session.held = true;
        } else if (!takeValue(code, optarg != nullptr ? optarg : "", out, err)) {
            return false;
        }
    }
    if (optind < argc) {
        err =
            std::string("unexpected argument '") + argv[optind] + "' (every option begins with --)";
        return false;
    }
    if (out.session.resetOnInput && out.controlPath.empty()) {
        err = "--reset-on needs --control PATH, through which its input is set";
        return false;
    }
    if (out.session.held && out.controlPath.empty()) {
        err = "--held needs --control PATH, through which the board is reset";
        return false;
    }
    return true;
}

}  // namespace qsim
