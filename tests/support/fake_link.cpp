#include "support/fake_link.h"

#include <cstdio>
#include <cstring>

#include "frame/fatal.h"
#include "link/comm.h"
#include "platform/clock.h"

namespace test {
namespace {

std::uint32_t word(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

}  // namespace

std::uint32_t SentPacket::aux() const {
    return wire.size() >= 12 ? word(&wire[8]) : 0;
}

// `i` counts words after the packet head and must stay below dataBytes() / 4.
std::uint32_t SentPacket::dataWord(int i) const {
    return word(&wire[kPacketHeadBytes + 4 * i]);
}

FakeLink::FakeLink() : outer_(setLink(this)), outerRelease_(setFatalRelease([] { Reset_IO(0); })) {}

FakeLink::~FakeLink() {
    setLink(outer_);
    setFatalRelease(outerRelease_);
}

// The cast throws std::bad_cast when the installed link is of another type.
FakeLink& fakeLink() {
    return dynamic_cast<FakeLink&>(installedLink());
}

std::vector<float> FakeLink::exchangeWaits() const {
    std::vector<float> w;
    for (float f : waits)
        if (f > 0.0f) w.push_back(f);
    return w;
}

void FakeLink::arrive(const std::vector<std::uint8_t>& bytes, double delay, bool spoiled) {
    for (std::uint8_t b : bytes) {
        double at = now + delay;
        // With now 0 and the last byte due at 2.5, a byte of delay 1 is also due at 2.5. receive()
        // looks at the front alone and relies on this order.
        if (!rx_.empty() && rx_.back().at > at) at = rx_.back().at;  // the line keeps order
        rx_.push_back(Pending{b, at, spoiled});
    }
}

std::int16_t FakeLink::receive(void* buf, std::int16_t nBytes, float waitSec) {
    waits.push_back(waitSec);
    auto* out = static_cast<std::uint8_t*>(buf);
    const double deadline = now + waitSec;
    std::int16_t got = 0;
    while (got < nBytes && !rx_.empty() && rx_.front().at <= deadline) {
        if (rx_.front().at > now) now = rx_.front().at;
        const Pending p = rx_.front();
        rx_.pop_front();
        out[got++] = p.byte;
        // The spoiled byte has already left the queue, so the next receive goes on behind it.
        if (p.spoiled) return -1;
    }
    if (got == nBytes) return 1;
    // Bytes taken before the time ran out stay in `buf` and don't return to the queue.
    now = deadline;
    return 0;
}

std::string FakeLink::setModemLine(ModemLine which, bool on) {
    modem.push_back({which, on, platform::clock().now(), sent.size()});
    return "";
}

void FakeLink::send(const void* buf, std::int16_t nBytes) {
    const auto* p = static_cast<const std::uint8_t*>(buf);
    sent.push_back(SentPacket{std::vector<std::uint8_t>(p, p + nBytes)});
    // The packet is already in `sent`, so the first one looks up key 1. An empty list under its
    // number leaves it unanswered.
    auto it = script.find(int(sent.size()));
    if (it == script.end()) {
        answer(sent.back());
        return;
    }
    for (const AnswerByte& a : it->second) arrive({a.byte}, a.delay, a.spoiled);
}

bool FakeLink::open(const COM_PORT_TYPE& settings) {
    ++opens;
    port = settings;
    rx_.clear();
    return true;
}

void FakeLink::close() {
    // A fatal end calls this just before the process ends; say so, and how many packets went
    // out, where a death test can see it.
    std::fprintf(stderr, "[link released after %zu packets]\n", sent.size());
    std::fflush(stderr);
    ++resets;
}

void FakeLink::answer(const SentPacket& p) {
    if (!packetChecksumValid(p.wire.data(), p.length())) {
        arrive({kNakByte});
        return;
    }
    arrive({kAckByte});
    std::vector<std::uint8_t> data;
    const int words = p.blockNum();
    switch (p.command()) {
        case GET_STATUS:
            data.resize(sizeof status);
            std::memcpy(data.data(), &status, sizeof status);
            break;
        case RAM_TEST:
            data.resize(sizeof ramTest);
            std::memcpy(data.data(), &ramTest, sizeof ramTest);
            break;
        case READ_MEMORY:
        case READ_SERIAL_EEPROM:
            for (int i = 0; i < words; ++i) {
                // With aux 0x100 and readStep 2 the words come from 0x100, 0x102 and so on; an
                // address not yet in the map reads as 0.
                std::uint32_t w = memory[p.aux() + std::uint32_t(i) * readStep];
                for (int b = 0; b < 4; ++b) data.push_back(std::uint8_t(w >> (8 * b)));
            }
            break;
        case BURN_FIRST:
            burned.clear();
            [[fallthrough]];
        case BURN_NEXT:
        case BURN_LAST:
            for (int i = 0; i < p.dataBytes() / 4; ++i) burned.push_back(p.dataWord(i));
            break;
        case LOAD_RAM:
            for (int i = 0; i < p.dataBytes() / 4; ++i)
                memory[p.aux() + std::uint32_t(i)] = p.dataWord(i);
            break;
        default:
            break;
    }
    arrive(data);
}

}  // namespace test
