// The command loop's remembered values: one record that lives as long as the loop and is
// passed to every handler, so a value entered for one command is the default of the next.
#pragma once

#include <cstdint>

#include "board/packet.h"
#include "cmdloop/commands.h"
#include "cmdloop/input.h"
#include "files/eepblks.h"
#include "frame/args.h"
#include "frame/records.h"

struct LOOP_STATE {
    // A record on `in`, where every answer comes from; the loop at its start values.
    explicit LOOP_STATE(LoopInput& in) : input(in) {}

    LoopInput& input;  // the lines and the batch every prompt reads from

    // What cmdLoop was given; the records are changed in place.
    const char* heading = nullptr;  // the line on row 0
    OFP_STATUS* status = nullptr;   // the target's status record: DS and VE refresh it
    MEM_MAP* mem = nullptr;         // the memory map: MA..MS, and the widths of every address
    EEP_BLKS* eepBlks = nullptr;    // the EEPROM block list: EA..SB, SS and BS
    FILE_NAMES* fn = nullptr;       // the names behind $0..$9 at the file prompts
    FILE_NAMES* cm = nullptr;       // the EEPROM comments SS writes into a block file

    // The turn of the loop.
    char comm[20] = {};             // the command token as typed, upper-cased
    std::int16_t cmdIndex = 0;      // the command code of the turn (DT and DR tell by it)
    std::int16_t done = 0;          // set by QU and a successful RU: the loop ends
    std::int16_t diagLevel = -1;    // DL's level, -1 off; every operation's debug level
    std::uint16_t printRow = 0;     // row cursor of HE, ML and SB and of DT/DR (0..15 shown)
    std::uint16_t printColumn = 0;  // their column cursor; VE's prompt column on row 21
    char answer[50] = {};           // the answer to the current parameter prompt
    char pbuffer[50] = {};          // one listing row of HE and ML; VE's summary
    std::int16_t resp = 0;     // a decimal answer: DL's level, WT's seconds, RT's address bits;
                               // DL applies the one left when its answer is not a number
    std::int32_t data = 0;     // a hexadecimal answer: MP's flags, the word of WM, FM and WS
                               // (MP's is WM's default); LM's file address where reading stopped
    std::uint16_t repeat = 0;  // RM repeats its examination until a key; 0 at every turn
    std::uint16_t single = 0;  // RM, DS and RT run their operation once

    // Memory commands.
    std::int32_t examineAddress = 0;  // first address RM, RS and SS read; after SM past the last
    std::uint16_t examineCount = 1;   // words RM and RS (1..64) and SS read
    std::int32_t depositAddress = 0;  // address WM, WS and BS write; after FM and LM past the last
    std::int32_t fillAddressStart = 0;  // FM's range, both ends included
    std::int32_t fillAddressEnd = 0;
    std::int16_t fillWidth = 4;  // FM: the width at the start address as typed, before aligning
    std::int16_t format = 0;  // SF's display format of RM and RS: 0 bytes, 1 2-byte groups, 2 words
    std::uint8_t dataBuf[512] = {};  // words read by RM and SM, and LM's chunk of the file
    std::uint64_t wordsMoved = 0;    // words the last LM sent or SM stored
    std::int32_t loadOffset = 0;     // LM: the target address file address 0 goes to
    std::int32_t storeOffset = 0;    // SM: the target address that goes to file address 0

    // Memory load and store.
    std::int32_t storeAddressStart = 0;  // SM's range, both ends included
    std::int32_t storeAddressEnd = 0;

    // Program and test commands.
    char fileName[80] = {};        // the file of RU, BU, VE, LM, SM, BS and ES
    std::uint16_t temp = 0;        // RT's pattern type
    std::int32_t tempAddress = 0;  // RT's start address; LM's and SM's current file address
    TEST_STATUS testStatus{};      // the RAM test's answer

    // EEPROM block commands.
    EEP_BLOCK* eepBlkPtr = nullptr;          // the block SS or BS works on; null for RS and WS
    std::int16_t blockNum = 0;               // the block number ED, BS and SS typed
    char token[kInputLineSize] = {};         // SS's comment: the rest of its line
    std::uint8_t eepBuf[kEepBufBytes] = {};  // a block between the target and its file
    char blockFile[kEepNameSize] = {};       // the name SS gave the block file it last wrote
};
