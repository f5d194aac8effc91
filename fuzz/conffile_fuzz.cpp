// The port configuration file: the input is the file's contents.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "link/conf.h"
#include "support/fake_terminal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static test::FakeTerminal term;
    term.clearOutput();
    if (size == 0) return 0;  // an empty stream cannot be made from memory
    std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (f == nullptr) return 0;
    COM_PORT_TYPE com{};
    char record[kRecordSize] = "";
    read_rs232_records(f, &com, record);
    std::fclose(f);
    return 0;
}
