// The Telnet side of an rfc2217:// line: the data bytes taken out of the server's stream, the
// option negotiation answered, and the Com Port Control requests that set the server's line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/serial.h"

namespace telnet {

inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;
inline constexpr std::uint8_t kBinary = 0;
inline constexpr std::uint8_t kSuppressGoAhead = 3;
inline constexpr std::uint8_t kComPort = 44;
// The Com Port Control commands that set the line; the server answers each with it + 100.
inline constexpr std::uint8_t kSetBaudRate = 1;
inline constexpr std::uint8_t kSetDataSize = 2;
inline constexpr std::uint8_t kSetParity = 3;
inline constexpr std::uint8_t kSetStopSize = 4;
inline constexpr std::uint8_t kServerReply = 100;
// SET-CONTROL, and the values of it that drive the modem lines and the break.
inline constexpr std::uint8_t kSetControl = 5;
inline constexpr std::uint8_t kBreakOn = 5;
inline constexpr std::uint8_t kBreakOff = 6;
inline constexpr std::uint8_t kDtrOn = 8;
inline constexpr std::uint8_t kDtrOff = 9;
inline constexpr std::uint8_t kRtsOn = 11;
inline constexpr std::uint8_t kRtsOff = 12;

// Appends `n` data bytes to `out` as they travel in a Telnet stream: 0xFF doubled.
void escape(const std::uint8_t* data, std::size_t n, std::vector<std::uint8_t>& out);

class Session {
  public:
    enum class ComPort { Asked, Agreed, Refused };

    // Starts afresh and gives the bytes that ask for the Com Port Control option and for
    // binary data both ways.
    std::vector<std::uint8_t> start();
    // Takes n bytes of the server's stream: the data bytes go to `data` (at most n; returns
    // how many), commands and negotiation are acted on. A command may be split over calls.
    std::size_t decode(const std::uint8_t* in, std::size_t n, std::uint8_t* data);
    // The answers owed to the server since the last call (negotiation), taken away.
    std::vector<std::uint8_t> takeReplies();
    // Where the Com Port Control option stands.
    ComPort comPort() const;
    // The requests that set the server's line to `s`; from now on lineAnswered() waits for
    // their answers.
    std::vector<std::uint8_t> setLine(const platform::LineSettings& s);
    // True once the server has answered every request of the last setLine().
    bool lineAnswered() const;
    // True when every answer is the value asked for.
    bool lineTaken() const;
    // The SET-CONTROL request with `value`; from now on controlAnswered() waits for its answer.
    std::vector<std::uint8_t> setControl(std::uint8_t value);
    // True once the server has answered the last setControl().
    bool controlAnswered() const;
    // The value the server answered the last setControl() with (meaningful once answered).
    std::uint8_t controlAnswer() const;

  private:
    enum class State { No, Asked, Yes };
    enum class Parse { Data, Iac, Verb, Sub, SubIac };

    // One byte of the stream; a data byte goes to data[out++].
    void take(std::uint8_t b, std::uint8_t* data, std::size_t& out);
    void negotiate(std::uint8_t verb, std::uint8_t option);
    void subnegotiation();
    void reply(std::uint8_t verb, std::uint8_t option);

    std::array<State, 256> ours_{};    // options this side does
    std::array<State, 256> theirs_{};  // options the server does
    Parse parse_ = Parse::Data;
    std::uint8_t verb_ = 0;
    std::array<std::uint8_t, 16> sub_{};
    std::size_t subLength_ = 0;
    std::vector<std::uint8_t> replies_;
    // Per setting command 1..4: the value asked for, the value answered, whether answered.
    std::array<std::uint32_t, 5> asked_{};
    std::array<std::uint32_t, 5> answered_{};
    std::array<bool, 5> hasAnswer_{};
    bool controlAnswered_ = false;
    std::uint8_t controlAnswer_ = 0;
};

}  // namespace telnet
