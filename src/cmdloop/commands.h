// The command loop's table of two-letter commands, its command codes and message types.
#pragma once

#include <cstdint>

// Command codes: each selects one case of the parameter phase.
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

// Message types: each selects one case of the operation phase; 0 does nothing.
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
    MSG_READ_EEP_BLOCK = 14,
    MSG_WRITE_EEP_BLOCK = 15,
    MSG_RAM_TEST = 16,
    MSG_SINGLE_PACKET = 17,
};

// One row of the command table.
struct COMMAND {
    CMD comm;              // command code
    std::int16_t targets;  // bit 0 set: recognised and listed by HE
    std::int16_t display;  // nonzero: HE lists it at every level; 0: only at level 0 or more
    const char* cmd;       // the two-letter mnemonic
    const char* desc;      // what HE shows beside it
};

inline constexpr int numberOfCommands = 43;

// The command table, in the order HE lists it.
extern const COMMAND commandTable[numberOfCommands];

// The code of the first recognised row whose mnemonic equals the first two characters of
// `token` (already upper-cased); CMD_INVALID when none does, a shorter token included.
CMD lookupCommand(const char* token);
