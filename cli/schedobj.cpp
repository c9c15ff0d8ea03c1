// The scheduler's state machine, its events and its files.
#include "schedobj.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "acceptor.h"
#include "clientoptions.h"
#include "cmdtable.h"
#include "commfailure.h"
#include "commmethod.h"
#include "eventlog.h"
#include "fdutil.h"
#include "heap.h"
#include "log.h"
#include "nls.h"
#include "operandtext.h"
#include "optobject.h"
#include "optserver.h"
#include "optsharedtable.h"
#include "optspecial.h"
#include "platsvc.h"
#include "sesscheck.h"
#include "session.h"
#include "signon.h"
#include "strutil.h"
#include "switchprocess.h"
#include "tcpip.h"
#include "trace.h"
#include "zqtypes.h"
#include "zqvccb.h"

static const char trSrcFile[] = "schedobj.cpp";

namespace {

enum : unsigned {
  kMsgSleepQuery = 11239, kMsgSleepExecute = 11237, kMsgSleepRetry = 11236, kMsgSchedulerEnds = 11276,
  kMsgPollingInstead = 11335, kMsgNoPromptedMethod = 11334, kMsgBadSchedMode = 1816,
  kMsgQueryBegins = 11430, kMsgQueryEnds = 11431, kMsgQuerying = 11235,
  kMsgEventHead = 11247, kMsgEventRule = 11248, kMsgEventName = 11249, kMsgEventAction = 11250,
  kMsgEventObjects = 11251, kMsgEventOptions = 11252, kMsgEventStart = 11253, kMsgNoEvent = 11246,
  kMsgPasswordExpired = 11344, kMsgModeRefused = 1819, kMsgNotPolling = 11336, kMsgNotPrompted = 11337,
  kMsgOneHour = 11268, kMsgHours = 11269, kMsgNoMinutes = 11272, kMsgAndOneMinute = 11270,
  kMsgAndMinutes = 11271, kMsgOneMinute = 11244, kMsgMinutes = 11245,
  kMsgWaitingForServer = 11338, kMsgExecuting = 11238,
  kMsgOptionNotValid = 1038, kMsgBadEventOptions = 1812, kMsgRefusedEventOption = 1813,
  kMsgRunningCommand = 11282, kMsgCommandStatus = 11283, kMsgStartRefused = 1814, kMsgEventNotRun = 1815,
  kMsgRetryAfterWait = 11240, kMsgRetrying = 11241, kMsgNoProcess = 1827,
  kMsgEventFailed = 1512, kMsgEventOk = 11266, kMsgReporting = 11267, kMsgReportFailed = 11242,
  kMsgReportRetry = 11243, kMsgReported = 11333, kMsgReopenFailed = 20402, kMsgReopenEvent = 14900,
  kMsgPruneFailed = 1485, kMsgPruning = 1483, kMsgPruneCountsText = 11081, kMsgPruneCounts = 11082,
  kMsgPruneSaved = 1488, kMsgPruned = 1484,
};

constexpr int kNoPruning = 10000;
constexpr int kCommMethodTrems = 12;
constexpr int kListenRetrySeconds = 5;
// When the server asks for a query period of 0 hours, the scheduler still
// asks again: an unattended client that stopped would miss every later event.
constexpr int kDefaultQueryHours = 1;
// What a command the schedule names runs with: nothing of the scheduler's
// own environment.
constexpr const char* kCommandPath = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

int defaultSleep(uint32_t seconds, zqSleepCallback_t callback, void* argument) {
  return zqvSleep(seconds, callback, argument);
}
schedClock_t clockSeam = {defaultSleep};

clientOptions* optionsOf(const schedPriv_t* p) {
  Sess_o* s = p->session;
  clientOptions* o = s ? s->sessGetOptions(s) : nullptr;
  return o ? o : (optionObjectP ? optGetOptionP(optionObjectP) : nullptr);
}

// A message that goes to the schedule log alone.
void schedLog(unsigned msg, ...) {
  // Empty when the message is missing: the formatter leaves the buffer then.
  char text[kNlsMsgBufSize] = "";
  va_list ap;
  va_start(ap, msg);
  nlvsnprintf(text, sizeof text, msg, ap);
  va_end(ap);
  LogSchedMsg(text);
}

// ---------------------------------------------------------------------------
// Session and sleeps

void closeSchedSession(Sess_o* s) {
  if (s->sessIsSignedOn(s) || s->sessIsOpened(s)) s->sessClose(s);
  if (s->sessIsInit(s)) s->sessTerminate(s);
}

struct SleepWrap {
  zqSleepCallback_t callback;
  void* argument;
};

// The countdown's callback, and between two polls the program's yield, so
// that a signal ends a scheduler that sleeps for hours.
int countdownCallback(int op, zqTimer_t* timer, void* user) {
  auto* w = static_cast<SleepWrap*>(user);
  int rc = w->callback ? w->callback(op, timer, w->argument) : RC_CONTINUE;
  if (op == 5) SwitchProcess(0);
  return rc;
}

int waitSeconds(schedPriv_t* p, uint32_t seconds) {
  SleepWrap w{p->sleepCallback, p->sleepCallbackArgument};
  return clockSeam.sleep(seconds, countdownCallback, &w);
}

// The sleep's length shown, then the sleep: 1 when it ran out, 0 when the
// user ended it.
int NightyNight(schedPriv_t* p, int minutes) {
  if (minutes < 0) minutes = 0;
  if (minutes >= 60) {
    int h = minutes / 60, m = minutes % 60;
    if (h == 1) nlprintf(kMsgOneHour);
    else nlprintf(kMsgHours, h);
    if (m == 0) nlprintf(kMsgNoMinutes);
    else if (m == 1) nlprintf(kMsgAndOneMinute);
    else nlprintf(kMsgAndMinutes, m);
  } else if (minutes == 1) {
    nlprintf(kMsgOneMinute);
  } else {
    nlprintf(kMsgMinutes, minutes);
  }
  std::fflush(stdout);
  return waitSeconds(p, static_cast<uint32_t>(minutes) * 60u);
}

int queryHours(const schedPriv_t* p) { return p->querySchedPeriod > 0 ? p->querySchedPeriod : kDefaultQueryHours; }

// ---------------------------------------------------------------------------
// Modes

void dropAcceptor(schedPriv_t* p) {
  if (!p->acceptor) return;
  delete_AcceptorObj(p->acceptor);
  p->acceptor = nullptr;
  p->address[0] = p->port[0] = '\0';
}

void keepListeningTexts(schedPriv_t* p) {
  char v[COMM_VALUE_SIZE * 4] = "";
  p->acceptor->acceptorGetValue(p->acceptor, COMM_VALUE_CLIENT_ADDR, v);
  std::snprintf(p->address, sizeof p->address, "%.*s", static_cast<int>(sizeof p->address - 1), v);
  v[0] = '\0';
  p->acceptor->acceptorGetValue(p->acceptor, COMM_VALUE_LOCAL_PORT, v);
  std::snprintf(p->port, sizeof p->port, "%.*s", static_cast<int>(sizeof p->port - 1), v);
}

void InitSchedulerMode(schedPriv_t* p, int schedMode) {
  clientOptions* o = optionsOf(p);
  p->mode = CU_SCHED_POLLING;
  if (schedMode == CU_SCHED_POLLING) {
    dropAcceptor(p);
    return;
  }
  if (schedMode != CU_SCHED_PROMPTED) {
    dropAcceptor(p);
    nlfprintf(stderr, kMsgBadSchedMode);
    nlprintf(kMsgPollingInstead);
    return;
  }
  int method = o ? o->commMethod : 0;
  if (method != COMM_METHOD_TCPIP && method != kCommMethodTrems) {
    nlfprintf(stderr, kMsgNoPromptedMethod);
    nlprintf(kMsgPollingInstead);
    return;
  }
  if (!p->acceptor) {
    int nonBlocking = psUseNonBlockingSockets(1) == 1 && !trTestVec[TT_DISABLENONBLOCKING].set;
    p->acceptor = new_AcceptorObj(nullptr, nullptr, static_cast<uint16_t>(method), nonBlocking, o);
    if (!p->acceptor || p->acceptor->acceptorInit(p->acceptor, nullptr) != 0) {
      dropAcceptor(p);
      nlprintf(kMsgPollingInstead);
      return;
    }
  }
  keepListeningTexts(p);
  p->mode = CU_SCHED_PROMPTED;
}

// ---------------------------------------------------------------------------
// Query

int QueryPendingSchedule(SchedObj* obj) {
  schedPriv_t* p = obj->priv;
  Sess_o* s = p->session;
  clientOptions* o = optionsOf(p);
  int rc = CheckSession(s, 0);
  if (rc != 0) return rc;
  if (s->sessTestFuncMap(s, FM_ENHANCED)) {
    rc = optSendQuery(s);
    if (rc == 2) rc = 0;  // the node has no option set
    if (rc != 0) {
      trLogPrintf(trSrcFile, __LINE__, TR_SESSION, "QueryPendingSchedule: the option query ended with %d.\n", rc);
      return rc;
    }
  }
  if (o && o->schedMode != p->mode && o->schedMode != p->lastSchedMode) InitSchedulerMode(p, o->schedMode);
  if (o) p->lastSchedMode = o->schedMode;
  schedLog(kMsgQueryBegins);
  cuSchedEvent_t& e = p->event;
  rc = cuGetSchedCmd(s, &e, p->mode, p->port, p->address);
  if (rc == 0) {
    if (e.maxCmdRetries >= 0) p->maxCmdRetries = e.maxCmdRetries;
    if (e.retryPeriod >= 0) p->retryPeriod = e.retryPeriod;
    if (e.querySchedPeriod >= 0) p->querySchedPeriod = e.querySchedPeriod;
    if (o) {
      o->maxCmdRetries = p->maxCmdRetries;
      o->retryPeriod = p->retryPeriod;
      o->querySchedPeriod = p->querySchedPeriod;
    }
    uint32_t m = e.serverMode;
    if (p->mode == CU_SCHED_POLLING) {
      if (m == 0 || m == 1) p->acceptedMode = CU_SCHED_POLLING;
      else rc = m == 3 ? RC_SCHED_MODE_REFUSED : RC_SCHED_NOT_POLLING;
    } else {
      if (m == 0 || m == 2) p->acceptedMode = CU_SCHED_PROMPTED;
      else rc = RC_SCHED_NOT_PROMPTED;
    }
  }
  if (rc != 0) TRACE(TR_GENERAL, "QueryPendingSchedule: rc %d.\n", rc);
  schedLog(kMsgQueryEnds);
  return rc;
}

void DisplayCmd(const cuSchedEvent_t& e) {
  char date[DATE_TEXT_SIZE] = "", time[DATE_TEXT_SIZE] = "";
  dateFmt(&e.start, date, time);
  nlprintf(kMsgEventHead);
  nlprintf(kMsgEventRule);
  nlprintf(kMsgEventName, e.name);
  nlprintf(kMsgEventAction, e.action);
  nlprintf(kMsgEventObjects, e.objects);
  nlprintf(kMsgEventOptions, e.options);
  nlprintf(kMsgEventStart, time, date);
  nlprintf(kMsgEventRule);
}

void ProcessGetSchedErr(int rc) {
  unsigned msg = 1029;
  if ((rc >= 51 && rc <= 59) || (rc >= 61 && rc <= 63)) msg = 1300 + static_cast<unsigned>(rc);
  else if (rc == 64) msg = 1365;
  else if (rc == 65) msg = 1364;
  else if (rc == 66) msg = 1366;
  else if (rc == 67) msg = 1368;
  else if (rc == 69) msg = 1369;
  else if (rc == 70) msg = 1367;
  else if (rc == 174) msg = 1023;
  else if (rc == -50) msg = 1017;
  // The refusals of a sign-on name the node; a failed connection the
  // server and why.
  bool refusal = msg >= 1351 && msg <= 1369;
  const clientOptions* o = optionObjectP ? optGetOptionP(optionObjectP) : nullptr;
  const char* node = o ? o->machineName : "";
  char text[kNlsMsgBufSize] = "";
  if (sessCommFailureText(zqvcCB.session, rc, text, sizeof text) != 0) {
    std::fputs(text, stderr);
    NlsGlobalObject* g = getNlsGlobalObjectHandle();
    if (g && g->scheduleMode == 1) LogSchedMsg(text);
    return;
  }
  if (refusal) nlsnprintf(text, sizeof text, msg, node, "", "");
  else nlsnprintf(text, sizeof text, msg);
  if (refusal) nlfprintf(stderr, msg, node, "", "");
  else nlfprintf(stderr, msg);
  // These texts serve other callers too and end without a line end.
  size_t n = std::strlen(text);
  if (n && text[n - 1] != '\n') {
    std::fputc('\n', stderr);
    NlsGlobalObject* g = getNlsGlobalObjectHandle();
    if (g && g->scheduleMode == 1) LogSchedMsg("\n");
  }
}

void showQueryResult(int rc, const cuSchedEvent_t& e) {
  switch (rc) {
    case 0: e.nameLength > 0 ? DisplayCmd(e) : static_cast<void>(nlprintf(kMsgNoEvent)); return;
    case 52: nlfprintf(stderr, kMsgPasswordExpired); return;
    case RC_SCHED_MODE_REFUSED: nlfprintf(stderr, kMsgModeRefused); return;
    case RC_SCHED_NOT_POLLING: nlfprintf(stderr, kMsgNotPolling); return;
    case RC_SCHED_NOT_PROMPTED: nlfprintf(stderr, kMsgNotPrompted); return;
    default: ProcessGetSchedErr(rc); return;
  }
}

// The sleep that follows a query: state 2 or 1, or with the external
// timer state 7 with the execute flag saying which.
void sleepNext(schedPriv_t* p, bool thenExecute, int minutes) {
  p->sleepMinutes = minutes;
  if (p->externalTimer) {
    p->execute = thenExecute ? 1 : 0;
    p->state = SCHED_WRITE_TIMER;
    return;
  }
  p->state = thenExecute ? SCHED_SLEEP_THEN_EXECUTE : SCHED_SLEEP_THEN_QUERY;
}

int HandleQueryState(SchedObj* obj) {
  schedPriv_t* p = obj->priv;
  nlprintf(kMsgQuerying);
  int rc = obj->QueryPendingSchedule(obj);
  const cuSchedEvent_t& e = p->event;
  // A query that never reached the server leaves an old event behind.
  if (rc != 0) std::memset(&p->event, 0, sizeof p->event);
  showQueryResult(rc, e);
  if (rc == 52 || rc == 53 || rc == 137) {
    p->running = 0;
    p->state = SCHED_STOP;
    return rc;
  }
  if (rc != 0) {
    closeSchedSession(p->session);
    p->sleepMinutes = p->retryPeriod > 0 ? p->retryPeriod : 0;
    p->state = SCHED_SLEEP_THEN_RETRY;
    return 0;
  }
  if (clientOptions* o = optionsOf(p)) {
    p->querySchedPeriod = o->querySchedPeriod;
    p->maxCmdRetries = o->maxCmdRetries;
    p->retryPeriod = o->retryPeriod;
  }
  bool event = e.nameLength > 0;
  if ((event && e.wait == 0) || p->execute) {
    p->execute = 0;
    p->state = SCHED_EXECUTE;
    return 0;
  }
  if (p->acceptedMode == CU_SCHED_PROMPTED) {
    p->state = SCHED_WAIT_FOR_SERVER;
    return 0;
  }
  closeSchedSession(p->session);
  long periodMinutes = static_cast<long>(queryHours(p)) * 60;
  if (event && e.wait <= static_cast<uint32_t>(periodMinutes))
    sleepNext(p, true, static_cast<int>(e.wait));
  else
    sleepNext(p, false, static_cast<int>(periodMinutes));
  return 0;
}

// ---------------------------------------------------------------------------
// Prompted mode

int WaitForServerTap(schedPriv_t* p) {
  Sess_o* s = p->session;
  AcceptorObj* a = p->acceptor;
  if (!a) return 0;
  for (;;) {
    closeSchedSession(s);
    s->sessSetUint8(s, sfAborted, 0);
    int rc = cuInboundInit(s);
    if (rc != 0) return rc;
    rc = a->acceptOne(a, s->sessGetCommt(s));
    while (rc == RC_TCP_LOST) {
      a->acceptorTerm(a);
      waitSeconds(p, kListenRetrySeconds);
      rc = a->acceptorInit(a, nullptr);
      if (rc == 0) {
        keepListeningTexts(p);
        rc = a->acceptOne(a, s->sessGetCommt(s));
      }
    }
    if (rc == RC_ABORT_BY_USER) {
      p->running = 0;
      closeSchedSession(s);
      return 0;
    }
    if (rc != 0) {
      closeSchedSession(s);
      return rc;
    }
    LogSchedMsg("TCP/IP accepted connection from server.\n");
    s->sessSetOpenState(s);
    rc = cuRecvSchedPing(s);
    // No sign-off goes on the prompt's connection.
    s->sessSetUint8(s, sfAborted, 1);
    closeSchedSession(s);
    s->sessSetUint8(s, sfAborted, 0);
    if (rc == 0) return 0;
  }
}

// ---------------------------------------------------------------------------
// External timer

// Creates path afresh with text: written to a private file beside it and
// renamed over it, so that no link or file planted under that name is
// followed or written through.
bool replaceFile(const char* path, const std::string& text) {
  std::string temp = std::string(path) + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fdutil::writeAll(fd, text) == 0 && fchmod(fd, 0600) == 0 && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), path) == 0) return true;
  unlink(temp.c_str());
  return false;
}

