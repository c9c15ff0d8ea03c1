// The command-line client's driver: start-up, the command loop, dispatch
// and the clean-ups.
#include "zqcdriver.h"

#include <csignal>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clcparse.h"
#include "clcsleep.h"
#include "clientoptions.h"
#include "clutlunx.h"
#include "cmdtable.h"
#include "corrstable.h"
#include "filesubsys.h"
#include "heap.h"
#include "identity.h"
#include "log.h"
#include "msgrepo.h"
#include "nfsstat.h"
#include "nls.h"
#include "optfiles.h"
#include "optobject.h"
#include "optspecial.h"
#include "pool.h"
#include "rcmsg.h"
#include "session.h"
#include "strutil.h"
#include "trace.h"
#include "zqccmds.h"
#include "zqeditor.h"

// Runs the client from start-up to exit around the global zqvcCB. zqcInit brings up the core,
// options, message repository and session in an order where each step relies on earlier ones;
// zqcLoop then runs one command, or many in loop mode or from macros, each through DoFunc. The
// scheduler's commands enter by schCallBack and use the same parser and DoFunc. Signals are only
// noted when they arrive and are acted on where zqcCheckSignal is called. Orderly and abnormal
// ends both finish in ZqcNormalCleanUp, which does its work once.
static const char trSrcFile[] = "zqcdriver.cpp";

zqvcCB_t zqvcCB;
zqvcStat_t zqvcStatVar;

