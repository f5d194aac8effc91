// The heading and the memory map seeding of the start sequence.
#include "frame/startup.h"

#include <cstdio>

#include "platform/console.h"

namespace {

constexpr char idStr1[] = "V104";
constexpr char idStr2[] = "R1";
constexpr char idStr3[] = "011101";
constexpr char kLicenseLine[] =
    "Copyright (c) 2026 the quendar authors. MIT License: see the LICENSE file; NO WARRANTY.";

// The last address of `bytes` at `width` bytes per address from `start`, in 32 bits with a
// division that drops the remainder. The quotient is formed in 64 bits so that the one
// quotient that does not fit (-2^31 / -1) wraps instead of trapping.
std::uint32_t lastAddress(std::uint32_t start, std::int32_t bytes, std::int32_t width) {
    auto steps = static_cast<std::uint32_t>(static_cast<std::int64_t>(bytes) / width);
    return start + steps - 1u;
}

}  // namespace

void buildHeading(char* heading, const char* header) {
    std::snprintf(heading, kHeadingSize, "%s%s %s%18s%s", header, idStr1, idStr2, "", idStr3);
}

void printVersion() {
    platform::conPrintf("quendar %s %s %s\n%s\n", idStr1, idStr2, idStr3, kLicenseLine);
}

void seedMemMap(MEM_MAP* mem, const OFP_STATUS* status) {
    if (mem->nBlocks != 0 || status->width == 0) return;

    MEM_BLOCK& prom = mem->mem[0];
    prom.startAdd = status->startAddr;
    prom.endAdd = lastAddress(status->startAddr, status->totalBytes, status->width);
    const std::uint32_t regionEnd = status->startAddr | 0xFFFFFu;
    if (prom.endAdd > regionEnd) prom.endAdd = regionEnd;
    prom.width = static_cast<std::int16_t>(status->width & 0xFFFF);
    prom.type = 1;
    mem->nBlocks = 1;

    if (status->dWidth == 0) return;
    MEM_BLOCK& erom = mem->mem[1];
    erom.startAdd = status->dStartAddr;
    erom.endAdd = lastAddress(status->dStartAddr, status->dTotalBytes, status->dWidth);
    erom.width = static_cast<std::int16_t>(status->dWidth & 0xFFFF);
    erom.type = 2;
    mem->nBlocks = 2;
}
