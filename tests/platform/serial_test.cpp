// The POSIX serial line on a pseudo-terminal: what it leaves behind on the device.
#include "platform/serial.h"

#include <gtest/gtest.h>
#include <termios.h>

#include "support/pty.h"

namespace {

// The line as another program left it (cooked, echoing, 9600 bit/s) gets exactly that back
// when quendar closes it, after quendar ran it raw at 115200 bit/s.
TEST(PosixSerialLine, GivesTheDeviceItsOwnSettingsBackAtClose) {
    test::Pty pty;
    ASSERT_TRUE(pty.ok());
    termios cooked{};
    ASSERT_EQ(tcgetattr(pty.slave(), &cooked), 0);
    cooked.c_lflag |= ICANON | ECHO | ISIG;
    cooked.c_oflag |= OPOST;
    cfsetispeed(&cooked, B9600);
    cfsetospeed(&cooked, B9600);
    ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &cooked), 0);
    ASSERT_EQ(tcgetattr(pty.slave(), &cooked), 0);

    platform::SerialLine& line = platform::serialLine();
    ASSERT_EQ(line.open(pty.slaveName().c_str()), 0);
    ASSERT_EQ(line.configure({115200, 8, 1, platform::Parity::Odd}), 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(pty.slave(), &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
    line.close();

    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
    EXPECT_EQ(after.c_iflag, cooked.c_iflag);
    EXPECT_EQ(after.c_oflag, cooked.c_oflag);
    EXPECT_EQ(after.c_cflag, cooked.c_cflag);
    EXPECT_EQ(after.c_lflag, cooked.c_lflag);
    EXPECT_EQ(cfgetospeed(&after), B9600);
}

}  // namespace
