// The operation record's lines and its file, on the fake clock and terminal.
#include "record/oprecord.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "platform/regular_file.h"
#include "support/fake_clock.h"
#include "support/fake_terminal.h"
#include "support/json_lines.h"
#include "support/temp_files.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr char kAbcSha256[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// A board that answered, with `id` as its identification text and `checksum`.
BoardState board(const char* id, std::uint32_t checksum) {
    BoardState b;
    b.answered = true;
    std::memcpy(&b.status, id, std::strlen(id) + 1);
    b.status.checksum = checksum;
    return b;
}

std::vector<std::string> keysOf(const Json& j) {
    std::vector<std::string> keys;
    for (const auto& item : j.items()) keys.push_back(item.key());
    return keys;
}

class OperationRecordTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    test::FakeClock clock;
    test::FakeTerminal term;
    std::string recordPath = dir.path("burns.jsonl");
};

TEST_F(OperationRecordTest, ABurnIsOneLineOfEveryFieldInOrder) {
    const std::string image = dir.path("app.ser");
    test::writeText(image, "abc");
    RecordFile file(recordPath.c_str(), "socket://bench:4000");
    ASSERT_EQ(file.openError(), 0);
    OperationRecord record("burn");
    ASSERT_TRUE(record.recording());
    record.setFile((dir.path(".") + "/./app.ser").c_str());
    record.setWords(300);
    record.setBefore(board("qsim1.0", 0));
    clock.advance(2.0126);
    record.setAfter(board("qsim1.0", 0x5ab2416c));
    EXPECT_TRUE(record.finish(nullptr));

    const std::vector<Json> lines = test::jsonLines(recordPath);
    ASSERT_EQ(lines.size(), 1u);
    const Json& r = lines[0];
    EXPECT_EQ(keysOf(r),
              (std::vector<std::string>{"time", "line", "operation", "file", "path", "sha256",
                                        "words", "before", "after", "result", "seconds"}));
    EXPECT_TRUE(std::regex_match(r["time"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
        << r["time"];
    EXPECT_EQ(r["line"], "socket://bench:4000");
    EXPECT_EQ(r["operation"], "burn");
    EXPECT_EQ(r["file"], dir.path(".") + "/./app.ser");  // as given
    EXPECT_EQ(r["path"], image);                         // absolute, without . steps
    EXPECT_EQ(r["sha256"], kAbcSha256);
    EXPECT_EQ(r["words"], 300);
    EXPECT_EQ(r["before"], (Json{{"loader", "qsim1.0"}, {"checksum", "0x00000000"}}));
    EXPECT_EQ(r["after"], (Json{{"loader", "qsim1.0"}, {"checksum", "0x5ab2416c"}}));
    EXPECT_EQ(r["result"], "ok");
    EXPECT_DOUBLE_EQ(r["seconds"].get<double>(), 2.013);
}

// What the record does not know is null, never left out or made up; only an operation that
// does not change the program has no "after".
TEST_F(OperationRecordTest, WhatIsNotKnownIsNull) {
    const std::string relative = "no-such-image.ser";
    RecordFile file(recordPath.c_str(), "/dev/ttyUSB0");
    {
        OperationRecord erase("erase");
        erase.setBefore(BoardState{});  // the board did not answer
        erase.setAfter(BoardState{});
        erase.finish("Misc - comm error");
    }
    {
        OperationRecord verify("verify");
        verify.setFile(relative.c_str());
        verify.setBefore(board("qsim1.0", 7));
        verify.finish("Verify complete: 2 errors.");
    }
    const std::vector<Json> lines = test::jsonLines(recordPath);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0]["file"].is_null());
    EXPECT_TRUE(lines[0]["path"].is_null());
    EXPECT_TRUE(lines[0]["sha256"].is_null());
    EXPECT_TRUE(lines[0]["words"].is_null());
    EXPECT_TRUE(lines[0]["before"].is_null());
    ASSERT_TRUE(lines[0].contains("after"));
    EXPECT_TRUE(lines[0]["after"].is_null());
    EXPECT_EQ(lines[0]["result"], "Misc - comm error");

    EXPECT_EQ(lines[1]["file"], relative);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(lines[1]["path"], std::string(cwd) + "/" + relative);
    EXPECT_TRUE(lines[1]["sha256"].is_null());  // a file that cannot be read has no digest
    EXPECT_FALSE(lines[1].contains("after"));
    EXPECT_EQ(lines[1]["result"], "Verify complete: 2 errors.");
}

// Names and the board's text are bytes: one that is not UTF-8 still gives a line of JSON.
TEST_F(OperationRecordTest, BytesThatAreNotUtf8StillGiveALineOfJson) {
    const std::string name = dir.path("caf\xe9.ser");
    test::writeText(name, "abc");
    RecordFile file(recordPath.c_str(), "/dev/tty\xff");
    OperationRecord record("run");
    record.setFile(name.c_str());
    record.setBefore(board("q\xfe\x01", 1));
    EXPECT_TRUE(record.finish("Run - comm error"));
    const std::vector<Json> lines = test::jsonLines(recordPath);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["file"], dir.path("caf\xef\xbf\xbd.ser"));
    EXPECT_EQ(lines[0]["sha256"], kAbcSha256);  // the file itself was found by its bytes
    EXPECT_EQ(lines[0]["before"]["loader"], "q\xef\xbf\xbd\x01");
}

