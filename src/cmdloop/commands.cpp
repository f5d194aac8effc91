// The command table as data, and the lookup of a typed mnemonic in it.
#include "cmdloop/commands.h"

#include <cstring>

const COMMAND commandTable[numberOfCommands] = {
    {CMD_RM, 1, 1, "RM", "Read memory"},
    {CMD_WM, 1, 1, "WM", "Write memory"},
    {CMD_RS, 1, 1, "RS", "Read serial EEPROM"},
    {CMD_WS, 1, 1, "WS", "Write serial EEPROM"},
    {CMD_CS, 0, 1, "CS", "Checksum calculation"},
    {CMD_CX, 0, 1, "CX", "Checksum calculation (Tartan)"},
    {CMD_BO, 1, 1, "BO", "Boot default OFP"},
    {CMD_RU, 1, 1, "RU", "Run program"},
    {CMD_BU, 1, 1, "BU", "Burn EEPROM"},
    {CMD_VE, 1, 1, "VE", "Verify EEPROM burn"},
    {CMD_ER, 1, 1, "ER", "Erase EEPROM"},
    {CMD_AU, 0, 1, "AU", "Set Auto-boot block"},
    {CMD_CB, 0, 1, "CB", "Clear OFP blocks"},
    {CMD_RT, 1, 0, "RT", "Run RAM test"},
    {CMD_MA, 1, 0, "MA", "Add memory block"},
    {CMD_MC, 1, 0, "MC", "Clear all memory blocks"},
    {CMD_MD, 1, 0, "MD", "Delete memory block"},
    {CMD_ML, 1, 0, "ML", "List memory blocks"},
    {CMD_MS, 1, 0, "MS", "Save memory blocks"},
    {CMD_FM, 1, 0, "FM", "Fill memory"},
    {CMD_LM, 1, 0, "LM", "Load memory"},
    {CMD_SM, 1, 0, "SM", "Store memory"},
    {CMD_BS, 1, 1, "BS", "Burn EEPROM block"},
    {CMD_SS, 1, 1, "SS", "Save EEPROM block"},
    {CMD_EA, 1, 1, "EA", "Add EEPROM block"},
    {CMD_EC, 1, 0, "EC", "Clear all EEPROM blocks"},
    {CMD_ED, 1, 1, "ED", "Delete EEPROM block"},
    {CMD_ES, 1, 1, "ES", "Save EEPROM blocks to file"},
    {CMD_SB, 1, 1, "SB", "Show EEPROM blocks"},
    {CMD_SF, 1, 1, "SF", "Set display format"},
    {CMD_DS, 1, 1, "DS", "Display status"},
    {CMD_BA, 1, 1, "BA", "Execute batch file"},
    {CMD_MB, 1, 1, "MB", "Execute batch file (n times)"},
    {CMD_COMMENT, 1, 0, "**", "Comment line in batch file"},
    {CMD_WT, 1, 1, "WT", "Wait (n secs)"},
    {CMD_PA, 1, 1, "PA", "Pause (for key)"},
    {CMD_CL, 1, 1, "CL", "Clear screen"},
    {CMD_DT, 1, 1, "DT", "Display text"},
    {CMD_DR, 1, 1, "DR", "Display reverse text"},
    {CMD_DL, 1, 0, "DL", "Set diagnostic level"},
    {CMD_MP, 1, 0, "MP", "Set page map flags"},
    {CMD_HE, 1, 1, "HE", "Display help message"},
    {CMD_QU, 1, 1, "QU", "Quit"},
};

CMD lookupCommand(const char* token) {
    for (const COMMAND& row : commandTable) {
        if (std::strncmp(row.cmd, token, 2) == 0 && (row.targets & 1) != 0) return row.comm;
    }
    return CMD_INVALID;
}
