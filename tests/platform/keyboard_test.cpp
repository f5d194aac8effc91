// Keys and lines from a real terminal device (a pseudo-terminal).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/posix_terminal.h"
#include "platform/screen.h"
#include "support/pty.h"

namespace {

using platform::Key;
using platform::PosixTerminal;

class PtyKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        ASSERT_EQ(tcgetattr(pty.slave(), &found), 0);
    }
    // Forks a child whose terminal is the pty's slave, with the loop's screen taken over when
    // `screen` (exit status 4 when it cannot be), that runs `body` and exits with its result;
    // the child's pid (negative when fork failed).
    template <typename Body>
    pid_t childOnPty(bool screen, Body body) {
        const pid_t child = fork();
        if (child == 0) {
            PosixTerminal t(pty.slave(), pty.slave(), pty.slave());
            platform::setTerminal(&t);
            int rows = 0;
            int cols = 0;
            if (screen && !platform::screenTakeOver(rows, cols)) _exit(4);
            _exit(body());
        }
        return child;
    }
    test::Pty pty;
    termios found{};
};

struct KeyCase {
    const char* typed;
    int code;
    bool extended;
};

TEST_F(PtyKeys, EachKeyAndSequenceArrivesAsOneKey) {
    const KeyCase cases[] = {
        {"x", 'x', false},
        {"\033[A", 72, true},
        {"\033[B", 80, true},
        {"\033[D", 75, true},
        {"\033[C", 77, true},
        {"\033OP", 59, true},
        {"\033[15~", 63, true},
        {"\033[24~", 134, true},
        {"\033[5~", 73, true},
        {"\033[1;5C", 77, true},
        {"\033[3;2~", 83, true},
        {"\033[99~", 0, true},
        {"\033[?1;2c", 0, true},
        {"\033x", 0, true},
        // Mouse reports: the raw bytes of a button press behind "ESC [ M", and the SGR form.
        {"\033[M !!", 0, true},
        {"\033[M`\xff\x80", 0, true},
        {"\033[<0;10;5M", 0, true},
    };
    PosixTerminal t(pty.slave(), pty.slave(), pty.slave());
    for (const KeyCase& c : cases) {
        pty.type(c.typed);
        Key k = t.readKey();
        EXPECT_EQ(k.code, c.code) << "typed " << (c.typed + 1);
        EXPECT_EQ(k.extended, c.extended) << "typed " << (c.typed + 1);
    }
    // Nothing of any sequence is left over.
    EXPECT_FALSE(t.keyWaiting());
    t.restore();
}

TEST_F(PtyKeys, LoneEscIsToldFromASequenceByTheGap) {
    PosixTerminal t(pty.slave(), pty.slave(), pty.slave());
    pty.type("\033");
    Key k = t.readKey();
    EXPECT_EQ(k.code, platform::kEscKey);
    EXPECT_FALSE(k.extended);
    pty.type("\033[B");  // and a sequence after it is still one key
    k = t.readKey();
    EXPECT_EQ(k.code, 80);
    EXPECT_TRUE(k.extended);
    t.restore();
}