void HandleWriteSleep(schedPriv_t* p) {
  const cuSchedEvent_t& e = p->event;
  char date[DATE_TEXT_SIZE] = "", time[DATE_TEXT_SIZE] = "";
  dateFmt(&e.start, date, time);
  char first[64];
  std::snprintf(first, sizeof first, "%lu%s\n", static_cast<unsigned long>(p->sleepMinutes),
                p->execute ? " EXECUTE" : "");
  std::string text = std::string(first) + e.name + "\n" + e.action + "\n" + e.objects + "\n" + e.options + "\n" +
                     time + " " + date + "\n";
  if (!p->timerPath || !replaceFile(p->timerPath, text))
    trLogPrintf(trSrcFile, __LINE__, TR_GENERAL, "The external timer file %s could not be written.\n",
                p->timerPath ? p->timerPath : "");
}

// Whether the file's first word says EXECUTE. Only a regular file is read.
bool timerSaysExecute(const char* path) {
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  fdutil::Fd guard(fd);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char word[10] = "";
  ssize_t n = read(fd, word, 9);
  if (n <= 0) return false;
  word[n] = '\0';
  word[std::strcspn(word, " \t\r\n")] = '\0';
  StrUpper(word);
  return std::strcmp(word, "EXECUTE") == 0;
}

