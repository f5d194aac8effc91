// The POSIX serial line on a pseudo-terminal: what it leaves behind on the device; a USB
// adapter's latency timer read from a sysfs tree the test lays out.
#include "platform/serial.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <filesystem>
#include <string>

#include "support/pty.h"
#include "support/temp_files.h"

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

// A pseudo-terminal refuses TIOCGSERIAL and TIOCSSERIAL: the line opens and closes as
// always, has no latency timer, and finds nothing of its own to take back at close.
TEST(PosixSerialLine, ALineWithoutLowLatencyOpensAndClosesAsAlways) {
    test::Pty pty;
    ASSERT_TRUE(pty.ok());
#ifdef TIOCGSERIAL
    struct {
        char room[256];
    } serial{};
    ASSERT_NE(ioctl(pty.slave(), TIOCGSERIAL, &serial), 0);
#endif
    platform::SerialLine& line = platform::serialLine();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(line.open(pty.slaveName().c_str()), 0);
        ASSERT_EQ(line.configure({115200, 8, 1, platform::Parity::Odd}), 0);
        EXPECT_EQ(line.latencyMs(), -1);
        ASSERT_EQ(line.write("ok", 2), 2);
        EXPECT_EQ(pty.drain(0.5), "ok");
        line.close();
        EXPECT_EQ(line.latencyMs(), -1);
    }
}

// The latency timer and driver of a tty, found from its name (its links followed) in a sysfs
// tree: class/tty/NAME/device/latency_timer and device/driver.
TEST(LatencyTimer, IsReadFromTheTtysDeviceInSysfs) {
    test::TempDir dir;
    const std::string sys = dir.path("sys");
    const std::string usbDevice = sys + "/devices/usb1/1-1:1.0/ttyUSB0";
    std::filesystem::create_directories(usbDevice);
    std::filesystem::create_directories(sys + "/bus/usb-serial/drivers/ftdi_sio");
    std::filesystem::create_symlink(sys + "/bus/usb-serial/drivers/ftdi_sio",
                                    usbDevice + "/driver");
    struct Case {
        const char* name;     // the tty
        const char* content;  // its latency_timer; nullptr: none
        int ms;
    };
    const Case cases[] = {
        {"ttyUSB0", "16\n", 16},    {"ttyUSB1", "1\n", 1},     {"ttyUSB2", "255", 255},
        {"ttyUSB3", "", -1},        {"ttyUSB4", "16ms\n", -1}, {"ttyUSB5", "-1\n", -1},
        {"ttyUSB6", "99999\n", -1}, {"ttyS0", nullptr, -1},
    };
    for (const Case& c : cases) {
        const std::string device = sys + "/class/tty/" + c.name + "/device";
        std::filesystem::create_directories(device);
        if (c.content != nullptr) test::writeText(device + "/latency_timer", c.content);
    }
    std::filesystem::remove_all(sys + "/class/tty/ttyUSB0/device");
    std::filesystem::create_symlink(usbDevice, sys + "/class/tty/ttyUSB0/device");
    test::writeText(usbDevice + "/latency_timer", "16\n");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::latencyTimerMs((std::string("/dev/") + c.name).c_str(), sys.c_str()),
                  c.ms);
    }
    EXPECT_EQ(platform::latencyTimerMs("/dev/ttyUSB9", sys.c_str()), -1);  // no such tty

    // A stable name of /dev/serial/by-id/ leads to the tty it stands for.
    std::filesystem::create_directories(dir.path("dev/serial/by-id"));
    test::writeText(dir.path("dev/ttyUSB0"), "");
    const std::string byId = dir.path("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1-if00");
    std::filesystem::create_symlink("../../ttyUSB0", byId);
    EXPECT_EQ(platform::latencyTimerMs(byId.c_str(), sys.c_str()), 16);
    EXPECT_EQ(platform::ttyDriver(byId.c_str(), sys.c_str()), "ftdi_sio");
    EXPECT_EQ(platform::ttyDriver("/dev/ttyS0", sys.c_str()), "");
}

}  // namespace
