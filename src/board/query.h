// The three queries: status record, RAM test, block of words.
#pragma once

#include <cstdint>

#include "board/packet.h"
#include "frame/records.h"

// The RAM_TEST packet's aux: the start address in l, then the count over its top byte.
union AUX_WORD {
    std::uint32_t l;
    struct {
        std::uint16_t addr1 : 8;  // bits 0..7
        std::uint16_t addr2 : 8;  // bits 8..15
        std::uint16_t addr3 : 8;  // bits 16..23
        std::uint16_t aux : 8;    // bits 24..31: the count
    } st;
};
static_assert(sizeof(AUX_WORD) == 4);

// GET_STATUS, then nBytes answer bytes into buf within 3 s. 1 = acknowledged and all came,
// nothing after them; 0 otherwise (buf unchanged: a short answer is never kept; the line is
// out of step, xmit.h).
std::int16_t GetStatus(void* buf, std::int16_t nBytes, std::int16_t debug);
// RAM_TEST with pattern patt over addr's low 24 bits and nWords in the top byte of aux, then
// the 40-byte answer into *test. 1 or 0 as GetStatus.
std::int16_t GetRAMtest(TEST_STATUS* test, std::int32_t addr, std::int16_t patt,
                        std::int16_t nWords, std::int16_t debug);
// READ_MEMORY or READ_SERIAL_EEPROM of nWords (1..128) words at address into buf, which holds
// at least 4 * nWords bytes. 1 or 0 as GetStatus.
std::int16_t GetDataBlock(std::int16_t cmd, void* buf, std::int16_t nWords, std::uint32_t address,
                          std::int16_t debug);
