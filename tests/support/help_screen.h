// The help of the command loop at diagnostic level -1 as the operator sees it: rows 5 to 19
// of the screen, for the loop's tests on the fake terminal and in a real one.
#pragma once

namespace test {

inline constexpr int kHelpFirstRow = 5;
inline constexpr const char* kHelpRows[] = {
    "Command Meaning                         Command Meaning",
    "----------------------------            ----------------------------",
    "RM      Read memory                     ES      Save EEPROM blocks to file",
    "WM      Write memory                    SB      Show EEPROM blocks",
    "RS      Read serial EEPROM              SF      Set display format",
    "WS      Write serial EEPROM             DS      Display status",
    "BO      Boot default OFP                BA      Execute batch file",
    "RU      Run program                     MB      Execute batch file (n times)",
    "BU      Burn EEPROM                     WT      Wait (n secs)",
    "VE      Verify EEPROM burn              PA      Pause (for key)",
    "ER      Erase EEPROM                    CL      Clear screen",
    "BS      Burn EEPROM block               DT      Display text",
    "SS      Save EEPROM block               DR      Display reverse text",
    "EA      Add EEPROM block                HE      Display help message",
    "ED      Delete EEPROM block             QU      Quit",
};

}  // namespace test
