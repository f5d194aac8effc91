// quendar-sim's control input on any byte stream: cut into lines and taken by a board that the
// first byte wires (held or not, which input resets it), with the pattern and a status query
// after each line, so every state the lines reach also meets the line's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/packet.h"
#include "sim/core/control.h"
#include "sim/core/session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    qsim::Board board = qsim::boardDefaults();
    qsim::Session session;
    session.cfg.held = data[0] & 1;
    session.cfg.resetOnInput = data[0] & 2;
    session.cfg.resetInput = qsim::ControlInput((data[0] >> 2) % 3);
    std::int64_t now = 0;
    // A control line's trace is its hex at most, with its name and time.
    auto check = [](const qsim::SessionOutput& o) {
        for (const std::string& l : o.trace)
            if (l.rfind("in ", 0) == 0 && l.size() > 2 * qsim::kMaxControlLine + 32) std::abort();
    };
    const std::uint8_t query[] = {0xEC, 0xFF, 0xFF, 0xFF, 0x0C, 0x00, 0x08, 0, 0, 0, 0, 0};
    qsim::ControlLines cut;
    std::vector<std::string> lines;
    cut.feed(reinterpret_cast<const char*>(data + 1), size - 1, lines);
    // Every state a board reaches by its inputs is a few lines deep: more lines a run only make
    // an input dearer (an input of blank lines took thousands of patterns and queries).
    constexpr std::size_t kLinesARun = 32;
    if (lines.size() > kLinesARun) lines.resize(kLinesARun);
    for (const std::string& line : lines) {
        qsim::SessionOutput o;
        now += 1'000'000;
        qsim::sessionControl(session, board, line, now, o);
        check(o);
        for (std::uint8_t b : {'C', 'X', 'C', 'X', 'C'})
            qsim::sessionByte(session, board, b, now, o);
        for (std::uint8_t b : query) qsim::sessionByte(session, board, b, now += 1000, o);
        check(o);
    }
    return 0;
}
