// Port settings: the built-in ports and the configuration file.
#include "link/conf.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/terminal.h"
#include "support/fake_terminal.h"

namespace {

// Feeds small configuration files to read_rs232_config and compares the settings it fills in with
// expected ones. The fixture writes the text to a temporary file, passes a record to be filled and
// turns the result into a Port, which can be compared and printed. Listings are read back from the
// fake terminal, which gathers text until it is cleared. Where the program should end, the call
// runs in a child process whose standard error is matched.
struct Port {
    std::uint16_t ioport, intr;
    std::uint32_t baud;
    std::uint16_t parity, data_bits, stop_bits;
    std::string device;
    bool operator==(const Port&) const = default;
};

// GoogleTest prints a failed comparison with this. Without the return to decimal, interrupt and
// baud would come out in hex too.
std::ostream& operator<<(std::ostream& os, const Port& p) {
    return os << std::hex << "io " << p.ioport << std::dec << " intr " << p.intr << " baud "
              << p.baud << " parity " << p.parity << " bits " << p.data_bits << " stops "
              << p.stop_bits << " " << p.device;
}

// The device becomes a std::string, so equality stops at the terminator and ignores junk bytes
// behind it.
Port portOf(const COM_PORT_TYPE& c) {
    return {c.ioport, c.intr, c.baud, c.parity, c.data_bits, c.stop_bits, c.device};
}

const Port kCom1{0x3F8, 4, 115200, 1, 3, 0, "/dev/ttyS0"};

class ConfigFile : public ::testing::Test {
  protected:
    void TearDown() override { std::filesystem::remove(path_); }

    // Writes `text` as the configuration file; its name.
    const char* write(const std::string& text) {
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the name is handed out.
        std::ofstream(path_, std::ios::binary) << text;
        return path_.c_str();
    }

    Port read(const std::string& text, std::int16_t sel = 0, std::int16_t debug = -1) {
        COM_PORT_TYPE com;
        // Junk instead of zeros shows up a field that was never set: an untouched ioport would
        // read 0xA5A5.
        std::memset(&com, 0xA5, sizeof com);
        read_rs232_config(sel, write(text), &com, debug);
        return portOf(com);
    }

    // Standard output of the child goes where the death test looks.
    static void consoleToStderr() {
        platform::setTerminal(nullptr);
        dup2(2, 1);
    }

