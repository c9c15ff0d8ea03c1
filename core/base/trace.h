// Trace facility: sixty one-byte flags, tested by every caller before it
// traces, and the routines that write trace lines and error-log lines.
#pragma once

#include <cstdio>

enum trClass {
  TR_3270COMM = 0,
  TR_3270ERROR = 1,
  TR_ADMIN = 2,
  TR_API = 3,
  TR_AUDIT = 4,
  TR_COMM = 5,
  TR_COMMDETAIL = 6,
  TR_COMMFULL = 7,
  TR_COMPRESS = 8,
  TR_CONFIG = 9,
  TR_DIRDETAIL = 10,
  TR_DIROPS = 11,
  TR_EHLLAPI = 12,
  TR_ENTER = 13,
  TR_ERROR = 14,
  TR_EXIT = 15,
  TR_FILELISTS = 16,
  TR_FILEOPS = 17,
  TR_FIOATTRIBS = 18,
  TR_FS = 19,
  TR_GENERAL = 20,
  TR_INCR = 21,
  TR_INSTR = 22,
  TR_INSTR_CLIENT = 23,
  TR_INSTR_VERBOSE = 24,
  TR_INSTR_CLIENT_DETAIL = 25,
  TR_LINK = 26,
  TR_MEMDETAIL = 27,
  TR_MEMORY = 28,
  TR_MESSAGES = 29,
  TR_NLS = 30,
  TR_NTREGISTRY = 31,
  TR_PID = 32,
  TR_POLICY = 33,
  TR_PREFIX = 34,
  TR_SESSION = 35,
  TR_SESSVERB = 36,
  TR_SM = 37,
  TR_SMSDEBUG = 38,
  TR_SMVERBOSE = 39,
  TR_TIMESTAMP = 40,
  TR_TRUSTED = 41,
  TR_TXN = 42,
  TR_VERBADMIN = 43,
  TR_VERBINFO = 44,
  TR_WINUAETRAP = 45,
  TR_INSTR_API = 46,
  TR_FSPS = 47,
  TR_TEST = 48,
  TR_STATS = 49,
  TR_CONFIRM = 50,
  TR_EVENT = 51,
  TR_SMLOG = 52,
  TR_DMI = 53,
  TR_THREAD = 54,
  TR_95REGISTRY = 55,
  TR_EVENTLOG = 56,
  TR_TID = 57,
  TR_DFS = 58,
  TR_API_DETAIL = 59,
  TR_NUM_FLAGS = 60
};

extern "C" {

extern unsigned char Trace[TR_NUM_FLAGS];

int trPrintf(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int trNlsPrintf(const char* file, int line, int msgNum, ...);
int trLogPrintf(const char* file, int line, int cls, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int trNlsLogPrintf(const char* file, int line, int cls, int msgNum, ...);

}

// Each source file names itself for its trace lines:
//   static const char trSrcFile[] = "heap.cpp";
#define TRACE(flag, ...) \
  do { if (Trace[flag]) trPrintf(trSrcFile, __LINE__, __VA_ARGS__); } while (0)
