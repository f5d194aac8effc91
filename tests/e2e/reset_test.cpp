// quendar resetting a board held in reset before its wake-up: the steps of --reset through an
// RFC 2217 server (pyserial's PortManager) that turns SET-CONTROL into quendar-sim's inputs,
// --reset-command writing into the simulator's control FIFO, --after, and burn-many with a
// reset per board. The simulator's trace shows each step, its order and its time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "board/packet.h"
#include "e2e_support.h"
#include "support/images.h"
#include "support/rfc2217_server.h"

namespace {

// A line of the trace that tells a reset, an input's change or the wake-up, with its time
// when it has one (-1 otherwise).
struct Event {
    std::string what;  // the line without its " ms=T"
    double ms;
};

// The resets, the input changes, the answered patterns and the handshake's answers of a
// trace, in order; the packets and the ignored patterns are left out.
std::vector<Event> eventsIn(const std::string& trace) {
    static const std::regex time(" ms=([0-9.]+)");
    std::vector<Event> events;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        const bool kept = line.rfind("in ", 0) == 0 || line.rfind("reset ", 0) == 0 ||
                          line.rfind("tx hs ", 0) == 0 ||
                          (line.rfind("rx CXCXC", 0) == 0 && line.find("ignored=") == line.npos);
        if (!kept) continue;
        std::smatch m;
        double ms = -1;
        if (std::regex_search(line, m, time)) {
            ms = std::stod(m[1]);
            line = m.prefix().str() + m.suffix().str();
        }
        events.push_back({line, ms});
    }
    return events;
}

std::vector<std::string> whatOf(const std::vector<Event>& events) {
    std::vector<std::string> what;
    for (const Event& e : events) what.push_back(e.what);
    return what;
}

// The trace's lines from the last that begins with `prefix` on ("" when none does).
std::string traceFrom(const std::string& trace, const std::string& prefix) {
    const std::size_t at = trace.rfind("\n" + prefix, trace.size());
    return at == std::string::npos ? "" : trace.substr(at + 1);
}

std::string image(const test::TempDir& dir) {
    const std::string path = dir.path("prog.bin");
    test::writeImage(path, test::burnImage(300), false);
    return path;
}

// A board held in reset from its start, its reset input `resetOn` (set through its control
// FIFO), and an RFC 2217 server in front of it.
class ResetThroughAServer : public testing::Test {
  protected:
    void SetUp() override {
        const std::string missing = test::rfc2217ServerMissing();
        if (!missing.empty()) GTEST_SKIP() << missing;
    }
    void start(const std::string& resetOn) {
        sim = std::make_unique<e2e::Sim>(
            dir.path(), std::vector<std::string>{"--held", "--control", dir.path("control"),
                                                 "--reset-on", resetOn});
        ASSERT_TRUE(sim->ok()) << sim->error();
        server =
            std::make_unique<test::Rfc2217Server>(dir.path(), sim->line(), dir.path("control"));
        ASSERT_TRUE(server->ok()) << server->log();
    }
    void TearDown() override { server.reset(); }

    test::TempDir dir;
    std::unique_ptr<e2e::Sim> sim;
    std::unique_ptr<test::Rfc2217Server> server;
};

// The board sees each step after the server and the control FIFO passed it on, so a gap may
// look shorter by their jitter; a step that did not wait shows none of its time.
constexpr double kDeliveryJitterMs = 20;

struct StepsCase {
    const char* name;
    const char* resetOn;
    const char* sequence;
    std::vector<std::string> events;  // the trace's events from the start to the wake-up
    std::vector<int> waits;           // at least this many ms from event i to event i + 1
};

class ResetSteps : public ResetThroughAServer, public testing::WithParamInterface<StepsCase> {};

