// Option values that the message layer, the logs and the trace read before
// the option object exists (and independently of it). The option object
// fills them as it takes each value; until then they hold the defaults.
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
