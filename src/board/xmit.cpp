#include "board/xmit.h"

#include <cstddef>
#include <cstdint>

#include "frame/records.h"
#include "frame/uttime1.h"
#include "link/comm.h"
#include "link/link.h"
#include "platform/console.h"

namespace {

// The line counts as quiet once no byte came for this long; one that never goes quiet is
// given up after kDrainSeconds, and the status query then finds it out of step.
constexpr float kQuietSeconds = 0.1f;
constexpr float kDrainSeconds = 2.0f;

// The number the debug line shows: the program-image packet last sent. It outlives the
// transfer that sent it, since every later exchange's debug line shows it too.
std::int16_t lastImagePacket = 0;

// What the exchange knows of the line it last used: whether the board may still be answering
// an exchange that failed, and the boot loader it found there. It holds for one line
// generation; another line starts in step, its boot loader not yet known.
struct LineStep {
    std::uint32_t generation = 0;
    bool outOfStep = false;
    bool known = false;
    std::int32_t version = 0;
    std::int32_t release = 0;
    int acked = 0;       // the command of the packet last acknowledged, 0 after a failure
    bool heard = false;  // a byte came from the board
};
LineStep step;

// Why the last exchange failed; what lastExchangeFault() tells.
ExchangeFault lastFault = ExchangeFault::None;

// True while the line is gone: its loss was told once, with the reason.
bool lineLost() {
    return installedLink().why()[0] != '\0';
}

// The fault of an exchange that got `got` from its last read: nothing, or a spoiled byte.
ExchangeFault silenceOrSpoiled(std::int16_t got) {
    if (got < 0) return ExchangeFault::Spoiled;
    return lineLost() ? ExchangeFault::LostLine : ExchangeFault::Silence;
}

LineStep& lineStep() {
    if (step.generation != lineGeneration()) step = LineStep{lineGeneration()};
    return step;
}

void tellSpoiled() {
    platform::conNotice("Parity or framing error in the target's answer");
}

// One acknowledge read with its debug line: 1 a byte came, 0 none, negative a spoiled one.
std::int16_t readAck(std::uint8_t& ack, float commWait, std::int16_t debug) {
    ack = 0;
    std::int16_t got = GetData(&ack, 1, commWait);
    if (got != 0) lineStep().heard = true;
    if (debug > 0) platform::conPrintf(".Ack:%2X\nnStat: %d\n", unsigned(ack), int(got));
    return got;
}

// The packet on the line and its acknowledge judged, with no regard to the line's step.
// 1 = ACK. `tell`: a spoiled acknowledge is told.
std::int16_t exchange(PACKET* pack, float commWait, std::int16_t debug, bool tell) {
    const int length = pack->head.length;
    auto* wire = reinterpret_cast<std::uint8_t*>(pack);
    pack->head.cksum = packetChecksum(wire, length);
    PutData(wire, std::int16_t(length));
    if (debug > 0) {
        platform::conPrintf("\nsec%4d, pk cksum %8lx, %3d bytes, cmd=%2d, blk=%2d, size/ID/ad=%lx",
                            int(lastImagePacket), static_cast<unsigned long>(pack->head.cksum),
                            length, int(pack->head.command), int(pack->head.blockNum),
                            static_cast<unsigned long>(pack->head.aux));
    }
    std::uint8_t ack;
    std::int16_t got = readAck(ack, commWait, debug);
    if (got == 0 || (got > 0 && ack != ACK && ack != NAK)) got = readAck(ack, commWait, debug);
    if (got < 0 && tell) tellSpoiled();
    if (tell)
        lastFault = got > 0 ? (ack == ACK ? ExchangeFault::None : ExchangeFault::Nak)
                            : silenceOrSpoiled(got);
    return got > 0 && ack == ACK;
}

// Reads nBytes into buf within waitSec; true when all came unspoiled and no byte followed
// within `after` seconds (0: only what is there already). `tell`: a spoiled byte is told.
bool wholeAnswer(void* buf, std::int16_t nBytes, float waitSec, float after, bool tell) {
    const std::int16_t got = GetData(buf, nBytes, waitSec);
    if (got < 0 && tell) tellSpoiled();
    std::uint8_t surplus;
    const bool whole = got > 0 && GetData(&surplus, 1, after) == 0;
    // Bytes after the answer leave the line out of step as much as a short answer does.
    if (tell)
        lastFault = whole     ? ExchangeFault::None
                    : got > 0 ? ExchangeFault::OutOfStep
                              : silenceOrSpoiled(got);
    return whole;
}

// Drops what the line still brings until it has been quiet for kQuietSeconds.
void awaitQuiet() {
    _dostime_t start;
    _dos_gettime(&start);
    std::uint8_t junk;
    while (GetData(&junk, 1, kQuietSeconds) != 0) {
        _dostime_t now;
        _dos_gettime(&now);
        if (TimeDiff(start, now) >= kDrainSeconds) return;
    }
}

// A whole status answer: the first on a line names its boot loader.
void learnBootLoader(LineStep& s, const void* answer, std::int16_t nBytes) {
    if (s.known || nBytes < std::int16_t(offsetof(OFP_STATUS, release) + sizeof(std::int32_t)))
        return;
    const auto* status = static_cast<const OFP_STATUS*>(answer);
    s.known = true;
    s.version = status->version;
    s.release = status->release;
}

// Lets the line go quiet and asks for the status, up to kStepTries times; true once an
// answer came whole, with nothing after it while the line stays quiet, from the same boot
// loader.
bool bringInStep(LineStep& s, std::int16_t debug) {
    for (int i = 0; i < kStepTries; ++i) {
        awaitQuiet();
        PACKET pack{};
        pack.head.length = kPacketHeadBytes;
        pack.head.command = std::int8_t(GET_STATUS);
        OFP_STATUS status{};
        if (exchange(&pack, ackWait(GET_STATUS), debug, false) == 0 ||
            !wholeAnswer(&status, sizeof status, kAnswerWait, kQuietSeconds, false))
            continue;
        learnBootLoader(s, &status, sizeof status);
        if (status.version == s.version && status.release == s.release) return true;
    }
    return false;
}

}  // namespace

