// The operation record end to end: quendar burns, verifies and runs the loop's board
// commands against quendar-sim with --record, and the record file says what it did.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "support/images.h"
#include "support/json_lines.h"
#include "support/temp_files.h"

namespace {

using Json = nlohmann::ordered_json;

// The SHA-256 of `path` as sha256sum gives it.
std::string sha256sum(const std::string& path) {
    const e2e::Run run = e2e::runProgram({"sha256sum", path});
    return run.out.substr(0, 64);
}

// The program checksum of a saved board state, as the record writes it.
std::string checksumOf(const e2e::Sim& sim) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08llx", sim.statusField("checksum"));
    return text;
}

// Reads the child's standard output into `out` until it holds `text`; false after 15 s.
bool readUntil(const e2e::Spawned& child, const std::string& text, std::string& out) {
    pollfd p{child.out, POLLIN, 0};
    while (out.find(text) == std::string::npos) {
        if (poll(&p, 1, 15000) != 1) return false;
        char buf[4096];
        const ssize_t n = read(child.out, buf, sizeof buf);
        if (n <= 0) return false;
        out.append(buf, std::size_t(n));
    }
    return true;
}

// Waits (at most 10 s) until the board has received `packets` burn packets.
bool burnPacketsReach(const e2e::Sim& sim, int packets) {
    for (int i = 0; i < 200; ++i) {
        int burnPackets = 0;
        for (const e2e::Received& r : sim.received()) burnPackets += r.command >= 4;
        if (burnPackets >= packets) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class Record : public ::testing::Test {
  protected:
    // A board of its own in a folder of its own.
    std::unique_ptr<e2e::Sim> board(const std::vector<std::string>& options = {}) {
        const std::string home = dir.path("sim" + std::to_string(++sims_));
        std::filesystem::create_directories(home);
        auto sim = std::make_unique<e2e::Sim>(home, options);
        EXPECT_TRUE(sim->ok()) << sim->error();
        return sim;
    }
    std::string image(std::uint32_t words = 300) {
        const std::string name = dir.path("app.ser");
        test::writeImage(name, test::burnImage(words), true);
        return name;
    }

    test::TempDir dir;
    const std::string record = dir.path("burns.jsonl");

  private:
    int sims_ = 0;
};

// A production station: eight boards burned at once into one record file.
TEST_F(Record, EightConcurrentBurnsGiveEightLinesWithTheImagesDigest) {
    constexpr int kBoards = 8;
    const std::string file = image(2000);
    std::vector<std::unique_ptr<e2e::Sim>> boards;
    for (int i = 0; i < kBoards; ++i) boards.push_back(board());
    std::vector<e2e::Run> runs(kBoards);
    std::vector<std::thread> burns;
    for (int i = 0; i < kBoards; ++i)
        burns.emplace_back([&, i] {
            runs[std::size_t(i)] = e2e::runQuendar(
                {"-l" + boards[std::size_t(i)]->line(), "-q", "-p", file, "--record", record});
        });
    for (std::thread& t : burns) t.join();
    for (const e2e::Run& run : runs) EXPECT_EQ(run.status, 0) << run.err;

    const std::vector<Json> lines = test::jsonLines(record);
    ASSERT_EQ(lines.size(), std::size_t(kBoards)) << e2e::fileText(record);
    const std::string digest = sha256sum(file);
    ASSERT_EQ(digest.size(), 64u);
    for (const auto& sim : boards) {
        sim->stop();
        int found = 0;
        for (const Json& r : lines) {
            if (r["line"] != sim->line()) continue;
            ++found;
            EXPECT_EQ(r["operation"], "burn");
            EXPECT_EQ(r["file"], file);
            EXPECT_EQ(r["sha256"], digest);
            EXPECT_EQ(r["words"], 2000);
            EXPECT_EQ(r["result"], "ok");
            EXPECT_EQ(r["before"]["checksum"], "0x00000000");
            EXPECT_EQ(r["after"]["checksum"], checksumOf(*sim));  // what the board holds
        }
        EXPECT_EQ(found, 1) << sim->line();
    }
}

// A burn that a packet's NAK abandoned is recorded as failed, with the message the operator
// saw, on the command line's road and in the loop.
TEST_F(Record, ANakedBurnIsRecordedAsFailed) {
    const std::string file = image();
    const std::string job = dir.path("job.bat");
    test::writeText(job, "BU " + file + "\n");
    struct Case {
        const char* road;
        const char* fault;  // the first BURN_NEXT: the loop's record asks for the status first
        std::vector<std::string> options;
        std::string result;
    };
    const Case cases[] = {
        {"-p", "nak@3", {"-q", "-p", file}, "Error during burn of file: " + file},
        {"BU", "nak@4", {"-b", job}, "Burn error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        std::remove(record.c_str());
        auto sim = board({"--fault", c.fault});
        std::vector<std::string> args = {"-l" + sim->line(), "--record", record};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const e2e::Run run = e2e::runQuendar(args);
        EXPECT_EQ(run.status, 1) << run.err;
        const std::vector<Json> lines = test::jsonLines(record);
        ASSERT_EQ(lines.size(), 1u) << e2e::fileText(record);
        EXPECT_EQ(lines[0]["operation"], "burn");
        EXPECT_EQ(lines[0]["result"], c.result);
        EXPECT_EQ(lines[0]["sha256"], sha256sum(file));
        EXPECT_TRUE(lines[0]["after"].is_object()) << lines[0];  // the board was asked again
    }
}

// Every loop command that changes or checks the board leaves its line, and only those.
TEST_F(Record, TheLoopRecordsEveryOperationOnTheBoard) {
    const std::string file = image();
    const std::string stored = dir.path("mem.hex");
    const std::string job = dir.path("job.bat");
    test::writeText(job, "BU " + file + "\nVE " + file + "\nDS\nRM 100 4\nRT 1 0 10\nER\n" +
                             "EA 1 0 4 S .blk\nSS 1\nSM 100 13F " + stored + " .\nLM " + stored +
                             " 300\nBO\n");
    auto sim = board();
    const e2e::Run run = e2e::runQuendar({"-l" + sim->line(), "-b", job, "--record", record});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<Json> lines = test::jsonLines(record);
    std::vector<std::string> operations;
    for (const Json& r : lines) {
        operations.push_back(r["operation"]);
        EXPECT_EQ(r["line"], sim->line());
        EXPECT_EQ(r["result"], "ok") << r;
        EXPECT_TRUE(r["before"].is_object()) << r;
    }
    ASSERT_EQ(operations,
              (std::vector<std::string>{"burn", "verify", "ram-test", "erase", "eeprom-save",
                                        "memory-store", "memory-load", "boot"}));
    const Json &burn = lines[0], &verify = lines[1], &erase = lines[3], &save = lines[4];
    EXPECT_EQ(burn["words"], 300);
    EXPECT_EQ(verify["before"]["checksum"], burn["after"]["checksum"]);
    EXPECT_FALSE(verify.contains("after"));
    EXPECT_EQ(erase["before"]["checksum"], burn["after"]["checksum"]);
    EXPECT_EQ(erase["after"]["checksum"], "0x00000000");
    EXPECT_TRUE(lines[2]["file"].is_null());
    // SS names its file itself; the record has its name and what was written, never the
    // file typed last.
    ASSERT_TRUE(save["file"].is_string()) << save;
    EXPECT_NE(save["file"], file);
    EXPECT_TRUE(save["file"].get<std::string>().ends_with(".blk")) << save;
    EXPECT_EQ(save["words"], 4);
    EXPECT_EQ(save["sha256"], sha256sum(save["path"]));
    for (const Json* moved : {&lines[5], &lines[6]}) {
        EXPECT_EQ((*moved)["file"], stored);
        EXPECT_EQ((*moved)["words"], 64);
        EXPECT_EQ((*moved)["sha256"], sha256sum(stored));
    }
    std::filesystem::remove(save["path"].get<std::string>());
}

// A signal that ends a burn still leaves its line: the image's digest and how far it got, or
// a warning when the line cannot be written.
TEST_F(Record, ABurnASignalEndsIsRecordedAsInterrupted) {
    const std::string file = dir.path("big.ser");
    test::writeImage(file, test::burnImage(20000), true);
    struct Case {
        int signal;
        const char* name;
        int status;          // as the shell reports it
        std::string record;  // the record file
    };
    test::SmallFileSystem disk;
    const std::string full = disk.path("burns.jsonl");
    const std::string earlier = "{\"earlier\":\"" + std::string(4000, 'x') + "\"}\n";
    std::vector<Case> cases = {
        {SIGINT, "SIGINT", 1, record},
        {SIGTERM, "SIGTERM", 128 + SIGTERM, record},
    };
    if (disk.mounted()) cases.push_back({SIGTERM, "SIGTERM", 128 + SIGTERM, full});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " into " + c.record);
        std::remove(record.c_str());
        if (c.record == full) {
            // A line there already, nearly a page: the interrupted one finds the rest of that
            // page, less than it needs, and is cut short.
            test::writeText(full, earlier);
            disk.fill();
        }
        auto sim = board({"--pace"});
        e2e::Spawned child;
        ASSERT_TRUE(e2e::spawnProgram(
            {e2e::quendarPath(), "--record", c.record, "-p", file, "-l", sim->line()}, child));
        ASSERT_TRUE(burnPacketsReach(*sim, 4)) << sim->trace();
        ::kill(child.pid, c.signal);
        const e2e::Run run = e2e::collect(child, 10, e2e::Run{-1, "", ""});
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.record == full) {
            EXPECT_NE(
                run.err.find("quendar: warning: the record of the burn was not written to " + full +
                             ": the write failed with errno " + std::to_string(ENOSPC) + "\n"),
                std::string::npos)
                << run.err;
            EXPECT_EQ(e2e::fileText(full), earlier);  // no half line
            continue;
        }
        const std::vector<Json> lines = test::jsonLines(record);
        ASSERT_EQ(lines.size(), 1u) << e2e::fileText(record);
        const Json& r = lines[0];
        EXPECT_EQ(r["operation"], "burn");
        EXPECT_EQ(r["sha256"], sha256sum(file));
        EXPECT_EQ(r["words"], 20000);
        EXPECT_TRUE(r["before"].is_object()) << r;
        EXPECT_FALSE(r.contains("after")) << r;
        // The packet the screen's note names, which the board acknowledged.
        const std::string result = r["result"];
        const std::string prefix = std::string("interrupted by ") + c.name + " after packet ";
        ASSERT_EQ(result.rfind(prefix, 0), 0u) << result;
        EXPECT_NE(run.err.find("burn interrupted after packet " + result.substr(prefix.size())),
                  std::string::npos)
            << run.err;
        EXPECT_GT(r["seconds"].get<double>(), 0.0);
    }
}

