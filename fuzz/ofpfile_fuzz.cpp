// Fuzzes the program image reader. The first byte picks the kind (bit 0: raw) and the way the
// file is walked (bit 1: as a load, section by section; else as a burn, to the program
// section); the rest is the file. The reader's fatal end throws here instead of ending the
// process.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "board/ofpfile.h"
#include "board/packet.h"
#include "frame/fatal.h"
#include "support/fake_terminal.h"

namespace {

struct ReaderStopped {};

[[noreturn]] void stopReader(int) {
    throw ReaderStopped{};
}

void walkAsBurn(std::FILE* f) {
    std::uint32_t words = Position_to_OFP_segment(f, 1);
    std::uint8_t data[kPacketDataBytes];
    for (std::uint32_t sent = 0; sent < words && sent < 65536; sent += kPacketDataBytes / 4)
        Read_file_bytes(f, data, kPacketDataBytes);
}

void walkAsLoad(std::FILE* f) {
    std::uint8_t data[kPacketDataBytes];
    for (;;) {
        std::int32_t size = 0, address = 0;
        Read_file_bytes(f, &size, 4);
        if (size <= 0) return;
        Read_file_bytes(f, &address, 4);
        for (std::int64_t left = std::int64_t(size) * 4; left > 0; left -= kPacketDataBytes)
            Read_file_bytes(f, data,
                            std::int16_t(left < kPacketDataBytes ? left : kPacketDataBytes));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static test::FakeTerminal term;  // console text stays in memory
    static const FatalExit defaultExit = setFatalExit(stopReader);
    (void)defaultExit;
    if (size < 1) return 0;
    sel_bin_file = data[0] & 1;
    std::FILE* f =
        size > 1 ? fmemopen(const_cast<std::uint8_t*>(data + 1), size - 1, "r") : std::tmpfile();
    if (!f) return 0;
    try {
        if (data[0] & 2)
            walkAsLoad(f);
        else
            walkAsBurn(f);
    } catch (const ReaderStopped&) {
    }
    std::fclose(f);
    term.clearOutput();
    return 0;
}
