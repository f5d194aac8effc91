// How a receive of a known count of bytes sleeps while they come.
#include "link/receive_nap.h"

#include <algorithm>

double receiveNap(double missingLineSeconds, bool arrived, double left) {
    // Before the first byte nothing says when the answer starts: the receive waits for it.
    if (!arrived || missingLineSeconds <= 0.0) return 0.0;
    return std::min(missingLineSeconds, left);
}