    test::FakeTerminal term;
    std::string path_ = (std::filesystem::temp_directory_path() /
                         ("quendar-conf-" + std::to_string(getpid()) + ".cnf"))
                            .string();
};

TEST_F(ConfigFile, RecordsConvertByTheirRules) {
    // "2F0" and these 76 blanks make exactly 79 characters, so the "4" behind them starts the next
    // record, the interrupt.
    const std::string pad79 = std::string(76, ' ');
    struct Case {
        const char* what;
        std::string text;
        Port want;
    };
    // Records come in the order of Port's fields, the I/O base in hex and the rest in decimal; the
    // device follows from the base. One bad record discards the good ones too: with "fast" as
    // baud, the 2F8 before it gives way to 3F8.
    const Case cases[] = {
        {"COM1's values with words behind them",
         "* COM1\n3F8     I/O base\n4 interrupt line of the UART\n115200\n1\n3\n0\n", kCom1},
        {"comments and empty lines anywhere",
         "\n* head\n\n0x2f8\n*\n\n3\n* speed\n9600 bit/s\n\n0\n2\n*\n1\n",
         {0x2F8, 3, 9600, 0, 2, 1, "/dev/ttyS1"}},
        {"2F8 followed by words",
         "2F8 second port\n3\n115200\n1\n3\n0\n",
         {0x2F8, 3, 115200, 1, 3, 0, "/dev/ttyS1"}},
        {"a DOS file",
         "*\r\n\r\n3e8\r\n4\r\n115200\r\n3\r\n3\r\n1\r\n",
         {0x3E8, 4, 115200, 3, 3, 1, "/dev/ttyS2"}},
        {"nothing read after the sixth record",
         "2e8\n3\n57600\n5\n1\n0\nrubbish\n",
         {0x2E8, 3, 57600, 5, 1, 0, "/dev/ttyS3"}},
        {"a line longer than 79 characters goes on as a record of its own",
         "2F0" + pad79 + "4\n19200\n7\n0\n1\n",
         {0x2F0, 4, 19200, 7, 0, 1, "/dev/ttyS3"}},
        {"an I/O base that names no device",
         "300\n5\n115200\n1\n3\n0\n",
         {0x300, 5, 115200, 1, 3, 0, ""}},
        {"a word where a number belongs: COM1 for all six", "2F8\n3\nfast\n1\n3\n0\n", kCom1},
        {"a line of blanks is a record that does not convert", "2F8\n   \n115200\n1\n3\n0\n",
         kCom1},
        {"a missing file gives COM1", "", kCom1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empty text marks the case without a file; selection 9 reads the file just as 0 does.
        if (c.text.empty()) {
            COM_PORT_TYPE com{};
            read_rs232_config(9, "/nonexistent/QUENDAR.CNF", &com, -1);
            EXPECT_EQ(portOf(com), c.want);
        } else {
            EXPECT_EQ(read(c.text), c.want);
        }
    }
    EXPECT_EQ(term.out(), "");  // nothing is printed at debug levels up to 2
}

TEST_F(ConfigFile, SelectionsOneToFourNeverReadTheFile) {
    // Baud and parity here match no built-in port, so a selection that read the file would show.
    // The last check, with 0, proves the file readable.
    const std::string file = "2e8\n3\n57600\n5\n1\n0\n";
    EXPECT_EQ(read(file, 1), kCom1);
    EXPECT_EQ(read(file, 2), (Port{0x2F8, 3, 115200, 1, 3, 0, "/dev/ttyS1"}));
    EXPECT_EQ(read(file, 3), (Port{0x3E0, 3, 115200, 1, 3, 0, "/dev/ttyS2"}));
    EXPECT_EQ(read(file, 4), (Port{0x2F0, 4, 115200, 1, 3, 0, "/dev/ttyS3"}));
    EXPECT_EQ(read(file, 0), (Port{0x2E8, 3, 57600, 5, 1, 0, "/dev/ttyS3"}));
}

TEST_F(ConfigFile, ListingAboveDebugLevelTwo) {
    read("2F8\n3\n9600\n3\n2\n1\n", 9, 3);
    EXPECT_EQ(term.out(), "\n*** Bus Configuration from data file, " + path_ +
                              ". ***\n\n"
                              "COM IO Port:   2f8\n"
                              "COM Interrupt: 3\n"
                              "COM Baud:      9600\n"
                              "COM Parity:    3  (0=none, 1=odd, 3=even, 5=mark, 7=space)\n"
                              "COM Data Bits: 2  (0=5, 1=6,  2=7, 3=8 bits)\n"
                              "COM Stop Bits: 1  (0=1, 1=1.5 1=2 bits)\n");
    term.clearOutput();
    // The bad third record must stop the reading: going on to the absent fourth would end the
    // program instead of falling back.
    read("2F8\n3\nfast\n", 0, 3);  // falls back to COM1, with its banner
    EXPECT_TRUE(term.out().starts_with("\n*** Default Bus Configuration for COM1 ***\n\nCOM IO"));
    term.clearOutput();
    read("", 3, 3);
    EXPECT_TRUE(
        term.out().starts_with("\n*** Default Bus Configuration for RS232 Card ***\n\nCOM IO"));
    term.clearOutput();
    read("", 4, 3);
    EXPECT_TRUE(
        term.out().starts_with("\n*** Default Bus Configuration for RS422 Card ***\n\nCOM IO"));
}

TEST_F(ConfigFile, EndOfFileInTheRecordsEndsTheProgram) {
    const std::string five = "* five records only\n2F8\n3\n115200\n1\n3   data bits\n\n* end\n";
    EXPECT_EXIT(
        {
            consoleToStderr();
            read(five);
        },
        ::testing::ExitedWithCode(1), "^Unexpected EOF in config file\n\\* end\n$");
    EXPECT_EXIT(
        {
            consoleToStderr();
            read("* nothing but a comment");
        },
        ::testing::ExitedWithCode(1),
        "^Unexpected EOF in config file\n\\* nothing but a comment\n$");
    EXPECT_EXIT(
        {
            consoleToStderr();
            read("\n");
        },
        ::testing::ExitedWithCode(1), "^Unexpected EOF in config file\n\n$");
    // The file's line is shown as the screen shows it: its escape sequence is text.
    EXPECT_EXIT(
        {
            consoleToStderr();
            read("* \x1b[2J\x1b]0;t\a \xc3\xa9t\xc3\xa9\n");
        },
        ::testing::ExitedWithCode(1),
        "^Unexpected EOF in config file\n\\* \\?\\[2J\\?\\]0;t\\? \xc3\xa9t\xc3\xa9\n$");
}

TEST_F(ConfigFile, ADirectoryCountsAsMissing) {
    COM_PORT_TYPE com{};
    // On Linux a directory can be opened for reading and fails only at the first read; that must
    // give COM1, not the end-of-file exit.
    read_rs232_config(0, std::filesystem::temp_directory_path().c_str(), &com, -1);
    EXPECT_EQ(portOf(com), kCom1);
}

}  // namespace
