// The command-line client's driver: start-up, the command loop (one
// command, the interactive loop, macro files and the scheduler), the
// dispatch of a parsed command to its handler, the summaries after backup,
// archive, restore and retrieve, and the three clean-ups.
#pragma once

#include <cstdint>

#include "zqvccb.h"

struct Sess_o;

// Exit statuses of start-up.
enum { ZQC_EXIT_FATAL = -1, ZQC_EXIT_NO_REPOSITORY = 11, ZQC_EXIT_NO_SESSION = 11, ZQC_EXIT_REPOSITORY2 = 13 };

extern "C" {

int zqcmain(int argc, char** argv);

// Start-up; 0, or the process ends with its exit status.
int zqcInit(int argc, char** argv);

// Runs the parsed command, then the loop and macro lines that follow, then
// the orderly clean-up; the last command's return code.
int zqcLoop(int argc, char** argv);

// Runs the command in the control block; its return code as a signed
// 16-bit value.
int DoFunc(zqvcCB_t* cb);

// The scheduler's command callback: parses and runs one scheduled command
// (and the lines of a macro it starts); the last return code.
int schCallBack(char* commandText);

// The action of the interrupt, quit, terminate and hang-up signals: it only
// records the signal. The program ends at its next step (zqcCheckSignal).
void CleanUp(int sig);

// The orderly release of everything; a second call does nothing.
void ZqcNormalCleanUp(zqvcCB_t* cb);

// Resets the per-command state between two commands.
void LoopCleanUp(void);

// The summaries; the record by value, the command code as a byte.
void DispInsertStats(zqvcStat_t stats, Sess_o* session, uint8_t command);
void DispRestoreStats(zqvcStat_t stats, Sess_o* session, uint8_t command);

}

// When a signal was recorded: the abnormal end (message 11159, the session
// closed, the command's summary, everything released, exit status -1).
// Nothing during the orderly clean-up or once it has run.
void zqcCheckSignal(void);
