// The command loop's table: every two-letter command with its code, its place in HE, and the
// parameter phase that runs it; the message types with the operation each runs. A command is
// one row here and one handler in its group's file.
#pragma once

#include <cstdint>
#include <iterator>

struct LOOP_STATE;

// Command codes: the code of a row, which the lookup gives the loop for the turn.
enum CMD : std::int16_t {
    CMD_RM = 0,
    CMD_WM = 1,
    CMD_FM = 10,
    CMD_CS = 11,
    CMD_CX = 12,
    CMD_BO = 13,
    CMD_RU = 14,
    CMD_BU = 15,
    CMD_VE = 16,
    CMD_ER = 17,
    CMD_AU = 18,
    CMD_CB = 19,
    CMD_LM = 20,
    CMD_SM = 21,
    CMD_RS = 22,
    CMD_WS = 23,
    CMD_MA = 24,
    CMD_MC = 25,
    CMD_MD = 26,
    CMD_ML = 27,
    CMD_MS = 28,
    CMD_EA = 29,
    CMD_EC = 30,
    CMD_ED = 31,
    CMD_ES = 32,
    CMD_RT = 33,
    CMD_BS = 34,
    CMD_SS = 35,
    CMD_SB = 36,
    CMD_SF = 37,
    CMD_DS = 38,
    CMD_BA = 39,
    CMD_MB = 40,
    CMD_COMMENT = 41,  // "**"
    CMD_WT = 42,
    CMD_PA = 43,
    CMD_CL = 44,
    CMD_DT = 45,
    CMD_DR = 46,
    CMD_DL = 47,
    CMD_HE = 48,
    CMD_MP = 49,
    CMD_QU = 50,
    CMD_INVALID = 51,  // no recognised row matched
};

// Message types: what the operation phase runs; 0 runs nothing.
enum MSG_TYPE : std::int16_t {
    MSG_NONE = 0,
    MSG_READ_MEMORY = 2,
    MSG_WRITE_MEMORY = 3,
    MSG_FILL_MEMORY = 4,
    MSG_LOAD_MEMORY = 6,
    MSG_RUN_PROGRAM = 7,
    MSG_BURN_PROGRAM = 8,
    MSG_VERIFY_PROGRAM = 9,
    MSG_STORE_MEMORY = 10,
    MSG_SHOW_STATUS = 11,
    MSG_READ_SERIAL = 14,
    MSG_WRITE_SERIAL = 15,
    MSG_RAM_TEST = 16,
    MSG_PAGE_MAP = 17,
    MSG_BOOT = 18,
    MSG_ERASE = 19,
    MSG_SAVE_BLOCK = 20,
    MSG_BURN_BLOCK = 21,
};

// A handler of either phase. A parameter phase prompts (or does the whole work) and sets
// st.message_type; an operation carries out its message type.
using LoopHandler = void (*)(LOOP_STATE& st);

// Screen and control commands (control.cpp).
void clearParams(LOOP_STATE& st);        // CL
void displayTextParams(LOOP_STATE& st);  // DT and DR
void diagLevelParams(LOOP_STATE& st);    // DL
void helpParams(LOOP_STATE& st);         // HE
void pageMapParams(LOOP_STATE& st);      // MP: message type 17
void pageMapOperation(LOOP_STATE& st);   // 17
void quitParams(LOOP_STATE& st);         // QU
void invalidParams(LOOP_STATE& st);      // an unrecognised command

// Memory access commands (memcmds.cpp).
void readMemoryParams(LOOP_STATE& st);      // RM: message type 2
void writeMemoryParams(LOOP_STATE& st);     // WM: message type 3
void fillMemoryParams(LOOP_STATE& st);      // FM: message type 4
void setFormatParams(LOOP_STATE& st);       // SF
void askExamineRange(LOOP_STATE& st);       // RM's and RS's address and count (1..64)
void readMemoryOperation(LOOP_STATE& st);   // 2
void writeMemoryOperation(LOOP_STATE& st);  // 3
void fillMemoryOperation(LOOP_STATE& st);   // 4

