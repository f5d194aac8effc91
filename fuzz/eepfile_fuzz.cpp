// Fuzzes the EEPROM block file reader: the input is the file. The load must stop at its buffer
// and report what it read by the file's length.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/eepblks.h"
#include "support/fake_terminal.h"
#include "support/temp_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static test::FakeTerminal term;  // diagnostics stay in memory
    // One file for every input, in a directory under $TMPDIR removed at the end of the run.
    static const test::TempDir dir;
    static const std::string filePath = dir.path("fuzz.blk");
    test::writeText(filePath, std::string(reinterpret_cast<const char*>(data), size));
    std::vector<std::uint8_t> buf(kEepBufBytes);  // exact: overruns show
    std::int16_t got = -1;
    const std::int16_t result = loadEep(filePath.c_str(), &got, buf.data(), 3);
    const std::size_t dataBytes = size > kEepHeadBytes ? size - kEepHeadBytes : 0;
    const std::size_t want = dataBytes < kEepBufBytes ? dataBytes : kEepBufBytes;
    if (result != (dataBytes > kEepBufBytes ? -3 : 0) || got != std::int16_t(want))
        __builtin_trap();
    term.clearOutput();
    return 0;
}