TEST_P(ResetSteps, ReachTheBoardInOrderWithTheirWaitsBeforeTheWakeUp) {
    const StepsCase& c = GetParam();
    start(c.resetOn);
    const e2e::Run r =
        e2e::runQuendar({"-l" + server->url(), "--reset", c.sequence, "-q", "-p" + image(dir)});
    EXPECT_EQ(r.status, 0) << r.err << server->log();
    const std::vector<Event> events = eventsIn(sim->trace());
    ASSERT_EQ(whatOf(events), c.events) << sim->trace();
    for (std::size_t i = 0; i < c.waits.size(); ++i)
        EXPECT_GE(events[i + 1].ms - events[i].ms, c.waits[i] - kDeliveryJitterMs)
            << events[i + 1].what;
    EXPECT_EQ(sim->received().back().command, BURN_LAST);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ResetSteps,
    testing::Values(
        StepsCase{"rts_pulse",
                  "rts",
                  "rts,wait:100,-rts",
                  {"in rts=1", "in rts=0", "reset by=rts", "rx CXCXC", "tx hs bytes=06"},
                  {100, 0, 0}},
        // The last wait stands between the release and the first pattern.
        StepsCase{"dtr_pulse_and_settle",
                  "dtr",
                  "dtr,wait:60,-dtr,wait:150",
                  {"in dtr=1", "in dtr=0", "reset by=dtr", "rx CXCXC", "tx hs bytes=06"},
                  {60, 0, 150}},
        StepsCase{"break_held",
                  "break",
                  "break:250",
                  {"in break=1", "in break=0", "reset by=break", "rx CXCXC", "tx hs bytes=06"},
                  {250, 0, 0}},
        // A line that is not the reset input changes alone; a setting the line has already
        // changes nothing.
        StepsCase{
            "other_lines_first",
            "rts",
            "dtr,-rts,rts,wait:80,-rts",
            {"in dtr=1", "in rts=1", "in rts=0", "reset by=rts", "rx CXCXC", "tx hs bytes=06"},
            {0, 80, 0, 0}}),
    [](const testing::TestParamInfo<StepsCase>& i) { return std::string(i.param.name); });

// Nothing resets the board: the server sets no line of its own, and the wake-up fails as it
// does against a board nobody resets.
TEST_F(ResetThroughAServer, AHeldBoardWithoutAResetFailsItsWakeUp) {
    start("rts");
    const e2e::Run r = e2e::runQuendar({"-l" + server->url(), "-q", "-p" + image(dir)});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("...Exit: failed start-up handshake ...\n", 0), 0u) << r.err;
    const std::string trace = sim->trace();
    EXPECT_NE(trace.find("rx CXCXC ignored=held"), std::string::npos) << trace;
    EXPECT_TRUE(eventsIn(trace).empty()) << trace;
    EXPECT_TRUE(sim->received().empty());
}

// --after reset runs the steps again once the burn is done: the board is held and released
// after its last packet.
TEST_F(ResetThroughAServer, AfterResetRunsTheStepsAgainAfterTheBurn) {
    start("rts");
    const e2e::Run r = e2e::runQuendar({"-l" + server->url(), "--reset", "rts,wait:50,-rts",
                                        "--after", "reset", "-q", "-p" + image(dir)});
    EXPECT_EQ(r.status, 0) << r.err;
    // The reset before the wake-up, then the one --after asked for.
    EXPECT_TRUE(sim->traceShows("reset by=rts", 5, 2)) << sim->trace();
    const std::string trace = sim->trace();
    const std::string afterBurn =
        traceFrom(trace, "rx " + std::to_string(sim->received().size()) + " ");
    EXPECT_NE(afterBurn.find("BURN_LAST"), std::string::npos) << trace;
    const std::vector<Event> events = eventsIn(afterBurn);
    ASSERT_EQ(whatOf(events), (std::vector<std::string>{"in rts=1", "in rts=0", "reset by=rts"}))
        << trace;
    EXPECT_GE(events[1].ms - events[0].ms, 50 - kDeliveryJitterMs);
}

// The reset command writes into the control FIFO of a board behind no server.
class ResetCommand : public testing::Test {
  protected:
    void start() {
        sim = std::make_unique<e2e::Sim>(
            dir.path(), std::vector<std::string>{"--held", "--control", dir.path("control")});
        ASSERT_TRUE(sim->ok()) << sim->error();
    }
    std::string command() const { return "echo reset > '" + dir.path("control") + "'"; }

    test::TempDir dir;
    std::unique_ptr<e2e::Sim> sim;
};

