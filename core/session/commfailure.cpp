// The text of a failed connection, from the options that aimed it and the
// transport's last error.
#include "commfailure.h"

#include <netdb.h>

#include <cstdio>
#include <cstring>

#include "clientoptions.h"
#include "commmethod.h"
#include "nls.h"
#include "optobject.h"
#include "session.h"
#include "tcpip.h"

namespace {

constexpr unsigned kMsgClosedByServer = 1165;
constexpr unsigned kMsgReasonUnknown = 1166;

void copyText(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text ? text : ""); }

// The transport keeps an errno, or a name look-up's own (negative) code.
void reasonText(Sess_o* s, char* out, size_t size) {
  // Two different cases give 0 here: no session or transport leaves c null, while a transport that
  // recorded no error leaves c set. The message choice below uses c to tell them apart, "unknown"
  // for the first and "closed by the server" for the second.
  commObj* c = s ? s->sessGetCommt(s) : nullptr;
  int e = c ? c->lastError : 0;
  if (e > 0) return copyText(out, size, std::strerror(e));
  if (e < 0) return copyText(out, size, gai_strerror(e));
  if (nlMessage(c ? kMsgClosedByServer : kMsgReasonUnknown, out, static_cast<int>(size)) != 0) out[0] = '\0';
}

}  // namespace

int sessGetCommFailure(Sess_o* s, int code, sessCommFailure_t* out) {
  unsigned msg = 0;
  if (code == RC_TCP_LOST) msg = COMM_MSG_FAILED;
  else if (code == RC_TCP_NO_ADDRESS) msg = COMM_MSG_NO_ADDRESS;
  if (!msg || !out) return 0;
  *out = sessCommFailure_t{};
  out->msg = msg;
  clientOptions* o = s ? s->sessGetOptions(s) : nullptr;
  // The program-wide options stand in when the session gives none. With neither, the names stay
  // empty and the port 0 from the clearing above.
  if (!o && optionObjectP) o = optGetOptionP(optionObjectP);
  if (o) {
    copyText(out->server, sizeof out->server, o->serverName);
    copyText(out->address, sizeof out->address, o->tcpServerAddr);
    out->port = o->tcpPortNum;
  }
  reasonText(s, out->reason, sizeof out->reason);
  return 1;
}

unsigned sessCommFailureText(Sess_o* s, int code, char* out, size_t size) {
  sessCommFailure_t f;
  if (!out || size == 0 || !sessGetCommFailure(s, code, &f)) return 0;
  if (nlsnprintf(out, static_cast<int>(size), f.msg, f.server, f.address, f.port, f.reason) <= 0) out[0] = '\0';
  size_t len = std::strlen(out);
  // The newline needs a second byte for the new terminator. With size 10, a text of 8 characters
  // gets them at 8 and 9, while one of 9 stays as it is.
  if (len + 1 < size && (len == 0 || out[len - 1] != '\n')) {
    out[len] = '\n';
    out[len + 1] = '\0';
  }
  return f.msg;
}
