// The command loop's input: the data is what the operator types, lines split at line feeds
// (a key wait takes the next character), run through getInput and every parameter phase
// against a scripted target that acknowledges everything. Data that holds a zero byte is a
// batch file first: the bytes before it are the file the loop starts with (as -b gives it),
// the rest is typed. The clock is a fake one, so WT's seconds pass at once. The program commands
// open image files by name, and a real file that ends early is a fatal end by design: the target
// runs in an empty directory of its own and skips inputs that could name a path elsewhere, and
// inputs with RU, BU or VE, which would open "." or ".." (a directory reads as a file that
// ends at once).
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cmdloop/cmdloop.h"
#include "support/fake_clock.h"
#include "support/fake_link.h"
#include "support/fake_terminal.h"

namespace {

// A target that stops answering at every 1000th packet, so a fill over the whole address
// space ends after a bounded number of packets.
constexpr int kPacketsBetweenSilences = 1000;
constexpr int kSilences = 1000;
constexpr const char* kBatchFile = "fuzz.bat";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    char dir[] = "/tmp/fuzz_cmdloop.XXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (std::memchr(data, '/', size) != nullptr) return -1;
    for (std::size_t i = 0; i + 1 < size; ++i) {
        const char pair[3] = {char(data[i] & ~0x20), char(data[i + 1] & ~0x20), 0};
        if (!std::strcmp(pair, "RU") || !std::strcmp(pair, "BU") || !std::strcmp(pair, "VE"))
            return -1;
    }
    test::FakeTerminal term;
    test::FakeLink link;
    test::FakeClock clock;
    for (int i = 1; i <= kSilences; ++i) link.script[i * kPacketsBetweenSilences] = {};

    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    std::size_t typed = 0;
    if (zero != nullptr) {
        typed = static_cast<std::size_t>(zero - data) + 1;
        std::FILE* f = std::fopen(kBatchFile, "wb");
        if (f == nullptr) std::abort();
        std::fwrite(data, 1, typed - 1, f);
        std::fclose(f);
    }

    std::string line;
    for (std::size_t i = typed; i < size; ++i) {
        if (data[i] == '\n') {
            term.addLine(line);
            line.clear();
        } else {
            line += static_cast<char>(data[i]);
        }
    }
    if (!line.empty()) term.addLine(line);
    term.endInput();

    ARGS args{};
    args.fNames.nNames = 2;
    std::strcpy(args.fNames.name[0], "first.ser");
    std::strcpy(args.fNames.name[1], "second.bin");
    OFP_STATUS status{};
    status.width = 4;
    status.start = 0x400000;
    cmdLoop("QUENDAR fuzz", zero != nullptr ? 1 : 0, kBatchFile, &status, &args.mem, &args.eepBlks,
            &args.fNames, &args.comments, -1);
    return 0;
}
