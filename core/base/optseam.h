// Option values that the message layer, the logs and the trace read. With an
// option object they are the values of its block; without one (before it
// exists, or in a program without the option layer) holders keep them.
#pragma once

extern "C" {

// Whether the option object exists; the error log writes nothing without it.
int optSeamPresent(void);
void optSeamSetPresent(int present);

int optSeamClientType(void);
void optSeamSetClientType(int type);

// DATEFORMAT, TIMEFORMAT and NUMBERFORMAT values (0 when never given).
int optSeamDateFormat(void);
void optSeamSetDateFormat(int value);
int optSeamTimeFormat(void);
void optSeamSetTimeFormat(int value);
int optSeamNumberFormat(void);
void optSeamSetNumberFormat(int value);

// ERRORLOGRETENTION: days (10000: never prune) and disposition ('S' saves
// the pruned lines, 'D' discards them).
unsigned optSeamErrorLogRetention(void);
int optSeamErrorLogDisposition(void);
void optSeamSetErrorLogRetention(unsigned days, int disposition);

// SCHEDLOGNAME.
const char* optSeamSchedLogName(void);
void optSeamSetSchedLogName(const char* name);

}
