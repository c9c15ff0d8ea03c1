// The session check before a command, and the reconnection after a lost
// connection.
#include "sesscheck.h"

#include <time.h>

#include <cerrno>
#include <cstdio>

#include "clientoptions.h"
#include "date.h"
#include "logon.h"
#include "nls.h"
#include "optobject.h"
#include "optserver.h"
#include "policyobject.h"
#include "session.h"
#include "signon.h"
#include "trace.h"

static const char trSrcFile[] = "sesscheck.cpp";

namespace {

constexpr int kSecondMs = 1000;
int secondMs = kSecondMs;

// The server holds no option set for the node: nothing to refresh.
constexpr int kNoOptionSet = 2;

// The reconnection's messages go to the error log (their severities are W
// and E, which the message layer logs) and to the trace.
void logMessage(unsigned msgNum) {
  char text[512];
  if (nlMessage(msgNum, text, sizeof text) == 0) TRACE(TR_SESSION, "%s", text);
}

int64_t nowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void sleepMs(int64_t ms) {
  struct timespec req = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&req, &req) != 0 && errno == EINTR) {
  }
}

// The time left as a time of day in the current time format.
void formatLeft(int64_t seconds, char* text) {
  nfDate d{};
  d.hour = static_cast<unsigned char>(seconds / 3600 % 24);
  d.min = static_cast<unsigned char>(seconds / 60 % 60);
  d.sec = static_cast<unsigned char>(seconds % 60);
  text[0] = '\0';
  dateFmt(&d, nullptr, text);
  if (!text[0]) std::snprintf(text, DATE_TEXT_SIZE, "%02d:%02d:%02d", d.hour, d.min, d.sec);
}

int tell(Sess_o* s, ReopenSessCallback callback, void* owner, unsigned char kind) {
  char empty[1] = "";
  return callback(s, kind, owner, empty);
}

// A caller that wants no reports.
int goOn(Sess_o*, unsigned char, void*, char*) { return RC_CONTINUE; }

// A stop answer of 0 would read as "reopened" to the caller, whose session
// is still closed: it is a stop by the user.
int stopped(int answer) { return answer == 0 ? RC_ABORT_BY_USER : answer; }

// Waits the interval, telling the caller once a second how long is left:
// RC_CONTINUE, or the answer that stopped the wait. The seconds are counted
// from the start, so that slow callbacks do not stretch the interval.
int waitInterval(Sess_o* s, ReopenSessCallback callback, void* owner, unsigned seconds) {
  int64_t start = nowMs();
  for (unsigned done = 1; done <= seconds; ++done) {
    int64_t wait = start + static_cast<int64_t>(done) * secondMs - nowMs();
    if (wait > 0) sleepMs(wait);
    char text[DATE_TEXT_SIZE];
    formatLeft(seconds - done, text);
    int rc = callback(s, REOPEN_WAITING, owner, text);
    if (rc != RC_CONTINUE) return stopped(rc);
  }
  return RC_CONTINUE;
}

// The policy object's query, off for the reconnection, so that a sign-on
// made inside it does not fetch the policy set again.
void policyQuery(Sess_o* s, bool on) {
  PolicyObject* p = s->sessGetPolicy(s);
  if (!p) return;
  if (on)
    p->psqEnableQuery(p);
  else
    p->psqDisableQuery(p);
}

// One attempt: 0 reopened, 69 reopened but to be ended, else the failure.
int attempt(Sess_o* s, ReopenSessCallback callback, void* owner) {
  int rc = OpenSess(s);
  if (rc == 0 && s->sessGetBool(s, sfEndAfterSignOn)) {
    s->sessSetBool(s, sfEndAfterSignOn, 0);
    tell(s, callback, owner, REOPEN_END_AFTER_SIGNON);
    s->sessClose(s);
    return RC_REOPEN_END_AFTER_SIGNON;
  }
  if (rc == 0 && s->sessGetUint8(s, sfSessType) == SESS_TYPE_SCHEDULED && s->reopenHandler) {
    rc = s->reopenHandler(s);
    // A failed handler leaves no half-made session for the next attempt.
    if (rc != 0 && !s->sessIsInit(s) && !s->sessIsUninit(s)) s->sessClose(s);
  }
  return rc;
}

// Refreshes the server-held options: the include/exclude entries the
// server gave earlier go, and the set is asked for again. A failure is
// logged and does not stop the check.
void refreshServerOptions(Sess_o* s) {
  optionObject* obj = optionObjectP;
  if (obj && obj->typeFreeOptions) obj->typeFreeOptions(obj, SRC_SERVER | SRC_SERVER_FORCED);
  int rc = optSendQuery(s);
  if (rc == kNoOptionSet)
    TRACE(TR_CONFIG, "checkSession(): optSendQuery(): RC_ABORT_NO_MATCH\n");
  else if (rc != 0)
    trLogPrintf(trSrcFile, __LINE__, TR_CONFIG, "checkSession(): optSendQuery(): reasoncode = %d \n", rc);
}

}  // namespace

extern "C" {

void sessSetReopenSecondMs(int ms) { secondMs = ms > 0 ? ms : kSecondMs; }

int CheckSession(Sess_o* s, int sendOptions) {
  if (!IsConnected(s)) {
    int rc = Logon(s);
    if (rc != 0) return rc;
  }
  if (sendOptions == 1 && s->sessTestFuncMap(s, FM_ENHANCED) &&
      s->sessGetUint8(s, sfSessType) <= SESS_TYPE_SCHEDULED)
    refreshServerOptions(s);
  if (Trace[TR_CONFIG] && optionObjectP && optionObjectP->display) optionObjectP->display(optionObjectP);
  if (sendOptions != 1) return 0;
  PolicyObject* p = s->sessGetPolicy(s);
  int rc = p ? p->psqSendQuery(p, s, s->sessGetString(s, sfQueryNode)) : RC_UNEXPECTED;
  if (rc != 0) s->sessClose(s);
  return rc;
}

int ReopenSess(Sess_o* s, ReopenSessCallback callback, void* owner) {
  clientOptions* o = s->sessGetOptions(s);
  uint16_t duration = o ? o->commRestartDuration : 0;
  if (duration == 0) return RC_NO_RECONNECT;
  if (!callback) callback = goOn;
  int rc = tell(s, callback, owner, REOPEN_STARTING);
  if (rc != RC_CONTINUE) return stopped(rc);

  bool forEver = duration == REOPEN_FOR_EVER;
  logMessage(1809);
  policyQuery(s, false);
  // A session still open lost its connection all the same.
  if (s->sessIsSignedOn(s) || s->sessIsOpened(s)) {
    s->sessSetUint8(s, sfAborted, 1);
    s->sessClose(s);
  }
  int64_t giveUpAt = nowMs() + static_cast<int64_t>(duration) * 60 * secondMs;
  int result;
  bool reopened = false;
  for (;;) {
    result = waitInterval(s, callback, owner, o->commRestartInterval);
    if (result != RC_CONTINUE) break;
    result = attempt(s, callback, owner);
    reopened = result == 0;
    // Only an attempt that could not reach the server is tried again.
    if (result >= 0 || (!forEver && nowMs() >= giveUpAt)) break;
  }
  policyQuery(s, true);
  if (reopened) {
    s->sessSetUint32(s, sfReconnectCount, s->sessGetUint32(s, sfReconnectCount) + 1);
    tell(s, callback, owner, REOPEN_REOPENED);
    logMessage(1810);
  } else {
    tell(s, callback, owner, REOPEN_NOT_REOPENED);
    logMessage(1811);
  }
  return result < 0 ? RC_NO_RECONNECT : result;
}

}