namespace {

enum : unsigned {
  kMsgBanner = 11000,
  kMsgOptFileFailed = 1838,
  kMsgDefaultOptFile = 1841,
  kMsgUserRefused = 1216,
  kMsgNoSession = 1030,
  kMsgTcpDebug = 11290,
  kMsgNoStoredPassword = 1817,
  kMsgScheduleInLoop = 1818,
  kMsgSchedObjectBegin = 11432,
  kMsgSchedObjectEnd = 11433,
  kMsgSchedStatusBegin = 11434,
  kMsgSchedStatusEnd = 11435,
  kMsgInterrupted = 11159,
};

constexpr int kStartCache = 10, kCache = 50;
constexpr int kMountWaitStart = 8;

// Written by the signal handler, hence the volatile atomic type; 0 means that no signal is
// waiting.
volatile sig_atomic_t pendingSignal = 0;
// Set while the orderly clean-up runs: a signal then changes nothing.
bool inCleanUp = false;
// Set once the abnormal end has begun: signing off waits on the network,
// whose yield must not start it again.
bool ending = false;
// The report of a failed options file.
optError* optErr = nullptr;

clientOptions* block() { return optionObjectP ? optGetOptionP(optionObjectP) : nullptr; }

// Prints plain text because the message repository may not be open yet, and exits without the
// normal clean-up, since the objects that needs may not exist.
[[noreturn]] void memoryFailure(int line) {
  std::printf("CRITICAL ERROR: unable to allocate memory for TAVO initialization.\n");
  std::printf("                file (%s), line (%d)\n", trSrcFile, line);
  zqvFreeMemoryList();
  std::exit(ZQC_EXIT_FATAL);
}

[[noreturn]] void endStartUp(int status) {
  ZqcNormalCleanUp(&zqvcCB);
  clUtExit(status);
}

// An empty error log name is passed as null. Without an option block there is no language to open,
// which counts as a failed open.
int openRepository(int cache) {
  clientOptions* o = block();
  if (!o) return RC_NLS_OPEN;
  return nlinit(o->language, cache, o->error_log[0] ? o->error_log : nullptr);
}

void controlBlockStart(zqvcCB_t& cb) {
  // Everything is zeroed first, so only the fields whose starting value differs from zero, or is
  // asked from the system, are set below.
  cb = zqvcCB_t{};
  cb.verbose = 1;
  cb.mountWait = kMountWaitStart;
  cb.traceStatusMode = 'g';
  cb.input = stdin;
  cb.canPrintInCleanUp = clUtCanPrintInCleanUp();
  cb.preservePath = ZQC_PP_SUBTREE;
  cb.outputRedirected = clUtIsStdoutRedirected();
  clUtGetScreenSize(&cb.screenRows, &cb.screenColumns);
  cb.sleepCallback = clcSleepCallbackFunc;
  cb.sleepCallbackArgument = &cb;
}

// Clearing the pointer makes a second call on the same row harmless.
void freeValue(preScanEntry_t& row) {
  if (row.value) ZQV_FREE(row.value);
  row.value = nullptr;
}

// Applies one pre-scanned option through the option object; a refused
// value leaves tracing as it was reset.
bool applyPreScanned(const char* keyword, const char* value) {
  if (!value) return false;
  if (optValidateOption(optionObjectP, value, keyword, 0, 1, SRC_APPL) == 0) return true;
  trReset();
  return false;
}

// The options wanted before the option files. The large-buffers toggle
// is kept for after the client options file: 1 on, 0 off, -1 none.
int applyPreScan(char* optFile, size_t optFileSize) {
  clientOptions* o = block();
  preScanEntry_t* t = clcLocalOptions;
  int largeBuffers = -1;
  // The rows are read in this order and the later one wins: if the first gives 1 and the second 0,
  // the result is 0. A value that is no toggle leaves the earlier result alone.
  for (int row : {CLC_PRE_USELARGEBUFFERS, CLC_PRE_LARGECOMMBUFFERS}) {
    if (!t[row].value) continue;
    int v = utilParseToggle(t[row].value, 1, 0);
    if (v != UT_TOGGLE_UNKNOWN) largeBuffers = v;
  }
  applyPreScanned("TRACEMAX", t[CLC_PRE_TRACEMAX].value);
  if (applyPreScanned("TRACEFILE", t[CLC_PRE_TRACEFILE].value))
    std::snprintf(o->traceFileName, sizeof o->traceFileName, "%s", t[CLC_PRE_TRACEFILE].value);
  if (const char* f = t[CLC_PRE_OPTFILE].value) {
    std::snprintf(o->optFileName, sizeof o->optFileName, "%s", f);
    std::snprintf(optFile, optFileSize, "%s", f);
  }
  if (applyPreScanned("CLUSTERNODE", t[CLC_PRE_CLUSTERNODE].value)) optSetPreparsedClusterNode(optionObjectP);
  if (applyPreScanned("NODENAME", t[CLC_PRE_NODENAME].value)) optSetPreparsedNodename(optionObjectP);
  // The values can go now because the names needed later were copied into the option block and the
  // caller's buffer.
  for (int i = 0; i < CLC_LOCAL_OPTIONS; ++i) freeValue(t[i]);
  return largeBuffers;
}

// The user (type 1) or system (type 2) options file; on failure the
// report, the clean-up and exit status -1.
void processOptionFile(int type, char* named) {
  optError* e = optErr;
  e->reset(e);
  char path[optPathSize] = "";
  std::snprintf(path, sizeof path, "%s", named ? named : "");
  int rc = optProcessOptions(optionObjectP, type, path, SRC_FILE_LINE, e);
  // Only a named file gets a second try, this time with an empty path for the default file. The
  // error is reset in between, so a final report describes the second failure and not the first.
  if (rc != 0 && named && named[0]) {
    nlfprintf(stderr, kMsgOptFileFailed, named);
    nlfprintf(stderr, kMsgDefaultOptFile);
    std::fputs("\n\n", stderr);
    path[0] = '\0';
    e->reset(e);
    rc = optProcessOptions(optionObjectP, type, path, SRC_FILE_LINE, e);
  }
  if (rc != 0) {
    ReportOptionError(rc, e->lineNumber, e->token, e->line, e->fileName);
    endStartUp(ZQC_EXIT_FATAL);
  }
}

bool logsSchedule(int command) { return (cmdFlags(command) & CMD_SCHEDULE_LOG) != 0; }
bool isBackup(int command) { return (cmdFlags(command) & CMD_BACKUP_SUMMARY) != 0; }
bool isRestore(int command) { return (cmdFlags(command) & CMD_RESTORE_SUMMARY) != 0; }

// The schedule log's line of a scheduled command; nothing when the
// scheduler names no schedule.
struct SchedLog {
  bool on = false;
  char name[ZQC_NAME_SIZE * 2] = "";
  char date[DATE_TIME_TEXT_SIZE] = "";