TEST_F(OperationRecordTest, WithoutARecordFileNothingIsWrittenAndTheOneBeforeComesBack) {
    {
        OperationRecord record("burn");
        EXPECT_FALSE(record.recording());
        EXPECT_FALSE(record.finish(nullptr));
    }
    EXPECT_EQ(installedRecordFile(), nullptr);
    {
        RecordFile outer(recordPath.c_str(), "outer");
        {
            RecordFile inner(dir.path("inner.jsonl").c_str(), "inner");
            EXPECT_EQ(installedRecordFile(), &inner);
        }
        EXPECT_EQ(installedRecordFile(), &outer);
        OperationRecord record("boot");
        EXPECT_TRUE(record.finish(nullptr));
        EXPECT_FALSE(record.finish(nullptr));  // once
    }
    EXPECT_EQ(installedRecordFile(), nullptr);
    const std::vector<Json> lines = test::jsonLines(recordPath);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["line"], "outer");
    EXPECT_EQ(test::readText(dir.path("inner.jsonl")), "");
}

// The file is added to, never emptied, and made with 0644 less the umask.
TEST_F(OperationRecordTest, TheFileIsAppendedToAndMadeWithTheUmask) {
    struct Case {
        mode_t umask;
        mode_t mode;
    };
    for (const Case c : {Case{022, 0644}, Case{077, 0600}}) {
        const std::string path = dir.path("mode" + std::to_string(c.umask));
        const mode_t before = ::umask(c.umask);
        {
            RecordFile file(path.c_str(), "l");
            OperationRecord("ram-test").finish(nullptr);
        }
        ::umask(before);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.mode);
    }
    test::writeText(recordPath, "{\"earlier\":1}\n");
    {
        RecordFile file(recordPath.c_str(), "l");
        OperationRecord("boot").finish(nullptr);
    }
    const std::vector<Json> lines = test::jsonLines(recordPath);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["earlier"], 1);
    EXPECT_EQ(lines[1]["operation"], "boot");
}

TEST_F(OperationRecordTest, AFileThatCannotBeOpenedIsNotInstalled) {
    RecordFile file(dir.path("missing/burns.jsonl").c_str(), "l");
    EXPECT_EQ(file.openError(), ENOENT);
    EXPECT_EQ(installedRecordFile(), nullptr);
}

TEST_F(OperationRecordTest, WhatIsNotARegularFileIsRefusedWithoutBlocking) {
    for (const auto& [name, reason] : test::notRegularFiles(dir)) {
        RecordFile file(name.c_str(), "l");
        EXPECT_NE(file.openError(), 0) << name;
        EXPECT_STREQ(platform::openProblem(file.openError()), reason.c_str()) << name;
        EXPECT_EQ(installedRecordFile(), nullptr) << name;
    }
}

// A full disk cuts a line short: the part written is taken back, so the file stays JSON Lines
// and the next record after room is made stands on a line of its own; the warning names the
// operation whose line was lost. A signal's handler takes its part back too (its warning goes
// to standard error's descriptor itself: the end-to-end test reads it).
TEST_F(OperationRecordTest, ALineAFullDiskCutsShortIsTakenBackAndNamed) {
    test::SmallFileSystem disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    struct Case {
        const char* how;
        bool interrupted;  // ended by a signal's handler
    };
    for (const Case c : {Case{"finished", false}, Case{"interrupted", true}}) {
        SCOPED_TRACE(c.how);
        const std::string path = disk.path(std::string(c.how) + ".jsonl");
        RecordFile file(path.c_str(), "l");
        ASSERT_EQ(file.openError(), 0);
        OperationRecord("boot").finish(nullptr);
        disk.fill();
        {
            // Longer than the room left in the file's last page: part of it fits.
            OperationRecord lost("memory-store");
            lost.setFile(std::string(6000, 'a').c_str());
            if (c.interrupted) {
                recordInterrupted("SIGTERM", nullptr);
            } else {
                EXPECT_FALSE(lost.finish(nullptr));
            }
        }
        disk.release();
        EXPECT_TRUE(OperationRecord("erase").finish(nullptr));
        if (!c.interrupted) {
            EXPECT_EQ(term.err(),
                      "quendar: warning: the record of the memory-store was not written to " +
                          path + ": " + std::strerror(ENOSPC) + "\n");
        }
        const std::vector<Json> lines = test::jsonLines(path);
        ASSERT_EQ(lines.size(), 2u) << test::readText(path).substr(0, 400);
        EXPECT_EQ(lines[0]["operation"], "boot");
        EXPECT_EQ(lines[1]["operation"], "erase");
    }
}

