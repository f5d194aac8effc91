// The command loop's table: every two-letter command with its code, its place in HE, its
// parameter phase and operation, its file argument and how the record keeps it. A command is
// one row here and its handlers in its group's file.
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

// What a parameter phase leaves for the turn.
enum class Next : std::uint8_t {
    Nothing,    // it did all the work, refused its answers, or input ended
    Operation,  // its row's operation runs
};

// A parameter phase: prompts (or does the whole work) and tells whether the operation runs.
using ParamsHandler = Next (*)(LOOP_STATE& st);
// An operation: carries out what its parameter phase asked for.
using OperationHandler = void (*)(LOOP_STATE& st);

// The file an operation's record names.
enum class RecordedFile : std::uint8_t {
    None,
    Reads,          // the typed file, its digest taken before the operation
    Writes,         // the typed file, its digest taken after it
    WritesOwnName,  // the file the operation named itself (SS's block file), digest after
};

// Where an operation's record takes its count of words from.
enum class RecordedWords : std::uint8_t {
    None,
    Image,  // the program image file's words, known before
    Block,  // the EEPROM block's size, known before
    Moved,  // the words the operation moved, known after
};

// How the operation record keeps a row's operation; a null name keeps none (the operator's
// own looking and poking, flags and single words neither change nor check the board).
struct RecordedAs {
    const char* name = nullptr;  // the operation's name in the record
    RecordedFile file = RecordedFile::None;
    RecordedWords words = RecordedWords::None;
    bool changesProgram = false;  // the board's state is read again after it
};

// Screen and control commands (control.cpp).
Next clearParams(LOOP_STATE& st);        // CL
Next displayTextParams(LOOP_STATE& st);  // DT and DR
Next diagLevelParams(LOOP_STATE& st);    // DL
Next helpParams(LOOP_STATE& st);         // HE
Next pageMapParams(LOOP_STATE& st);      // MP
void pageMapOperation(LOOP_STATE& st);   // MP
Next quitParams(LOOP_STATE& st);         // QU
void invalidParams(LOOP_STATE& st);      // an unrecognised command

// Memory access commands (memcmds.cpp).
Next readMemoryParams(LOOP_STATE& st);      // RM
Next writeMemoryParams(LOOP_STATE& st);     // WM
Next fillMemoryParams(LOOP_STATE& st);      // FM
Next setFormatParams(LOOP_STATE& st);       // SF
void askExamineRange(LOOP_STATE& st);       // RM's and RS's address and count (1..64)
void readMemoryOperation(LOOP_STATE& st);   // RM
void writeMemoryOperation(LOOP_STATE& st);  // WM
void fillMemoryOperation(LOOP_STATE& st);   // FM

// Program and test commands (progcmds.cpp). Every failure of an operation is reported on row
// 21 and waits for a key; only a run that was started sets st.done.
Next noParams(LOOP_STATE& st);                // BO and ER: nothing to ask, the operation runs
Next imageFileParams(LOOP_STATE& st);         // RU, BU and VE: the program image file's name
Next ramTestParams(LOOP_STATE& st);           // RT; nothing after a refused reply
Next showStatusParams(LOOP_STATE& st);        // DS
void runProgramOperation(LOOP_STATE& st);     // RU
void burnProgramOperation(LOOP_STATE& st);    // BU
void verifyProgramOperation(LOOP_STATE& st);  // VE
void showStatusOperation(LOOP_STATE& st);     // DS
void ramTestOperation(LOOP_STATE& st);        // RT
void bootOperation(LOOP_STATE& st);           // BO
void eraseOperation(LOOP_STATE& st);          // ER

// Memory map commands (mapcmds.cpp); the map changes only through memmap.h.
Next addBlockParams(LOOP_STATE& st);     // MA
Next clearBlocksParams(LOOP_STATE& st);  // MC
Next deleteBlockParams(LOOP_STATE& st);  // MD
Next listBlocksParams(LOOP_STATE& st);   // ML
Next saveBlocksParams(LOOP_STATE& st);   // MS