  void line(unsigned msg) const {
    if (!on) return;
    char text[kNlsMsgBufSize];
    nlsnprintf(text, sizeof text, msg, name, date);
    LogSchedMsg(text);
  }
};

SchedLog scheduleLogFor(const zqvcCB_t& cb) {
  SchedLog log;
  NlsGlobalObject* g = getNlsGlobalObjectHandle();
  // A line is logged only in schedule mode 1, with a scheduler running and a command flagged for
  // the schedule log; otherwise the returned log stays off and its line calls do nothing.
  if (!g || g->scheduleMode != 1 || !cb.scheduler || !logsSchedule(cb.command)) return log;
  nfDate start{};
  if (zqcCurrentSchedule(cb.scheduler, log.name, sizeof log.name, &start) != 0) return log;
  dateNfDateToString(&start, log.date);
  log.on = true;
  return log;
}

int dispatch(zqvcCB_t& cb) {
  const cmdEntry_t* row = cmdRowOf(cb.command);
  // A command without a table row or without a handler counts as done, with code 0.
  return row && row->run ? row->run(cb) : 0;
}

void fillFromNode(zqvcCB_t& cb) {
  // A node name already given is kept; only an empty one is filled from the session's options.
  if (cb.fromNode[0] || !cb.session) return;
  clientOptions* o = cb.session->sessGetOptions(cb.session);
  if (o) std::snprintf(cb.fromNode, sizeof cb.fromNode, "%s", o->machineName);
}

void traceOperands(const zqvcCB_t& cb) {
  if (!Trace[TR_GENERAL]) return;
  trPrintf(trSrcFile, __LINE__, "\nCommand line operands are:\n");
  // The operands of SET PASSWORD are passwords: never traced.
  bool secret = cb.command == ZQC_CMD_SET && cb.subCommand == ZQC_SUB_PASSWORD;
  // Operand 0 is shown even for SET PASSWORD; the ones after it are masked. Null operands print as
  // empty text.
  for (int i = 0; i < cb.operandCount; ++i)
    trPrintf(trSrcFile, __LINE__, "\toperand[%d] is '%s'\n", i,
             secret && i > 0 ? "********" : cb.operands[i] ? cb.operands[i] : "");
}

int runSchedule(zqvcCB_t& cb) {
  // Both refusals print a message and return 0, so the process ends as if the command had
  // succeeded.
  if (!psGetpswdA()) {
    nlprintf(kMsgNoStoredPassword);
    return 0;
  }
  if (cb.loopMode) {
    nlprintf(kMsgScheduleInLoop);
    return 0;
  }
  return zqcRunScheduler(&cb);
}

void summaryOf(const zqvcCB_t& cb) {
  if (!cb.verbose || !cb.canPrintInCleanUp) return;
  if (isBackup(cb.command)) DispInsertStats(zqvcStatVar, cb.session, static_cast<uint8_t>(cb.command));
  if (isRestore(cb.command)) DispRestoreStats(zqvcStatVar, cb.session, static_cast<uint8_t>(cb.command));
}

[[noreturn]] void abnormalEnd() {
  zqvcCB_t& cb = zqvcCB;
  // An object cut short keeps its line as it was, unfinished; the
  // interruption is told on a line of its own.
  if (cb.objectLineOpen) std::fputc('\n', stdout);
  std::fflush(stdout);
  if (cb.messagesReady && cb.canPrintInCleanUp) nlfprintf(stderr, kMsgInterrupted);
  if (Trace[TR_GENERAL]) trPrintf(trSrcFile, __LINE__, "CleanUp: Process Interrupted!!  Severing connection. (break) \n");
  // The session is closed before the statistics are printed; ZqcNormalCleanUp later finds it
  // signed off and only has to terminate and delete it.
  if (cb.session && cb.session->sessIsSignedOn(cb.session)) {
    cb.session->sessClose(cb.session);
    summaryOf(cb);
  }
  // The scheduler works on the session, so it is released before the clean-up deletes that
  // session.
  if (cb.scheduler) zqcEndScheduler(cb.scheduler);
  cb.scheduler = nullptr;
  std::fflush(nullptr);
  ZqcNormalCleanUp(&cb);
  clUtExit(ZQC_EXIT_FATAL);
}

}  // namespace