// A record file that cannot be opened, or is no regular file (a FIFO would block the run),
// is refused before the board is woken.
TEST_F(Record, ARecordFileThatCannotBeOpenedIsRefusedBeforeTheBoardIsWoken) {
    auto sim = board();
    std::vector<std::pair<std::string, std::string>> names = test::notRegularFiles(dir);
    names.emplace_back(dir.path("no/such/dir/burns.jsonl"), "no such file");
    for (const auto& [name, reason] : names) {
        const e2e::Run run =
            e2e::runQuendar({"-l" + sim->line(), "-q", "-p", image(), "--record", name}, 20);
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_EQ(run.err, "quendar: cannot open the record file " + name + ": " + reason + "\n");
    }
    EXPECT_EQ(sim->trace().find("rx "), std::string::npos) << sim->trace();  // nothing sent
}

// A burn whose line cannot be opened, or whose image ends in the middle of the burn (cut
// while it was read, packet by packet), leaves its line with the message it ended with.
TEST_F(Record, ARunThatEndsBeforeItsBurnDoesLeavesItsLine) {
    const std::string missing = dir.path("no-such-line");
    const e2e::Run run = e2e::runQuendar({"-l" + missing, "-q", "-p", image(), "--record", record});
    EXPECT_EQ(run.status, 1) << run.err;
    std::vector<Json> lines = test::jsonLines(record);
    ASSERT_EQ(lines.size(), 1u) << e2e::fileText(record);
    EXPECT_EQ(lines[0]["result"], "Cannot open serial line " + missing + ": no such device");
    EXPECT_EQ(lines[0]["words"], 300);
    EXPECT_TRUE(lines[0]["before"].is_null());

    std::remove(record.c_str());
    const std::string file = dir.path("big.ser");
    test::writeImage(file, test::burnImage(20000), true);
    auto sim = board({"--pace"});
    e2e::Spawned child;
    ASSERT_TRUE(e2e::spawnProgram(
        {e2e::quendarPath(), "-q", "--record", record, "-p", file, "-l", sim->line()}, child));
    ASSERT_TRUE(burnPacketsReach(*sim, 2)) << sim->trace();
    ASSERT_EQ(::truncate(file.c_str(), 40000), 0);
    const e2e::Run cut = e2e::collect(child, 20, e2e::Run{-1, "", ""});
    EXPECT_EQ(cut.status, 255) << cut.err;
    lines = test::jsonLines(record);
    ASSERT_EQ(lines.size(), 1u) << e2e::fileText(record);
    EXPECT_EQ(lines[0]["result"], "Error - unexpected end of file -1 .");
    EXPECT_EQ(lines[0]["words"], 20000);
    EXPECT_TRUE(lines[0]["before"].is_object()) << lines[0];
    EXPECT_FALSE(lines[0].contains("after")) << lines[0];
}