// Memory load and store (loadstore.cpp).
Next loadMemoryParams(LOOP_STATE& st);      // LM
Next storeMemoryParams(LOOP_STATE& st);     // SM
void loadMemoryOperation(LOOP_STATE& st);   // LM
void storeMemoryOperation(LOOP_STATE& st);  // SM

// EEPROM block commands (eepcmds.cpp).
Next readSerialParams(LOOP_STATE& st);      // RS
Next writeSerialParams(LOOP_STATE& st);     // WS
Next addEepBlockParams(LOOP_STATE& st);     // EA
Next clearEepBlocksParams(LOOP_STATE& st);  // EC
Next deleteEepBlockParams(LOOP_STATE& st);  // ED
Next showEepBlocksParams(LOOP_STATE& st);   // SB
Next saveEepBlocksParams(LOOP_STATE& st);   // ES
Next burnEepBlockParams(LOOP_STATE& st);    // BS
Next saveEepBlockParams(LOOP_STATE& st);    // SS
void readSerialOperation(LOOP_STATE& st);   // RS: shows the words
void writeSerialOperation(LOOP_STATE& st);  // WS's word
void saveBlockOperation(LOOP_STATE& st);    // SS: saves the block in a block file
void burnBlockOperation(LOOP_STATE& st);    // BS: writes a block file into its block

// Batch commands (batchcmds.cpp); the batch itself is the batch side of input.h.
Next batchParams(LOOP_STATE& st);       // BA: one pass
Next batchTimesParams(LOOP_STATE& st);  // MB: n passes
Next commentParams(LOOP_STATE& st);     // **
Next waitParams(LOOP_STATE& st);        // WT
Next pauseParams(LOOP_STATE& st);       // PA

// One row of the command table: everything the loop, HE, Tab and the record know of a
// command.
struct COMMAND {
    CMD comm;                   // command code
    std::int16_t targets;       // bit 0 set: recognised and listed by HE
    std::int16_t display;       // nonzero: HE lists it at every level; 0: only at level 0 or more
    const char* cmd;            // the two-letter mnemonic
    const char* desc;           // what HE shows beside it
    ParamsHandler params;       // its parameter phase; null for a row that is never recognised
    std::uint8_t fileWord = 0;  // the word of its line Tab completes as a path; 0 none
    OperationHandler operation = nullptr;  // what Next::Operation runs; null for none
    RecordedAs recorded = {};              // how the record keeps its operation
};

