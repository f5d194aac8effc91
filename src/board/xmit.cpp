#include "board/xmit.h"

#include <cstdint>

#include "link/comm.h"
#include "platform/console.h"

namespace {

// The number the debug line shows: the program-image packet last sent. It outlives the
// transfer that sent it, since every later exchange's debug line shows it too.
std::int16_t lastImagePacket = 0;

// One acknowledge read with its debug line; true when a byte came.
bool readAck(std::uint8_t& ack, float commWait, std::int16_t debug) {
    ack = 0;
    std::int16_t got = GetData(&ack, 1, commWait);
    if (debug > 0) platform::conPrintf(".Ack:%2X\nnStat: %d\n", unsigned(ack), int(got));
    return got != 0;
}

// A byte that arrived after its reader gave up (a late ACK, the tail of a short answer)
// must not be taken as the answer to the packet about to go out. Bounded, so a target that
// never stops talking still gets its packet (and fails it).
void dropStaleBytes() {
    std::uint8_t junk;
    for (int i = 0; i < 4 * kPacketMaxBytes && GetData(&junk, 1, 0.0f) != 0; ++i) {
    }
}

}  // namespace

std::int16_t xmitPacket(PACKET* pack, float commWait, std::int16_t debug) {
    const int length = pack->head.length;
    if (length < kPacketHeadBytes || length > kPacketMaxBytes) return 0;
    auto* wire = reinterpret_cast<std::uint8_t*>(pack);
    pack->head.cksum = packetChecksum(wire, length);

    dropStaleBytes();
    PutData(wire, std::int16_t(length));
    if (debug > 0) {
        platform::conPrintf("\nsec%4d, pk cksum %8lx, %3d bytes, cmd=%2d, blk=%2d, size/ID/ad=%lx",
                            int(lastImagePacket), static_cast<unsigned long>(pack->head.cksum),
                            length, int(pack->head.command), int(pack->head.blockNum),
                            static_cast<unsigned long>(pack->head.aux));
    }

    std::uint8_t ack;
    bool got = readAck(ack, commWait, debug);
    if (got && (ack == ACK || ack == NAK)) return ack == ACK;
    got = readAck(ack, commWait, debug);
    return got && ack == ACK;
}

std::int16_t xmitPacket(PACKET* pack, float commWait, std::int16_t debug, std::int16_t burn_sec) {
    lastImagePacket = burn_sec;
    return xmitPacket(pack, commWait, debug);
}
