// The handlers of the command loop's two phases, one group of commands to a file. A
// parameter handler prompts (or does the whole work) and sets st.message_type; an operation
// handler carries out that message type. dispatch.cpp reaches them by command code and by
// message type; a new group is a new file, its declarations here and its cases there.
#pragma once

#include "cmdloop/loopstate.h"
#include "cmdloop/progcmds.h"  // program and test commands (progcmds.cpp)

// Screen and control commands (control.cpp).
void clearParams(LOOP_STATE& st);        // CL
void displayTextParams(LOOP_STATE& st);  // DT and DR
void diagLevelParams(LOOP_STATE& st);    // DL
void helpParams(LOOP_STATE& st);         // HE
void pageMapParams(LOOP_STATE& st);      // MP: message type 17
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

// Memory map commands (mapcmds.cpp); the map changes only through memmap.h.
void addBlockParams(LOOP_STATE& st);     // MA
void clearBlocksParams(LOOP_STATE& st);  // MC
void deleteBlockParams(LOOP_STATE& st);  // MD
void listBlocksParams(LOOP_STATE& st);   // ML
void saveBlocksParams(LOOP_STATE& st);   // MS

// Batch commands (batchcmds.cpp); the batch itself is batch.h.
void batchParams(LOOP_STATE& st);       // BA: one pass
void batchTimesParams(LOOP_STATE& st);  // MB: n passes
void commentParams(LOOP_STATE& st);     // **
void waitParams(LOOP_STATE& st);        // WT
void pauseParams(LOOP_STATE& st);       // PA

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
void burnEepBlockParams(LOOP_STATE& st);    // BS: message type 15
void saveEepBlockParams(LOOP_STATE& st);    // SS: message type 14
void readEepOperation(LOOP_STATE& st);      // 14: RS shows the words, SS saves them
void writeEepOperation(LOOP_STATE& st);     // 15: WS's word, BS's block file

// Runs the parameter-phase case of st.cmdIndex; codes without a case do nothing.
void parameterPhase(LOOP_STATE& st);
// Runs the operation of st.message_type; types without one do nothing.
void operationPhase(LOOP_STATE& st);
