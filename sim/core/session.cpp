#include "sim/core/session.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "board/packet.h"

namespace qsim {

namespace {

constexpr std::uint8_t kPattern[5] = {'C', 'X', 'C', 'X', 'C'};
constexpr std::uint64_t kPatternWord = 0x4358435843;  // the five bytes, oldest highest
constexpr std::uint64_t kWindowMask = 0xFFFFFFFFFF;

// What a command outside the packet table is given: the longest wait the host ever takes.
constexpr double kLongestAckWait = [] {
    float longest = 0.0f;
    for (const PacketCommand& c : kPacketCommands) longest = std::max(longest, c.longAckWait);
    return longest;
}();

std::string hex(const std::uint8_t* p, std::size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// " ms=T": `now` in milliseconds since the session's origin.
std::string traceTime(const Session& s, std::int64_t now) {
    char text[40];
    std::snprintf(text, sizeof text, " ms=%.3f", double(now - s.origin) / 1e6);
    return text;
}

// Once the board has been reset, a pattern's line tells its time too, so that the wait between
// the reset and the wake-up shows.
std::string patternTime(const Session& s, std::int64_t now) {
    return s.resets > 0 ? traceTime(s, now) : std::string();
}

const char* faultName(FaultKind k) {
    switch (k) {
        case FaultKind::Nak:
            return "nak";
        case FaultKind::Silent:
            return "silent";
        case FaultKind::Stray:
            return "stray";
        case FaultKind::Late:
            return "late";
        case FaultKind::Short:
            return "short";
        case FaultKind::Corrupt:
            return "corrupt";
        case FaultKind::Hangup:
            return "hangup";
        case FaultKind::Weak:
            return "weak";
    }
    return "?";
}

const Fault* faultFor(const Session& s, int packet) {
    for (const Fault& f : s.cfg.faults)
        if (f.packet == packet) return &f;
    return nullptr;
}

bool isPatternPrefix(const std::vector<std::uint8_t>& buf) {
    return buf.size() <= sizeof kPattern && std::memcmp(buf.data(), kPattern, buf.size()) == 0;
}

int headLength(const std::vector<std::uint8_t>& buf) {
    return std::int16_t(std::uint16_t(buf[4] | buf[5] << 8));
}

// Queues an answer to packet `packet`: `first` (ACK or NAK) and then `data`, changed by the
// packet's fault; `work` is the board's time to carry the command out.
void answer(Session& s, int packet, std::uint8_t first, std::vector<std::uint8_t> data,
            std::int64_t now, std::int64_t work, double wait, SessionOutput& out) {
    const Fault* f = faultFor(s, packet);
    std::string line = "tx " + std::to_string(packet) + " bytes=";
    if (f && (f->kind == FaultKind::Silent || f->kind == FaultKind::Hangup)) {
        out.trace.push_back(line + " fault=" + faultName(f->kind));
        if (f->kind == FaultKind::Hangup) s.phase = Phase::Asleep;
        return;
    }
    std::vector<std::uint8_t> bytes;
    std::int64_t delay = s.cfg.latencyNs + work;
    if (f && f->kind == FaultKind::Stray) bytes.push_back(kWrongByte);
    if (f && f->kind == FaultKind::Short) data.resize(data.size() / 2);
    if (f && f->kind == FaultKind::Late) delay += std::int64_t(2 * wait * 1e9) + 250'000'000;
    bytes.push_back(first);
    bytes.insert(bytes.end(), data.begin(), data.end());
    int spoiled = -1;
    if (f && f->kind == FaultKind::Corrupt) {
        // One bit of the answer data, or of the acknowledge itself when there is none: the
        // byte's parity no longer matches.
        spoiled = data.empty() ? int(bytes.size()) - 1
                               : int(bytes.size() - data.size() + data.size() / 2);
        bytes[std::size_t(spoiled)] ^= 0x01;
    }
    line += hex(bytes.data(), bytes.size());
    if (f) line += std::string(" fault=") + faultName(f->kind);
    out.trace.push_back(line);
    out.chunks.push_back({now + delay, std::move(bytes), spoiled});
}

// A bad packet: drop what follows until the line is quiet, then NAK (sessionTick).
void refuse(Session& s, int command) {
    s.phase = Phase::Discard;
    s.discarded = 0;
    s.refusedCommand = command;
    s.buf.clear();
}

void wake(Session& s, Board& b, std::int64_t now, SessionOutput& out) {
    out.trace.push_back("rx CXCXC" + patternTime(s, now));
    if (s.lastPattern < 0 || now - s.lastPattern > kHandshakeGapNs) s.firstPattern = now;
    s.lastPattern = now;
    if (s.cfg.deaf) {
        out.trace.back() += " ignored=deaf";
        return;
    }
    if (now - s.firstPattern < s.cfg.wakeAfterNs) {
        out.trace.back() += " ignored=waking";
        return;
    }
    if (s.cfg.wrongThenAck && !s.wrongSent) {
        s.wrongSent = true;
        out.chunks.push_back({now + s.cfg.latencyNs, {kWrongByte}});
        out.trace.push_back("tx hs bytes=FF fault=wrong-then-ack");
        return;
    }
    // A reset of the boot loader: whatever it sent before is stale for the client now here.
    out.flush = true;
    out.chunks.clear();
    out.chunks.push_back({now + s.cfg.latencyNs, {ACK}});
    out.trace.push_back("tx hs bytes=06");
    s.phase = Phase::Awake;
    s.packetNo = 0;
    s.buf.clear();
    s.wrongSent = false;
    b.burning = false;
}

std::vector<std::uint8_t> bytesOf(const void* p, std::size_t n) {
    const auto* q = static_cast<const std::uint8_t*>(p);
    return {q, q + n};
}

// Carries out a packet that framed and summed correctly.
void execute(Session& s, Board& b, const PACKET_HEAD& h, const std::uint8_t* data, int n,
             std::int64_t now, SessionOutput& out) {
    int packet = s.packetNo;
    int cmd = std::uint8_t(h.command);
    int count = std::uint8_t(h.blockNum);
    double wait = commandWait(b, cmd);
    auto ack = [&](std::vector<std::uint8_t> answerData, std::int64_t work) {
        answer(s, packet, ACK, std::move(answerData), now, work, wait, out);
    };
    auto nak = [&] { answer(s, packet, NAK, {}, now, 0, wait, out); };

    switch (cmd) {
        case ERASE_EEPROM:
            eraseProgram(b);
            out.stateChanged = true;
            return ack({}, s.cfg.eraseNs);
        case SET_PAGE_MAP:
            b.pageMap = h.aux;
            return ack({}, 0);
        case BURN_FIRST:
        case BURN_NEXT:
        case BURN_LAST: {
            // A weak cell: the middle word of the packet keeps its lowest bit unwritten.
            std::vector<std::uint8_t> stored(data, data + n);
            const Fault* f = faultFor(s, packet);
            if (f && f->kind == FaultKind::Weak && n >= 4) stored[std::size_t(n / 8 * 4)] ^= 0x01;
            if (!burnPacket(b, cmd, stored.data(), n)) return nak();
            if (cmd == BURN_LAST) out.stateChanged = true;
            return ack({}, s.cfg.burnNs);
        }
        case GET_STATUS: {
            OFP_STATUS st = currentStatus(b);
            return ack(bytesOf(&st, sizeof st), 0);
        }
        case READ_MEMORY:
        case READ_SERIAL_EEPROM: {
            if (count < 1 || count > 128) return nak();
            std::vector<std::uint8_t> words(std::size_t(count) * 4);
            if (cmd == READ_MEMORY)
                memoryRead(b, h.aux, words.data(), int(words.size()));
            else if (!serialRead(b, h.aux, words.data(), int(words.size())))
                return nak();
            return ack(std::move(words), 0);
        }
        case WRITE_MEMORY:
        case LOAD_RAM:
            memoryWrite(b, h.aux, data, n);
            return ack({}, 0);
        case WRITE_SERIAL_EEPROM:
            if (!serialWrite(b, h.aux, data, n)) return nak();
            return ack({}, 0);
        case BOOT_DEFAULT:
            ++b.boots;
            return ack({}, 0);
        case RUN_PROGRAM:
            b.runAddr = h.aux;
            ++b.runs;
            return ack({}, 0);
        case RAM_TEST: {
            TEST_STATUS r{};
            if (!ramTest(b, count, h.aux, r)) return nak();
            return ack(bytesOf(&r, sizeof r), 0);
        }
        default:
            return nak();
    }
}

void packetComplete(Session& s, Board& b, std::int64_t now, SessionOutput& out) {
    std::vector<std::uint8_t> wire;
    wire.swap(s.buf);  // the session is ready for the next packet
    PACKET_HEAD h;
    std::memcpy(&h, wire.data(), sizeof h);
    int n = int(wire.size()) - kPacketHeadBytes;
    const std::uint8_t* data = wire.data() + kPacketHeadBytes;
    bool sumOk = packetChecksumValid(wire.data(), int(wire.size()));
    int cmd = std::uint8_t(h.command);
    char head[160];
    std::snprintf(head, sizeof head,
                  "rx %d %s(%d) len=%d blk=%d aux=0x%08X sum=%s data=", ++s.packetNo,
                  commandName(cmd), cmd, int(h.length), std::uint8_t(h.blockNum), unsigned(h.aux),
                  sumOk ? "ok" : "bad");
    out.trace.push_back(head + hex(data, std::size_t(n)));
    if (!sumOk) return refuse(s, cmd);

    // These faults leave the packet undone: a board that missed it, refused it or went away.
    const Fault* f = faultFor(s, s.packetNo);
    if (f &&
        (f->kind == FaultKind::Silent || f->kind == FaultKind::Hangup || f->kind == FaultKind::Nak))
        return answer(s, s.packetNo, NAK, {}, now, 0, commandWait(b, cmd), out);
    execute(s, b, h, data, n, now, out);
}

void awakeByte(Session& s, Board& b, std::uint8_t byte, std::int64_t now, SessionOutput& out) {
    s.buf.push_back(byte);
    if (isPatternPrefix(s.buf)) {
        if (s.buf.size() < sizeof kPattern) return;
        s.buf.clear();
        // The host goes on sending the pattern until it has read the ACK: those are part of the
        // handshake just answered. A pattern after a packet, or after a pause, is a new one.
        if (s.packetNo == 0 && now - s.lastPattern < kHandshakeGapNs) {
            out.trace.push_back("rx CXCXC" + patternTime(s, now) + " ignored=awake");
            s.lastPattern = now;
            return;
        }
        s.phase = Phase::Asleep;
        return wake(s, b, now, out);
    }
    if (s.buf.size() < 6) return;
    int length = headLength(s.buf);
    if (length < kPacketHeadBytes || length > kPacketMaxBytes) {
        char line[96];
        std::snprintf(line, sizeof line, "rx %d bad-length len=%d bytes=", ++s.packetNo, length);
        out.trace.push_back(line + hex(s.buf.data(), s.buf.size()));
        return refuse(s, -1);
    }
    if (int(s.buf.size()) == length) packetComplete(s, b, now, out);
}

// The board stops where it is: the packet in hand, a burn in progress and every answer not yet
// sent go; the boot loader starts from the beginning when the reset ends.
void stopBoard(Session& s, Board& b, SessionOutput& out) {
    out.flush = true;
    out.chunks.clear();
    s.phase = Phase::Asleep;
    s.buf.clear();
    s.window = 0;
    s.packetNo = 0;
    s.wrongSent = false;
    s.firstPattern = s.lastPattern = -1;
    b.burning = false;
}

void reset(Session& s, Board& b, const char* by, std::int64_t now, SessionOutput& out) {
    ++s.resets;
    out.trace.push_back(std::string("reset by=") + by + traceTime(s, now));
    stopBoard(s, b, out);
}

}  // namespace

bool sessionInReset(const Session& s) {
    return (s.cfg.held && s.resets == 0) || (s.cfg.resetOnInput && s.inputs[int(s.cfg.resetInput)]);
}

void sessionControl(Session& s, Board& b, const std::string& line, std::int64_t now,
                    SessionOutput& out) {
    ControlCommand c;
    if (!parseControlLine(line, c)) {
        out.trace.push_back(
            "in bad=" + hex(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()) +
            traceTime(s, now));
        return;
    }
    if (c.reset) return reset(s, b, "command", now, out);
    bool& level = s.inputs[int(c.input)];
    if (level == c.level) return;  // the board sees changes only
    level = c.level;
    out.trace.push_back(std::string("in ") + controlInputName(c.input) + "=" +
                        (c.level ? "1" : "0") + traceTime(s, now));
    if (!s.cfg.resetOnInput || c.input != s.cfg.resetInput) return;
    if (c.level)
        stopBoard(s, b, out);
    else
        reset(s, b, controlInputName(c.input), now, out);
}

void sessionByte(Session& s, Board& b, std::uint8_t byte, std::int64_t now, SessionOutput& out) {
    s.lastByte = now;
    s.window = (s.window << 8 | byte) & kWindowMask;
    if (sessionInReset(s)) {
        if (s.window == kPatternWord) {
            s.window = 0;
            out.trace.push_back("rx CXCXC" + patternTime(s, now) + " ignored=held");
        }
        return;
    }
    switch (s.phase) {
        case Phase::Asleep:
            if (s.window == kPatternWord) {
                s.window = 0;
                wake(s, b, now, out);
            }
            return;
        case Phase::Discard:
            ++s.discarded;
            return;
        case Phase::Awake:
            return awakeByte(s, b, byte, now, out);
    }
}

void sessionHangup(Session& s, Board& b, SessionOutput& out) {
    out.trace.push_back("-- line closed");
    out.flush = true;
    out.chunks.clear();
    // Nobody reset the board: one that was awake stays awake for the next client, and that
    // client's first pattern is a handshake of its own.
    if (s.phase == Phase::Discard) s.phase = Phase::Awake;
    s.lastPattern = -1;
    s.buf.clear();
    s.window = 0;
    b.burning = false;
}

void sessionTick(Session& s, Board& b, std::int64_t now, SessionOutput& out) {
    if (now < sessionDeadline(s)) return;
    if (s.phase == Phase::Discard) {
        if (s.discarded > 0)
            out.trace.push_back("rx " + std::to_string(s.packetNo) +
                                " dropped=" + std::to_string(s.discarded));
        s.phase = Phase::Awake;
        answer(s, s.packetNo, NAK, {}, now, 0, commandWait(b, s.refusedCommand), out);
        return;
    }
    // A packet that stopped short of its length. A broken-off pattern is only line noise.
    if (!isPatternPrefix(s.buf)) {
        char line[96];
        std::snprintf(line, sizeof line, "rx %d cut-short len=%d got=%zu bytes=", ++s.packetNo,
                      s.buf.size() >= 6 ? headLength(s.buf) : -1, s.buf.size());
        out.trace.push_back(line + hex(s.buf.data(), s.buf.size()));
        answer(s, s.packetNo, NAK, {}, now, 0, commandWait(b, s.buf.size() > 6 ? s.buf[6] : -1),
               out);
    }
    s.buf.clear();
}

std::int64_t sessionDeadline(const Session& s) {
    if (s.phase == Phase::Discard || (s.phase == Phase::Awake && !s.buf.empty()))
        return s.lastByte + kQuietGapNs;
    return INT64_MAX;
}

double commandWait(const Board& b, int command) {
    const PacketCommand* c = packetCommand(command);
    if (c == nullptr) return kLongestAckWait;
    // The erase's wait follows the EEPROM type; for any other command the host may take the
    // longer of its two waits.
    if (command == ERASE_EEPROM && b.status.type != 1) return c->ackWait;
    return c->longAckWait;
}

const char* commandName(int command) {
    const PacketCommand* c = packetCommand(command);
    return c != nullptr ? c->name : "?";
}

}  // namespace qsim
