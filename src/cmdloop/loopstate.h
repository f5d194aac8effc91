// The command loop's remembered values: one record that lives as long as the loop and is
// passed to every handler, so a value entered for one command is the default of the next.
#pragma once

#include <cstdint>

#include "board/query.h"
#include "cmdloop/commands.h"
#include "cmdloop/input.h"
#include "files/eepblks.h"
#include "frame/args.h"
#include "frame/records.h"

struct LOOP_STATE {
    // What cmdLoop was given; the records are changed in place.
    const char* heading;  // the line on row 0
    OFP_STATUS* status;   // the target's status record
    MEM_MAP* mem;         // the memory map
    EEP_BLKS* eepBlks;    // the EEPROM block list
    FILE_NAMES* fn;       // the names behind $0..$9 at the file prompts
    FILE_NAMES* cm;       // the EEPROM comments

    // The turn of the loop.
    char comm[20];              // the command token as typed, upper-cased
    std::int16_t cmdIndex;      // the command code of the turn
    MSG_TYPE message_type;      // what the operation phase does
    std::int16_t done;          // set by QU and a successful RU: the loop ends
    std::int16_t diagLevel;     // -1 off; passed as the debug level to every operation
    std::uint16_t printRow;     // row cursor of the listings and of DT/DR (0..15 shown)
    std::uint16_t printColumn;  // column cursor of the listings and of DT/DR
    char answer[50];            // the answer to the current parameter prompt
    char pbuffer[50];           // one formatted listing row
    std::int16_t resp;          // a decimal answer
    std::int32_t data;          // a hexadecimal answer; the word of WM and FM
    std::uint16_t repeat;       // repeat the examination until a key (0 at every turn)
    std::uint16_t single;       // run the examination once

    // The single-packet command (message type 17).
    std::int16_t cmd;       // packet command number
    std::int16_t cmdBlock;  // its blockNum
    std::int16_t auxWord;   // its aux, widened with its sign
    float commWait;         // acknowledge wait, seconds

    // Memory commands.
    std::int32_t examineAddress;    // first address RM reads
    std::uint16_t examineCount;     // words RM reads, 1..64
    std::int32_t depositAddress;    // address WM writes; after FM the address past the fill
    std::int32_t fillAddressStart;  // FM's range, both ends included
    std::int32_t fillAddressEnd;
    std::int16_t format;        // display format: 0 bytes, 1 2-byte groups, 2 4-byte groups
    MEM_BLOCK memBlock;         // scratch for width lookups
    std::uint8_t dataBuf[512];  // words read by RM
    std::int32_t loadOffset;    // LM: the target address file address 0 goes to
    std::int32_t storeOffset;   // SM: the target address that goes to file address 0

    // Memory load and store.
    std::int32_t storeAddressStart;  // SM's range, both ends included
    std::int32_t storeAddressEnd;

    // Program and test commands.
    char fileName[80];         // the file of RU, BU, VE, LM, SM, BS and ES
    std::uint16_t temp;        // RAM test pattern type
    std::int32_t tempAddress;  // RAM test start address
    TEST_STATUS testStatus;    // the RAM test's answer

    // EEPROM block commands.
    EEP_BLOCK* eepBlkPtr;               // the block SS or BS works on; null for RS and WS
    std::int16_t blockNum;              // the block number typed
    char token[kInputLineSize];         // SS's comment: the rest of its line
    std::uint8_t eepBuf[kEepBufBytes];  // a block between the target and its file
};