// A signal while the board is being woken always leaves the burn's line: the image's words
// and digest, no board yet. Many runs, since the signal may land anywhere in the wake-up.
TEST_F(Record, ABurnASignalEndsDuringTheWakeUpLeavesItsLine) {
    const std::string file = image();
    auto sim = board({"--fault", "deaf"});
    const std::string digest = sha256sum(file);
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        std::remove(record.c_str());
        const int signal = i % 2 == 0 ? SIGTERM : SIGINT;
        e2e::Spawned child;
        ASSERT_TRUE(e2e::spawnProgram(
            {e2e::quendarPath(), "--record", record, "-p", file, "-l", sim->line()}, child));
        std::string out;
        ASSERT_TRUE(readUntil(child, "Reset target system now", out)) << out;
        std::this_thread::sleep_for(std::chrono::milliseconds(i * 7 % 50));
        ::kill(child.pid, signal);
        const e2e::Run run = e2e::collect(child, 20, e2e::Run{-1, "", ""});
        EXPECT_EQ(run.status, signal == SIGINT ? 1 : 128 + SIGTERM) << run.err;
        const std::vector<Json> lines = test::jsonLines(record);
        ASSERT_EQ(lines.size(), 1u) << e2e::fileText(record);
        EXPECT_EQ(lines[0]["result"],
                  signal == SIGINT ? "interrupted by SIGINT" : "interrupted by SIGTERM");
        EXPECT_EQ(lines[0]["words"], 300);
        EXPECT_EQ(lines[0]["sha256"], digest);
        EXPECT_TRUE(lines[0]["before"].is_null());
    }
}