void CleanUp(int sig) {
  // Runs as the signal handler and therefore only records the number. The first signal is kept,
  // and later ones change nothing while it waits.
  if (!zqvcCB.cleanedUp && pendingSignal == 0) pendingSignal = sig;
}

void zqcCheckSignal(void) {
  // The flag is raised before the abnormal end starts, so a check made from inside that end
  // returns here instead of starting it again.
  if (pendingSignal == 0 || inCleanUp || ending || zqvcCB.cleanedUp) return;
  ending = true;
  abnormalEnd();
}

namespace {

// The core, the trace, the signals, the option object and the repository
// with its small cache. A failure ends the process.
void startCore(int argc, char** argv) {
  // These flags outlive a run, so they are reset in case the start-up is entered again in the same
  // process.
  pendingSignal = 0;
  inCleanUp = ending = false;
  if (zqCoreInit() == RC_NO_MEMORY) memoryFailure(__LINE__);
  NlsGlobalObject* g = getNlsGlobalObjectHandle();
  if (!g || !g->nlsInfo) memoryFailure(__LINE__);
  optErr = new_optError();
  if (!optErr) memoryFailure(__LINE__);
  if (new_TraceObject() == RC_NO_MEMORY) memoryFailure(__LINE__);
  if (clUtPreInitialize(argc, argv, CleanUp) == RC_NO_MEMORY) memoryFailure(__LINE__);
  FileSubsystemInit();
  controlBlockStart(zqvcCB);
  optionObjectP = new_optionObject(ctCLBackup, nullptr);
  if (!optionObjectP) memoryFailure(__LINE__);
  // The result is held back until the repository is open, because reporting it needs the message
  // texts.
  int envRc = optEnvVarInit(optionObjectP);
  if (openRepository(kStartCache) != 0) endStartUp(ZQC_EXIT_NO_REPOSITORY);
  zqvcCB.messagesReady = 1;
  if (optReportEnvVarError(envRc, stderr)) endStartUp(ZQC_EXIT_FATAL);
  trReset();
}

// The pre-scanned options, the client options file, and the repository
// again with the formats those give.
void readClientOptions(int argc, char** argv) {
  int rc = clcParseCmdLine(argc, argv, clcLocalOptions);
  if (rc != 0) {
    for (int i = 0; i < CLC_LOCAL_OPTIONS; ++i) freeValue(clcLocalOptions[i]);
    endStartUp(rc);
  }
  char optFile[optPathSize] = "";
  // Must come before the options file is read: this is what finds the file's name and the trace
  // settings that should already apply while it is processed.
  int largeBuffers = applyPreScan(optFile, sizeof optFile);
  processOptionFile(OPT_FILE_USER, optFile);
  // Set after the file has been read, so the command line's choice overrides the file's.
  if (largeBuffers >= 0) block()->useExtendedDataVerb = largeBuffers;
  // The file may have changed the language or the error log, so the repository is closed and
  // opened again with a cache of 50 instead of 10. The flag is down meanwhile, which keeps an
  // abnormal end from printing through it.
  zqvcCB.messagesReady = 0;
  nlterm();
  if (openRepository(kCache) != 0) endStartUp(ZQC_EXIT_REPOSITORY2);
  zqvcCB.messagesReady = 1;
}

// The session object with its owner and the file-space table.
void makeSession() {
  zqvcCB_t& cb = zqvcCB;
  cb.session = new_SessionObject(block());
  if (!cb.session) {
    nlfprintf(stderr, kMsgNoSession);
    endStartUp(ZQC_EXIT_NO_SESSION);
  }
  Sess_o* s = cb.session;
  char owner[ZQC_NAME_SIZE * 4] = "";
  psGetOwner(owner);
  // Root is kept as an empty owner name in the session.
  if (std::strcmp(owner, "root") == 0) owner[0] = '\0';
  s->sessSetString(s, sfOwner, owner);
  cb.fsTable = new_CorrSTable(s, s->sessGetString(s, sfNodeName));
  // Outside loop mode a failed password is not asked for again.
  if (cb.command != ZQC_CMD_LOOP) s->sessSetBool(s, sfNoPasswordRetry, 1);
}

}  // namespace

