// The real quendar-sim, spawned and driven over its pseudo-terminal as the host drives it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/packet.h"
#include "frame/records.h"
#include "sim/client/simclient.h"
#include "test_words.h"

namespace qsim {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string tempPath(const std::string& name) {
    // The process id keeps test runs that go on at the same time out of each other's files. Only
    // the name is made here, so a leftover file from an earlier run may exist.
    return ::testing::TempDir() + "quendar-sim-" + std::to_string(::getpid()) + "-" + name;
}

// One simulator and one client on its line.
class Sim {
  public:
    explicit Sim(std::vector<std::string> args) {
        std::string err;
        started_ = startSim(QUENDAR_SIM_PATH, args, proc_, err);
        // A constructor can't use ASSERT, so a failed start is only noted here and `fd_` stays at
        // -1; the wake() that tests assert first then ends them.
        EXPECT_TRUE(started_) << err;
        if (started_) fd_ = openLine(proc_.path);
    }
    ~Sim() {
        if (fd_ >= 0) ::close(fd_);
        // SIGKILL gives the simulator no chance to tidy up or save. A test that depends on its
        // orderly end has to call stop() and check the result.
        if (proc_.pid >= 0) stopSim(proc_, SIGKILL);
    }
    int fd() const { return fd_; }
    const std::string& path() const { return proc_.path; }
    bool wake() { return wakeTarget(fd_, 3000); }
    // Closes the line and opens it again after `gapMs`, as a new client.
    void reconnect(int gapMs) {
        ::close(fd_);
        ::usleep(useconds_t(gapMs) * 1000);
        fd_ = openLine(proc_.path);
    }
    int stop(int sig = SIGTERM) { return stopSim(proc_, sig); }
    // Sends `packet` and collects what comes back within `ms`.
    Bytes ask(const Bytes& packet, int ms = 300, std::size_t max = 600) {
        // A failed send gives the same empty result as a silent board, so a test that expects
        // silence should also show that the line works.
        if (!sendBytes(fd_, packet.data(), packet.size())) return {};
        return collect(ms, max);
    }
    // Everything that arrives within `ms`, or the first `max` bytes.
    Bytes collect(int ms, std::size_t max = 600) {
        Bytes b(max);
        // Cut to what really came, which may be nothing. The default `max` of 600 is above the
        // longest answer, 1 + 512 bytes, so such a call listens for the full time and also catches
        // bytes that should not have come.
        b.resize(readBytes(fd_, b.data(), max, ms));
        return b;
    }
    // The answer to a query of `answer` bytes: as soon as all of it came.
    Bytes query(const Bytes& packet, std::size_t answer) { return ask(packet, 3000, 1 + answer); }

