// The simulated board behind the boot loader: a sparse 24-bit word address space with RAM, the
// program EEPROM and the data EEPROM on the bus, a serial EEPROM of its own addresses, the page
// map flags and the status record. No I/O: the session and the tests drive it in-process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/packet.h"
#include "frame/records.h"
#include "sim/core/sparse.h"

namespace qsim {

inline constexpr std::uint32_t kAddressMask = 0xFFFFFF;  // the C31's address space is 24 bits

struct Board {
    OFP_STATUS status{};
    SparseBytes ram{0x00, {}};              // every address outside the EEPROMs, 4 bytes a word
    SparseBytes prom{0xFF, {}};             // program EEPROM, by byte offset from startAddr
    SparseBytes drom{0xFF, {}};             // data EEPROM, by byte offset from dStartAddr
    SparseBytes serial{0xFF, {}};           // serial EEPROM, 4 bytes a word address
    std::uint32_t serialWords = 8192;       // serial EEPROM size; addresses beyond it are refused
    std::uint32_t pageMap = 0;              // last SET_PAGE_MAP value
    std::int32_t programCount = 0;          // programs burned so far; the next gets one more
    std::uint32_t runAddr = 0;              // last RUN_PROGRAM address
    std::int32_t runs = 0;                  // RUN_PROGRAM packets taken
    std::int32_t boots = 0;                 // BOOT_DEFAULT packets taken
    std::int32_t ramFailures = 0;           // failures every RAM test reports
    std::uint32_t failBuffer = 0x809C00;    // where RAM tests leave their failure records
    std::uint32_t failBufferWords = 0x400;  // its size in words
    bool burning = false;                   // a BURN_FIRST was taken and BURN_LAST not yet
    std::uint32_t burnBytes = 0;            // bytes of the burn in progress
};

// A board with plausible defaults: 512 KB program EEPROM at 0x400000 (width 4, the boot loader in
// its first 0x1000 addresses), 32 KB byte-wide data EEPROM at 0x600000, no program stored.
Board boardDefaults();

// Bytes per address of an EEPROM as the board maps it: 1 and 2 as given, anything else 4.
int mappedWidth(std::int32_t width);

// Reads `n` bytes of words from word address `addr` on, each word stepping the address by
// 4 / width of the memory holding it (addresses wrap at 24 bits); returns the address after.
std::uint32_t memoryRead(const Board& b, std::uint32_t addr, std::uint8_t* out, int n);

// Writes `n` bytes as words from word address `addr` on, stepping like memoryRead; a partial
// last word writes only its bytes. Returns the address after.
std::uint32_t memoryWrite(Board& b, std::uint32_t addr, const std::uint8_t* data, int n);

// Reads `n` bytes of the serial EEPROM from word address `addr`; false (nothing read) when the
// words do not all lie below serialWords.
bool serialRead(const Board& b, std::uint32_t addr, std::uint8_t* out, int n);

// Writes `n` bytes into the serial EEPROM from word address `addr`; false (nothing written)
// when the words do not all lie below serialWords.
bool serialWrite(Board& b, std::uint32_t addr, const std::uint8_t* data, int n);

// Takes one burn packet (BURN_FIRST, BURN_NEXT or BURN_LAST) and writes its words into the
// program EEPROM from codeAddr on; BURN_LAST also updates the status record. False (nothing
// changed) for a packet out of order, data that is not whole words, or more than fits.
bool burnPacket(Board& b, int command, const std::uint8_t* data, int n);

// Erases the program area of the program EEPROM (from codeAddr on) and clears the stored program
// from the status record (active -1).
void eraseProgram(Board& b);

// The status record as GET_STATUS answers it: with a stored program, `checksum` is recomputed
// from the words at `start` as they are now (at most totalBytes / 4 of them).
OFP_STATUS currentStatus(const Board& b);

// Runs a RAM test of pattern `type` (1 to 6) over 2^(aux >> 24) words from aux's low 24 bits,
// reporting ramFailures failures and leaving their records (address, expected, read) in the
// fail buffer. False (nothing done) for a pattern type or bit count out of range.
bool ramTest(Board& b, int type, std::uint32_t aux, TEST_STATUS& out);

// The status record's field names, in record order (each field is 4 bytes).
extern const char* const kStatusFields[24];

// Sets the status field called `name` to the 32 bits of `value`; false for an unknown name.
bool setStatusField(OFP_STATUS& s, const std::string& name, std::uint32_t value);

// The 32 bits of status field `index` (0 to 23).
std::uint32_t statusField(const OFP_STATUS& s, int index);

// Reads decimal (with an optional minus, down to -2^31) or 0x hexadecimal into 32 bits; false
// when malformed or out of range.
bool parseNumber(const std::string& text, std::uint32_t& out);

// CRC-32 (IEEE 802.3: reflected polynomial 0xEDB88320, initial and final value 0xFFFFFFFF) of
// `n` bytes, continuing from `crc` (0 to start).
std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t n);

}  // namespace qsim