// A wake-up that fails after its 10 s: the line's time is when the burn began, and it has the
// image's words.
TEST_F(Record, AFailedWakeUpIsRecordedFromItsBeginning) {
    auto sim = board({"--fault", "deaf"});
    const auto began = std::chrono::system_clock::now();
    const e2e::Run run =
        e2e::runQuendar({"-l" + sim->line(), "-q", "-p", image(), "--record", record}, 30);
    EXPECT_EQ(run.status, 1) << run.err;
    const std::vector<Json> lines = test::jsonLines(record);
    ASSERT_EQ(lines.size(), 1u) << e2e::fileText(record);
    EXPECT_EQ(lines[0]["result"], "...Exit: failed start-up handshake ...");
    EXPECT_EQ(lines[0]["words"], 300);
    std::tm tm{};
    const std::string time = lines[0]["time"];
    ASSERT_NE(strptime(time.c_str(), "%Y-%m-%dT%H:%M:%S", &tm), nullptr) << time;
    const auto recorded = std::chrono::system_clock::from_time_t(timegm(&tm));
    // Within the second the run began, not the 10 s later it gave up.
    EXPECT_LT(std::chrono::abs(recorded - began), std::chrono::seconds(3)) << time;
    EXPECT_GE(lines[0]["seconds"].get<double>(), 9.5);
}

// SIGTERM while a completion's message waits for the operator's key: the operation had
// ended, so its line is that of the finished store, its file and digest with it.
TEST_F(Record, ASignalDuringACompletionsKeyWaitKeepsTheFinishedResult) {
    if (e2e::runProgram({"tmux", "-V"}).status != 0) GTEST_SKIP() << "tmux is not installed";
    auto sim = board();
    const std::string stored = dir.path("mem.hex");
    const std::string pidFile = dir.path("pid");
    e2e::Tmux term(dir.path(""));
    ASSERT_TRUE(term.start("echo $$ > '" + pidFile + "'; exec '" + e2e::quendarPath() + "' -l" +
                           sim->line() + " --record '" + record + "'"));
    ASSERT_TRUE(term.waitFor("Enter Command :", 15)) << term.screen();
    term.keys("SM 100 13F " + stored + " .");
    term.keys("Enter");
    ASSERT_TRUE(term.waitFor("Store memory complete", 15)) << term.screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the operator's wait
    const pid_t pid = std::stoi(e2e::fileText(pidFile));
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(e2e::waitGone(pid, 10));
    const std::vector<Json> lines = test::jsonLines(record);
    ASSERT_EQ(lines.size(), 1u) << e2e::fileText(record);
    EXPECT_EQ(lines[0]["operation"], "memory-store");
    EXPECT_EQ(lines[0]["result"], "ok");
    EXPECT_EQ(lines[0]["file"], stored);
    EXPECT_EQ(lines[0]["sha256"], sha256sum(stored));
    EXPECT_EQ(lines[0]["words"], 64);
    EXPECT_LT(lines[0]["seconds"].get<double>(), 0.3);
}

}  // namespace
