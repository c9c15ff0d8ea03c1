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

// The flags, one byte each, set by trEnable; callers test a flag before
// they trace (the TRACE macro below).
extern unsigned char Trace[TR_NUM_FLAGS];
// The test flags and their values, set by trProcTestFlags.
extern trTestEntry trTestVec[TT_NUM_FLAGS];

// Makes the process's trace object (once; a second call does nothing): 0,
// or RC_NO_MEMORY. Until then nothing is written, though flags may be set.
int new_TraceObject(void);
// Clears every flag, closes a trace file and frees the object.
void delete_TraceObject(void);
// The trace object, or null before new_TraceObject.
TraceObject* getGlobalTraceObject(void);

// Sets the classes a blank-separated list names (class or aggregate names,
// ALL; a leading "-" clears instead), and starts the output. The first call
// also turns on the time stamp and the source prefix. 0, or -1 for an
// unknown name (message 1823 shown; the names before it stay set).
int trEnable(const char* list);
// Sets the test flags a list names ("NAME" or "NAME:value", ALL): 0, or -1
// for an unknown name (reported on standard error). The first call clears
// them all first.
int trProcTestFlags(const char* list);
// Sends the trace to name's first word: a file (created 0600, never through
// a link; a wrapping one keeps its header, see trMaxLen), STDOUT, CONSOLE
// (the console callback), or standard error for an empty name. 0, also
// when the file cannot be opened (message 1826, tracing reset); -1 without
// a trace object or for a name of 1024 bytes or more.
int trBegin(const char* name);
// Makes the trace file wrap at bytes (the first positive call wins) and
// opens the current file again as a wrapping one.
void trMaxLen(int bytes);
// Ends tracing: the flags cleared (but the stamp and prefix), the console
// closed, a trace file flushed and closed (a write error is message 1825).
void trClose(void);
// Clears the flags but the stamp and prefix and points the output back at
// standard error, forgetting the file (which stays open: trClose closes it).
void trReset(void);
// Output on and off, the flags kept; and whether it is on.
void trStartTracing(void);
void trStopTracing(void);
int trGetTraceState(void);
// No trace lines to standard output or standard error from now on.
void trSetNoStdout(void);
// The graphical client's console, which trBegin("CONSOLE") opens.
void trInstallConsoleCallback(trConsoleCallback_t fn, void* userData);
// 1 when a class of the communication layer is traced.
int trIsCommTracingEnabled(void);
// The output stream, and its replacement (the caller keeps its stream).
FILE* trGet(void);
void trSet(FILE* stream);
// The next INSTR time line starts the elapsed time again.
void trInstrReset(void);
// 1 when a line written now would go somewhere.
int trCanOutPut(void);
// Lists on standard output the classes set ('e'), not set ('f'), or all
// with their state ('g').
void trStatus(char kind);
// Writes to the trace the classes set and where the trace goes.
void trQuery(void);

// Trace lines: the time stamp and the "file(line): " prefix when their
// flags are on, then the text; only while output is possible. Each returns
// the text's length (0 when nothing was written) and leaves errno as it was.
int trPrintf(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The text is message msgNum of the repository with the arguments.
int trNlsPrintf(const char* file, int line, int msgNum, ...);
// As trNlsPrintf, when flag is set.
int trNlsTracePoint(const char* file, int line, int flag, int msgNum, ...);
// Error-log lines: the text goes to the error log always, and to the trace
// too when class cls or ERROR is traced (bit 0x8000 of cls is ignored).
int trLogPrintf(const char* file, int line, int cls, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// As trLogPrintf with message msgNum; a user message (below 10000) is only
// traced, as its caller shows it. A failed log write gives its code negated.
int trNlsLogPrintf(const char* file, int line, int cls, int msgNum, ...);
// Text alone, without stamp or prefix.
int trPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// length bytes of buffer shown as type says: 0 EBCDIC text, 1 text, 2 hex,
// 3 hex in groups of four, 32 bytes a line, 4 text or hex as they look.
void trPrintStr(const void* buffer, int length, int type);
// Kept for its callers; writes nothing.
void trLogVerb(const char* file, int line, int cls, const void* verb);

// Instrumentation sample points (INSTR_CLIENT, INSTR_CLIENT_DETAIL,
// INSTR_API): state 0 starts the clock, the last state writes the summary
// of where the time went; an unknown state is traced as wrong.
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