int zqcInit(int argc, char** argv) {
  zqvcCB_t& cb = zqvcCB;
  startCore(argc, argv);
  readClientOptions(argc, argv);
  nlprintf(kMsgBanner, 3, 1, 0, 8, " ");
  if (StartEditor(&cb.editor, clUtUseFget()) != 0) memoryFailure(__LINE__);
  if (clUtPostInitialize() != 0) endStartUp(ZQC_EXIT_FATAL);
  // The second pass over the same arguments handles the command itself. It follows the client
  // options file, so options on the command line are applied over those from the file.
  int rc = clcParseCmdLine(argc, argv, nullptr);
  if (rc != 0) {
    clUtExitingNotification();
    endStartUp(rc);
  }
  // The scheduler is left out, so this handler does not make a hang-up end a long-running SCHEDULE
  // command.
  if (cb.command != ZQC_CMD_SCHEDULE) install_sig_handler(SIGHUP, CleanUp);
  processOptionFile(OPT_FILE_SYSTEM, nullptr);
  // A refused user ends at once: nothing was done on the user's behalf.
  if (optCheckUser(optionObjectP) != OPT_RC_USER_AUTHORISED) {
    nlfprintf(stderr, kMsgUserRefused);
    std::exit(ZQC_EXIT_FATAL);
  }
  makeSession();
  zqcCheckSignal();
  return 0;
}

int zqcLoop(int argc, char** argv) {
  zqvcCB_t& cb = zqvcCB;
  int r = 0;
  do {
    fillFromNode(cb);
    traceOperands(cb);
    clientOptions* o = block();
    if (o && o->tcpDebug) nlprintf(kMsgTcpDebug);
    // A macro file that ended leaves no command: the last code stands.
    if (cb.command == ZQC_CMD_SCHEDULE) {
      r = runSchedule(cb);
    } else if (cb.command != ZQC_CMD_NONE) {
      r = DoFunc(&cb);
    }
    zqcCheckSignal();
    if (Trace[TR_INSTR_CLIENT]) trPrintInstr(5);
    if (Trace[TR_INSTR_CLIENT_DETAIL] && !(cmdFlags(cb.command) & CMD_NO_INSTR_DETAIL)) trPrintInstrDetail(19);
    // The last command's operands and query names are cleared before the next line is parsed.
    // Lines that fail to parse are skipped, with a signal check after each so that an interrupt
    // can still end the loop.
    if (cb.loopMode || cb.macroDepth > 0) {
      LoopCleanUp();
      while (clcParseCmdLine(argc, argv, nullptr) != 0) zqcCheckSignal();
    }
  } while (cb.loopMode || cb.macroDepth > 0);
  clUtExitingNotification();
  ZqcNormalCleanUp(&cb);
  return r;
}

int DoFunc(zqvcCB_t* cb) {
  zqvcStatVar = zqvcStat_t{};
  // Taken once before the command runs, so the begin and end lines carry the same event name and
  // start time.
  SchedLog log = scheduleLogFor(*cb);
  log.line(kMsgSchedObjectBegin);
  if (Trace[TR_INSTR_CLIENT]) trPrintInstr(0);
  if (Trace[TR_INSTR_CLIENT_DETAIL]) trPrintInstrDetail(0);
  GetTod(&zqvcStatVar.startTime);
  cb->inCommand = 1;
  int rc = dispatch(*cb);
  log.line(kMsgSchedObjectEnd);
  if (isBackup(cb->command) || isRestore(cb->command)) {
    log.line(kMsgSchedStatusBegin);
    if (isBackup(cb->command)) DispInsertStats(zqvcStatVar, cb->session, static_cast<uint8_t>(cb->command));
    else DispRestoreStats(zqvcStatVar, cb->session, static_cast<uint8_t>(cb->command));
    log.line(kMsgSchedStatusEnd);
  }
  cb->inCommand = 0;
  // The code is narrowed to 16 bits with its sign: 65535 comes back as -1 and 70000 as 4464.
  return static_cast<int16_t>(rc);
}

