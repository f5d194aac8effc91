// Fuzzes the EEPROM block file reader: the input is the file. The load must stop at its buffer
// and report what it read by the file's length.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "files/eepblks.h"
#include "support/fake_terminal.h"

namespace {

// One file of this process's own, rewritten for every input and removed at the end.
char filePath[] = "/tmp/quendar-eepfuzz-XXXXXX";

void makeFile() {
    const int fd = mkstemp(filePath);
    if (fd < 0) std::abort();
    close(fd);
    std::atexit([] { std::remove(filePath); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static test::FakeTerminal term;  // diagnostics stay in memory
    static const bool made = (makeFile(), true);
    (void)made;
    std::FILE* f = std::fopen(filePath, "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::vector<std::uint8_t> buf(kEepBufBytes);  // exact: overruns show
    std::int16_t got = -1;
    const std::int16_t result = loadEep(filePath, &got, buf.data(), 3);
    const std::size_t dataBytes = size > kEepHeadBytes ? size - kEepHeadBytes : 0;
    const std::size_t want = dataBytes < kEepBufBytes ? dataBytes : kEepBufBytes;
    if (result != (dataBytes > kEepBufBytes ? -3 : 0) || got != std::int16_t(want))
        __builtin_trap();
    term.clearOutput();
    return 0;
}
