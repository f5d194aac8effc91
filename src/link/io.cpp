// Byte transfer with time-outs over the serial line driver.
#include "link/io.h"

#include "link/drv.h"
#include "link/receive_nap.h"

namespace {

// Seconds since `start` by the time of day.
float seconds_since(const _dostime_t& start) {
    _dostime_t now;
    _dos_gettime(&now);
    return TimeDiff(start, now);
}

}  // namespace

void RS232_xmit_bytes(const char* xmit_ptr, std::int16_t xmit_length) {
    if (xmit_length > 0) RS232xmt(xmit_length, xmit_ptr);
    if (xmitcnt <= 0) return;
    _dostime_t start;
    _dos_gettime(&start);
    // A device that does not take the bytes in their line time and a second more is stuck.
    const float limit = RS232xmtTime(xmit_length) + 1.0f;
    while (xmitcnt > 0) {
        float elapsed = seconds_since(start);
        if (elapsed >= limit) {
            RS232drop();
            return;
        }
        if (RS232wait(limit - elapsed, false) == 0) return;
    }
}

std::int16_t RS232_rec_bytes(char* rec_ptr, std::int16_t rec_length, float timeout_msec) {
    const float timeout_sec = timeout_msec / 1000.0f;
    if (rec_length <= 0) return 1;
    _dostime_t start;
    _dos_gettime(&start);
    std::int16_t got = 0;
    for (;;) {
        const std::int16_t before = got;
        std::int16_t r = 0;
        while (got < rec_length && (r = RS232rcv(&rec_ptr[got])) == 1) ++got;
        if (r == kRcvLineError) return kRcvLineError;
        if (got == rec_length) return 1;
        const float elapsed = seconds_since(start);
        if (elapsed >= timeout_sec) return 0;
        const double left = timeout_sec - elapsed;
        const double nap =
            receiveNap(std::size_t(rec_length - got), RS232xmtTime(1), got > before, left);
        if (RS232wait(nap > 0.0 ? nap : left, nap == 0.0) == 0) return 0;
    }
}

std::int16_t config_rs232(const COM_PORT_TYPE* com_port) {
    return RS232ini(buf232, buf232 + kRingEntries, com_port->ioport, com_port->intr, com_port->baud,
                    com_port->parity, com_port->data_bits, com_port->stop_bits, com_port->device);
}
