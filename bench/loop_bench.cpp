// The command loop's benchmark, measured in one run against quendar-sim --pace:
//   (a) RM of 64 words, FM of 64K words and DS: elapsed time of the operation over the
//       line-time bound of its packets (bytes both ways at 11 bits a byte, 115200 bit/s)
//   (b) the bytes written to the terminal for a whole HE screen and a whole RM screen over
//       the characters visible on them
//
//   bench_loop [--rounds N]     (default 5: RM and DS are timed N times, the fastest counts)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "bench_support.h"
#include "board/query.h"
#include "cmdloop/commands.h"
#include "cmdloop/loopstate.h"
#include "frame/screenio.h"
#include "frame/startup.h"
#include "link/comm.h"
#include "platform/screen.h"
#include "platform/terminal.h"

namespace {

constexpr const char* kProgram = "bench_loop";
constexpr double kSecondsPerByte = 11.0 / 115200.0;

[[noreturn]] void fail(const std::string& why) {
    bench::fail(kProgram, why);
}

// An 80x25 terminal that counts the bytes drawn on it; it has no keys.
class CountingTerminal : public platform::Terminal {
  public:
    CountingTerminal() { platform::setTerminal(this); }
    ~CountingTerminal() override { platform::setTerminal(nullptr); }
    std::size_t bytes = 0;

    bool outputIsTerminal() override { return true; }
    bool errorIsTerminal() override { return true; }
    bool inputIsTerminal() override { return true; }
    bool size(int& rows, int& cols) override {
        rows = platform::kScreenRows;
        cols = platform::kScreenCols;
        return true;
    }
    void write(int /*fd*/, const char* /*data*/, std::size_t n) override { bytes += n; }
    bool keyWaiting() override { return true; }
    int keyFd() override { return -1; }
    platform::Key readKey() override { return {-1, false}; }
    bool readLine(char* /*buf*/, std::size_t /*size*/) override { return false; }
    bool echoesLines() override { return false; }
    bool editsLines() override { return false; }
    void restore() override {}
    void suspend() override {}
    void resume() override {}
    void watchResize(void (*)()) override {}
};

// Times `operation` `rounds` times; the fastest run, and the line-time bound of the packets
// named `commands` that one run sent (from the growth of the trace).
struct Timing {
    double elapsed, bound;
    int packets;
};
Timing timed(const bench::Sim& sim, const char* commands, int rounds,
             const std::function<void()>& operation) {
    int before = 0;
    long long bytesBefore = bench::lineBytes(sim.trace, commands, before);
    double fastest = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const double t0 = bench::now();
        operation();
        fastest = std::min(fastest, bench::now() - t0);
    }
    int after = 0;
    const long long bytesAfter = bench::lineBytes(sim.trace, commands, after);
    const int packets = (after - before) / rounds;
    return {fastest, double(bytesAfter - bytesBefore) / rounds * kSecondsPerByte, packets};
}

void report(const char* what, const Timing& t) {
    std::printf(
        "(a) %-18s elapsed %8.4f s / line-time bound %8.4f s (%d packets) = %.4f   "
        "(target <= 1.02)\n",
        what, t.elapsed, t.bound, t.packets, t.elapsed / t.bound);
}

// Characters other than blanks on the screen model.
int visibleCharacters() {
    int n = 0;
    for (int r = 0; r < platform::kScreenRows; ++r) {
        for (int c = 0; c < platform::kScreenCols; ++c) n += platform::screenCell(r, c).ch != ' ';
    }
    return n;
}

// Bytes that reached the terminal for drawing a screen from a blank one, over its characters.
void screenCost(CountingTerminal& term, const char* what, const std::function<void()>& draw) {
    clearScreen(7);
    platform::screenFlush(false);
    term.bytes = 0;
    draw();
    platform::screenFlush(false);
    const std::size_t bytes = term.bytes;
    const int visible = visibleCharacters();
    std::printf("(b) %-18s %5zu bytes written / %4d characters visible = %.3f   (target <= 2)\n",
                what, bytes, visible, double(bytes) / visible);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else
            fail(std::string("unknown option ") + argv[i]);
    }
    std::string dir = (std::filesystem::temp_directory_path() / "quendar-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) fail("mkdtemp");

    CountingTerminal term;
    bench::Sim sim(kProgram, QUENDAR_SIM_BIN, dir, {"--pace"});
    bench::connect(kProgram, sim, dir);

    OFP_STATUS status{};
    ARGS args{};
    if (!GetStatus(&status, sizeof status, -1)) fail("no status record");
    seedMemMap(&args.mem, &status);
    LoopInput input;
    LOOP_STATE st(input);
    st.heading = "QUENDAR bench";
    st.status = &status;
    st.mem = &args.mem;
    st.eepBlks = &args.eepBlks;
    st.fn = &args.fNames;
    st.cm = &args.comments;

    int rows = 0, cols = 0;
    if (!platform::screenTakeOver(rows, cols)) fail("the screen model refused the terminal");
    std::printf("command loop operations on a paced line\n");
    st.examineAddress = 0x809800;
    st.examineCount = 64;
    report("RM of 64 words", timed(sim, "READ_MEMORY", rounds, [&] { readMemoryOperation(st); }));
    st.fillAddressStart = 0x809800;
    st.fillAddressEnd = 0x809800 + 0xFFFF;
    st.data = 0x5A5A5A5A;
    report("FM of 64K words", timed(sim, "WRITE_MEMORY", 1, [&] { fillMemoryOperation(st); }));
    report("DS", timed(sim, "GET_STATUS", rounds, [&] { showStatusOperation(st); }));

    screenCost(term, "HE screen", [&] { helpParams(st); });
    screenCost(term, "RM screen", [&] {
        print(st.heading, 0, 10, 7);
        print("Enter Command :", 3, 0, 7);
        readMemoryOperation(st);
    });

    Reset_IO(0);
    std::filesystem::remove_all(dir);
    return 0;
}
