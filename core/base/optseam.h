// Option values that the message layer, the logs and the trace read. The
// option layer installs its readers when it makes the program's option
// object, and they read and write that object's block; before it does, in a
// program without it, and while no object exists, the values are kept here,
// starting from the options' defaults. A test installs readers of its own.
#pragma once

extern "C" {

struct optSeamReaders {
  int (*present)(void);           // 1 while the program's option object exists
  int (*clientType)(int* type);   // 0, or the option layer's error
  int (*dateFormat)(void);
  void (*setDateFormat)(int value);
  int (*timeFormat)(void);
  void (*setTimeFormat)(int value);
  int (*numberFormat)(void);
  void (*setNumberFormat)(int value);
  unsigned (*errorLogRetention)(void);
  int (*errorLogDisposition)(void);
  void (*setErrorLogRetention)(unsigned days, int disposition);
  const char* (*schedLogName)(void);
  void (*setSchedLogName)(const char* name);
};

// Installs the readers (NULL, or a null slot: the values kept here).
void optSeamSetReaders(const optSeamReaders* readers);

// Whether the option object exists (1 without readers); the error log
// writes nothing without it.
int optSeamPresent(void);

// The client type, 0 when the option layer cannot give one.
int optSeamClientType(void);
// The client type into type: 0, or the option layer's error when it cannot
// read it (type is then left alone).
int optSeamReadClientType(int* type);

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
