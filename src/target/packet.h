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