  private:
    SimProcess proc_;
    bool started_ = false;
    int fd_ = -1;
};

const Bytes kStatusPacket{0xEC, 0xFF, 0xFF, 0xFF, 0x0C, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00};

OFP_STATUS statusOf(const Bytes& answer) {
    OFP_STATUS s{};
    // An answer of any other size gives a record of zeros, which then fails the caller's checks on
    // its fields. Copying avoids reading the record at an odd address, one byte into the buffer.
    if (answer.size() == 97) std::memcpy(&s, answer.data() + 1, sizeof s);
    return s;
}

std::string readFile(const std::string& path) {
    // A file that can't be opened reads as an empty string.
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(SimProgram, WorkedStatusExampleOverTheLine) {
    std::string trace = tempPath("trace");
    Sim sim({"--trace", trace, "--status", "width=1", "--status", "active=-2"});
    ASSERT_TRUE(sim.wake());
    Bytes got = sim.query(kStatusPacket, 96);
    ASSERT_EQ(got.size(), 97u);
    EXPECT_EQ(got[0], ACK);
    OFP_STATUS s = statusOf(got);
    EXPECT_EQ(s.width, 1);
    EXPECT_EQ(s.active, -2);
    // The record begins with a zero-ended string, so its own address can be read as text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s)), "qsim1.0");
    // Stopped before the trace is read, so that the simulator has finished writing it.
    EXPECT_EQ(sim.stop(), 0);
    std::string t = readFile(trace);
    EXPECT_NE(t.find("rx 1 GET_STATUS(8) len=12 blk=0 aux=0x00000000 sum=ok data=\n"
                     "tx 1 bytes=06"),
              std::string::npos)
        << t;
    ::unlink(trace.c_str());
}

TEST(SimProgram, ChecksumFailureGetsNakAndTheNextPacketWorks) {
    Sim sim({});
    ASSERT_TRUE(sim.wake());
    Bytes bad = kStatusPacket;
    bad[7] = 1;  // blockNum changed, checksum not
    // ask() listens for the full 300 ms, so the comparison also proves that nothing follows the
    // NAK.
    EXPECT_EQ(sim.ask(bad), Bytes{NAK});
    EXPECT_EQ(sim.query(kStatusPacket, 96).size(), 97u);
}

TEST(SimProgram, BurnThenVerifyReadsTheSameWords) {
    Sim sim({"--status", "width=1", "--burn-ms", "2"});
    ASSERT_TRUE(sim.wake());
    Bytes image = words(0xFEED0000, 257);
    const int cmds[] = {BURN_FIRST, BURN_NEXT, BURN_LAST};
    for (int i = 0; i < 3; ++i) {
        // 257 words are 1028 bytes, which go as 512, 512 and 4; the minimum keeps the last slice
        // inside the image.
        Bytes data(image.begin() + 512 * i, image.begin() + std::min<long>(512 * (i + 1), 1028));
        // With `max` at 1 the call returns as soon as the ACK is there, and the 1000 ms are only
        // the longest wait.
        EXPECT_EQ(sim.ask(packetBytes(cmds[i], 0, 0, data), 1000, 1), Bytes{ACK});
    }
    OFP_STATUS s = statusOf(sim.query(kStatusPacket, 96));
    EXPECT_EQ(s.active, 1);
    EXPECT_EQ(s.size, 257);
    EXPECT_EQ(s.checksum, s.sChecksum);
    Bytes back;
    // At width 1 each address holds one byte, so 128 words are 512 addresses on. The reads are of
    // 128, 128 and 1 words.
    for (int left = 257, addr = int(s.start); left > 0; left -= 128, addr += 128 * 4 / 1) {
        int n = std::min(left, 128);
        Bytes got = sim.query(packetBytes(READ_MEMORY, n, std::uint32_t(addr)), 4 * n);
        ASSERT_EQ(got.size(), 1u + 4 * n);
        back.insert(back.end(), got.begin() + 1, got.end());
    }
    EXPECT_EQ(back, image);
}

// Each fault is set on packet 2; packet 1 is a plain status query to compare with.
TEST(SimProgram, EveryFaultDoesWhatItSays) {
    struct Case {
        const char* fault;
        int answerMs;  // how long to collect packet 2's answer
        bool (*check)(const Bytes& first, const Bytes& got);
    } cases[] = {
        {"nak@2", 300, [](const Bytes&, const Bytes& g) { return g == Bytes{NAK}; }},
        {"silent@2", 300, [](const Bytes&, const Bytes& g) { return g.empty(); }},
        {"stray@2", 300,
         [](const Bytes& f, const Bytes& g) {
             return g.size() == 98 && g[0] == 0xFF && std::equal(f.begin(), f.end(), g.begin() + 1);
         }},
        {"short@2", 300,
         [](const Bytes& f, const Bytes& g) {
             // 49 of the 97 bytes: the ACK and the first 48 bytes of the record, with nothing
             // after them.
             return g.size() == 49 && std::equal(g.begin(), g.end(), f.begin());
         }},
        // The byte with the parity error, the middle one of the data, cannot cross a
        // pseudo-terminal: it is left out.
        {"corrupt@2", 300,
         [](const Bytes& f, const Bytes& g) {
             Bytes without = f;
             // The ACK is byte 0, so the middle of the 96 data bytes is at 49. The answer comes
             // out one byte short, at 96.
             without.erase(without.begin() + 1 + 48);
             return g == without;
         }},
        {"hangup@2", 300, [](const Bytes&, const Bytes& g) { return g.empty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Sim sim({"--fault", c.fault});
        ASSERT_TRUE(sim.wake());
        Bytes first = sim.query(kStatusPacket, 96);
        ASSERT_EQ(first.size(), 97u);
        // The time has to run out in full: silence and a short answer can only be told from a slow
        // one by waiting.
        EXPECT_TRUE(c.check(first, sim.ask(kStatusPacket, c.answerMs)));
        // Packet 3 is answered again, except after a hang-up, which needs a new handshake.
        if (std::string(c.fault) == "hangup@2") {
            EXPECT_TRUE(sim.ask(kStatusPacket).empty());
            ASSERT_TRUE(sim.wake());
        }
        // The same answer as before the fault, so neither the fault nor a new handshake has
        // changed the board's record.
        EXPECT_EQ(sim.query(kStatusPacket, 96), first);
    }
}

TEST(SimProgram, LateAckComesAfterTwiceTheWait) {
    Sim sim({"--fault", "late@1"});
    ASSERT_TRUE(sim.wake());
    auto t0 = std::chrono::steady_clock::now();
    Bytes early = sim.ask(packetBytes(RUN_PROGRAM, 0, 0x100), 2000);  // RUN_PROGRAM waits 1 s
    EXPECT_TRUE(early.empty());
    // The first 2000 ms brought nothing, so the ACK must come in the 1500 ms after them. That
    // window leaves room for a slow machine without accepting an answer that is missing
    // altogether.
    Bytes got = sim.collect(1500, 1);
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    EXPECT_EQ(got, Bytes{ACK});
    EXPECT_GE(ms, 2000);
}

TEST(SimProgram, HandshakeFaults) {
    {
        Sim sim({"--fault", "deaf"});
        EXPECT_FALSE(wakeTarget(sim.fd(), 500));
    }
    {
        Sim sim({"--fault", "wrong-then-ack"});
        // Sent by hand and not through wake(), so that the answer to each single pattern can be
        // seen: first the wrong byte, then the ACK.
        sendBytes(sim.fd(), "CXCXC", 5);
        EXPECT_EQ(sim.collect(200), Bytes{0xFF});
        sendBytes(sim.fd(), "CXCXC", 5);
        EXPECT_EQ(sim.collect(200), Bytes{ACK});
    }
    {
        Sim sim({"--wake-after", "0.5"});
        auto t0 = std::chrono::steady_clock::now();
        ASSERT_TRUE(sim.wake());
        // Only the lower bound is checked, since a busy machine may take longer; wake() itself
        // gives up after 3 s.
        EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    }
}

TEST(SimProgram, StateSurvivesARestart) {
    std::string state = tempPath("state");
    ::unlink(state.c_str());
    Bytes first;
    {
        Sim sim({"--state", state});
        ASSERT_TRUE(sim.wake());
        // Three words fit in the first packet, but the burn only counts once BURN_LAST has come,
        // here with no data.
        EXPECT_EQ(sim.ask(packetBytes(BURN_FIRST, 0, 0, words(0xAB, 3)), 500, 1), Bytes{ACK});
        EXPECT_EQ(sim.ask(packetBytes(BURN_LAST, 0, 0), 500, 1), Bytes{ACK});
        EXPECT_EQ(sim.ask(packetBytes(WRITE_MEMORY, 0, 0x300, words(0x77, 2)), 500, 1), Bytes{ACK});
        first = sim.query(kStatusPacket, 96);
        // Saved at the burn already: a simulator killed outright keeps the program.
        struct stat st {};
        // Checked while the simulator is still running, so the file can't be the work of its exit.
        EXPECT_EQ(::stat(state.c_str(), &st), 0);
        EXPECT_EQ(sim.stop(SIGTERM), 0);
    }
    {
        Sim sim({"--state", state});
        ASSERT_TRUE(sim.wake());
        // The whole answer is compared, so both checksums have to survive as well, not just the
        // program's number and size.
        EXPECT_EQ(sim.query(kStatusPacket, 96), first);
        Bytes mem = sim.query(packetBytes(READ_MEMORY, 2, 0x300), 8);
        EXPECT_EQ(Bytes(mem.begin() + 1, mem.end()), words(0x77, 2));
        EXPECT_EQ(statusOf(first).active, 1);
    }
    // The unnamed stream is closed at the end of this statement, so the text is in the file before
    // the simulator starts.
    std::ofstream(state) << "garbage\n";
    SimProcess p;
    std::string err;
    EXPECT_FALSE(startSim(QUENDAR_SIM_PATH, {"--state", state}, p, err));
    EXPECT_EQ(readFile(state), "garbage\n");  // a file it cannot read is left alone
    ::unlink(state.c_str());
}

TEST(SimProgram, AClientThatReconnectsFindsTheSameBoard) {
    Sim sim({});
    ASSERT_TRUE(sim.wake());
    EXPECT_EQ(sim.ask(packetBytes(WRITE_MEMORY, 0, 0x42, words(0x99, 1)), 500, 1), Bytes{ACK});
    // Leave with an answer unread, and the exclusive flag set as a client that died would:
    // the next client must see neither.
    sendBytes(sim.fd(), kStatusPacket.data(), kStatusPacket.size());
    // With this flag set, Linux refuses further opens of the terminal to ordinary users, and the
    // flag can outlast the client while the other side stays open.
    ASSERT_EQ(::ioctl(sim.fd(), TIOCEXCL), 0);
    ::usleep(50'000);
    // The 200 ms give the simulator time to notice that the line has closed, throw away the unread
    // answer and clear the flag before the next client opens it.
    sim.reconnect(200);
    EXPECT_TRUE(sim.collect(100).empty());
    int exclusive = -1;
    ASSERT_EQ(::ioctl(sim.fd(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    // Nobody reset the board: it takes packets at once, and a pattern still gets its ACK.
    EXPECT_EQ(sim.query(kStatusPacket, 96).size(), 97u);
    // Sent straight after a packet and without wake(), to see that one pattern alone draws exactly
    // one ACK.
    sendBytes(sim.fd(), "CXCXC", 5);
    EXPECT_EQ(sim.collect(200), Bytes{ACK});
    Bytes mem = sim.query(packetBytes(READ_MEMORY, 1, 0x42), 4);
    EXPECT_EQ(Bytes(mem.begin() + 1, mem.end()), words(0x99, 1));
}

TEST(SimProgram, ServesASerialDevice) {
    int master = -1, slave = -1;
    char name[128] = {};
    // The roles are turned round: the test keeps the master end and plays the host there, while
    // the simulator opens the slave as it would a serial port.
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);  // the simulator opens the device by its name
    SimProcess p;
    std::string err;
    ASSERT_TRUE(startSim(QUENDAR_SIM_PATH, {"--device", name}, p, err)) << err;
    // With --device no terminal of its own is made, so the path it reports is the device it was
    // given.
    EXPECT_EQ(p.path, name);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    EXPECT_TRUE(wakeTarget(master, 3000));
    sendBytes(master, kStatusPacket.data(), kStatusPacket.size());
    Bytes got(97);
    EXPECT_EQ(readBytes(master, got.data(), got.size(), 3000), 97u);
    EXPECT_EQ(got[0], ACK);
    EXPECT_EQ(stopSim(p, SIGTERM), 0);
    ::close(master);
}

TEST(SimProgram, LinkIsMadeAndRemoved) {
    std::string link = tempPath("link");
    Sim sim({"--link", link});
    char target[256] = {};
    // readlink() doesn't end the text with a zero. The zeroed buffer and the one byte held back do
    // that.
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), sim.path());
    EXPECT_EQ(sim.stop(SIGINT), 0);
    struct stat st {};
    // lstat() looks at the link itself; stat() would also fail for a link that is still there but
    // points at nothing.
    EXPECT_NE(::lstat(link.c_str(), &st), 0);
}

// Runs the simulator to its end; its exit status, with what it wrote into *said.
int runStatus(const std::vector<std::string>& args, std::string* said = nullptr) {
    std::string cmd = QUENDAR_SIM_PATH;
    // Single quotes keep the shell from touching spaces and signs in an argument, but an argument
    // must not hold a single quote itself.
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[512];
    // Reads to the end even when nobody wants the text, so that the simulator can't block on a
    // full pipe. The loop ends when the simulator does, so the arguments must be ones that make it
    // exit by itself.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        if (said) said->append(buf, n);
    int rc = ::pclose(p);
    // A run ended by a signal has no exit status and gives -1, which can't be mistaken for 0 or 2.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(SimProgram, ALinkInUseIsRefusedAndAStaleOneReplaced) {
    std::string link = tempPath("busy-link");
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink("/nonexistent/pts/99", link.c_str()), 0);  // left by a killed one
    Sim first({"--link", link});
    char target[256] = {};
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    // The link existed but led nowhere, so it was replaced and now points at this simulator's
    // terminal.
    ASSERT_EQ(std::string(target), first.path());

    std::string said;
    EXPECT_EQ(runStatus({"--link", link}, &said), 2);
    EXPECT_NE(said.find(link + " already points at " + first.path()), std::string::npos) << said;
    // Zeroed again because readlink() writes no closing zero: a shorter target would otherwise
    // keep the tail of the earlier one.
    std::memset(target, 0, sizeof target);
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), first.path()) << "the running one keeps its link";
    ASSERT_TRUE(first.wake());
    EXPECT_EQ(first.stop(SIGTERM), 0);
    struct stat st {};
    // The refused second run didn't take the link over, and the first one still removes it when it
    // ends.
    EXPECT_NE(::lstat(link.c_str(), &st), 0);
}

// Writes `text` into the control FIFO at `path`, as a shell's echo does; false when it could not.
bool writeControl(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool whole = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return whole;
}

TEST(SimProgram, AHeldBoardWakesOnceItsControlFifoResetsIt) {
    const std::string control = tempPath("control"), trace = tempPath("reset-trace");
    ::unlink(control.c_str());
    {
        Sim sim({"--held", "--control", control, "--reset-on", "dtr", "--trace", trace});
        struct stat st {};
        ASSERT_EQ(::lstat(control.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_FALSE(wakeTarget(sim.fd(), 300));
        // One writer after another, a line in two writes: the FIFO never ends for the board.
        ASSERT_TRUE(writeControl(control, "dtr 1\n"));
        ASSERT_TRUE(writeControl(control, "dtr"));
        ASSERT_TRUE(writeControl(control, " 0\n"));
        EXPECT_TRUE(sim.wake());
        EXPECT_EQ(sim.stop(SIGTERM), 0);
        EXPECT_NE(::lstat(control.c_str(), &st), 0) << "removed at the end";
    }
    const std::string text = readFile(trace);
    const std::size_t held = text.find("rx CXCXC ignored=held"), set = text.find("in dtr=1 ms="),
                      cleared = text.find("in dtr=0 ms="), reset = text.find("reset by=dtr ms="),
                      ack = text.find("tx hs bytes=06");
    EXPECT_LT(held, set) << text;
    EXPECT_LT(set, cleared) << text;
    EXPECT_LT(cleared, reset) << text;
    EXPECT_LT(reset, ack) << text;
    ::unlink(trace.c_str());
}

TEST(SimProgram, AControlFifoInUseIsRefusedAndAStaleOneReplaced) {
    const std::string control = tempPath("busy-control");
    ::unlink(control.c_str());
    ASSERT_EQ(::mkfifo(control.c_str(), 0600), 0);  // left by a killed one: nobody reads it
    Sim first({"--held", "--control", control});
    std::string said;
    EXPECT_EQ(runStatus({"--control", control}, &said), 2);
    EXPECT_NE(said.find(control + " is a FIFO that another program reads"), std::string::npos)
        << said;
    ASSERT_TRUE(writeControl(control, "reset\n")) << "the running one keeps its FIFO";
    EXPECT_TRUE(first.wake());
    EXPECT_EQ(first.stop(SIGTERM), 0);

    std::ofstream(control) << "a file\n";
    said.clear();
    EXPECT_EQ(runStatus({"--control", control}, &said), 2);
    EXPECT_NE(said.find(control + " exists and is not a FIFO"), std::string::npos) << said;
    EXPECT_EQ(readFile(control), "a file\n");
    ::unlink(control.c_str());
}

TEST(SimProgram, BadCommandLinesExitWithStatus2) {
    EXPECT_EQ(runStatus({"--help"}), 0);
    for (const auto& args : std::vector<std::vector<std::string>>{{"--nope"},
                                                                  {"--status", "bogus=1"},
                                                                  {"--fault", "nak@x"},
                                                                  {"--latency-ms"},
                                                                  {"--reset-on", "rts"}})
        EXPECT_EQ(runStatus(args), 2) << args[0];
}

}  // namespace
}  // namespace qsim
