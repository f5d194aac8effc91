// Link start-up through the facade, on a pseudo-terminal and on an installed link.
#include "link/comm.h"

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "link/link.h"
#include "link_fixture.h"
#include "platform/terminal.h"
#include "support/fake_clock.h"
#include "support/fake_link.h"

namespace {

using linktest::Board;

// Checks link start-up and exchange through the facade in two settings. The first fixture works on
// a pseudo-terminal, with a settings file and the device name passed in ARGS, and a Board to
// answer where the handshake is wanted. The second puts a fake link in place of the device and
// counts what is opened, sent and waited for. Where start-up must end the program, a death test
// runs it in a child process and compares exit status and standard error.
class StartUp : public linktest::LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        std::snprintf(a.confFile, sizeof a.confFile, "%s", conf.c_str());
        std::snprintf(a.lineDevice, sizeof a.lineDevice, "%s", pty.slaveName().c_str());
        a.sel_com_port = 1;
        a.debug = -1;
    }
    void TearDown() override {
        LinkTest::TearDown();
        // Some tests never write the file; remove just returns false when there is nothing to
        // delete.
        std::filesystem::remove(conf);
    }

    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before Init_IO reads it.
    void writeConf(const std::string& text) { std::ofstream(conf) << text; }

    // Standard output of the child goes where the death test looks.
    static void consoleToStderr() {
        // With no fake terminal set, the console writes to the real descriptors. Descriptor 1 is
        // then made a copy of 2, because EXPECT_EXIT matches standard error alone.
        platform::setTerminal(nullptr);
        dup2(2, 1);
    }

    ARGS a{};
    // The process id keeps test programs that run at the same time from sharing one file.
    std::string conf = (std::filesystem::temp_directory_path() /
                        ("quendar-comm-" + std::to_string(getpid()) + ".cnf"))
                           .string();
};

// A failed wake-up names the line it tried and where that name came from, for each place a
// name can come from, and what to check.
TEST(WakeUpAdvice, NamesTheLineAndWhereItsNameCameFrom) {
    const std::string conf = (std::filesystem::temp_directory_path() /
                              ("quendar-advice-" + std::to_string(getpid()) + ".cnf"))
                                 .string();
    std::ofstream(conf) << "* the RS422 card\n2E8\n4\n115200\n1\n3\n0\n";
    const std::string missing = "/nonexistent/QUENDAR.CNF";
    struct Case {
        const char* line;
        std::int16_t fromEnv, port;
        std::string confFile;
        std::string tried;
    };
    const Case cases[] = {
        {"/dev/ttyUSB0", 0, 0, missing, "/dev/ttyUSB0, named by -l"},
        {"socket://bench:4001", 1, 0, conf, "socket://bench:4001, named by QUENDAR_LINE"},
        {"", 0, 2, conf, "/dev/ttyS1, the port -s2 chooses"},
        {"", 0, 9, conf, "/dev/ttyS3, the port configuration file " + conf + " chooses"},
        {"", 0, 0, missing,
         "/dev/ttyS0, the default (no -l, -s, QUENDAR_LINE or configuration file " + missing +
             " names a line)"},
        {"/dev/tty\033[2JUSB0", 0, 0, missing, "/dev/tty?[2JUSB0, named by -l"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tried);
        ARGS a{};
        std::snprintf(a.lineDevice, sizeof a.lineDevice, "%s", c.line);
        std::snprintf(a.confFile, sizeof a.confFile, "%s", c.confFile.c_str());
        a.lineFromEnv = c.fromEnv;
        a.sel_com_port = c.port;
        EXPECT_EQ(wakeUpAdvice(&a), "quendar: the wake-up pattern went out on " + c.tried +
                                        "\nquendar: reset the board within 10 s, or name its "
                                        "line with -l\n");
    }
    std::filesystem::remove(conf);
}

