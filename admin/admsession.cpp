// The administrative client's session and the end of the program.
#include "admsession.h"

#include <cstring>

#include "admresp.h"
#include "admstate.h"
#include "clientoptions.h"
#include "clutlunx.h"
#include "login.h"
#include "msgrepo.h"
#include "nls.h"
#include "optobject.h"
#include "nfsstat.h"
#include "platsvc.h"
#include "psinit.h"
#include "session.h"
#include "sesscheck.h"
#include "signon.h"
#include "zqeditor.h"

namespace {

// Brings the client's server session up, takes it down and ends the program. Establishing
// describes the session (client kind, type, wildcards) before the sign-on. Both exits share one
// routine that releases the editor, then the session, then the files, and does not return. The
// session pointer, editor handle and files it releases are held in admState.
enum : unsigned { kNewLine = 11281, kEnded = 8002 };

// The sign-on through the session layer, which asks the login callback
// for what the options do not give.
int signOn(Sess_o* s) {
  // A session already signed on returns 0 here, so a repeated call does not ask for the password
  // again.
  if (s->sessIsSignedOn(s)) return 0;
  clientOptions* o = s->sessGetOptions(s);
  if (!o) return RC_UNEXPECTED;
  int rc = CheckSession(s, 0);
  if (rc != 0) return rc;
  // A password typed at the prompt serves the sessions that follow.
  if (!o->curVerifier[0]) std::memcpy(o->curVerifier, s->sessGetPasswordAddr(s), sizeof o->curVerifier - 1);
  return 0;
}

[[noreturn]] void leave(Sess_o* s, int code, bool messages) {
  admState_t& a = admState;
  EndEditor(a.editorHandle);
  a.editorHandle = nullptr;
  if (s) {
    CloseServerSession(s);
    delete_SessionObject(s);
    // The break handler passes this pointer to ExitClient, so it must not outlast the deleted
    // object.
    a.staticSessP = nullptr;
  }
  psCleanUpatExit();
  if (messages) {
    // OutMsg still needs the message repository and the output file, so both are closed only after
    // these lines.
    OutMsg(kNewLine, false);
    OutMsg(kEnded, false, code);
    OutMsg(kNewLine, false);
  }
  if (a.outlist) std::fclose(a.outlist);
  a.outlist = nullptr;
  if (a.redirectfileout) std::fclose(a.redirectfileout);
  a.redirectfileout = nullptr;
  if (messages) nlterm();
  std::fflush(nullptr);
  clUtExit(code);
}

}  // namespace

extern "C" {

int EstablishServerSession(Sess_o* s) {
  admState_t& a = admState;
  s->sessSetUint8(s, sfClientKind, SESS_CLIENT_ADMIN);
  uint8_t type = a.mode == ADM_MODE_CONSOLE ? SESS_TYPE_ADMIN_CONSOLE
                 : a.mode == ADM_MODE_MOUNT ? SESS_TYPE_ADMIN_MOUNT
                                            : SESS_TYPE_ADMIN;
  s->sessSetUint8(s, sfSessType, type);
  s->sessFillSCBadmin(s, '*', '?', 1);
  int rc = signOn(s);
  if (rc != 0) DisplayErrorMessage(rc, s);
  return rc;
}

void CloseServerSession(Sess_o* s) {
  // Runs even for a null session: bytes left from a broken-off answer would otherwise be read as
  // the start of the next one.
  admStreamReset(&admResponseStream);
  if (!s) return;
  s->sessClose(s);
  s->sessTerminate(s);
}

void ExitClient(Sess_o* s, int code) { leave(s, code, true); }
void ExitClient2(Sess_o* s, int code) { leave(s, code, false); }

}