TEST_F(ResetCommand, WakesAHeldBoard) {
    start();
    const e2e::Run r =
        e2e::runQuendar({"-l" + sim->line(), "--reset-command", command(), "-p" + image(dir)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Burn complete"), std::string::npos) << r.out;
    EXPECT_EQ(whatOf(eventsIn(sim->trace())),
              (std::vector<std::string>{"reset by=command", "rx CXCXC", "tx hs bytes=06"}))
        << sim->trace();
}

struct AfterCase {
    const char* after;
    int lastCommand;                     // the last packet the board received
    std::vector<std::string> afterBurn;  // the events after the burn's last packet
};

class AfterTheBurn : public ResetCommand, public testing::WithParamInterface<AfterCase> {};

TEST_P(AfterTheBurn, ShowsInTheTrace) {
    const AfterCase& c = GetParam();
    start();
    const e2e::Run r = e2e::runQuendar({"-l" + sim->line(), "--reset-command", command(), "--after",
                                        c.after, "-q", "-p" + image(dir)});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<e2e::Received> packets = sim->received();
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets.back().command, c.lastCommand);
    int burnLast = 0;
    for (const e2e::Received& p : packets)
        if (p.command == BURN_LAST) burnLast = p.number;
    const std::string trace = sim->trace();
    EXPECT_EQ(whatOf(eventsIn(traceFrom(trace, "rx " + std::to_string(burnLast) + " "))),
              c.afterBurn)
        << trace;
}

INSTANTIATE_TEST_SUITE_P(Kinds, AfterTheBurn,
                         testing::Values(AfterCase{"boot", BOOT_DEFAULT, {}},
                                         AfterCase{"reset", BURN_LAST, {"reset by=command"}}),
                         [](const testing::TestParamInfo<AfterCase>& i) {
                             return std::string(i.param.after);
                         });

// burn-many resets every board of its list before it burns it: through each board's RFC 2217
// server with --reset, or with a --reset-command that finds the board's FIFO by its line.
TEST(BurnManyReset, ResetsEveryBoardBeforeItsBurn) {
    const std::string missing = test::rfc2217ServerMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    test::TempDir dir;
    std::vector<std::unique_ptr<e2e::Sim>> sims;
    std::vector<std::unique_ptr<test::Rfc2217Server>> servers;
    std::ofstream served(dir.path("served.txt")), direct(dir.path("direct.txt"));
    for (int i = 0; i < 4; ++i) {
        const std::string home = dir.path("board" + std::to_string(i));
        std::filesystem::create_directories(home);
        const std::string link = home + "/line";
        sims.push_back(std::make_unique<e2e::Sim>(
            home, std::vector<std::string>{"--held", "--control", link + ".control", "--reset-on",
                                           "dtr", "--link", link}));
        ASSERT_TRUE(sims.back()->ok()) << sims.back()->error();
        if (i < 2) {
            servers.push_back(std::make_unique<test::Rfc2217Server>(home, link, link + ".control"));
            ASSERT_TRUE(servers.back()->ok()) << servers.back()->log();
            served << servers.back()->url() << "\n";
        } else {
            direct << link << "\n";
        }
    }
    served.close();
    direct.close();
    const std::string prog = image(dir),
                      script = std::string(e2e::sourceDir()) + "/scripts/burn-many.sh";
    const e2e::Run viaServers =
        e2e::runProgram({script, "--quendar", e2e::quendarPath(), dir.path("served.txt"), prog,
                         "-q", "--reset", "dtr,wait:50,-dtr"});
    EXPECT_EQ(viaServers.status, 0) << viaServers.out << viaServers.err;
    const e2e::Run viaCommand = e2e::runProgram(
        {script, "--quendar", e2e::quendarPath(), dir.path("direct.txt"), prog, "-q",
         "--reset-command",
         "echo dtr 1 > \"$QUENDAR_LINE.control\"; echo dtr 0 > \"$QUENDAR_LINE.control\""});
    EXPECT_EQ(viaCommand.status, 0) << viaCommand.out << viaCommand.err;
    for (const auto& sim : sims) {
        const std::string trace = sim->trace();
        EXPECT_EQ(whatOf(eventsIn(trace)),
                  (std::vector<std::string>{"in dtr=1", "in dtr=0", "reset by=dtr", "rx CXCXC",
                                            "tx hs bytes=06"}))
            << trace;
        ASSERT_FALSE(sim->received().empty());
        EXPECT_EQ(sim->received().back().command, BURN_LAST);
    }
}

}  // namespace