// Over a slow remote link the bytes of an arrow key come apart; each within the gap of a
// lone Esc, they are still the one key.
TEST_F(PtyKeys, ASequenceWhoseBytesComeApartIsStillOneKey) {
    PosixTerminal t(pty.slave(), pty.slave(), pty.slave());
    std::thread typist([this] {
        for (const char* part : {"\033", "[", "D"}) {
            pty.type(part);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    const Key k = t.readKey();
    typist.join();
    EXPECT_EQ(k.code, 75);
    EXPECT_TRUE(k.extended);
    EXPECT_FALSE(t.keyWaiting());  // nothing of it is left for the next key
    t.restore();
}

TEST_F(PtyKeys, LinesAreCanonicalWithEchoAndCutToFit) {
    PosixTerminal t(pty.slave(), pty.slave(), pty.slave());
    EXPECT_TRUE(t.echoesLines());
    pty.type("hellx\x7fo world\nsecond line that is long\n");
    char buf[100];
    ASSERT_TRUE(t.readLine(buf, sizeof buf));
    EXPECT_STREQ(buf, "hello world");  // the terminal's own line editing
    char small[7];
    ASSERT_TRUE(t.readLine(small, sizeof small));
    EXPECT_STREQ(small, "second");
    EXPECT_NE(pty.drain().find("o world"), std::string::npos);  // echoed by the device
    t.restore();
}

TEST_F(PtyKeys, ModesKeepCtrlCAndAreRestored) {
    PosixTerminal t(pty.slave(), pty.slave(), pty.slave());
    termios now{};
    pollfd p{t.keyFd(), POLLIN, 0};  // key mode from here on: one key makes it ready
    EXPECT_EQ(p.fd, pty.slave());
    pty.type("k");
    EXPECT_EQ(poll(&p, 1, 1000), 1);
    EXPECT_EQ(t.readKey().code, 'k');
    ASSERT_EQ(tcgetattr(pty.slave(), &now), 0);
    EXPECT_TRUE(now.c_lflag & ISIG);
    EXPECT_FALSE(now.c_lflag & (ICANON | ECHO));
    pty.type("line\n");
    char buf[20];
    ASSERT_TRUE(t.readLine(buf, sizeof buf));
    ASSERT_EQ(tcgetattr(pty.slave(), &now), 0);
    EXPECT_TRUE(now.c_lflag & ISIG);
    EXPECT_FALSE(now.c_lflag & ECHO) << "the device echoes only while a line is read";
    t.restore();
    ASSERT_EQ(tcgetattr(pty.slave(), &now), 0);
    EXPECT_EQ(now.c_lflag, found.c_lflag);
}

// Keys typed while no line is read (a wait, a burn) are not echoed where the cursor stands;
// the next line read takes them: a whole line as the program's to show, a part of one shown
// before the device echoes the rest.
TEST_F(PtyKeys, KeysTypedBetweenLinesAreNotEchoedAndJoinTheNextLine) {
    PosixTerminal t(pty.slave(), pty.slave(), pty.slave());
    pty.type("first\n");
    char buf[40];
    ASSERT_TRUE(t.readLine(buf, sizeof buf));
    pty.drain();
    pty.type("DS\nRM 80x\x7f");
    EXPECT_EQ(pty.drain(), "") << "typed during the work of the line before";
    ASSERT_TRUE(t.readLine(buf, sizeof buf));
    EXPECT_STREQ(buf, "DS");
    EXPECT_FALSE(t.echoesLines()) << "the program shows this line itself";
    EXPECT_EQ(pty.drain(), "");
    bool read = false;
    std::thread reader([&] { read = t.readLine(buf, sizeof buf); });
    EXPECT_EQ(pty.drain(1.0), "RM 80") << "the part typed ahead, shown at the prompt";
    pty.type("00 8\n");
    reader.join();
    ASSERT_TRUE(read);
    EXPECT_STREQ(buf, "RM 8000 8");
    EXPECT_TRUE(t.echoesLines());
    EXPECT_EQ(pty.drain(), "00 8\r\n");
    t.restore();
}

// Input the slave has to read, within a second.
bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 1000) == 1;
}

// A key wait that holds what was typed before it takes only a key typed after; the held keys
// come next, ahead of what followed that key, and a wait with nothing held is a plain one.
TEST_F(PtyKeys, HeldKeysWaitBehindTheNextKeyAndComeBackInOrder) {
    PosixTerminal t(pty.slave(), pty.slave(), pty.slave());
    EXPECT_FALSE(t.keyWaiting());  // keys mode, as after the line before
    pty.type("RM 809800 4\n");
    ASSERT_TRUE(readable(pty.slave()));
    t.holdTypedAhead();
    pty.type("\033[Ax");
    const Key k = t.readKey();
    EXPECT_EQ(k.code, 72) << "the arrow typed after the hold, whole";
    EXPECT_TRUE(k.extended);
    char buf[40];
    ASSERT_TRUE(t.readLine(buf, sizeof buf));
    EXPECT_STREQ(buf, "RM 809800 4");
    EXPECT_FALSE(t.echoesLines()) << "a whole line typed ahead is the program's to show";
    EXPECT_EQ(t.readKey().code, 'x') << "what came after the key comes after the held keys";

    t.holdTypedAhead();  // nothing typed ahead
    pty.type("q");
    EXPECT_EQ(t.readKey().code, 'q');
    t.restore();
}

TEST(PipeKeys, EndOfInputEndsLinesAndKeysWithoutBlocking) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "one\r\ntwo", 8), 8);
    close(fds[1]);
    PosixTerminal t(fds[0], 1, 2);
    EXPECT_FALSE(t.echoesLines());
    char buf[20];
    ASSERT_TRUE(t.readLine(buf, sizeof buf));
    EXPECT_STREQ(buf, "one");
    ASSERT_TRUE(t.readLine(buf, sizeof buf));  // a last line without its line feed
    EXPECT_STREQ(buf, "two");
    EXPECT_FALSE(t.readLine(buf, sizeof buf));
    EXPECT_TRUE(t.keyWaiting());
    EXPECT_EQ(t.readKey().code, -1);
    EXPECT_EQ(t.readKey().code, -1);
    close(fds[0]);
}

}  // namespace