// ---------------------------------------------------------------------------
// Events

// The options a schedule may give an event: those of the event's own
// command, and a few that only shape how it runs. Nothing that names a file,
// a server, a node or a password, and nothing that would wait for a person.
constexpr std::array<uint16_t, 12> kEventCommonOptions = {
    OID_QUIET, OID_VERBOSE, OID_COMPRESSION, OID_COMPRESSALWAYS, OID_FOLLOWSYMBOLIC, OID_ARCHSYMLINKASFILE,
    OID_TXNBYTELIMIT, OID_CHANGINGRETRIES, OID_SUBDIR, OID_DATEFORMAT, OID_TIMEFORMAT, OID_NUMBERFORMAT};
constexpr std::array<uint16_t, 4> kScheduleCommands = {OID_PRESCHEDULECMD, OID_PRENSCHEDULECMD,
                                                       OID_POSTSCHEDULECMD, OID_POSTNSCHEDULECMD};
// Of a command's own options, these stay the owner's: a prompt nobody
// answers, and a list that could not be put back after the event.
constexpr std::array<uint16_t, 2> kNotFromSchedule = {OID_TAPEPROMPT, OID_DOMAIN};

template <size_t N>
bool in(const std::array<uint16_t, N>& list, int id) {
  for (uint16_t v : list)
    if (v == id) return true;
  return false;
}

