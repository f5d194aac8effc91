// The start-up handshake that catches the target's boot loader.
#include "link/hshak.h"

#include "frame/fatal.h"
#include "frame/uttime1.h"
#include "link/link.h"
#include "platform/console.h"
#include "platform/keyboard.h"

namespace {

constexpr char kPattern[] = {'C', 'X', 'C', 'X', 'C'};
constexpr char kAck = 0x06;
constexpr float kTimeout = 10.0f;
constexpr float kSpacing = 0.1f;

}  // namespace

std::int16_t Send_startup_bytes(const COM_PORT_TYPE* port, std::int16_t debug) {
    if (debug > 0) {
        platform::conPrintf("\n... Sending handshake pattern (%4.1f sec timeout) ...",
                            static_cast<double>(kTimeout));
    }
    _dostime_t start;
    _dos_gettime(&start);
    _dostime_t attempt = start;
    Link& line = installedLink();
    char answer = 0;
    bool acked = false;
    do {
        // Esc can only come from someone at a keyboard: keys from a pipe or a file are the
        // commands of an unattended session, which the loop must still get whole.
        if (platform::operatorAtKeys() && platform::keyWaiting()) {
            platform::Key k = platform::readKey();
            if (!k.extended && k.code == platform::kEscKey) fatalEnd(1, "", "interrupted by Esc");
        }
        line.send(kPattern, sizeof kPattern);
        const std::int16_t got = line.receive(&answer, 1, 0.0f);
        if (got != 0) {
            if (got == 1 && answer == kAck) {  // a spoiled byte is no acknowledge
                acked = true;
            } else {
                // Whatever else the target sent goes with the line opened afresh.
                (void)line.open(*port);
            }
        }
        // The next attempt starts 0.1 s after this one started.
        attempt = wait_since(attempt, kSpacing);
    } while (!acked && TimeDiff(start, attempt) < kTimeout);
    if (acked) {
        if (debug > 0)
            platform::conPrintf("\n... Received Acknowledge %2X Hex ...",
                                static_cast<unsigned>(static_cast<unsigned char>(answer)));
        return 1;
    }
    if (debug > 0) platform::conPrintf("\n... Startup time out: no good acknowledge.\n");
    return 0;
}