// Processes sharing one record file never mix their lines, however long a line is.
TEST_F(OperationRecordTest, ProcessesSharingTheFileNeverMixTheirLines) {
    constexpr int kProcesses = 8;
    constexpr int kRecords = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A name of several kilobytes: a line far longer than any stream's buffer.
            const std::string name = dir.path(std::string(3000, char('a' + p)));
            RecordFile file(recordPath.c_str(), "l");
            for (int i = 0; i < kRecords; ++i) {
                OperationRecord record("burn");
                record.setFile(name.c_str());
                record.setWords(std::uint64_t(p));
                record.finish(nullptr);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_EQ(status, 0);
    }
    const std::vector<Json> lines = test::jsonLines(recordPath);
    ASSERT_EQ(lines.size(), std::size_t(kProcesses * kRecords));
    std::vector<int> perProcess(kProcesses);
    for (const Json& r : lines) {
        const int p = r["words"].get<int>();
        ASSERT_TRUE(p >= 0 && p < kProcesses);
        EXPECT_EQ(r["file"], dir.path(std::string(3000, char('a' + p))));
        ++perProcess[std::size_t(p)];
    }
    for (const int n : perProcess) EXPECT_EQ(n, kRecords);
}

}  // namespace

// A signal that ends the program mid-operation still leaves the operation's line: every
// field known then, JSON however odd the names, its result the signal and how far a burn got.
TEST_F(OperationRecordTest, AnInterruptedOperationLeavesOneLineOfValidJson) {
    struct Case {
        const char* signal;
        bool burning;
        const char* result;
    };
    const Case cases[] = {
        {"SIGTERM", true, "interrupted by SIGTERM after packet 5 of 157"},
        {"SIGINT", false, "interrupted by SIGINT"},
    };
    const std::string name = dir.path("a \"quoted\" \\ caf\xe9.ser");
    test::writeText(name, "abc");
    for (const Case& c : cases) {
        const std::string path = dir.path(std::string(c.signal) + ".jsonl");
        RecordFile file(path.c_str(), "/dev/ttyS0");
        OperationRecord record("burn");
        record.setFile(name.c_str());
        record.setWords(20000);
        record.setBefore(board("qsim1.0", 0x1234));
        const BurnPackets burn{5, 157};
        recordInterrupted(c.signal, c.burning ? &burn : nullptr);
        recordInterrupted(c.signal, nullptr);  // the line is written once

        const std::vector<Json> lines = test::jsonLines(path);
        ASSERT_EQ(lines.size(), 1u) << c.signal;
        const Json& r = lines[0];
        EXPECT_EQ(keysOf(r),
                  (std::vector<std::string>{"time", "line", "operation", "file", "path", "sha256",
                                            "words", "before", "result", "seconds"}));
        EXPECT_EQ(r["file"], dir.path("a \"quoted\" \\ caf\xef\xbf\xbd.ser"));
        EXPECT_EQ(r["sha256"], kAbcSha256);
        EXPECT_EQ(r["words"], 20000);
        EXPECT_EQ(r["before"]["checksum"], "0x00001234");
        EXPECT_EQ(r["result"], c.result);
        ASSERT_TRUE(r["seconds"].is_number());
        EXPECT_GE(r["seconds"].get<double>(), 0.0);
        EXPECT_LT(r["seconds"].get<double>(), 60.0);
    }
}

// Once an operation has ended, a signal finds no line of it left to write.
TEST_F(OperationRecordTest, AnEndedOperationLeavesNothingForASignal) {
    RecordFile file(recordPath.c_str(), "l");
    {
        OperationRecord finished("verify");
        finished.finish(nullptr);
        recordInterrupted("SIGTERM", nullptr);
        OperationRecord dropped("erase");  // ended without a line, as by a fatal end's unwinding
    }
    recordInterrupted("SIGTERM", nullptr);
    const std::vector<Json> lines = test::jsonLines(recordPath);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["result"], "ok");
}
