// The command-line client's installable event logger.
#include "clcseams.h"

#include "nls.h"
#include "optrc.h"

namespace {

clcServices services;

// Room for the typed inserts and the text, as the event-log verb has.
constexpr unsigned short kEventBufSize = 7164;

int localLogEvent(int flags, Sess_o*, unsigned msgNum, va_list inserts) {
  nlEventMsg_t rec{};
  rec.msgNum = static_cast<uint16_t>(msgNum);
  rec.flags = static_cast<uint8_t>(flags & (NL_EVT_NEWLINE | NL_EVT_STDOUT | NL_EVT_ERRORLOG | NL_EVT_CALLBACK));
  static char buf[kEventBufSize];
  return nlLogPrintf(&rec, buf, sizeof buf, inserts) > 0 ? 0 : OPT_RC_EVENT_EMPTY;
}

}  // namespace

void clcSetServices(const clcServices* s) { services = s ? *s : clcServices{}; }

int clcLogEvent(int flags, Sess_o* session, unsigned msgNum, ...) {
  va_list ap;
  va_start(ap, msgNum);
  clcLogEvent_t log = services.logEvent ? services.logEvent : localLogEvent;
  int rc = log(flags, session, msgNum, ap);
  va_end(ap);
  return rc;
}
