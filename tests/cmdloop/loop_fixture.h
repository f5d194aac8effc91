// A command loop run against the fake terminal and the fake target: the test scripts the
// operator's lines and keys, runs cmdLoop to the end of the script, and reads the screens
// that stood whenever the loop asked for a line or waited for a key.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdloop/cmdloop.h"
#include "frame/args.h"
#include "support/fake_link.h"
#include "support/fake_terminal.h"

namespace test {

// The 25 rows of the screen model, trailing blanks removed.
using Screen = std::vector<std::string>;

// Where the screen model shows reverse video: per row an 'R' for each reverse cell and a
// blank for every other, trailing blanks removed.
inline Screen reverseCells() {
    Screen s;
    for (int r = 0; r < platform::kScreenRows; ++r) {
        std::string row;
        for (int c = 0; c < platform::kScreenCols; ++c)
            row += platform::screenCell(r, c).attr == platform::kReverseAttr ? 'R' : ' ';
        row.erase(row.find_last_not_of(' ') + 1);
        s.push_back(row);
    }
    return s;
}

// Keeps the screen at every line read and every key wait.
class RecordingTerminal : public FakeTerminal {
  public:
    platform::Key readKey() override {
        atKey.push_back(snapshot());
        reverseAtKey.push_back(reverseCells());
        return FakeTerminal::readKey();
    }
    bool readLine(char* buf, std::size_t size) override {
        atLine.push_back(snapshot());
        reverseAtLine.push_back(reverseCells());
        return FakeTerminal::readLine(buf, size);
    }
    // Types `lines` and ends the input. A line that starts with '\a' is one key (its second
    // character) instead, for a key wait.
    void script(const std::vector<std::string>& lines) {
        for (const std::string& l : lines) {
            if (l.size() == 2 && l[0] == '\a')
                addKey(l[1]);
            else
                addLine(l);
        }
        endInput();
    }
    Screen snapshot() const {
        Screen s;
        for (int r = 0; r < platform::kScreenRows; ++r) s.push_back(rowText(r));
        return s;
    }
    std::vector<Screen> atKey;          // before each key wait
    std::vector<Screen> atLine;         // before each line read
    std::vector<Screen> reverseAtKey;   // reverseCells() before each key wait
    std::vector<Screen> reverseAtLine;  // reverseCells() before each line read
};

class LoopTest : public ::testing::Test {
  protected:
    static constexpr const char* kHeading = "QUENDAR  test board";

    // Types `lines` (see RecordingTerminal::script) and runs the loop.
    std::int16_t run(const std::vector<std::string>& lines, std::int16_t diag = -1) {
        term.script(lines);
        return cmdLoop(kHeading, 0, "", &status, &args.mem, &args.eepBlks, &args.fNames,
                       &args.comments, diag);
    }
    // The screen when the loop asked for its n-th line (0 the first command).
    const Screen& beforeLine(std::size_t n) const { return term.atLine.at(n); }
    // Packets of one command number the target received.
    std::vector<SentPacket> sent(int command) const {
        std::vector<SentPacket> out;
        for (const SentPacket& p : link.sent)
            if (p.command() == command) out.push_back(p);
        return out;
    }
    void addBlock(std::uint32_t start, std::uint32_t end, std::int16_t width) {
        args.mem.mem[args.mem.nBlocks++] = MEM_BLOCK{start, end, width, 0};
    }

    RecordingTerminal term;
    FakeLink link;
    OFP_STATUS status{};
    ARGS args{};
};

}  // namespace test
