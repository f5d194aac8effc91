// The packet format shared by the host and any boot loader (quendar-sim among them).
// Needs nothing of the link, so the simulator can use it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "packets are laid out in host order");

// Packet command numbers; the packet carries the low byte.
enum BOOT_COMMAND_TYPE : std::int16_t {
    ERASE_EEPROM = 1,
    SET_PAGE_MAP = 2,
    BURN_FIRST = 4,
    BURN_NEXT = 5,
    BURN_LAST = 6,
    GET_STATUS = 8,
    READ_MEMORY = 9,
    WRITE_MEMORY = 10,
    BOOT_DEFAULT = 12,
    LOAD_RAM = 14,
    RUN_PROGRAM = 15,
    READ_SERIAL_EEPROM = 21,
    WRITE_SERIAL_EEPROM = 22,
    RAM_TEST = 32,
};

// The facts of each packet command that both ends need. ackWait is the host's wait in seconds
// for each acknowledge byte; longAckWait the longer one some uses take (ERASE_EEPROM of an
// EEPROM of type 1, WRITE_MEMORY of an EEPROM block), else the same.
struct PacketCommand {
    BOOT_COMMAND_TYPE number;
    const char* name;
    float ackWait;
    float longAckWait;
};

// Every command the host sends, in the order of their numbers.
inline constexpr PacketCommand kPacketCommands[] = {
    {ERASE_EEPROM, "ERASE_EEPROM", 2.0f, 12.0f},
    {SET_PAGE_MAP, "SET_PAGE_MAP", 2.0f, 2.0f},
    {BURN_FIRST, "BURN_FIRST", 1.0f, 1.0f},
    {BURN_NEXT, "BURN_NEXT", 1.0f, 1.0f},
    {BURN_LAST, "BURN_LAST", 3.0f, 3.0f},
    {GET_STATUS, "GET_STATUS", 3.0f, 3.0f},
    {READ_MEMORY, "READ_MEMORY", 1.0f, 1.0f},
    {WRITE_MEMORY, "WRITE_MEMORY", 1.0f, 6.5f},
    {BOOT_DEFAULT, "BOOT_DEFAULT", 2.0f, 2.0f},
    {LOAD_RAM, "LOAD_RAM", 1.0f, 1.0f},
    {RUN_PROGRAM, "RUN_PROGRAM", 1.0f, 1.0f},
    {READ_SERIAL_EEPROM, "READ_SERIAL_EEPROM", 1.0f, 1.0f},
    {WRITE_SERIAL_EEPROM, "WRITE_SERIAL_EEPROM", 6.5f, 6.5f},
    {RAM_TEST, "RAM_TEST", 3.0f, 3.0f},
};

// The table's row of command `number`; nullptr for a number the host never sends.
constexpr const PacketCommand* packetCommand(int number) {
    for (const PacketCommand& c : kPacketCommands) {
        if (c.number == number) return &c;
    }
    return nullptr;
}

// The acknowledge wait of a command of the table (its ordinary one).
constexpr float ackWait(BOOT_COMMAND_TYPE command) {
    const PacketCommand* c = packetCommand(command);
    return c != nullptr ? c->ackWait : 0.0f;
}

inline constexpr std::uint8_t ACK = 0x06;
inline constexpr std::uint8_t NAK = 0x15;

inline constexpr int kPacketHeadBytes = 12;
inline constexpr int kPacketDataBytes = 512;
inline constexpr int kPacketMaxBytes = kPacketHeadBytes + kPacketDataBytes;

#pragma pack(push, 1)
// The 12-byte head exactly as it goes on the line (little-endian host assumed).
struct PACKET_HEAD {
    std::uint32_t cksum;   // negated byte sum of offsets 4 .. length-1
    std::int16_t length;   // whole packet in bytes, 12 to 524
    std::int8_t command;   // BOOT_COMMAND_TYPE, low byte
    std::int8_t blockNum;  // word count or test pattern
    std::uint32_t aux;     // word address or value
};
struct PACKET {
    PACKET_HEAD head;
    std::uint32_t data[kPacketDataBytes / 4];
};
#pragma pack(pop)
static_assert(sizeof(PACKET_HEAD) == kPacketHeadBytes);
static_assert(sizeof(PACKET) == kPacketMaxBytes);
static_assert(offsetof(PACKET_HEAD, length) == 4 && offsetof(PACKET_HEAD, command) == 6 &&
              offsetof(PACKET_HEAD, blockNum) == 7 && offsetof(PACKET_HEAD, aux) == 8);

// Sum of the bytes from offset 4 up to length-1, each unsigned, into 32 bits.
inline std::uint32_t packetByteSum(const std::uint8_t* wire, int length) {
    std::uint32_t sum = 0;
    for (int i = 4; i < length; ++i) sum += wire[i];
    return sum;
}

// The checksum for a packet of `length` bytes laid out at `wire`: the two's complement of the sum.
inline std::uint32_t packetChecksum(const std::uint8_t* wire, int length) {
    return 0u - packetByteSum(wire, length);
}

// True when the checksum field of the packet at `wire` matches its bytes.
inline bool packetChecksumValid(const std::uint8_t* wire, int length) {
    std::uint32_t cksum = std::uint32_t(wire[0]) | std::uint32_t(wire[1]) << 8 |
                          std::uint32_t(wire[2]) << 16 | std::uint32_t(wire[3]) << 24;
    return cksum + packetByteSum(wire, length) == 0;
}

// The answer to RAM_TEST, 40 bytes, field for field as the board sends it.
struct TEST_STATUS {
    std::int32_t test;    // not read by the host (quendar-sim: 1, the test ran)
    std::int32_t result;  // number of failures
    std::int32_t param1;  // test (pattern) type
    std::int32_t param2;  // start address
    std::int32_t param3;  // number of words tested
    std::int32_t aux1;    // address of the fail buffer
    std::int32_t aux2;    // number of words in the fail buffer
    std::int32_t aux3;    // not read by the host (quendar-sim: the fail buffer's capacity)
    std::int32_t aux4;    // not read by the host
    std::int32_t spare1;
};
static_assert(sizeof(TEST_STATUS) == 40);
