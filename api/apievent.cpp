// An application's messages: zqvLogEvent to the server's event log and the
// local error log, zqvTrace to the library's trace.
#include <cstring>

#include "anchor.h"
#include "apitrace.h"
#include "eventlog.h"
#include "sesscheck.h"
#include "session.h"
#include "trace.h"

// Passes an application's text to the server's event log, the local error log or the library's
// trace. zqvLogEvent finds the handle, runs the state machine and leaves the rest to logEvent,
// where each step runs only if the one before returned 0. zqvTrace needs a valid handle but does
// not run the state machine.
static const char trSrcFile[] = "apievent.cpp";

namespace {

constexpr int kMsgApplication = 14990;  // the application's text as it is

unsigned eventFlags(uint32_t logFlags) {
  const unsigned both = EVT_NEWLINE | EVT_ERRORLOG | EVT_SERVER;
  // Each choice takes one target away from the full set, so a value that is neither constant logs
  // to both.
  if (logFlags == ZQV_LOG_SERVER) return both & ~EVT_ERRORLOG;
  if (logFlags == ZQV_LOG_LOCAL) return both & ~EVT_SERVER;
  return both;
}

int logEvent(ApiAnchor* a, const ApiLogBlock* log) {
  if (!log || !log->message) return ZQV_RC_INVALID_PARM;
  // Looking one character past the limit tells a text of exactly ZQV_LOGEVENT_MAX, which passes,
  // from a longer one.
  if (strnlen(log->message, ZQV_LOGEVENT_MAX + 1) > ZQV_LOGEVENT_MAX) return ZQV_RC_STRING_TOO_LONG;
  Sess_o* s = a->info->session;
  int rc = CheckSession(s, 1);
  if (rc == 0) rc = cuLogEvent(eventFlags(log->logFlags), s, kMsgApplication, log->message);
  if (rc == 0) rc = s->sessFlushVerb(s);
  if (rc == 0) rc = anFinishStateMachine(a);
  return rc;
}

}  // namespace

extern "C" {

int16_t zqvLogEvent(uint32_t handle, ApiLogBlock* log) {
  static const char kName[] = "zqvLogEvent";
  if (log && API_ENTRY("zqvLogEvent ENTRY: zqvHandle=%d logFlags  = %#8.8x message: '%.*s'\n",
                       static_cast<int>(handle), log->logFlags, ZQV_LOGEVENT_MAX,
                       log->message ? log->message : "") != 0)
    return apiExit(kName, ZQV_RC_NO_MEMORY);
  ApiAnchor* a = nullptr;
  int rc = anFindAnchor(handle, &a);
  if (rc == 0) rc = anRunStateMachine(a, API_EV_LOGEVENT);
  if (rc == 0) rc = logEvent(a, log);
  return apiExit(kName, rc);
}

int16_t zqvTrace(uint32_t handle, char* text) {
  ApiAnchor* a = nullptr;
  int rc = anFindAnchor(handle, &a);
  if (rc != 0) return static_cast<int16_t>(rc);
  if (text && text[0]) TRACE(TR_API, "zqvTrace: %s\n", text);
  return 0;
}

}
