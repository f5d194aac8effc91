/*
 * Keeps the progress of a burn in three signal-safe variables, which the burn loop writes and a
 * signal handler may read at any moment. The message is put together by hand and sent with write,
 * because printf and its kin may not be called from a handler.
 */
#include "board/burnnote.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace {

// Packet counts of a burn fit easily: an image is at most 2^32 words, 2^25 packets.
volatile std::sig_atomic_t underWay = 0;
volatile std::sig_atomic_t acknowledged = 0;
volatile std::sig_atomic_t total = 0;

// Appends `n` in decimal at `p`; returns the end.
char* putNumber(char* p, long n) {
    // Digits come out last first, 305 as 5, 0, 3, and are copied back reversed. Zero still gives
    // one digit; `n` must not be negative.
    char digits[24];
    int k = 0;
    do digits[k++] = char('0' + n % 10);
    while ((n /= 10) > 0);
    while (k > 0) *p++ = digits[--k];
    return p;
}

char* putText(char* p, const char* s) {
    const std::size_t n = std::strlen(s);
    std::memcpy(p, s, n);
    return p + n;
}

}  // namespace

void burnUnderWay(std::uint64_t packets) {
    acknowledged = 0;
    total = std::sig_atomic_t(packets);
    // Set last, so that a handler never sees the flag with an earlier burn's counts.
    underWay = 1;
}

void burnAcknowledged(std::uint64_t n) {
    acknowledged = std::sig_atomic_t(n);
}

void burnOver() {
    underWay = 0;
}

bool burnPacketsSoFar(std::uint64_t* acknowledgedSoFar, std::uint64_t* totalPackets) {
    if (!underWay) return false;
    *acknowledgedSoFar = std::uint64_t(acknowledged);
    *totalPackets = std::uint64_t(total);
    return true;
}

void sayBurnInterrupted() {
    if (!underWay) return;
    char line[160];
    char* p = putText(line, "\nquendar: burn interrupted after packet ");
    p = putNumber(p, acknowledged);
    p = putText(p, " of ");
    p = putNumber(p, total);
    p = putText(p, "; the board's program is incomplete\n");
    for (const char* q = line; q < p;) {
        // write may take only part of the line; the loop sends the remainder and gives up on an
        // error.
        const ssize_t k = ::write(2, q, std::size_t(p - q));
        if (k <= 0) return;
        q += k;
    }
}