std::int16_t xmitPacket(PACKET* pack, float commWait, std::int16_t debug) {
    const int length = pack->head.length;
    if (length < kPacketHeadBytes || length > kPacketMaxBytes) {
        lastFault = ExchangeFault::BadLength;
        return 0;
    }
    LineStep& s = lineStep();
    if (s.outOfStep) {
        if (!bringInStep(s, debug)) {
            // A notice here would stand in place of the loss's, which says why.
            if (lineLost()) {
                lastFault = ExchangeFault::LostLine;
                return 0;
            }
            lastFault = ExchangeFault::OutOfStep;
            platform::conNotice("Target out of step: no clean status answer in %d tries",
                                kStepTries);
            return 0;
        }
        s.outOfStep = false;
    }
    const std::int16_t good = exchange(pack, commWait, debug, true);
    s.outOfStep = good == 0;
    s.acked = good != 0 ? std::uint8_t(pack->head.command) : 0;
    return good;
}

std::int16_t xmitPacket(PACKET* pack, float commWait, std::int16_t debug, std::int16_t burn_sec) {
    lastImagePacket = burn_sec;
    return xmitPacket(pack, commWait, debug);
}

bool boardHeard() {
    return lineStep().heard;
}

std::int16_t readAnswer(void* buf, std::int16_t nBytes, float waitSec) {
    LineStep& s = lineStep();
    const bool good = wholeAnswer(buf, nBytes, waitSec, 0.0f, true);
    if (good && s.acked == GET_STATUS) learnBootLoader(s, buf, nBytes);
    s.outOfStep = !good;
    s.acked = 0;
    return good ? 1 : 0;
}

ExchangeFault lastExchangeFault() {
    return lastFault;
}