bool eventOptionAllowed(int id, const uint16_t* own) {
  if (id == OID_NONE) return false;
  if (in(kScheduleCommands, id) || in(kEventCommonOptions, id)) return true;
  if (in(kNotFromSchedule, id) || !own) return false;
  for (const uint16_t* v = own; *v; ++v)
    if (*v == id) return true;
  return false;
}

// Every word of the options text must be an option the event's command
// takes. 0, or the first word refused in bad.
bool eventOptionsAllowed(const char* action, const char* options, std::string* bad) {
  int index = -1;
  const uint16_t* own = nullptr;
  if (std::strcmp(action, "Command") != 0 && ParseCommand(action, &index, 1) != ZQC_CMD_NONE && index >= 0)
    own = cmdOptionList(index, -1);
  const char* c = options;
  for (;;) {
    while (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r') ++c;
    if (!*c) return true;
    const char* start = c;
    std::string name;
    if (*c == '-') {
      ++c;
      while (*c && *c != '=' && *c != ' ' && *c != '\t' && *c != '\n') name.push_back(*c++);
    }
    if (*c == '=') {
      ++c;
      if (*c == '"' || *c == '\'') {
        const char* close = std::strchr(c + 1, *c);
        c = close ? close + 1 : c + std::strlen(c);
      }
    }
    while (*c && *c != ' ' && *c != '\t' && *c != '\n') ++c;
    std::string word(start, static_cast<size_t>(c - start));
    StrUpper(name.data());
    // A word that is no option would be taken as an operand: objects
    // belong in the objects text.
    int id = name.empty() ? OID_NONE : optGetOptionId(name.c_str());
    if (*start != '-' || !eventOptionAllowed(id, own)) {
      *bad = word;
      return false;
    }
  }
}

// The option block as it was before the event. The event's options change
// values in place; lists and names on the heap are left as they are (no
// event option may change them), except the archive class, which ARCHMC
// replaces and which is put back whole.
class OptionSnapshot {
 public:
  explicit OptionSnapshot(clientOptions* o) : o_(o) {
    if (!o_) return;
    saved_ = static_cast<clientOptions*>(ZQV_MALLOC(sizeof *o_));
    if (!saved_) return;
    std::memcpy(saved_, o_, sizeof *o_);
    if (o_->archMC.mcName) archName_ = ZQV_STRDUP(o_->archMC.mcName);
  }
  OptionSnapshot(const OptionSnapshot&) = delete;
  OptionSnapshot& operator=(const OptionSnapshot&) = delete;
  ~OptionSnapshot() {
    if (!saved_) return;
    clientOptions now;
    std::memcpy(&now, o_, sizeof now);
    std::memcpy(o_, saved_, sizeof *o_);
    keepPointers(now);
    if (now.archMC.mcName != saved_->archMC.mcName) {
      if (now.archMC.mcName) ZQV_FREE(now.archMC.mcName);
      o_->archMC.mcName = archName_;
      o_->archMC.mcP = nullptr;
      archName_ = nullptr;
    }
    if (archName_) ZQV_FREE(archName_);
    ZQV_FREE(saved_);
  }

 private:
  // The heap the block points at is what it is now: a pointer restored
  // from before could lead to memory freed since.
  void keepPointers(const clientOptions& now) {
    o_->fileInExList = now.fileInExList;
    o_->fileInExIndex = now.fileInExIndex;
    o_->fsnameList = now.fsnameList;
    o_->domainList = now.domainList;
    o_->dirExList = now.dirExList;
    o_->fsExList = now.fsExList;
    o_->dfsFileInExList = now.dfsFileInExList;
    o_->dfsDirExList = now.dfsDirExList;
    o_->dfsInclExcl = now.dfsInclExcl;
    o_->fileSpaceList = now.fileSpaceList;
    o_->automountList = now.automountList;
    o_->groups = now.groups;
    o_->users = now.users;
    o_->inclExcl = now.inclExcl;
    o_->errorList = now.errorList;
    o_->nwPasswords = now.nwPasswords;
    for (size_t i = 0; i < sizeof now.FSTypes / sizeof now.FSTypes[0]; ++i) o_->FSTypes[i] = now.FSTypes[i];
    o_->regBackupRootDir = now.regBackupRootDir;
    o_->regSaveRootDir = now.regSaveRootDir;
    o_->eventBackupRootDir = now.eventBackupRootDir;
    o_->eventRestoreRootDir = now.eventRestoreRootDir;
    o_->ownerObject = now.ownerObject;
    o_->archMC = now.archMC;
    o_->dirMC = now.dirMC;
  }
  clientOptions* o_;
  clientOptions* saved_ = nullptr;
  char* archName_ = nullptr;
};

// The pre- and post-commands the schedule's options give, into the option
// block's schedule-given fields.
int scanScheduleCommands(clientOptions* o, const char* line) {
  enum { kPreN, kPre, kPostN, kPost, kRows };
  preScanEntry_t table[kRows + 1] = {{"PRENSCHEDULECMD", nullptr, 4},
                                     {"PRESCHEDULECMD", nullptr, 4},
                                     {"POSTNSCHEDULECMD", nullptr, 5},
                                     {"POSTSCHEDULECMD", nullptr, 5},
                                     {nullptr, nullptr, 0}};
  o->S_PreCmd = o->S_PostCmd = 0;
  int rc = clPreScan(table, line);
  if (o->waitforPreCmd) o->S_waitforPreCmd = o->waitforPreCmd;
  if (o->waitforPostCmd) o->S_waitforPostCmd = o->waitforPostCmd;
  auto take = [&](int waited, int notWaited, char* into, zqBool_t& given, zqBool_t& wait) {
    if (!table[waited].value && !table[notWaited].value) return;
    given = 1;
    wait = table[waited].value ? 1 : 0;
    std::snprintf(into, SCHED_CMD_SIZE, "%s", table[waited].value ? table[waited].value : table[notWaited].value);
  };
  if (o->S_preScheduleCmd) take(kPre, kPreN, o->S_preScheduleCmd, o->S_PreCmd, o->S_waitforPreCmd);
  if (o->S_postScheduleCmd) take(kPost, kPostN, o->S_postScheduleCmd, o->S_PostCmd, o->S_waitforPostCmd);
  for (int i = 0; i < kRows; ++i)
    if (table[i].value) ZQV_FREE(table[i].value);
  return rc;
}

void runShown(const char* command, int wait) {
  nlprintf(kMsgRunningCommand, command);
  std::fflush(stdout);
  int status = osCmdExecute(command, wait);
  if (wait) {
    int shown = WIFEXITED(status) ? WEXITSTATUS(status) : status;
    nlprintf(kMsgCommandStatus, shown);
  }
}

// The command before (pre) or after the event: the schedule's own, else
// the waited-for option, else the one not waited for.
void prePostCommand(clientOptions* o, bool pre) {
  if (o->blockCmd) return;
  zqBool_t given = pre ? o->S_PreCmd : o->S_PostCmd;
  const char* text = pre ? o->S_preScheduleCmd : o->S_postScheduleCmd;
  int wait = pre ? o->S_waitforPreCmd : o->S_waitforPostCmd;
  if (!given || !text) {
    text = pre ? o->preScheduleCmd : o->postScheduleCmd;
    wait = 1;
    if (!text[0]) {
      text = pre ? o->preNScheduleCmd : o->postNScheduleCmd;
      wait = 0;
    }
  }
  if (text && text[0]) runShown(text, wait);
}

// The wait between two tries of an event. false when the user ended it.
bool retryWait(schedPriv_t* p) {
  closeSchedSession(p->session);
  nlprintf(kMsgRetryAfterWait);
  if (!NightyNight(p, p->retryPeriod)) return false;
  nlprintf(kMsgRetrying, p->event.name);
  return true;
}

enum class Started { Yes, Refused, NoSession };

Started announceStart(schedPriv_t* p) {
  Sess_o* s = p->session;
  if (CheckSession(s, 0) != 0) return Started::NoSession;
  if (cuSendStartOp(s, &p->event) == 0) return Started::Yes;
  closeSchedSession(s);
  nlfprintf(stderr, kMsgStartRefused, p->event.name);
  nlfprintf(stderr, kMsgEventNotRun);
  return Started::Refused;
}

// The event's command through the dispatcher, retried as the options say.
// result is the event's result; false when the start was refused (the
// event ends without a report) or a sleep was ended.
bool runAction(schedPriv_t* p, char* line, int* result, bool* stopped) {
  Sess_o* s = p->session;
  int retries = p->maxCmdRetries;
  *result = 1;
  for (;;) {
    Started st = announceStart(p);
    if (st == Started::Refused) return false;
    bool again;
    if (st == Started::Yes) {
      char copy[SCHED_LINE_SIZE];
      std::snprintf(copy, sizeof copy, "%s", line);
      *result = p->dispatch ? p->dispatch(p->dispatchArgument, copy) : 1;
      if (s->sessGetUint8(s, sfSessType) == SESS_TYPE_BACKUP) {
        closeSchedSession(s);
        s->sessSetUint8(s, sfSessType, SESS_TYPE_SCHEDULED);
      }
      again = *result != 0 && *result != 4;
    } else {
      again = true;
    }
    if (again && retries > 0 && !retryWait(p)) {
      *stopped = true;
      return true;
    }
    if (!again || --retries < 0) return true;
  }
}

// The operating-system command of a "Command" event: announced once, run
// and waited for; the event's result is 0 whatever the command's status.
bool runOsCommand(schedPriv_t* p, int* result, bool* stopped) {
  int retries = p->maxCmdRetries;
  for (;;) {
    Started st = announceStart(p);
    if (st == Started::Refused) return false;
    if (st == Started::Yes) break;
    if (retries-- <= 0) return true;
    if (!retryWait(p)) {
      *stopped = true;
      return true;
    }
  }
  runShown(p->event.objects, 1);
  *result = 0;
  return true;
}

int ReportResults(schedPriv_t* p, int result) {
  Sess_o* s = p->session;
  const char* name = p->event.name;
  if (result != 0) nlprintf(kMsgEventFailed, name, result);
  else nlprintf(kMsgEventOk, name);
  nlprintf(kMsgReporting, name);
  for (;;) {
    if (CheckSession(s, 0) == 0 && cuSendSchedResult(s, &p->event, result) == 0) break;
    closeSchedSession(s);
    nlfprintf(stderr, kMsgReportFailed, name);
    if (!NightyNight(p, queryHours(p) * 60)) return 0;
    nlprintf(kMsgReportRetry, name);
  }
  closeSchedSession(s);
  nlprintf(kMsgReported, name);
  return 1;
}

int DoCommand(schedPriv_t* p) {
  cuSchedEvent_t& e = p->event;
  clientOptions* o = optionsOf(p);
  char line[SCHED_LINE_SIZE];
  const char* options = e.options;
  while (*options == ' ' || *options == '\t') ++options;
  bool noOptions = !*options || *options == '\n';
  std::string bad;
  if (!noOptions && *options != '-') {
    nlfprintf(stderr, kMsgOptionNotValid);
    nlfprintf(stderr, kMsgBadEventOptions, e.options);
    return ReportResults(p, 4);
  }
  if (!noOptions && !eventOptionsAllowed(e.action, options, &bad)) {
    nlfprintf(stderr, kMsgOptionNotValid);
    nlfprintf(stderr, kMsgRefusedEventOption, bad.c_str());
    return ReportResults(p, 4);
  }
  bool isCommand = std::strcmp(e.action, "Command") == 0;
  std::snprintf(line, sizeof line, "%s %s %s", e.action, noOptions ? "" : options, isCommand ? "" : e.objects);
  if (!e.objects[0] && optionObjectP && optRefreshLocal(optionObjectP) && optGetLocalFS(optionObjectP) != 0)
    return 0;
  int result = 1;
  bool stopped = false;
  {
    OptionSnapshot keep(o);
    if (o) scanScheduleCommands(o, line);
    if (o) prePostCommand(o, true);
    bool report = true;
    if (!isCommand) report = runAction(p, line, &result, &stopped);
    else if (e.objects[0] && !(o && o->blockCmd)) report = runOsCommand(p, &result, &stopped);
    if (!report) return 1;
    if (o) prePostCommand(o, false);
  }
  if (stopped) return 0;
  return ReportResults(p, result);
}

// ---------------------------------------------------------------------------
// The routines of the object

int ExecuteSchedule(SchedObj* obj) {
  schedPriv_t* p = obj->priv;
  nlprintf(kMsgExecuting);
  p->running = DoCommand(p);
  PruneScheduleLog();
  if (!p->running) return 0;
  clientOptions* o = optionsOf(p);
  int action = o ? o->schedCompleteAction : 0;
  if (action == 1) p->running = 0;
  else if (action == 2) closeSchedSession(p->session);
  return 0;
}

// States 1 to 3: the first entry shows the message and starts the timer
// (or, with immediate sleeps, sleeps at once); later entries look at it.
void sleepState(schedPriv_t* p, unsigned msg, int next) {
  if (p->immediateSleeps) {
    nlprintf(msg);
    p->running = NightyNight(p, p->sleepMinutes);
    p->state = next;
    return;
  }
  if (!p->timer) {
    nlprintf(msg);
    p->timer = zqCreateTimer();
    zqStartTimer(p->timer, static_cast<uint32_t>(p->sleepMinutes) * 60u);
  }
  if (!p->timer || zqHasTimerPopped(p->timer)) {
    zqDestroyTimer(p->timer);
    p->timer = nullptr;
    p->state = next;
  }
}

int DoState(SchedObj* obj) {
  schedPriv_t* p = obj->priv;
  switch (p->state) {
    case SCHED_SLEEP_THEN_QUERY: sleepState(p, kMsgSleepQuery, SCHED_QUERY); return 0;
    case SCHED_SLEEP_THEN_EXECUTE: sleepState(p, kMsgSleepExecute, SCHED_EXECUTE); return 0;
    case SCHED_SLEEP_THEN_RETRY: sleepState(p, kMsgSleepRetry, SCHED_QUERY); return 0;
    case SCHED_QUERY: return HandleQueryState(obj);
    case SCHED_EXECUTE:
      if (p->running) obj->ExecuteSchedule(obj);
      p->state = SCHED_QUERY;
      return 0;
    case SCHED_WAIT_FOR_SERVER: {
      nlprintf(kMsgWaitingForServer);
      std::fflush(stdout);
      int rc = WaitForServerTap(p);
      p->state = SCHED_QUERY;
      return rc;
    }
    case SCHED_WRITE_TIMER:
      HandleWriteSleep(p);
      p->state = SCHED_STOP;
      return 0;
    default:
      p->running = 0;
      return 0;
  }
}

int Scheduler(SchedObj* obj) {
  int rc = 0;
  while (obj->priv->running) rc = obj->DoState(obj);
  nlprintf(kMsgSchedulerEnds);
  return rc;
}

int InitScheduler(SchedObj* obj) {
  schedPriv_t* p = obj->priv;
  Sess_o* s = p->session;
  clientOptions* o = optionsOf(p);
  if (o) {
    o->tapePrompt = 0;
    p->maxCmdRetries = o->maxCmdRetries;
    p->retryPeriod = o->retryPeriod;
    p->querySchedPeriod = o->querySchedPeriod;
    o->S_preScheduleCmd = p->preCmd;
    o->S_postScheduleCmd = p->postCmd;
  }
  s->sessSetUint8(s, sfSessType, SESS_TYPE_SCHEDULED);
  s->sessSetVoid(s, sfSchedObj, obj);
  s->reopenHandler = ReopenSchedSessionHandler;
  InitSchedulerMode(p, o ? o->schedMode : CU_SCHED_POLLING);
  p->state = SCHED_QUERY;
  return 0;
}

cuSchedEvent_t* GetCurrentSchedule(SchedObj* obj) { return &obj->priv->event; }

void UseImmediateSleeps(SchedObj* obj, int flag) { obj->priv->immediateSleeps = flag; }

void UseExternalTimer(SchedObj* obj, const char* path) {
  schedPriv_t* p = obj->priv;
  if (!path) return;
  if (p->timerPath) ZQV_FREE(p->timerPath);
  p->timerPath = ZQV_STRDUP(path);
  p->externalTimer = 1;
  if (timerSaysExecute(path)) p->execute = 1;
}

// Every name the environment of a command holds.
struct CleanEnvironment {
  std::string home, user, logname;
  std::array<char*, 7> vars{};
  CleanEnvironment() {
    const struct passwd* pw = getpwuid(geteuid());
    home = std::string("HOME=") + (pw && pw->pw_dir ? pw->pw_dir : "/");
    user = std::string("USER=") + (pw && pw->pw_name ? pw->pw_name : "");
    logname = std::string("LOGNAME=") + (pw && pw->pw_name ? pw->pw_name : "");
    vars = {const_cast<char*>(kCommandPath), home.data(), user.data(), logname.data(),
            const_cast<char*>("SHELL=/bin/sh"), const_cast<char*>("LANG=C"), nullptr};
  }
};

}  // namespace

