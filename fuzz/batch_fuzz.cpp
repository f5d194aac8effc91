// Batch files: the input is the file's bytes, run as a batch of two passes through the loop's
// input, token by token, until the batch hands back to the keyboard (which has ended). Every
// token fits its buffer and every line the input line.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cmdloop/input.h"
#include "support/fake_terminal.h"

namespace {

char batchName[] = "/tmp/quendar-fuzz-batch-XXXXXX";

void removeBatchFile() {
    std::remove(batchName);
}

// One file for every run, made at the first and removed at the end.
const char* batchPath() {
    static const bool made = [] {
        const int fd = mkstemp(batchName);
        if (fd < 0) std::abort();
        close(fd);
        std::atexit(removeBatchFile);
        return true;
    }();
    (void)made;
    return batchName;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static test::FakeTerminal term;
    term.clearOutput();
    std::FILE* f = std::fopen(batchPath(), "wb");
    if (f == nullptr) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    LoopInput input;
    input.startupBatch(batchPath());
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
