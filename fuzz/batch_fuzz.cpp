// Batch files: the input is the file's bytes, run as a batch of two passes through the loop's
// input, token by token, until the batch hands back to the keyboard (which has ended). Every
// token fits its buffer and every line the input line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cmdloop/input.h"
#include "support/fake_terminal.h"
#include "support/temp_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static test::FakeTerminal term;
    // One file for every input, in a directory under $TMPDIR removed at the end of the run.
    static const test::TempDir dir;
    static const std::string batchPath = dir.path("fuzz.bat");
    term.clearOutput();
    test::writeText(batchPath, std::string(reinterpret_cast<const char*>(data), size));

    LoopInput input;
    input.startupBatch(batchPath.c_str());
    char token[20];
    input.getInput("Enter Command : ", token, 3);  // "BA"
    if (!input.openBatch()) std::abort();
    input.batchFileActive = 1;
    input.batchCount = 2;
    for (;;) {
        std::size_t length = 0;
        if (!input.getInput("Enter Command : ", token, sizeof token, 3, &length)) break;
        if (std::strlen(token) != std::min(length, sizeof token - 1)) std::abort();
        if (std::strlen(input.input_data) >= kInputLineSize) std::abort();
    }
    if (input.batchFileActive != 0 || input.fpBatch != nullptr) std::abort();
    return 0;
}
