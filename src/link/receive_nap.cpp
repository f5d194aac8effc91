// How a receive of a known count of bytes sleeps while they come.
#include "link/receive_nap.h"

#include <algorithm>

double receiveNap(std::size_t missing, double byteSeconds, bool arrived, double left) {
    // Before the first byte nothing says when the answer starts: the receive waits for it.
    if (!arrived || missing < 2) return 0.0;
    return std::min(static_cast<double>(missing - 1) * byteSeconds, left);
}
