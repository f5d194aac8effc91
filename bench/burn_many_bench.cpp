// The runner of many boards, scripts/burn-many.sh, against paced quendar-sim boards, as ratios
// measured in one run:
//   (a) elapsed time of N boards burned at once by the runner over that of one board burned by
//       quendar alone (each process has its own line, so the runner must add nothing)
//   (b) one board burned by the runner over the same board burned by quendar alone: what the
//       runner's own start and verdict cost
//   (c) as (a) with boards held in reset, each reset by a --reset-command that writes into its
//       simulator's control FIFO before its wake-up
//
//   bench_burn_many [--boards N] [--words N] [--burn-ms N]   (defaults: 32, 65536 words, 2 ms)
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "support/images.h"

namespace {

constexpr const char* kProgram = "bench_burn_many";

[[noreturn]] void fail(const std::string& why) {
    bench::fail(kProgram, why);
}

// Runs `args` with standard input from /dev/null and standard output into `out`; the elapsed
// seconds, failing the benchmark unless it exits with status 0.
double timedRun(const std::vector<std::string>& args, const std::string& out) {
    const double t0 = bench::now();
    const pid_t pid = bench::spawnProgram(args, out);
    if (pid < 0) fail("cannot run " + args[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) fail("lost " + args[0]);
    const double seconds = bench::now() - t0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(args[0] + " failed; its output is in " + out);
    return seconds;
}

// Paced boards of their own, each in its folder under `dir`; each one's line is also reachable
// as FOLDER/line, and a `held` board's control FIFO is FOLDER/line.control.
std::vector<std::unique_ptr<bench::Sim>> pacedBoards(const std::string& dir, int count, int burnMs,
                                                     bool held = false) {
    std::vector<std::unique_ptr<bench::Sim>> boards;
    for (int i = 0; i < count; ++i) {
        const std::string home = dir + "/board" + std::to_string(i);
        std::filesystem::create_directories(home);
        std::vector<std::string> options{"--pace", "--burn-ms", std::to_string(burnMs), "--link",
                                         home + "/line"};
        if (held) options.insert(options.end(), {"--held", "--control", home + "/line.control"});
        boards.push_back(std::make_unique<bench::Sim>(kProgram, QUENDAR_SIM_BIN, home, options));
    }
    return boards;
}

// The reset command of a held board, which finds its FIFO by the line quendar was given.
constexpr const char* kResetCommand = "echo reset > \"$QUENDAR_LINE.control\"";

// The runner over `lines` with quendar's options `options`; checks that it gave every board its
// "ok" verdict.
double runnerSeconds(const std::string& dir, const std::string& name,
                     const std::vector<std::string>& lines, const std::string& image,
                     const std::vector<std::string>& options = {"-q"}) {
    const std::string list = dir + "/" + name + ".txt", out = dir + "/" + name + ".out";
    {
        std::ofstream f(list);
        for (const std::string& line : lines) f << line << "\n";
    }
    std::vector<std::string> args{QUENDAR_BURN_MANY, "--quendar", QUENDAR_BIN, list, image};
    args.insert(args.end(), options.begin(), options.end());
    const double seconds = timedRun(args, out);
    std::ifstream verdicts(out);
    std::size_t ok = 0;
    for (std::string line; std::getline(verdicts, line);)
        if (line.find("\tok\t") != std::string::npos) ++ok;
    if (ok != lines.size()) fail("the runner did not burn every board; see " + out);
    return seconds;
}

// The lines of `boards` as burn-many lists them.
std::vector<std::string> linesOf(const std::vector<std::unique_ptr<bench::Sim>>& boards) {
    std::vector<std::string> lines;
    for (const auto& b : boards) lines.push_back(b->proc.path);
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    int count = 32;
    std::uint32_t words = 65536;
    int burnMs = 2;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--boards") == 0)
            count = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--words") == 0)
            words = std::uint32_t(std::atol(argv[i + 1]));
        else if (std::strcmp(argv[i], "--burn-ms") == 0)
            burnMs = std::atoi(argv[i + 1]);
        else
            fail(std::string("unknown option ") + argv[i]);
    }
    if (count < 1) fail("--boards needs one board at least");
    std::string dir = (std::filesystem::temp_directory_path() / "quendar-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) fail("mkdtemp");
    const std::string image = dir + "/bench.bin";
    test::writeImage(image, test::burnImage(words), false);

    std::printf("burn of a %u-word program section, paced line, %d ms write time per packet\n",
                unsigned(words), burnMs);
    const std::vector<std::unique_ptr<bench::Sim>> single = pacedBoards(dir + "/one", 2, burnMs);
    const std::vector<std::unique_ptr<bench::Sim>> many = pacedBoards(dir + "/many", count, burnMs);
    const double alone = timedRun({QUENDAR_BIN, "-l" + single[0]->proc.path, "-p" + image, "-q"},
                                  dir + "/alone.out");
    const double atOnce = runnerSeconds(dir, "many", linesOf(many), image);
    const double oneByRunner = runnerSeconds(dir, "one", {single[1]->proc.path}, image);
    std::printf(
        "(a) %d boards at once by burn-many.sh %.3f s / one board by quendar alone %.3f s = "
        "%.4f   (target <= 1.05)\n",
        count, atOnce, alone, atOnce / alone);
    std::printf("(b) one board by burn-many.sh %.3f s / one board by quendar alone %.3f s = %.4f\n",
                oneByRunner, alone, oneByRunner / alone);

    // Held boards, reset through their control FIFOs: named by their links, which the reset
    // command turns into their FIFOs.
    const auto heldOne = pacedBoards(dir + "/held-one", 1, burnMs, true);
    const auto heldMany = pacedBoards(dir + "/held-many", count, burnMs, true);
    auto linkOf = [](const std::string& home) { return home + "/line"; };
    const double resetAlone = timedRun({QUENDAR_BIN, "-l" + linkOf(dir + "/held-one/board0"),
                                        "--reset-command", kResetCommand, "-p" + image, "-q"},
                                       dir + "/reset-alone.out");
    std::vector<std::string> heldLines;
    for (int i = 0; i < count; ++i)
        heldLines.push_back(linkOf(dir + "/held-many/board" + std::to_string(i)));
    const double resetAtOnce = runnerSeconds(dir, "reset-many", heldLines, image,
                                             {"-q", "--reset-command", kResetCommand});
    std::printf(
        "(c) %d held boards reset and burned at once by burn-many.sh %.3f s / one reset and "
        "burned by quendar alone %.3f s = %.4f   (target <= 1.05)\n",
        count, resetAtOnce, resetAlone, resetAtOnce / resetAlone);
    std::filesystem::remove_all(dir);
    return 0;
}
