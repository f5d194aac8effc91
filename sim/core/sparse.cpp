/*
 * Splits an offset into a page number (offset / kSparsePage) and a place in that page. Only a set
 * allocates a page; a read takes an absent one as all fill bytes.
 */
#include "sim/core/sparse.h"

#include <algorithm>
#include <cstring>

namespace qsim {

void sparseSet(SparseBytes& s, std::uint64_t offset, std::uint8_t value) {
    auto [it, fresh] = s.pages.try_emplace(offset / kSparsePage);
    // A new page starts zeroed, so it takes the fill byte before the write.
    if (fresh) it->second.fill(s.fill);
    it->second[offset % kSparsePage] = value;
}

void sparseRead(const SparseBytes& s, std::uint64_t offset, std::uint8_t* out, std::size_t n) {
    while (n > 0) {
        std::size_t at = offset % kSparsePage;
        // Stops at the page edge: 10 bytes from 4090 come as 6, then 4.
        std::size_t run = std::min(n, kSparsePage - at);
        auto it = s.pages.find(offset / kSparsePage);
        if (it == s.pages.end())
            std::memset(out, s.fill, run);
        else
            std::memcpy(out, it->second.data() + at, run);
        out += run;
        offset += run;
        n -= run;
    }
}

void sparseClear(SparseBytes& s, std::uint64_t from, std::uint64_t to) {
    auto it = s.pages.lower_bound(from / kSparsePage);
    while (it != s.pages.end() && it->first * kSparsePage < to) {
        std::uint64_t base = it->first * kSparsePage;
        // Clearing 4000 to 8200 refills the end of page 0, erases page 1 and refills 8 bytes of
        // page 2.
        std::uint64_t lo = std::max(from, base), hi = std::min(to, base + kSparsePage);
        if (lo == base && hi == base + kSparsePage) {
            it = s.pages.erase(it);
            continue;
        }
        std::fill(it->second.begin() + (lo - base), it->second.begin() + (hi - base), s.fill);
        ++it;
    }
}

}  // namespace qsim