int schCallBack(char* commandText) {
  zqvcCB_t& cb = zqvcCB;
  if (Trace[TR_GENERAL]) {
    char shown[ZQC_LINE_SIZE];
    // The command text may hold passwords, so a masked copy is traced.
    clcMaskPasswords(commandText, shown, sizeof shown);
    trPrintf(trSrcFile, __LINE__, "Arrived at zqc callback, cmd = %s\n", shown);
  }
  int rc;
  do {
    // An argument count of 0 with the text as the only element hands the parser a command line
    // instead of program arguments. While a macro is open the call repeats for its following
    // lines; a code other than 0 or 4 ends the run.
    char* args[1] = {commandText};
    rc = clcParseCmdLine(0, args, nullptr);
    if (rc == 0 && cb.command != ZQC_CMD_NONE) {
      fillFromNode(cb);
      rc = DoFunc(&cb);
    }
    // Runs after a failed parse too, so half-read operands do not reach the next command.
    LoopCleanUp();
    zqcCheckSignal();
  } while ((rc == 0 || rc == 4) && cb.macroDepth > 0);
  return rc;
}

void LoopCleanUp(void) {
  zqvcCB_t& cb = zqvcCB;
  // The query node and owner go back to the session's own, so a command that looked at another
  // node's data does not redirect the next one.
  if (Sess_o* s = cb.session) {
    char* node = s->sessGetString(s, sfNodeName);
    char* owner = s->sessGetString(s, sfOwner);
    if (node && node[0]) s->sessSetString(s, sfQueryNode, node);
    if (owner && owner[0]) s->sessSetString(s, sfQueryOwner, owner);
  }
  cb.description[0] = '\0';
  cb.noMorePaging = 0;
  if (cb.fsTable) cb.fsTable->ctRemTable(cb.fsTable);
  // The slots are cleared over the whole capacity, not just the last count; the array itself is
  // kept for reuse.
  for (int i = 0; i < cb.operandCapacity; ++i) cb.operands[i] = nullptr;
  if (Trace[TR_INSTR]) trInstrReset();
}

void ZqcNormalCleanUp(zqvcCB_t* cb) {
  // The first test makes a repeated call harmless, and the second stops a call that comes from
  // within the clean-up.
  if (cb->cleanedUp || inCleanUp) return;
  inCleanUp = true;
  EndEditor(cb->editor);
  cb->editor = nullptr;
  // Macro files are closed from the innermost outwards: at depth 2, slot 1 goes first and then
  // slot 0.
  while (cb->macroDepth > 0) {
    if (cb->macroFiles[cb->macroDepth - 1]) std::fclose(cb->macroFiles[cb->macroDepth - 1]);
    cb->macroFiles[--cb->macroDepth] = nullptr;
  }
  cb->input = stdin;
  if (Sess_o* s = cb->session) {
    // The order is sign off, terminate, delete. The option object is deleted further down because
    // the session was created on its option block.
    if (s->sessIsSignedOn(s)) s->sessClose(s);
    s->sessTerminate(s);
    delete_SessionObject(s);
    cb->session = nullptr;
    delete_CorrSTable(cb->fsTable);
    cb->fsTable = nullptr;
  }
  if (cb->operands) ZQV_FREE(cb->operands);
  cb->operands = nullptr;
  cb->operandCount = cb->operandCapacity = 0;
  FileSubsystemTerm();
  psCleanUpatExit();
  if (optionObjectP) delete_optionObject(optionObjectP);
  optionObjectP = nullptr;
  delete_optError(optErr);
  optErr = nullptr;
  trClose();
  delete_TraceObject();
  // The repository closes after the session, options and trace are gone, so messages they give
  // while ending can still be looked up.
  nlterm();
  cb->messagesReady = 0;
  clUtCleanUp();
  clcResetParser();
  zqCoreCleanUp();
  // Set only when everything is released; from then on CleanUp and zqcCheckSignal ignore signals.
  cb->cleanedUp = 1;
  inCleanUp = false;
}

int zqcmain(int argc, char** argv) {
  int rc = zqcInit(argc, argv);
  return rc != 0 ? rc : zqcLoop(argc, argv);
}
