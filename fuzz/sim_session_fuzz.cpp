// quendar-sim's packet session on any byte stream. The first byte picks the board's faults and
// how the rest is fed: raw, or cut into packets by their length with the checksum made right
// (so the fuzzer reaches every command), with or without quiet gaps between them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "board/packet.h"
#include "sim/core/session.h"

namespace {

struct Run {
    qsim::Board board = qsim::boardDefaults();
    qsim::Session session;
    std::int64_t now = 0;

    void check(const qsim::SessionOutput& o) {
        for (const qsim::OutChunk& c : o.chunks)
            if (c.bytes.size() > 2 + kPacketDataBytes) std::abort();
        if (session.buf.size() > std::size_t(kPacketMaxBytes)) std::abort();
    }
    void byte(std::uint8_t b) {
        qsim::SessionOutput o;
        now += 1000;
        qsim::sessionTick(session, board, now, o);
        qsim::sessionByte(session, board, b, now, o);
        check(o);
    }
    void gap(std::int64_t ns) {
        now += ns;
        qsim::SessionOutput o;
        qsim::sessionTick(session, board, now, o);
        check(o);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    ++data;
    --size;
    Run r;
    r.board.ramFailures = mode >> 5;
    r.board.serialWords = 64;
    r.board.status.width = 1 + (mode >> 6);  // 1 to 4
    if (mode & 0x08) r.session.cfg.faults = {{qsim::FaultKind(mode % 7), 1 + (mode >> 4 & 3)}};
    if (mode & 0x10) r.session.cfg.wrongThenAck = true;
    for (char c : {'C', 'X', 'C', 'X', 'C'}) r.byte(std::uint8_t(c));

    if (!(mode & 1)) {
        for (std::size_t i = 0; i < size; ++i) r.byte(data[i]);
    } else {
        // Packets laid end to end, each with its length clamped and its checksum made right.
        std::uint8_t pk[kPacketMaxBytes];
        std::size_t at = 0;
        while (at + kPacketHeadBytes <= size) {
            std::memcpy(pk, data + at, kPacketHeadBytes);
            int length = kPacketHeadBytes + (pk[4] | pk[5] << 8) % (kPacketDataBytes + 1);
            length = int(std::min<std::size_t>(std::size_t(length), size - at));
            std::memcpy(pk, data + at, std::size_t(length));
            pk[4] = std::uint8_t(length);
            pk[5] = std::uint8_t(length >> 8);
            std::uint32_t sum = packetChecksum(pk, length);
            std::memcpy(pk, &sum, 4);
            for (int i = 0; i < length; ++i) r.byte(pk[i]);
            at += std::size_t(length);
            if (mode & 2) r.gap(qsim::kQuietGapNs);
        }
    }
    r.gap(qsim::kQuietGapNs);
    r.gap(qsim::kHandshakeGapNs);
    return 0;
}
