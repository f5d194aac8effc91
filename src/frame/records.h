// Records shared by several layers and by quendar-sim: the target's status record, the
// memory map and the EEPROM block list.
#pragma once

#include <cstddef>
#include <cstdint>

// The target's status record, as GET_STATUS answers it: 96 bytes, every field 32-bit
// little-endian. The host keeps the received bytes as they come.
struct OFP_STATUS {
    std::int32_t version;      // boot loader version; with release, the identification text
    std::int32_t release;      // boot loader release
    std::int32_t width;        // program EEPROM bytes per address
    std::int32_t pageSize;     // program EEPROM page size
    std::int32_t totalBytes;   // program EEPROM size in bytes
    std::uint32_t map;         // bank map
    std::uint32_t startAddr;   // first address of the program EEPROM
    std::int32_t type;         // program EEPROM type; 1 makes ERASE_EEPROM slow
    std::int32_t active;       // stored program number; -1 none, -2 no boot loader in EEPROM
    std::int32_t promAvail;    // words available in the program EEPROM
    std::uint32_t codeAddr;    // where the available words start
    std::uint32_t start;       // start address of the stored program
    std::int32_t size;         // stored program size in words
    std::uint32_t build_ID;    // build identifier of the stored program
    std::uint32_t checksum;    // checksum of the program as it is in EEPROM now
    std::uint32_t sChecksum;   // checksum stored with the program
    std::int32_t dWidth;       // data EEPROM bytes per address; 0 or less: none
    std::int32_t dPageSize;    // data EEPROM page size
    std::int32_t dTotalBytes;  // data EEPROM size in bytes
    std::int32_t dBankAddr;    // data EEPROM bank address
    std::uint32_t dStartAddr;  // first address of the data EEPROM
    std::int32_t dType;        // data EEPROM type
    std::int32_t spare1;       // reserved
    std::int32_t spare2;       // reserved
};
static_assert(sizeof(OFP_STATUS) == 96);
static_assert(offsetof(OFP_STATUS, version) == 0);
static_assert(offsetof(OFP_STATUS, release) == 4);
static_assert(offsetof(OFP_STATUS, width) == 8);
static_assert(offsetof(OFP_STATUS, pageSize) == 12);
static_assert(offsetof(OFP_STATUS, totalBytes) == 16);
static_assert(offsetof(OFP_STATUS, map) == 20);
static_assert(offsetof(OFP_STATUS, startAddr) == 24);
static_assert(offsetof(OFP_STATUS, type) == 28);
static_assert(offsetof(OFP_STATUS, active) == 32);
static_assert(offsetof(OFP_STATUS, promAvail) == 36);
static_assert(offsetof(OFP_STATUS, codeAddr) == 40);
static_assert(offsetof(OFP_STATUS, start) == 44);
static_assert(offsetof(OFP_STATUS, size) == 48);
static_assert(offsetof(OFP_STATUS, build_ID) == 52);
static_assert(offsetof(OFP_STATUS, checksum) == 56);
static_assert(offsetof(OFP_STATUS, sChecksum) == 60);
static_assert(offsetof(OFP_STATUS, dWidth) == 64);
static_assert(offsetof(OFP_STATUS, dPageSize) == 68);
static_assert(offsetof(OFP_STATUS, dTotalBytes) == 72);
static_assert(offsetof(OFP_STATUS, dBankAddr) == 76);
static_assert(offsetof(OFP_STATUS, dStartAddr) == 80);
static_assert(offsetof(OFP_STATUS, dType) == 84);
static_assert(offsetof(OFP_STATUS, spare1) == 88);
static_assert(offsetof(OFP_STATUS, spare2) == 92);

// One region of the target's address space.
struct MEM_BLOCK {
    std::uint32_t startAdd;  // first target address
    std::uint32_t endAdd;    // last target address, included
    std::int16_t width;      // bytes per target address: 1, 2 or 4
    std::int16_t type;       // 0 RAM, 1 PROM, 2 EROM (index into memTypes)
};

inline constexpr int kMaxMemBlocks = 25;

// The memory map: the first nBlocks entries are in use, in the order they were added.
struct MEM_MAP {
    std::int16_t nBlocks;
    MEM_BLOCK mem[kMaxMemBlocks];
};

// Kind names by MEM_BLOCK type, in slots of 5 characters.
inline constexpr char memTypes[3][5] = {"RAM", "PROM", "EROM"};

// One EEPROM block of the operator's list.
struct EEP_BLOCK {
    std::int16_t num;    // operator's block number, unique in the list
    std::int16_t size;   // size in 32-bit words
    std::int32_t start;  // target address of the first word
    std::int16_t type;   // 0 PARALLEL (memory bus), 1 SERIAL (serial EEPROM)
    char ext[8];         // file extension with its dot, at most 4 characters (".blk")
};

inline constexpr int kMaxEepBlocks = 12;

// The EEPROM block list, in the order the blocks were added.
struct EEP_BLKS {
    std::int16_t numEepBlks;
    EEP_BLOCK eepBlock[kMaxEepBlocks];
};

// Kind names by EEP_BLOCK type, in slots of 9 characters.
inline constexpr char eepTypes[2][9] = {"PARALLEL", "SERIAL"};