TEST_F(StartUp, PromptsKeyWaitAndHandshakeByNoloadAndQuiet) {
    struct Case {
        std::int16_t noload, quiet;
        std::string out;
        bool keyTaken, handshake;
    };
    // NOLOAD 0 brings the handshake whatever QUIET is; the key prompt needs both NOLOAD and QUIET
    // at 0 or, in its other wording, NOLOAD 1 with QUIET 0. Only with both at 1 does the queued
    // key stay unread.
    const Case cases[] = {
        // The handshake reads and drops a key that is not Esc.
        {0, 0, "\nReset target system now ...\n", true, true},
        {0, 1, "", true, true},
        {1, 0, "\nPress any key when ready ...\n", true, false},
        {1, 1, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "NOLOAD " << c.noload << " QUIET " << c.quiet);
        // The terminal lives through all rounds, so output and keys left by the last round must go
        // before new ones are counted.
        term.clearOutput();
        while (term.pending() > 0) (void)platform::readKey();
        term.addKey('k');
        a.NOLOAD = c.noload;
        a.QUIET = c.quiet;
        // The board answers with 0x06, the ASCII ACK, and has to be there before Init_IO, which
        // waits for that answer.
        Board board(pty.master(), [](int) { return std::string("\x06"); });
        EXPECT_EQ(Init_IO(&a), 1);
        EXPECT_EQ(term.out(), c.out);
        EXPECT_EQ(term.pending(), c.keyTaken ? 0u : 1u);
        EXPECT_EQ(board.received().empty(), !c.handshake);
        Reset_IO(0);
    }
}

