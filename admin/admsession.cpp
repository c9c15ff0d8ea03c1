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
#include "signon.h"
#include "zqeditor.h"

namespace {

enum : unsigned { kNewLine = 11281, kEnded = 8002 };

void tellSignedOn(Sess_o* s) {
  loginStruct_t rec{};
  loginSuccess_t& r = rec.success;
  r.one = 1;
  r.serverName = s->sessGetString(s, sfServerName);
  r.serverType = s->sessGetString(s, sfServerType);
  s->sessGetServerLevel(s, &r.version, &r.release, &r.level, &r.sublevel);
  r.compression = s->sessGetUint8(s, sfCompression);
  r.serverDate = s->sessGetDate(s, sfServerDate);
  r.authResultDate = s->sessGetDate(s, sfAuthResultDate);
  gsLoginCallback(LOGIN_TYPE_SUCCESS, &rec);
}

// The sign-on: the administrator id asked for when the options give none,
// the password from the options or the prompt. The session layer's
// CheckSession is to take this over.
int signOn(Sess_o* s) {
  if (s->sessIsSignedOn(s)) return 0;
  clientOptions* o = s->sessGetOptions(s);
  if (!o) return RC_UNEXPECTED;
  if (s->sessIsUninit(s)) {
    loginStruct_t rec{};
    rec.login.nodeName = o->machineName;
    rec.login.nodeNameCapacity = LOGIN_TEXT_CAPACITY;
    rec.login.password = o->curVerifier;
    rec.login.passwordCapacity = LOGIN_TEXT_CAPACITY;
    rec.login.mayAskPassword = 1;
    gsLoginCallback(LOGIN_TYPE_LOGIN, &rec);
    if (loginCheckText(o->machineName, LOGIN_TEXT_CAPACITY) != 0) return RC_VERB_TOO_LONG;
    if (o->curVerifier[0]) s->sessSetPassword(s, o->curVerifier);
    int rc = scFillStartUpFromOptions(s);
    if (rc == 0) rc = s->sessInit(s);
    if (rc != 0) return rc;
  }
  int rc = OpenSess(s);
  if (rc != 0) return rc;
  // A password typed at the prompt serves the sessions that follow.
  if (!o->curVerifier[0]) std::memcpy(o->curVerifier, s->sessGetPasswordAddr(s), sizeof o->curVerifier - 1);
  tellSignedOn(s);
  return 0;
}

[[noreturn]] void leave(Sess_o* s, int code, bool messages) {
  admState_t& a = admState;
  EndEditor(a.editorHandle);
  a.editorHandle = nullptr;
  if (s) {
    CloseServerSession(s);
    delete_SessionObject(s);
    a.staticSessP = nullptr;
  }
  psCleanUpatExit();
  if (messages) {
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
  if (rc != 0) DisplayErrorMessage(rc);
  return rc;
}

void CloseServerSession(Sess_o* s) {
  admStreamReset(&admResponseStream);
  if (!s) return;
  s->sessClose(s);
  s->sessTerminate(s);
}

void ExitClient(Sess_o* s, int code) { leave(s, code, true); }
void ExitClient2(Sess_o* s, int code) { leave(s, code, false); }

}
