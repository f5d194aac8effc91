// Batch files: the input is the file's bytes, run as a batch of two passes through the loop's
// input, token by token, until the batch hands back to the keyboard (which has ended). Every
// token fits its buffer and every line the input line.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cmdloop/input.h"
#include "support/fake_terminal.h"
#include "support/temp_files.h"

namespace {

// Short and in the working directory: a batch file's name has a field of its own.
constexpr const char* kBatchFile = "fuzz.bat";

}  // namespace

// One file for every input, in a directory under $TMPDIR removed at the end of the run.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    static const test::TempDir dir;
    if (chdir(dir.path().c_str()) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static test::FakeTerminal term;
    term.clearOutput();
    test::writeText(kBatchFile, std::string(reinterpret_cast<const char*>(data), size));

    LoopInput input;
    input.startupBatch(kBatchFile);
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
