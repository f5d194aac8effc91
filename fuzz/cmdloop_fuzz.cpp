// The command loop's input: the data is what the operator types, lines split at line feeds
// (a key wait takes the next character), run through getInput and every parameter phase
// against a scripted target that acknowledges everything. The program commands open image
// files by name, and a real file that ends early is a fatal end by design: the target runs in
// an empty directory of its own and skips inputs that could name a path elsewhere, and
// inputs with RU, BU or VE, which would open "." or ".." (a directory reads as a file that
// ends at once).
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "cmdloop/cmdloop.h"
#include "support/fake_link.h"
#include "support/fake_terminal.h"

namespace {

// A target that stops answering at every 1000th packet, so a fill over the whole address
// space ends after a bounded number of packets.
constexpr int kPacketsBetweenSilences = 1000;
constexpr int kSilences = 1000;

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
    for (int i = 1; i <= kSilences; ++i) link.script[i * kPacketsBetweenSilences] = {};

    std::string line;
    for (std::size_t i = 0; i < size; ++i) {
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
    cmdLoop("QUENDAR fuzz", 0, "", &status, &args.mem, &args.eepBlks, &args.fNames, &args.comments,
            -1);
    return 0;
}
