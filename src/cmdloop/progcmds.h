// The program and test commands of the command loop: boot, run, burn, verify and erase the
// program, the RAM test and the status display, and the single-packet operation that BO, ER
// and MP share.
#pragma once

#include "cmdloop/loopstate.h"

// Parameter phase. Each sets st.message_type; RT's is 0 when a reply was refused (after its
// message and a key).
void bootDefaultParams(LOOP_STATE& st);    // BO: single packet BOOT_DEFAULT, 2 s
void runProgramParams(LOOP_STATE& st);     // RU: file name, message type 7
void burnProgramParams(LOOP_STATE& st);    // BU: file name, message type 8
void verifyProgramParams(LOOP_STATE& st);  // VE: file name, message type 9
void eraseProgramParams(LOOP_STATE& st);   // ER: single packet ERASE_EEPROM, 12 s for type 1
void ramTestParams(LOOP_STATE& st);        // RT: pattern, start, bits; message type 16
void showStatusParams(LOOP_STATE& st);     // DS: message type 11

// Operation phase, by message type. Every failure is reported on row 21 and waits for a key;
// the loop goes on. Only a run that was started sets st.done.
void runProgramOperation(LOOP_STATE& st);     // 7
void burnProgramOperation(LOOP_STATE& st);    // 8
void verifyProgramOperation(LOOP_STATE& st);  // 9
void showStatusOperation(LOOP_STATE& st);     // 11
void ramTestOperation(LOOP_STATE& st);        // 16
void singlePacketOperation(LOOP_STATE& st);   // 17: st.cmd, st.cmdBlock, st.auxWord, st.commWait