extern "C" {

SchedObj* new_SchedObj(Sess_o* session, schedDispatch_t dispatch, void* dispatchArgument,
                       zqSleepCallback_t sleepCallback, void* sleepCallbackArgument) {
  if (!session) return nullptr;
  struct Block {
    SchedObj object;
    schedPriv_t priv;
  };
  auto* b = static_cast<Block*>(ZQV_CALLOC(1, sizeof(Block)));
  if (!b) return nullptr;
  SchedObj* obj = &b->object;
  *obj = SchedObj{InitScheduler,        Scheduler,          DoState,
                  ExecuteSchedule,      QueryPendingSchedule, GetCurrentSchedule,
                  UseImmediateSleeps,   UseExternalTimer,   QuerySchedules,
                  &b->priv};
  schedPriv_t* p = obj->priv;
  p->running = 1;
  p->immediateSleeps = 1;
  p->session = session;
  p->dispatch = dispatch;
  p->dispatchArgument = dispatchArgument;
  p->sleepCallback = sleepCallback;
  p->sleepCallbackArgument = sleepCallbackArgument;
  p->self = obj;
  return obj;
}

void delete_SchedObj(SchedObj* obj) {
  if (!obj) return;
  schedPriv_t* p = obj->priv;
  dropAcceptor(p);
  zqDestroyTimer(p->timer);
  if (p->timerPath) ZQV_FREE(p->timerPath);
  Sess_o* s = p->session;
  if (s && s->sessGetVoid(s, sfSchedObj) == obj) {
    s->sessSetVoid(s, sfSchedObj, nullptr);
    if (s->reopenHandler == ReopenSchedSessionHandler) s->reopenHandler = nullptr;
  }
  // The option block must not keep pointers into the freed buffers.
  if (clientOptions* o = optionsOf(p)) {
    if (o->S_preScheduleCmd == p->preCmd) o->S_preScheduleCmd = nullptr;
    if (o->S_postScheduleCmd == p->postCmd) o->S_postScheduleCmd = nullptr;
  }
  ZQV_FREE(obj);
}

int ReopenSchedSessionHandler(Sess_o* s) {
  auto* obj = static_cast<SchedObj*>(s->sessGetVoid(s, sfSchedObj));
  if (!obj) return 0;
  schedPriv_t* p = obj->priv;
  int rc = CheckSession(s, 0);
  if (rc != 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, kMsgReopenFailed, rc);
    return rc;
  }
  if (cuSendStartOp(s, &p->event) == 0) return 0;
  // The server no longer takes the event: the rest of it runs as an
  // ordinary backup session, on a connection of its own. The session
  // stays initialised, so that it opens again at once.
  if (s->sessIsSignedOn(s) || s->sessIsOpened(s)) s->sessClose(s);
  s->sessSetUint8(s, sfSessType, SESS_TYPE_BACKUP);
  rc = OpenSess(s);
  if (rc != 0) {
    s->sessSetUint8(s, sfSessType, SESS_TYPE_SCHEDULED);
    return rc;
  }
  cuLogEvent(8, s, kMsgReopenEvent, p->event.name);
  s->sessFlushEvent(s);
  return 0;
}

