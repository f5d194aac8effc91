// The Telnet side of an rfc2217:// line.
#include "link/telnet.h"

namespace telnet {
namespace {

// The options either side may do on this line; every other one is declined.
bool wanted(std::uint8_t option, bool ours) {
    // The Com Port option is accepted in one direction: a server's DO 44 is agreed to, while its
    // WILL 44 is answered with DONT.
    return option == kBinary || option == kSuppressGoAhead || (ours && option == kComPort);
}

std::uint8_t parityCode(platform::Parity p) {
    switch (p) {
        case platform::Parity::None:
            return 1;
        case platform::Parity::Odd:
            return 2;
        case platform::Parity::Even:
            return 3;
        case platform::Parity::Mark:
            return 4;
        case platform::Parity::Space:
            return 5;
    }
    // Reached only by a value outside the enumeration, which is then sent as no parity.
    return 1;
}

}  // namespace

void escape(const std::uint8_t* data, std::size_t n, std::vector<std::uint8_t>& out) {
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(data[i]);
        if (data[i] == kIac) out.push_back(kIac);
    }
}

// Everything left from an earlier connection goes first: a half-read command, unsent replies,
// agreed options and old answers.
std::vector<std::uint8_t> Session::start() {
    *this = Session{};
    // Marked as asked so that negotiate() takes the server's agreement as an answer and sends
    // nothing back.
    ours_[kComPort] = ours_[kBinary] = theirs_[kBinary] = State::Asked;
    return {kIac, kWill, kComPort, kIac, kWill, kBinary, kIac, kDo, kBinary};
}

// Each input byte yields at most one data byte, so `data` needs no more than n bytes of room. The
// parser's place is kept in members between calls.
std::size_t Session::decode(const std::uint8_t* in, std::size_t n, std::uint8_t* data) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i) take(in[i], data, out);
    return out;
}

void Session::take(std::uint8_t b, std::uint8_t* data, std::size_t& out) {
    switch (parse_) {
        case Parse::Data:
            if (b == kIac)
                parse_ = Parse::Iac;
            else
                data[out++] = b;
            return;
        case Parse::Iac:
            parse_ = Parse::Data;
            if (b == kIac) {
                data[out++] = b;
            } else if (b >= kWill && b <= kDont) {
                verb_ = b;
                parse_ = Parse::Verb;
            } else if (b == kSb) {
                subLength_ = 0;
                parse_ = Parse::Sub;
            }  // NOP, GA, a break and the like mean nothing here
            return;
        case Parse::Verb:
            negotiate(verb_, b);
            parse_ = Parse::Data;
            return;
        case Parse::Sub:
            if (b == kIac)
                parse_ = Parse::SubIac;
            else if (subLength_ < sub_.size())
                sub_[subLength_++] = b;
            return;
        case Parse::SubIac:
            if (b == kIac) {
                if (subLength_ < sub_.size()) sub_[subLength_++] = b;
                parse_ = Parse::Sub;
                return;
            }
            if (b == kSe) {
                subnegotiation();
                parse_ = Parse::Data;
            } else {  // only IAC SE ends it: any other command inside it is dropped
                parse_ = Parse::Sub;
            }
            return;
    }
}

std::vector<std::uint8_t> Session::takeReplies() {
    std::vector<std::uint8_t> r;
    r.swap(replies_);
    return r;
}

Session::ComPort Session::comPort() const {
    switch (ours_[kComPort]) {
        case State::Yes:
            return ComPort::Agreed;
        case State::Asked:
            return ComPort::Asked;
        case State::No:
            break;
    }
    // A DONT from the server leads here, whether it answers the request or withdraws an option
    // already agreed.
    return ComPort::Refused;
}

std::vector<std::uint8_t> Session::setLine(const platform::LineSettings& s) {
    // Indexed by command number; slot 0 is no command and stays 0 here and in answered_, so
    // lineTaken() can compare whole arrays.
    asked_ = {0, s.baud, static_cast<std::uint32_t>(s.dataBits), parityCode(s.parity),
              static_cast<std::uint32_t>(s.stopBits)};
    // Old values stay in answered_, so these flags alone tell whether an answer belongs to this
    // request.
    hasAnswer_ = {};
    std::vector<std::uint8_t> out;
    for (std::uint8_t command = kSetBaudRate; command <= kSetStopSize; ++command) {
        const std::uint32_t v = asked_[command];
        out.insert(out.end(), {kIac, kSb, kComPort, command});
        if (command == kSetBaudRate) {
            // Most significant byte first: 115200 is 0x0001C200 and goes as 00 01 C2 00. A byte of
            // 0xFF is doubled by escape(), or the server would read it as a command.
            const std::uint8_t be[4] = {
                static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
            escape(be, sizeof be, out);
        } else {
            const std::uint8_t b = static_cast<std::uint8_t>(v);
            escape(&b, 1, out);
        }
        out.insert(out.end(), {kIac, kSe});
    }
    return out;
}

bool Session::lineAnswered() const {
    for (std::uint8_t c = kSetBaudRate; c <= kSetStopSize; ++c) {
        if (!hasAnswer_[c]) return false;
    }
    return true;
}

bool Session::lineTaken() const {
    return lineAnswered() && answered_ == asked_;
}

// Agrees to what this line does and declines the rest, answering only a change, so that two
// sides never echo each other's answers for ever.
void Session::negotiate(std::uint8_t verb, std::uint8_t option) {
    // DO and DONT speak of this side's options, WILL and WONT of the server's.
    const bool ours = verb == kDo || verb == kDont;
    const bool yes = verb == kWill || verb == kDo;
    State& state = ours ? ours_[option] : theirs_[option];
    if (yes) {
        if (!wanted(option, ours)) {
            reply(ours ? kWont : kDont, option);
        } else if (state != State::Yes) {
            // From Asked, the yes is the answer to start() and needs no reply; from No, the server
            // made the offer and waits for one. So DO 44 after start() passes silently, while an
            // unasked WILL 3 gets DO 3.
            if (state == State::No) reply(ours ? kWill : kDo, option);
            state = State::Yes;
        }
    } else if (state != State::No) {
        // A refusal of something merely asked for is not acknowledged; only giving up an option in
        // use is.
        if (state == State::Yes) reply(ours ? kWont : kDont, option);
        state = State::No;
    }
}

void Session::subnegotiation() {
    if (subLength_ < 2 || sub_[0] != kComPort) return;
    // An answer of 101 gives command 1, the baud rate; 107 gives 7 and is ignored below.
    const std::uint8_t command = static_cast<std::uint8_t>(sub_[1] - kServerReply);
    if (sub_[1] < kServerReply || command < kSetBaudRate || command > kSetStopSize) return;
    std::uint32_t v = 0;
    const std::size_t width = command == kSetBaudRate ? 4 : 1;
    // A block cut short sets no flag, so lineAnswered() stays false and the caller keeps waiting
    // until its deadline.
    if (subLength_ < 2 + width) return;
    for (std::size_t k = 0; k < width; ++k) v = (v << 8) | sub_[2 + k];
    answered_[command] = v;
    hasAnswer_[command] = true;
}

void Session::reply(std::uint8_t verb, std::uint8_t option) {
    replies_.insert(replies_.end(), {kIac, verb, option});
}

}  // namespace telnet