// The command table, in the order HE lists it. A row's columns after the description: its
// parameter phase, the word of its line that is a file, its operation, its record.
// clang-format off
inline constexpr COMMAND commandTable[] = {
    {CMD_RM, 1, 1, "RM", "Read memory", readMemoryParams, 0, readMemoryOperation},
    {CMD_WM, 1, 1, "WM", "Write memory", writeMemoryParams, 0, writeMemoryOperation},
    {CMD_RS, 1, 1, "RS", "Read serial EEPROM", readSerialParams, 0, readSerialOperation},
    {CMD_WS, 1, 1, "WS", "Write serial EEPROM", writeSerialParams, 0, writeSerialOperation},
    {CMD_CS, 0, 1, "CS", "Checksum calculation", nullptr},
    {CMD_CX, 0, 1, "CX", "Checksum calculation (Tartan)", nullptr},
    {CMD_BO, 1, 1, "BO", "Boot default OFP", noParams, 0, bootOperation, {"boot"}},
    {CMD_RU, 1, 1, "RU", "Run program", imageFileParams, 1, runProgramOperation,
        {"run", RecordedFile::Reads}},
    {CMD_BU, 1, 1, "BU", "Burn EEPROM", imageFileParams, 1, burnProgramOperation,
        {"burn", RecordedFile::Reads, RecordedWords::Image, true}},
    {CMD_VE, 1, 1, "VE", "Verify EEPROM burn", imageFileParams, 1, verifyProgramOperation,
        {"verify", RecordedFile::Reads, RecordedWords::Image}},
    {CMD_ER, 1, 1, "ER", "Erase EEPROM", noParams, 0, eraseOperation,
        {"erase", RecordedFile::None, RecordedWords::None, true}},
    {CMD_AU, 0, 1, "AU", "Set Auto-boot block", nullptr},
    {CMD_CB, 0, 1, "CB", "Clear OFP blocks", nullptr},
    {CMD_RT, 1, 0, "RT", "Run RAM test", ramTestParams, 0, ramTestOperation, {"ram-test"}},
    {CMD_MA, 1, 0, "MA", "Add memory block", addBlockParams},
    {CMD_MC, 1, 0, "MC", "Clear all memory blocks", clearBlocksParams},
    {CMD_MD, 1, 0, "MD", "Delete memory block", deleteBlockParams},
    {CMD_ML, 1, 0, "ML", "List memory blocks", listBlocksParams},
    {CMD_MS, 1, 0, "MS", "Save memory blocks", saveBlocksParams, 1},
    {CMD_FM, 1, 0, "FM", "Fill memory", fillMemoryParams, 0, fillMemoryOperation},
    {CMD_LM, 1, 0, "LM", "Load memory", loadMemoryParams, 1, loadMemoryOperation,
        {"memory-load", RecordedFile::Reads, RecordedWords::Moved}},
    {CMD_SM, 1, 0, "SM", "Store memory", storeMemoryParams, 3 /* start, end, file */,
        storeMemoryOperation,
        {"memory-store", RecordedFile::Writes, RecordedWords::Moved}},
    {CMD_BS, 1, 1, "BS", "Burn EEPROM block", burnEepBlockParams, 1, burnBlockOperation,
        {"eeprom-burn", RecordedFile::Reads, RecordedWords::Block}},
    {CMD_SS, 1, 1, "SS", "Save EEPROM block", saveEepBlockParams, 0, saveBlockOperation,
        {"eeprom-save", RecordedFile::WritesOwnName, RecordedWords::Block}},
    {CMD_EA, 1, 1, "EA", "Add EEPROM block", addEepBlockParams},
    {CMD_EC, 1, 0, "EC", "Clear all EEPROM blocks", clearEepBlocksParams},
    {CMD_ED, 1, 1, "ED", "Delete EEPROM block", deleteEepBlockParams},
    {CMD_ES, 1, 1, "ES", "Save EEPROM blocks to file", saveEepBlocksParams, 1},
    {CMD_SB, 1, 1, "SB", "Show EEPROM blocks", showEepBlocksParams},
    {CMD_SF, 1, 1, "SF", "Set display format", setFormatParams},
    {CMD_DS, 1, 1, "DS", "Display status", showStatusParams, 0, showStatusOperation},
    {CMD_BA, 1, 1, "BA", "Execute batch file", batchParams, 1},
    {CMD_MB, 1, 1, "MB", "Execute batch file (n times)", batchTimesParams, 1},
    {CMD_COMMENT, 1, 0, "**", "Comment line in batch file", commentParams},
    {CMD_WT, 1, 1, "WT", "Wait (n secs)", waitParams},
    {CMD_PA, 1, 1, "PA", "Pause (for key)", pauseParams},
    {CMD_CL, 1, 1, "CL", "Clear screen", clearParams},
    {CMD_DT, 1, 1, "DT", "Display text", displayTextParams},
    {CMD_DR, 1, 1, "DR", "Display reverse text", displayTextParams},
    {CMD_DL, 1, 0, "DL", "Set diagnostic level", diagLevelParams},
    {CMD_MP, 1, 0, "MP", "Set page map flags", pageMapParams, 0, pageMapOperation},
    {CMD_HE, 1, 1, "HE", "Display help message", helpParams},
    {CMD_QU, 1, 1, "QU", "Quit", quitParams},
};
// clang-format on

// The rows of commandTable.
inline constexpr int numberOfCommands = static_cast<int>(std::size(commandTable));

// The code of the first recognised row whose mnemonic equals the first two characters of
// `token` (already upper-cased); CMD_INVALID when none does, a shorter token included.
CMD lookupCommand(const char* token);
// Runs the parameter phase of st.cmdIndex: its row's, or the unrecognised command's for
// CMD_INVALID; a code that no recognised row has runs nothing. The row whose operation is to
// run now, or null.
const COMMAND* parameterPhase(LOOP_STATE& st);