int PruneScheduleLog(void) {
  clientOptions* o = optionObjectP ? optGetOptionP(optionObjectP) : nullptr;
  if (!o || o->schedLogRetDays == kNoPruning) return 0;
  std::string name = o->schedLogName[0] ? o->schedLogName : "zqvsched.log";
  struct stat st;
  if (stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return 0;
  nlprintf(kMsgPruning);
  // A log that is a link is pruned where it lies: the kept lines are
  // written beside the file it leads to and renamed over that file.
  std::string target = name;
  struct stat lst;
  if (lstat(name.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    char resolved[PATH_MAX];
    if (!realpath(name.c_str(), resolved)) {
      nlfprintf(stderr, kMsgPruneFailed);
      return -1;
    }
    target = resolved;
  }
  bool save = o->schedLogDisposition == 'S';
  size_t slash = name.rfind('/');
  std::string saveName = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + "zqvsched.pru";
  logPruneCounts_t counts{};
  int rc = logPruneFile(target.c_str(), 0, o->schedLogRetDays, save ? saveName.c_str() : nullptr, &counts);
  if (rc != LOG_PRUNE_OK) {
    nlfprintf(stderr, kMsgPruneFailed);
    return -1;
  }
  char countsText[kNlsMsgBufSize];
  nlsnprintf(countsText, sizeof countsText, kMsgPruneCountsText, counts.lines, counts.pruned);
  nlprintf(kMsgPruneCounts, countsText);
  if (save) nlprintf(kMsgPruneSaved, saveName.c_str());
  nlprintf(kMsgPruned);
  return 0;
}

int osCmdExecute(const char* command, int wait) {
  if (!command) command = "";
  // The exact text is on record before anything runs.
  std::string logged = std::string("Scheduler runs the command: ") + command + "\n";
  LogMsg(logged.c_str());
  CleanEnvironment env;
  int rc = psCmdExecuteClean(command, wait, env.vars.data());
  if (rc == PS_RC_NO_PROCESS) {
    nlfprintf(stderr, kMsgNoProcess, command);
    return 0;
  }
  return rc;
}

void schedSetClock(const schedClock_t* clock) {
  clockSeam = clock && clock->sleep ? *clock : schedClock_t{defaultSleep};
}

}
