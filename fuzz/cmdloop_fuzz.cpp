// The command loop's input: the data is what the operator types, lines split at line feeds
// (a key wait takes the next character), run through getInput and every parameter phase
// against a small scripted target, for a few hundred of the loop's turns at most. Data that
// holds a zero byte is a batch file first: the bytes before it are the file the loop starts
// with (as -b gives it), the rest is typed. The clock is a fake one, so WT's seconds pass at
// once. The program commands open image files by name, and a real file that ends early is a
// fatal end by design: the target runs in an empty directory of its own, emptied again before
// every input, and skips inputs that could name a path elsewhere, and inputs with RU, BU or
// VE, which would open "." or ".." (a directory reads as a file that ends at once).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "cmdloop/cmdloop.h"
#include "support/fake_clock.h"
#include "support/fake_link.h"
#include "support/fake_terminal.h"
#include "support/temp_files.h"

namespace {

constexpr const char* kBatchFile = "fuzz.bat";

// A target that acknowledges and answers, but stays silent at every 8th packet, so a
// transfer over a wide range ends early through its failure path, and at every packet after
// the 32nd, so no input (a long batch run many times) costs more than a few packets' work.
class FuzzBoard : public test::FakeLink {
  public:
    static constexpr int kPacketsBetweenSilences = 8;
    static constexpr int kPacketBudget = 32;

    void send(const void* buf, std::int16_t nBytes) override {
        ++packets_;
        if (packets_ % kPacketsBetweenSilences == 0 || packets_ > kPacketBudget) return;
        sent.clear();  // nothing reads them back here; keeps the fake's record small
        FakeLink::send(buf, nBytes);
    }

  private:
    int packets_ = 0;
};

// Removes what the last input's commands created (saved files, blocks, batch files).
void emptyWorkingDirectory() {
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        std::error_code ec;
        std::filesystem::remove_all(entry.path(), ec);
        if (ec) std::abort();
    }
}

// The operator of one input: types its lines until the loop has drawn kScreenBudget bytes,
// then stops typing and ends a running batch at its next line, as if its file ended there, so
// no input (MB with a count of thousands, a long batch file) costs more than about a hundred of
// the loop's turns. What the loop draws is counted, not kept: nothing reads it here.
class FuzzOperator : public test::FakeTerminal {
  public:
    static constexpr std::size_t kScreenBudget = 8 * 1024;

    explicit FuzzOperator(LoopInput& input) : input_(input) {}

    void write(int /*fd*/, const char* /*data*/, std::size_t n) override {
        drawn_ += n;
        if (!tired()) return;
        if (input_.batchCount > 1) input_.batchCount = 1;
        if (input_.fpBatch != nullptr) std::fseek(input_.fpBatch, 0, SEEK_END);
    }
    bool keyWaiting() override { return !tired() && FakeTerminal::keyWaiting(); }
    platform::Key readKey() override {
        return tired() ? platform::Key{-1, false} : FakeTerminal::readKey();
    }
    bool readLine(char* buf, std::size_t size) override {
        return !tired() && FakeTerminal::readLine(buf, size);
    }

  private:
    bool tired() const { return drawn_ > kScreenBudget; }
    LoopInput& input_;
    std::size_t drawn_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    static const test::TempDir dir;  // under $TMPDIR, removed at the end of the run
    if (chdir(dir.path().c_str()) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (std::memchr(data, '/', size) != nullptr) return -1;
    for (std::size_t i = 0; i + 1 < size; ++i) {
        const char pair[3] = {char(data[i] & ~0x20), char(data[i + 1] & ~0x20), 0};
        if (!std::strcmp(pair, "RU") || !std::strcmp(pair, "BU") || !std::strcmp(pair, "VE"))
            return -1;
    }
    emptyWorkingDirectory();
    LoopInput input;
    FuzzOperator term(input);
    FuzzBoard board;
    test::FakeClock clock;

    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    std::size_t typed = 0;
    if (zero != nullptr) {
        typed = static_cast<std::size_t>(zero - data) + 1;
        test::writeText(kBatchFile, std::string(reinterpret_cast<const char*>(data), typed - 1));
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
    cmdLoop(input, "QUENDAR fuzz", zero != nullptr ? 1 : 0, kBatchFile, &status, &args.mem,
            &args.eepBlks, &args.fNames, &args.comments, -1);
    return 0;
}