TEST_F(StartUp, AnyOtherBaudIsReplacedBy115200) {
    // The two files in this test differ only in their third line, 9600 here and 115200 below, so
    // the warning must come from that value.
    writeConf("3F8\n4\n9600\n1\n3\n0\n");
    a.sel_com_port = 0;
    a.NOLOAD = 1;
    a.QUIET = 1;
    ASSERT_EQ(Init_IO(&a), 1);
    EXPECT_EQ(term.err(), "\nCOM Baud changed: 115200\n");  // a warning
    EXPECT_EQ(term.out(), "");
    termios t{};
    // Asking the slave end shows that the new speed was really set on the device and not just
    // announced.
    ASSERT_EQ(tcgetattr(pty.slave(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B115200);
    // Cleared before Reset_IO, so the last check also expects the reset to print nothing on this
    // terminal.
    term.clearOutput();
    Reset_IO(0);
    writeConf("3F8\n4\n115200\n1\n3\n0\n");
    ASSERT_EQ(Init_IO(&a), 1);
    EXPECT_EQ(term.out() + term.err(), "");
}

TEST_F(StartUp, ALineThatCannotBeUsedEndsTheRunBeforeAnythingIsSent) {
    a.NOLOAD = 1;
    a.QUIET = 1;
    std::snprintf(a.lineDevice, sizeof a.lineDevice, "/nonexistent/ttyQ9");
    EXPECT_EXIT(
        {
            consoleToStderr();
            Init_IO(&a);
        },
        ::testing::ExitedWithCode(1),
        "^Cannot open serial line /nonexistent/ttyQ9: no such device\n$");
    // A name from -l or QUENDAR_LINE is shown as the screen shows it.
    std::snprintf(a.lineDevice, sizeof a.lineDevice, "/nonexistent/\x1b]0;t\a");
    EXPECT_EXIT(
        {
            consoleToStderr();
            Init_IO(&a);
        },
        ::testing::ExitedWithCode(1),
        "^Cannot open serial line /nonexistent/\\?\\]0;t\\?: no such device\n$");

    int holder = open(pty.slaveName().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    std::snprintf(a.lineDevice, sizeof a.lineDevice, "%s", pty.slaveName().c_str());
    a.NOLOAD = 0;
    EXPECT_EXIT(
        {
            consoleToStderr();
            Init_IO(&a);
        },
        ::testing::ExitedWithCode(1),
        "^Cannot open serial line " + pty.slaveName() +
            ": busy \\(in use by another program\\)\n$");
    close(holder);
    EXPECT_EQ(pty.drain(0.1), "");  // no pattern went out
}

TEST_F(StartUp, AnIoBaseThatNamesNoDeviceNeedsTheLineOption) {
    writeConf("300\n5\n115200\n1\n3\n0\n");
    a.sel_com_port = 9;
    a.NOLOAD = 1;
    a.QUIET = 1;
    a.lineDevice[0] = '\0';
    EXPECT_EXIT(
        {
            consoleToStderr();
            Init_IO(&a);
        },
        ::testing::ExitedWithCode(1),
        "^No serial line known for I/O base 300: name the device with -l# or QUENDAR_LINE\n$");
    // Named with -l#, the same file's settings are used on that device.
    std::snprintf(a.lineDevice, sizeof a.lineDevice, "%s", pty.slaveName().c_str());
    // The exit above happened in a child process, so this process has not opened anything yet.
    EXPECT_EQ(Init_IO(&a), 1);
}

// The scripted target installed as the link, with Init_IO in the same program: the start-up
// and every exchange reach the fake, and no device is touched (this one does not exist).
class InstalledLink : public ::testing::Test {
  protected:
    InstalledLink() {
        a.sel_com_port = 1;
        a.debug = -1;
        a.NOLOAD = 1;
        a.QUIET = 1;
        std::snprintf(a.lineDevice, sizeof a.lineDevice, "/nonexistent/ttyQ9");
    }

    test::FakeTerminal term;
    test::FakeClock clock;  // the handshake's spacing passes at once
    ARGS a{};
};

TEST_F(InstalledLink, InitIoOpensItWithThePortsSettingsAndTheHandshakeRunsOnIt) {
    struct Case {
        const char* name;
        std::int16_t noload;
        // Keyed by the number of the sent packet, counted from 1: an entry for 2 answers the
        // second pattern.
        std::map<int, std::vector<test::AnswerByte>> script;
        int opens;
        std::size_t patterns;
    };
    const Case cases[] = {
        {"no handshake", 1, {}, 1, 0},
        {"ACK to the first pattern", 0, {{1, {{test::kAckByte, 0.0}}}}, 1, 1},
        // A wrong answer opens the link afresh; the next pattern is acknowledged.
        {"a wrong answer first", 0, {{1, {{'?', 0.0}}}, {2, {{test::kAckByte, 0.0}}}}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Constructing the fake is what installs it, as nothing else passes it to Init_IO. A new
        // one each round starts the counts from zero.
        test::FakeLink fake;
        fake.script = c.script;
        a.NOLOAD = c.noload;
        EXPECT_EQ(Init_IO(&a), 1);
        EXPECT_EQ(fake.opens, c.opens);
        EXPECT_STREQ(fake.port.device, "/nonexistent/ttyQ9");
        EXPECT_EQ(fake.port.baud, 115200u);
        ASSERT_EQ(fake.sent.size(), c.patterns);
        for (const test::SentPacket& p : fake.sent)
            EXPECT_EQ(std::string(p.wire.begin(), p.wire.end()), "CXCXC");
    }
}

TEST_F(InstalledLink, TheFacadeExchangesAndClosesOnItUntilItGoes) {
    {
        // The inner block ends the fake's life before the last checks, which need it gone.
        test::FakeLink fake;
        ASSERT_EQ(Init_IO(&a), 1);
        fake.script[1] = {};  // PING goes unanswered
        const std::uint8_t ping[] = {'P', 'I', 'N', 'G'};
        PutData(ping, sizeof ping);
        ASSERT_EQ(fake.sent.size(), 1u);
        EXPECT_EQ(fake.sent[0].wire, std::vector<std::uint8_t>(ping, ping + sizeof ping));

        fake.arrive({0x12, 0x34}, 0.25);
        std::uint8_t buf[2] = {};
        // The bytes come after 0.25 s, inside the limit of 1 s, so the result is 1; the next call
        // finds nothing left and gives 0 when its limit runs out.
        EXPECT_EQ(GetData(buf, 2, 1.0f), 1);
        EXPECT_EQ(buf[0], 0x12);
        EXPECT_EQ(buf[1], 0x34);
        EXPECT_EQ(GetData(buf, 1, 0.5f), 0);
        // `waits` records the limits asked for, not the time used: the first wait took 0.25 s of
        // its 1 s.
        EXPECT_EQ(fake.waits, (std::vector<float>{1.0f, 0.5f}));
        EXPECT_DOUBLE_EQ(fake.now, 0.75);  // the bytes' arrival, then the whole second wait

        testing::internal::CaptureStderr();
        Reset_IO(0);
        // The one packet is the PING; NOLOAD is 1 here, so no handshake pattern was sent before
        // it.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[link released after 1 packets]\n");
        EXPECT_EQ(fake.resets, 1);
    }
    // Gone, it leaves the local serial device, which is not open: nothing comes.
    EXPECT_EQ(dynamic_cast<test::FakeLink*>(&installedLink()), nullptr);
    char c = 0;
    EXPECT_EQ(GetData(&c, 1, 0.0f), 0);
}

}  // namespace