// Program and test commands (progcmds.cpp). Every failure of an operation is reported on row
// 21 and waits for a key; only a run that was started sets st.done.
void bootDefaultParams(LOOP_STATE& st);       // BO: message type 18
void runProgramParams(LOOP_STATE& st);        // RU: file name, message type 7
void burnProgramParams(LOOP_STATE& st);       // BU: file name, message type 8
void verifyProgramParams(LOOP_STATE& st);     // VE: file name, message type 9
void eraseProgramParams(LOOP_STATE& st);      // ER: message type 19
void ramTestParams(LOOP_STATE& st);           // RT: message type 16; 0 after a refused reply
void showStatusParams(LOOP_STATE& st);        // DS: message type 11
void runProgramOperation(LOOP_STATE& st);     // 7
void burnProgramOperation(LOOP_STATE& st);    // 8
void verifyProgramOperation(LOOP_STATE& st);  // 9
void showStatusOperation(LOOP_STATE& st);     // 11
void ramTestOperation(LOOP_STATE& st);        // 16
void bootOperation(LOOP_STATE& st);           // 18
void eraseOperation(LOOP_STATE& st);          // 19

// Memory map commands (mapcmds.cpp); the map changes only through memmap.h.
void addBlockParams(LOOP_STATE& st);     // MA
void clearBlocksParams(LOOP_STATE& st);  // MC
void deleteBlockParams(LOOP_STATE& st);  // MD
void listBlocksParams(LOOP_STATE& st);   // ML
void saveBlocksParams(LOOP_STATE& st);   // MS

// Memory load and store (loadstore.cpp).
void loadMemoryParams(LOOP_STATE& st);      // LM: message type 6
void storeMemoryParams(LOOP_STATE& st);     // SM: message type 10
void loadMemoryOperation(LOOP_STATE& st);   // 6
void storeMemoryOperation(LOOP_STATE& st);  // 10

// EEPROM block commands (eepcmds.cpp).
void readSerialParams(LOOP_STATE& st);      // RS: message type 14
void writeSerialParams(LOOP_STATE& st);     // WS: message type 15
void addEepBlockParams(LOOP_STATE& st);     // EA
void clearEepBlocksParams(LOOP_STATE& st);  // EC
void deleteEepBlockParams(LOOP_STATE& st);  // ED
void showEepBlocksParams(LOOP_STATE& st);   // SB
void saveEepBlocksParams(LOOP_STATE& st);   // ES
void burnEepBlockParams(LOOP_STATE& st);    // BS: message type 21
void saveEepBlockParams(LOOP_STATE& st);    // SS: message type 20
void readSerialOperation(LOOP_STATE& st);   // 14: RS shows the words
void writeSerialOperation(LOOP_STATE& st);  // 15: WS's word
void saveBlockOperation(LOOP_STATE& st);    // 20: SS saves the block in a block file
void burnBlockOperation(LOOP_STATE& st);    // 21: BS writes a block file into its block

// Batch commands (batchcmds.cpp); the batch itself is the batch side of input.h.
void batchParams(LOOP_STATE& st);       // BA: one pass
void batchTimesParams(LOOP_STATE& st);  // MB: n passes
void commentParams(LOOP_STATE& st);     // **
void waitParams(LOOP_STATE& st);        // WT
void pauseParams(LOOP_STATE& st);       // PA

// One row of the command table.
struct COMMAND {
    CMD comm;              // command code
    std::int16_t targets;  // bit 0 set: recognised and listed by HE
    std::int16_t display;  // nonzero: HE lists it at every level; 0: only at level 0 or more
    const char* cmd;       // the two-letter mnemonic
    const char* desc;      // what HE shows beside it
    LoopHandler params;    // its parameter phase; null for a row that is never recognised
};

