// Trace facility: sixty one-byte flags, tested by every caller before it
// traces, and the routines that write trace lines and error-log lines.
#pragma once

#include <cstdint>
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

// Test flags: special behaviours elsewhere in the system, set by TESTFLAGS.
enum trTestClass {
  TT_NONE = 0, TT_NODATA = 1, TT_BUMPDAYS = 2, TT_ZQTASTOP = 3, TT_CLIENTSTOP = 4,
  TT_RC2FILE = 5, TT_ENDTXN = 6, TT_NODETACH = 7, TT_RETURNRC = 8, TT_DISABLENQR = 9,
  TT_CONFIRMBYTES = 10, TT_CONFIRMREADS = 11, TT_CONFIRMINIT = 12, TT_CONFIRMOBJTIME = 13,
  TT_CONFIRMTXNTIME = 14, TT_NOREADBUFF = 15, TT_PERFORMANCE = 16, TT_RANDOM = 17,
  TT_CONTINUERESTORE = 18, TT_NOSIGMASK = 19, TT_WEBEVENTLOG = 20, TT_DISPLAYNATIVECP = 21,
  TT_DISABLENONBLOCKING = 22, TT_POLLDELAYTIME = 23, TT_USESPX = 24, TT_ALLOWNETBIOS = 25,
  TT_ALLOWNAMEDPIPES = 26, TT_MAXTCPRECVSIZE = 27, TT_AGENTTIMEOUT = 28, TT_USEOEMCODEPAGE = 29,
  TT_EXCLUDENETWORKFS = 30, TT_EXCLUDEREMOVABLEFS = 31, TT_CADTCPPORT = 32,
  TT_ASCIIOBJNAMES = 33, TT_EBCDICOBJNAMES = 34, TT_SENDVERBSIZE = 35, TT_IGNORESOCKETS = 37,
  TT_DIAGENTTCPPORT = 38, TT_INSTALLCONSOLE = 39, TT_OEMNLSREPOS = 40, TT_ANSINLSREPOS = 41,
  TT_OEMLOGMSGS = 42, TT_ANSILOGMSGS = 43, TT_OEMDISPLAY = 44, TT_ANSIDISPLAY = 45,
  TT_PERFMON = 46, TT_LONGNAME = 47,
  TT_NUM_FLAGS = 48
};

struct trTestEntry {
  unsigned char set;
  uint32_t value;
};

// The console callback of the graphical client: op 0 opens the console (a
// non-zero result refuses it), 1 delivers one piece of text, 2 closes.
typedef int (*trConsoleCallback_t)(int op, const char* text, void* userData);

struct trTimeOfDay {
  long seconds;
  long microseconds;
};

// The process's one trace object.
struct TraceObject {
  FILE* stream;             // standard output, standard error, a file, or NULL
  int firstSamplePending;   // the next INSTR time line starts the clock
  int commTracing;
  int wrap;                 // the trace file wraps at maxSize
  int firstEnablePending;
  int stdoutAllowed;
  char fileName[1024];
  trTimeOfDay clockBase;
  double prevElapsed;       // microseconds
  int lastDetailState;
  unsigned long maxSize;    // bytes
  int maxFixed;
  int active;
  int consoleMode;
  trConsoleCallback_t console;
  void* consoleData;
};

extern "C" {

extern unsigned char Trace[TR_NUM_FLAGS];
extern trTestEntry trTestVec[TT_NUM_FLAGS];

int new_TraceObject(void);
void delete_TraceObject(void);
TraceObject* getGlobalTraceObject(void);

int trEnable(const char* list);
int trProcTestFlags(const char* list);
int trBegin(const char* name);
void trMaxLen(int bytes);
void trClose(void);
void trReset(void);
void trStartTracing(void);
void trStopTracing(void);
int trGetTraceState(void);
void trSetNoStdout(void);
void trInstallConsoleCallback(trConsoleCallback_t fn, void* userData);
int trIsCommTracingEnabled(void);
FILE* trGet(void);
void trSet(FILE* stream);
void trInstrReset(void);
int trCanOutPut(void);
void trStatus(char kind);
void trQuery(void);

int trPrintf(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int trNlsPrintf(const char* file, int line, int msgNum, ...);
int trNlsTracePoint(const char* file, int line, int flag, int msgNum, ...);
int trLogPrintf(const char* file, int line, int cls, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int trNlsLogPrintf(const char* file, int line, int cls, int msgNum, ...);
int trPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void trPrintStr(const void* buffer, int length, int type);
void trLogVerb(const char* file, int line, int cls, const void* verb);

void trPrintInstr(int state);
void trPrintInstrDetail(int state);
void trPrintInstrAPI(int state);

// Used by the instrumentation: text written with the stamp (no prefix).
int trPrintStamped(const char* text);

}

// Each source file names itself for its trace lines:
//   static const char trSrcFile[] = "heap.cpp";
#define TRACE(flag, ...) \
  do { if (Trace[flag]) trPrintf(trSrcFile, __LINE__, __VA_ARGS__); } while (0)