namespace {

void restoreAndEnd(int) {
    platform::restoreTerminal();
    _exit(3);
}

// A process that wrote to a terminal and switched it to key mode, ended by a signal: the line
// face ends its line, the screen face hands the screen back; both put the modes back.
TEST_F(PtyKeys, ASignalHandlerPutsModesAndScreenBack) {
    for (bool screen : {false, true}) {
        const pid_t child = childOnPty(screen, [] {
            platform::conPrintf("drawn\n   x");
            platform::keyWaiting();
            signal(SIGTERM, restoreAndEnd);
            raise(SIGTERM);
            return 0;
        });
        ASSERT_GE(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << screen;
        termios now{};
        ASSERT_EQ(tcgetattr(pty.slave(), &now), 0);
        EXPECT_EQ(now.c_lflag, found.c_lflag) << screen;
        std::string shown = pty.drain();
        if (screen) {
            // Plain attributes, the whole screen scrolls again, the cursor shows, standing on
            // a fresh line below the text (the device may turn the line feed into CR LF).
            EXPECT_NE(shown.find("\033[1;25r"), std::string::npos);  // the loop took the screen
            EXPECT_NE(shown.find("\030\033[0m\033[r\033[?25h\033[2;5H\r"), std::string::npos);
        } else {
            EXPECT_EQ(shown, "drawn\r\n   x\r\n");  // a line stream: nothing but the text
        }
        EXPECT_EQ(shown.back(), '\n');
    }
}

}  // namespace

namespace {

// Input from a file: one byte per key wait (an Esc too, sequences are a terminal's), lines
// from the same bytes, and at the end -1 and false at once, every time.
TEST(PipeKeys, KeysAndLinesShareTheInputAndEachKeyIsOneByte) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string input = "y\033[Aline one\nz";
    ASSERT_EQ(write(fds[1], input.data(), input.size()), ssize_t(input.size()));
    close(fds[1]);
    PosixTerminal t(fds[0], 1, 2);
    for (int code : {int('y'), 0x1B, int('['), int('A')}) {
        Key k = t.readKey();
        EXPECT_EQ(k.code, code);
        EXPECT_FALSE(k.extended);
    }
    char buf[20];
    ASSERT_TRUE(t.readLine(buf, sizeof buf));
    EXPECT_STREQ(buf, "line one");
    EXPECT_EQ(t.readKey().code, 'z');
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(t.keyWaiting());
        EXPECT_EQ(t.readKey().code, -1);
        EXPECT_FALSE(t.readLine(buf, sizeof buf));
    }
    close(fds[0]);
}

void setSize(int fd, int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(fd, TIOCSWINSZ, &ws);
}

// The loop's screen on a real terminal waiting for a key: a resize below 80x25 shows the
// notice, a resize back redraws the screen, and the key still arrives.
TEST_F(PtyKeys, AResizeDuringAKeyWaitRedrawsTheScreen) {
    setSize(pty.master(), 25, 80);
    const pid_t child = childOnPty(true, [] {
        platform::conPrintf("kept on the screen");
        const int code = platform::readKey().code;
        platform::screenRelease();
        return code == 'q' ? 0 : 5;
    });
    ASSERT_GE(child, 0);
    EXPECT_NE(pty.drain(2.0).find("kept on the screen"), std::string::npos);
    setSize(pty.master(), 20, 70);
    kill(child, SIGWINCH);
    EXPECT_NE(pty.drain(2.0).find("Enlarge the terminal to 80x25 (it is 70x20)"),
              std::string::npos);
    setSize(pty.master(), 30, 100);
    kill(child, SIGWINCH);
    const std::string redrawn = pty.drain(2.0);
    EXPECT_NE(redrawn.find("\033[2J"), std::string::npos) << redrawn;
    EXPECT_NE(redrawn.find("kept on the screen"), std::string::npos) << redrawn;
    pty.type("q");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    termios now{};
    ASSERT_EQ(tcgetattr(pty.slave(), &now), 0);
    EXPECT_EQ(now.c_lflag, found.c_lflag);
}

}  // namespace
