// The command-line client's control block and statistics record: the parser
// fills the control block, every command handler reads its operands and
// options from it, and the progress handlers add to the statistics.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <cstdio>

#include "date.h"
#include "int64.h"
#include "timer.h"

struct Sess_o;
struct corrSTable_t;
struct editorHandle_t;
struct SchedObj;

// Command codes of the command table.
enum {
  ZQC_CMD_NONE = 0,
  ZQC_CMD_ARCHIVE = 1,
  ZQC_CMD_HELP = 2,
  ZQC_CMD_INCREMENTAL = 3,
  ZQC_CMD_RESTORE = 4,
  ZQC_CMD_RETRIEVE = 5,
  ZQC_CMD_SELECTIVE = 6,
  ZQC_CMD_QUERY = 7,
  ZQC_CMD_LOOP = 9,
  ZQC_CMD_DELETE = 10,
  ZQC_CMD_SET = 11,
  ZQC_CMD_SCHEDULE = 12,
  ZQC_CMD_MACRO = 24,
  ZQC_CMD_CANCEL = 32,
  ZQC_CMD_RESTART = 33,
  ZQC_CMD_ESCAPE = 98,
  ZQC_CMD_QUIT = 99,
};

// Sub-command codes (QUERY, DELETE, SET, CANCEL, RESTART).
enum {
  ZQC_SUB_ACCESS = 1,
  ZQC_SUB_ARCHIVE = 2,
  ZQC_SUB_BACKUP = 3,
  ZQC_SUB_FILESPACE = 4,
  ZQC_SUB_MGMTCLASS = 5,
  ZQC_SUB_OPTIONS = 6,
  ZQC_SUB_PASSWORD = 7,
  ZQC_SUB_RESTORE = 8,
  ZQC_SUB_SCHEDULE = 9,
  ZQC_SUB_TRACESTATUS = 10,
  ZQC_SUB_SESSION = 11,
  ZQC_SUB_DEVELOPERS = 12,
  ZQC_SUB_INCLEXCL = 13,
  ZQC_SUB_TSA = 14,
};

// PRESERVEPATH values.
enum { ZQC_PP_NONE = 0, ZQC_PP_SUBTREE = 1, ZQC_PP_COMPLETE = 2, ZQC_PP_NOBASE = 3 };

enum {
  ZQC_LINE_SIZE = 2048,
  ZQC_DESCRIPTION_SIZE = 255,
  ZQC_NAME_SIZE = 65,
  ZQC_MACRO_DEPTH = 10,
};

struct zqvcCB_t {
  corrSTable_t* fsTable;
  int loopMode;
  int noMorePaging;
  int verbose;
  int inCommand;
  int waitAnswer;
  int messagesReady;
  Sess_o* session;
  int command;
  int subCommand;
  int mountWait;
  editorHandle_t* editor;
  int cleanedUp;
  int canPrintInCleanUp;
  uint16_t preservePath;
  char** operands;  // point into commandLine
  char description[ZQC_DESCRIPTION_SIZE];
  int operandCount;
  int operandCapacity;
  FILE* macroFiles[ZQC_MACRO_DEPTH];
  FILE* input;
  int macroDepth;
  char commandLine[ZQC_LINE_SIZE];
  nfDate fromDate;
  nfDate toDate;
  nfDate pitDate;
  char fromNode[ZQC_NAME_SIZE];
  char fromOwner[ZQC_NAME_SIZE];
  int inactive;
  int dirsOnly;
  int filesOnly;
  int latest;
  int pick;
  int restart;
  int detail;
  char traceStatusMode;
  int fromDateGiven;
  int toDateGiven;
  int pitDateGiven;
  int ifNewer;
  int deleteFiles;
  int incrByDate;
  int volInformation;
  int noPrompt;
  SchedObj* scheduler;
  zqSleepCallback_t sleepCallback;  // handed to the scheduler
  void* sleepCallbackArgument;
  int outputRedirected;
  int screenRows;
  int screenColumns;
  int objectLineOpen;  // an object's line waits for its outcome on standard output
};

struct zqvcStat_t {
  double transferTime;  // microseconds
  double elapsedTime;   // microseconds
  uint32_t inspected;
  uint32_t sent;
  uint32_t restored;
  uint32_t kind9;  // committed items of kinds 9 and 27
  uint32_t kind5;  // kinds 5 and 7
  uint32_t kind8;
  uint32_t failed;
  zqUint64_t bytesTransferred;
  zqUint64_t bytesBeforeCompression;
  zqUint64_t bytesAfterCompression;
  struct timeval startTime;
  struct timeval endTime;
};

extern zqvcCB_t zqvcCB;
extern zqvcStat_t zqvcStatVar;
