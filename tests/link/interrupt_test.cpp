// Ctrl-C during the start-up handshake, in the program itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/pty.h"

// Runs the real program on a pseudo-terminal, interrupts it in mid-handshake and checks its exit
// status, its output and that the line is free again. The signal may go out only after a pattern
// has arrived, or it could hit the program before it holds the line.
extern char** environ;

namespace {

TEST(Interrupt, ClosesTheLineAndEndsWithStatusOne) {
    test::Pty pty;
    ASSERT_TRUE(pty.ok());
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string line = "-l" + pty.slaveName();
    char* argv[] = {const_cast<char*>(QUENDAR_PROGRAM), const_cast<char*>(line.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, QUENDAR_PROGRAM, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent keeps this write end open, the read loop below can't reach end of file and
    // would hang.
    close(out[1]);

    // The handshake is under way once the patterns arrive.
    EXPECT_NE(pty.drain(2.0).find("CXCXC"), std::string::npos);
    // Seen set here, the flag's later zero proves a release.
    int excl = 0;
    ASSERT_EQ(ioctl(pty.slave(), TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 1);
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);

    std::string text;
    char buf[256];
    for (ssize_t k; (k = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, k);
    close(out[0]);
    EXPECT_EQ(text, "\nReset target system now ...\n");  // the last line ended
    // The line was let go: no exclusive flag left, no lock.
    ASSERT_EQ(ioctl(pty.slave(), TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 0);
    // A flock belongs to one opening of the device, so a fresh one tests whether another still
    // holds it.
    int again = open(pty.slaveName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(again, 0);
    EXPECT_EQ(flock(again, LOCK_EX | LOCK_NB), 0);
    close(again);
}

}  // namespace
