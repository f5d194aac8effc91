// Serial port settings: four built-in ports and the configuration file.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>

inline constexpr int kDeviceChars = PATH_MAX;  // a device path: what the system allows
inline constexpr int kRecordSize = 128;        // the line buffer of one configuration record

// The settings of one port. The three codes are the UART's line-control bit fields.
struct COM_PORT_TYPE {
    std::uint16_t ioport;       // I/O base of the UART; names the device by the PC convention
    std::uint16_t intr;         // interrupt line, kept for the listing only
    std::uint32_t baud;         // bits per second
    std::uint16_t parity;       // 0 none, 1 odd, 3 even, 5 mark, 7 space
    std::uint16_t data_bits;    // 0..3: 5..8 data bits
    std::uint16_t stop_bits;    // 0 one, 1 two (1.5 with 5 data bits)
    char device[kDeviceChars];  // the serial device; empty when the I/O base names none
};

// The settings of COM1 (/dev/ttyS0); its banner when debug > 2.
void config_for_com1(COM_PORT_TYPE* com, std::int16_t debug);
// The settings of COM2 (/dev/ttyS1); its banner when debug > 2.
void config_for_com2(COM_PORT_TYPE* com, std::int16_t debug);
// The settings of the RS232 card (/dev/ttyS2); its banner when debug > 2.
void config_for_com3(COM_PORT_TYPE* com, std::int16_t debug);
// The settings of the RS422 card (/dev/ttyS3); its banner when debug > 2.
void config_for_com4(COM_PORT_TYPE* com, std::int16_t debug);

// Fills every field of com: selection 1..4 gives that port, anything else the file `conf`
// (COM1 when it cannot be opened or a record does not convert); lists them when debug > 2.
// A file that ends before its sixth record ends the program with status 1. True when the
// settings came from the file.
bool read_rs232_config(std::int16_t sel_com_port, const char* conf, COM_PORT_TYPE* com,
                       std::int16_t debug);
// Reads the next data record of the file being read (comments and empty lines skipped) into
// record (kRecordSize bytes); 1 when one was read, 0 at end of file (record keeps the last
// line read, or what it held when none was).
std::int16_t read_1_record_data(char* record);
// Reads the six fields from f into com; 1 when all converted, 0 when one did not (com is then
// partly filled), -1 when the file ended first (record holds the last line read).
std::int16_t read_rs232_records(std::FILE* f, COM_PORT_TYPE* com, char* record);
// The device of the port at I/O base `ioport` by the PC convention; "" when it names none.
const char* device_for_ioport(std::uint16_t ioport);