// The command table, in the order HE lists it.
inline constexpr COMMAND commandTable[] = {
    {CMD_RM, 1, 1, "RM", "Read memory", readMemoryParams},
    {CMD_WM, 1, 1, "WM", "Write memory", writeMemoryParams},
    {CMD_RS, 1, 1, "RS", "Read serial EEPROM", readSerialParams},
    {CMD_WS, 1, 1, "WS", "Write serial EEPROM", writeSerialParams},
    {CMD_CS, 0, 1, "CS", "Checksum calculation", nullptr},
    {CMD_CX, 0, 1, "CX", "Checksum calculation (Tartan)", nullptr},
    {CMD_BO, 1, 1, "BO", "Boot default OFP", bootDefaultParams},
    {CMD_RU, 1, 1, "RU", "Run program", runProgramParams},
    {CMD_BU, 1, 1, "BU", "Burn EEPROM", burnProgramParams},
    {CMD_VE, 1, 1, "VE", "Verify EEPROM burn", verifyProgramParams},
    {CMD_ER, 1, 1, "ER", "Erase EEPROM", eraseProgramParams},
    {CMD_AU, 0, 1, "AU", "Set Auto-boot block", nullptr},
    {CMD_CB, 0, 1, "CB", "Clear OFP blocks", nullptr},
    {CMD_RT, 1, 0, "RT", "Run RAM test", ramTestParams},
    {CMD_MA, 1, 0, "MA", "Add memory block", addBlockParams},
    {CMD_MC, 1, 0, "MC", "Clear all memory blocks", clearBlocksParams},
    {CMD_MD, 1, 0, "MD", "Delete memory block", deleteBlockParams},
    {CMD_ML, 1, 0, "ML", "List memory blocks", listBlocksParams},
    {CMD_MS, 1, 0, "MS", "Save memory blocks", saveBlocksParams},
    {CMD_FM, 1, 0, "FM", "Fill memory", fillMemoryParams},
    {CMD_LM, 1, 0, "LM", "Load memory", loadMemoryParams},
    {CMD_SM, 1, 0, "SM", "Store memory", storeMemoryParams},
    {CMD_BS, 1, 1, "BS", "Burn EEPROM block", burnEepBlockParams},
    {CMD_SS, 1, 1, "SS", "Save EEPROM block", saveEepBlockParams},
    {CMD_EA, 1, 1, "EA", "Add EEPROM block", addEepBlockParams},
    {CMD_EC, 1, 0, "EC", "Clear all EEPROM blocks", clearEepBlocksParams},
    {CMD_ED, 1, 1, "ED", "Delete EEPROM block", deleteEepBlockParams},
    {CMD_ES, 1, 1, "ES", "Save EEPROM blocks to file", saveEepBlocksParams},
    {CMD_SB, 1, 1, "SB", "Show EEPROM blocks", showEepBlocksParams},
    {CMD_SF, 1, 1, "SF", "Set display format", setFormatParams},
    {CMD_DS, 1, 1, "DS", "Display status", showStatusParams},
    {CMD_BA, 1, 1, "BA", "Execute batch file", batchParams},
    {CMD_MB, 1, 1, "MB", "Execute batch file (n times)", batchTimesParams},
    {CMD_COMMENT, 1, 0, "**", "Comment line in batch file", commentParams},
    {CMD_WT, 1, 1, "WT", "Wait (n secs)", waitParams},
    {CMD_PA, 1, 1, "PA", "Pause (for key)", pauseParams},
    {CMD_CL, 1, 1, "CL", "Clear screen", clearParams},
    {CMD_DT, 1, 1, "DT", "Display text", displayTextParams},
    {CMD_DR, 1, 1, "DR", "Display reverse text", displayTextParams},
    {CMD_DL, 1, 0, "DL", "Set diagnostic level", diagLevelParams},
    {CMD_MP, 1, 0, "MP", "Set page map flags", pageMapParams},
    {CMD_HE, 1, 1, "HE", "Display help message", helpParams},
    {CMD_QU, 1, 1, "QU", "Quit", quitParams},
};

// The rows of commandTable.
inline constexpr int numberOfCommands = static_cast<int>(std::size(commandTable));

// One message type and the operation it runs.
struct OPERATION {
    MSG_TYPE type;
    LoopHandler run;
};

// The operation phase's table; a type it does not hold runs nothing.
inline constexpr OPERATION operationTable[] = {
    {MSG_READ_MEMORY, readMemoryOperation},
    {MSG_WRITE_MEMORY, writeMemoryOperation},
    {MSG_FILL_MEMORY, fillMemoryOperation},
    {MSG_LOAD_MEMORY, loadMemoryOperation},
    {MSG_RUN_PROGRAM, runProgramOperation},
    {MSG_BURN_PROGRAM, burnProgramOperation},
    {MSG_VERIFY_PROGRAM, verifyProgramOperation},
    {MSG_STORE_MEMORY, storeMemoryOperation},
    {MSG_SHOW_STATUS, showStatusOperation},
    {MSG_READ_SERIAL, readSerialOperation},
    {MSG_WRITE_SERIAL, writeSerialOperation},
    {MSG_RAM_TEST, ramTestOperation},
    {MSG_PAGE_MAP, pageMapOperation},
    {MSG_BOOT, bootOperation},
    {MSG_ERASE, eraseOperation},
    {MSG_SAVE_BLOCK, saveBlockOperation},
    {MSG_BURN_BLOCK, burnBlockOperation},
};

// The code of the first recognised row whose mnemonic equals the first two characters of
// `token` (already upper-cased); CMD_INVALID when none does, a shorter token included.
CMD lookupCommand(const char* token);
// The parameter phase of st.cmdIndex: its row's, or the unrecognised command's for
// CMD_INVALID; a code that no recognised row has runs nothing.
void parameterPhase(LOOP_STATE& st);
// The operation of st.message_type; a type without one runs nothing.
void operationPhase(LOOP_STATE& st);
