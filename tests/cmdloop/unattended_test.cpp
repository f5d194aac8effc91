// The loop with no one at the keyboard (lines from a pipe or a file): key waits pass without
// taking a line, and the result and the last line on standard error tell whether every
// command worked and which failed first.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "board/packet.h"
#include "loop_fixture.h"
#include "support/temp_files.h"

namespace {

struct UnattendedCase {
    const char* name;
    std::vector<std::string> lines;  // "@" in a line stands for the test's directory
    std::vector<int> commands;       // the packets the target received, in order
    const char* last;                // the last line on standard error; nullptr: none at all
};

std::ostream& operator<<(std::ostream& os, const UnattendedCase& c) {
    return os << c.name;
}

class Unattended : public test::LoopTest, public ::testing::WithParamInterface<UnattendedCase> {
  protected:
    void SetUp() override {
        term.setInputFromFile();
        test::writeText(dir.path("job.bat"), "RM 1000 1\nxx\nMD 5000\n");
        test::writeText(dir.path("sums.hex"), ":0400000001020304FF\n:00000001FF\n");
    }
    std::string placed(std::string text) const {
        for (std::size_t at; (at = text.find('@')) != std::string::npos;)
            text.replace(at, 1, dir.path(""));
        return text;
    }
    std::vector<int> commands() const {
        std::vector<int> c;
        for (const test::SentPacket& p : link.sent) c.push_back(p.command());
        return c;
    }
    test::TempDir dir;
};

TEST_P(Unattended, RunsEveryLineAsWrittenAndTellsTheFirstFailure) {
    const UnattendedCase& c = GetParam();
    std::vector<std::string> lines;
    for (const std::string& l : c.lines) lines.push_back(placed(l));
    const std::int16_t result = run(lines);
    EXPECT_EQ(commands(), c.commands);
    EXPECT_EQ(term.rowText(2), "          Terminated");
    EXPECT_EQ(term.pending(),
              1u);  // every line was read as a line, none by a key wait: the end is left
    if (c.last == nullptr) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(term.err(), "");
        return;
    }
    EXPECT_EQ(result, 1);
    const std::string last = placed(c.last) + "\n";
    ASSERT_GE(term.err().size(), last.size());
    EXPECT_EQ(term.err().substr(term.err().size() - last.size()), last);
    EXPECT_EQ(term.err().find('\n'), term.err().size() - 1) << "one line: " << term.err();
}

const int RM = READ_MEMORY;
const int WM = WRITE_MEMORY;

INSTANTIATE_TEST_SUITE_P(
    Cases, Unattended,
    ::testing::Values(
        UnattendedCase{"AllWork", {"WM 1000 5", "RM 1000 1", "QU"}, {WM, RM}, nullptr},
        // PA, HE's full screen and the diagnostic level's wait before each command.
        UnattendedCase{"KeyWaitsPass",
                       {"PA", "HE", "DL 0", "RM 1000 1", "HE", "DL -1", "RM 1000 1"},
                       {RM, RM},
                       nullptr},
        UnattendedCase{"AFailureInTheMiddle",
                       {"WM 1000 5", "MD 5000", "RM 1000 1"},
                       {WM, RM},
                       "quendar: 1 of 3 commands failed; the first, line 2 of standard input: "
                       "\"MD 5000\": Address not found."},
        UnattendedCase{"AnInvalidCommandAndAnOperationsFailure",
                       {"RM 1000 1", "xx yy", "LM @none.hex 0", "RM 1000 1"},
                       {RM, RM},
                       "quendar: 2 of 4 commands failed; the first, line 2 of standard input: "
                       "\"xx yy\": Invalid command."},
        // Its records are loaded all the same, but the load is not a clean one.
        UnattendedCase{"ALoadWithAWrongChecksum",
                       {"LM @sums.hex 0", "RM 1000 1"},
                       {WM, RM},
                       "quendar: 1 of 2 commands failed; the first, line 1 of standard input: "
                       "\"LM @sums.hex 0\": Load memory complete (1 records with a wrong "
                       "checksum, the first at line 1 of @sums.hex)"},
        UnattendedCase{"TheEndOfInputAtAPrompt",
                       {"RM 1000 1", "WM 1000"},
                       {RM},
                       "quendar: 1 of 2 commands failed; the first, line 2 of standard input: "
                       "\"WM 1000\": input ended at the prompt \"Data (hex): \""},
        UnattendedCase{"ABatchFileThatCannotBeOpened",
                       {"BA @none.bat", "RM 1000 1"},
                       {RM},
                       "quendar: 1 of 2 commands failed; the first, line 1 of standard input: "
                       "\"BA @none.bat\": Error Opening File. (Cannot open @none.bat: no such "
                       "file)"},
        UnattendedCase{"AFailureInABatch",
                       {"BA @job.bat", "RM 1000 1"},
                       {RM, RM},
                       "quendar: 2 of 5 commands failed; the first, line 2 of @job.bat: "
                       "\"xx\": Invalid command."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Unattended, TheStartUpBatchIsNamedAsTheCommandLinesOption) {
    term.endInput();
    const std::string job = dir.path("none.bat");
    EXPECT_EQ(cmdLoop(kHeading, 1, job.c_str(), &status, &args.mem, &args.eepBlks, &args.fNames,
                      &args.comments, -1),
              1);
    EXPECT_EQ(term.err(),
              "quendar: 1 of 1 commands failed; the first, the start-up batch (-b): "
              "\"BA " +
                  job + "\": Error Opening File. (Cannot open " + job + ": no such file)\n");
}

// A batch's line and its name are outside text: the last line shows their control bytes as
// '?', as the screen does, so no escape sequence in them clears the terminal or sets its
// title. A UTF-8 name passes whole.
TEST_F(Unattended, TheLastLineShowsNoControlByteOfABatch) {
    const std::string name = dir.path(
        "j\xc3\xb6"
        "b\x1b]0;t\a.bat");  // jöb, then a title
    test::writeText(name, "xx\x1b[2J\x9b\a\r\n");
    run({"BA " + name});
    EXPECT_EQ(term.err(), "quendar: 1 of 2 commands failed; the first, line 1 of " +
                              dir.path("j\xc3\xb6"
                                       "b?]0;t?.bat") +
                              ": \"xx?[2J??\": Invalid command.\n");
    EXPECT_EQ(term.out().find_first_of("\x1b\a\x9b"), std::string::npos);
}

// With an operator at the keys the key waits take keys and the result stays 0.
TEST(Attended, FailuresKeepTheResultAndSayNothingOnStandardError) {
    test::RecordingTerminal term;
    test::FakeLink link;
    OFP_STATUS status{};
    ARGS args{};
    term.script({"xx", "\ak", "MD 5000", "\ak", "RM 1000 1"});
    EXPECT_EQ(cmdLoop("QUENDAR", 0, "", &status, &args.mem, &args.eepBlks, &args.fNames,
                      &args.comments, -1),
              0);
    EXPECT_EQ(term.atKey.size(), 2u);
    EXPECT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(term.err(), "");
}

}  // namespace
