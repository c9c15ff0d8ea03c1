// Logon, expired passwords, the explicit password change and registration.
#include "logon.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "clientoptions.h"
#include "identity.h"
#include "login.h"
#include "nls.h"
#include "optobject.h"
#include "password.h"
#include "passwordverbs.h"
#include "session.h"
#include "signon.h"
#include "strutil.h"
#include "trace.h"
#include "transerrno.h"

static const char trSrcFile[] = "logon.cpp";

namespace {

// A rejected registration answer or password is tried again while the
// count, once raised, stays below this: three attempts in all.
constexpr int kAttempts = 3;
constexpr int kContactSize = OPENREG_CONTACT_MAX + 1;

int clientType(int* kind) {
  if (!optionObjectP || !optionObjectP->getClientType) return RC_BAD_ARG;
  return optionObjectP->getClientType(optionObjectP, kind);
}

// Clients without a person to answer: the interface library and client
// types 7 and 8 never register a node; the library and type 8 report a
// failed change as a rejected password.
bool isProgramClient(int kind) { return kind == ctCLAPI || kind == ctDICAD || kind == ctDIAGENT; }
bool failsChangeAs137(int kind) { return kind == ctCLAPI || kind == ctDIAGENT; }

void tellReason(Sess_o* s, uint16_t reason, const char* path = nullptr) {
  loginStruct_t rec{};
  rec.reason.nodeName = s->sessGetString(s, sfNodeName);
  rec.reason.reason = reason;
  rec.reason.path = path;
  gsLoginCallback(LOGIN_TYPE_REASON, &rec);
}

void tellFileNotWritten(Sess_o* s) { tellReason(s, LOGIN_REASON_FILE_NOT_WRITTEN, pswdFGetPswdFileName(s, nullptr)); }

// Texts a callback filled must end within their capacity.
int checkTexts(std::initializer_list<const char*> texts, uint16_t capacity = LOGIN_TEXT_CAPACITY) {
  for (const char* t : texts)
    if (loginCheckText(t, capacity) != 0) {
      trLogPrintf(trSrcFile, __LINE__, TR_SESSION, "Logon: a text given by the program is too long.\n");
      return RC_VERB_TOO_LONG;
    }
  return 0;
}

// The same for a set of texts among which is the session password, which
// is cleared when they do not fit: nothing may read past its field.
int checkFilled(Sess_o* s, std::initializer_list<const char*> texts) {
  int rc = checkTexts(texts);
  if (rc != 0) s->sessClearPassword(s);
  return rc;
}

// Types 2 and 4 carry the same four fields: node, current password (the
// session's field), new password, capacity.
template <typename Record>
void fillChange(Record& r, const char* node, Sess_o* s, char* fresh) {
  r.nodeName = node;
  r.password = s->sessGetPasswordAddr(s);
  r.newPassword = fresh;
  r.capacity = LOGIN_TEXT_CAPACITY;
}

// The program's answer to a change (types 2 and 4), and what it filled.
int askChange(Sess_o* s, unsigned type, loginStruct_t* rec, const char* fresh) {
  int rc = gsLoginCallback(type, rec);
  return rc != 0 ? rc : checkFilled(s, {s->sessGetPasswordAddr(s), fresh});
}

// A password buffer of the routine's own, wiped on the way out.
struct PasswordBuffer {
  char text[SESS_PASSWORD_SIZE] = {};
  ~PasswordBuffer() { explicit_bzero(text, sizeof text); }
};

// The session type of an update-verifier session for the type in force.
uint8_t verifierType(uint8_t type) {
  return type >= SESS_TYPE_ADMIN_CONSOLE ? SESS_TYPE_ADMIN_UPD_VERIFIER : SESS_TYPE_NODE_UPD_VERIFIER;
}

// Sets the session type for a while; the one in force comes back at
// restore() or on the way out.
struct SessTypeGuard {
  Sess_o* s;
  uint8_t saved;
  bool active = true;
  SessTypeGuard(Sess_o* session, uint8_t type) : s(session), saved(session->sessGetUint8(session, sfSessType)) {
    s->sessSetUint8(s, sfSessType, type);
  }
  SessTypeGuard(const SessTypeGuard&) = delete;
  SessTypeGuard& operator=(const SessTypeGuard&) = delete;
  void restore() {
    if (active) s->sessSetUint8(s, sfSessType, saved);
    active = false;
  }
  ~SessTypeGuard() { restore(); }
};

// The start of a session in state 0: the login callback (type 1), the
// password the options give, the start-up fields and the initialisation.
int startSession(Sess_o* s, clientOptions* o, int kind) {
  PasswordBuffer password;
  std::memcpy(password.text, o->curVerifier, strnlen(o->curVerifier, SESS_PASSWORD_MAX));
  // The graphical administrator always asks: a stored PASSWORD option is
  // not taken for its general session.
  if (s->sessGetUint8(s, sfSessType) == SESS_TYPE_ADMIN && kind == ctGUIAdmin) password.text[0] = '\0';
  loginStruct_t rec{};
  rec.login.nodeName = o->machineName;
  rec.login.nodeNameCapacity = LOGIN_TEXT_CAPACITY;
  rec.login.password = password.text;
  rec.login.passwordCapacity = LOGIN_TEXT_CAPACITY;
  rec.login.mayAskPassword = o->passwordAccess == 0 ? 1 : 0;
  rec.login.clientUse = s->sessGetClientUseP(s);
  int rc = gsLoginCallback(LOGIN_TYPE_LOGIN, &rec);
  if (rc == RC_ABORT_BY_USER) return rc;
  rc = checkTexts({o->machineName, password.text});
  if (rc != 0) return rc;
  if (o->passwordAccess == 0 && password.text[0]) s->sessSetPassword(s, password.text);
  rc = scFillStartUpFromOptions(s);
  return rc != 0 ? rc : s->sessInit(s);
}

// An administrator the server does not know (type 5 without a contact
// buffer): 1 when the program gave another name to try, 0 to give up.
int askAdministrator(Sess_o* s) {
  char name[SESS_NAME_SIZE] = {};
  std::snprintf(name, sizeof name, "%s", s->sessGetString(s, sfNodeName));
  loginStruct_t rec{};
  rec.registration.nodeName = name;
  rec.registration.password = s->sessGetPasswordAddr(s);
  rec.registration.passwordCapacity = LOGIN_TEXT_CAPACITY;
  if (gsLoginCallback(LOGIN_TYPE_REGISTRATION, &rec) == 0) return 0;
  if (checkFilled(s, {name, s->sessGetPasswordAddr(s)}) != 0) return 0;
  return s->sessSetString(s, sfNodeName, name) == 0 ? 1 : 0;
}

// A rejected password (137) of a session with a password file: the file
// goes only when the server refused a password offered from it (a lost
// connection or a password that could not be had proves nothing against
// it); a process that may use the file then asks for a new one at once.
int passwordRejectedWithFile(Sess_o* s) {
  if (pswdFRefused(s)) pswdFDeleteFiles(s);
  s->sessClearPassword(s);
  if (psGetpswdA()) return OpenSess(s);
  tellReason(s, LOGIN_REASON_REJECTED);
  return RC_AUTH_FAILED;
}

// The attempts of step 5: OpenSess and the reaction to its answer.
int signOnLoop(Sess_o* s, int kind) {
  int attempt = 0;
  for (;;) {
    int rc = OpenSess(s);
    switch (rc) {
      case RC_SIGNON_EXPIRED:
        return PasswordExpired(s);
      case RC_SIGNON_NODE_UNKNOWN:
        if (s->sessGetUint8(s, sfSessType) >= SESS_TYPE_ADMIN_CONSOLE) {
          if (askAdministrator(s) && ++attempt < kAttempts) continue;
          return rc;
        }
        if (s->sessGetUint8(s, sfOpenRegistration) != 1 || isProgramClient(kind)) return rc;
        return OpenRegistration(s);
      case RC_AUTH_FAILED:
        if (s->sessGetpswdFIp(s)) return passwordRejectedWithFile(s);
        s->sessClearPassword(s);
        tellReason(s, LOGIN_REASON_REJECTED);
        if (!s->sessGetBool(s, sfNoPasswordRetry) && ++attempt < kAttempts) continue;
        return rc;
      default:
        return rc;
    }
  }
}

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

}  // namespace

extern "C" {

int Logon(Sess_o* s) {
  int kind = -1;
  int rc = clientType(&kind);
  if (rc != 0) return rc;
  clientOptions* o = s->sessGetOptions(s);
  if (!o) return RC_UNEXPECTED;
  if (s->sessIsUninit(s)) {
    rc = startSession(s, o, kind);
    if (rc != 0) return rc;
  }
  tellReason(s, LOGIN_REASON_CONNECTING);
  bool withFile = s->sessGetpswdFIp(s) != nullptr;
  if (withFile) psExtPEnable();
  rc = signOnLoop(s, kind);
  if (withFile) {
    int lowered = psExtPDisable();
    TRACE(TR_TRUSTED, "Eff uid after disable = %d, rc=%d. \n", static_cast<int>(geteuid()), lowered);
  }
  if (rc != 0) {
    s->sessClose(s);
    return rc;
  }
  tellSignedOn(s);
  return 0;
}

int PasswordExpired(Sess_o* s) {
  int rc = s->sessGetpswdFIp(s) ? s->PasswordExpiredGenerate(s) : PasswordExpiredPrompt(s);
  if (rc != 0) {
    tellReason(s, LOGIN_REASON_CHANGE_FAILED);
    return rc;
  }
  tellReason(s, LOGIN_REASON_CHANGED);
  s->sessClose(s);
  return OpenSess(s);
}

int PasswordExpiredPrompt(Sess_o* s) {
  int kind = -1;
  int rc = clientType(&kind);
  if (rc != 0) return rc;
  PasswordBuffer fresh;
  loginStruct_t rec{};
  if (kind != ctCLAPI) {
    if (!psGetpswdA()) {
      nlfprintf(stderr, 1831);
      return RC_AUTH_FAILED;
    }
    clientOptions* o = s->sessGetOptions(s);
    fillChange(rec.expired, o ? o->machineName : s->sessGetString(s, sfNodeName), s, fresh.text);
  }
  rc = askChange(s, LOGIN_TYPE_PASSWORD_EXPIRED, &rec, fresh.text);
  if (rc != 0) return rc;
  SessTypeGuard type(s, verifierType(s->sessGetUint8(s, sfSessType)));
  rc = OpenSess(s);
  if (rc == 0) rc = cuUpdVerifier(s, fresh.text);
  if (rc == 0) s->sessSetPassword(s, fresh.text);
  return rc;
}

int PasswordExpiredGenerate(Sess_o* s) {
  SessTypeGuard type(s, SESS_TYPE_NODE_UPD_VERIFIER);
  int rc = OpenSess(s);
  if (rc != 0) {
    s->sessClearPassword(s);
    // Only the server's refusal makes the stored password worthless; a
    // lost connection says nothing about it, and removing it would lock
    // out every unattended sign-on until someone types it again.
    if (rc == RC_AUTH_FAILED && pswdFRefused(s)) pswdFDeleteFiles(s);
    return rc;
  }
  char generated[PSWD_GENERATED_LEN + 1];
  pswdFGeneratePswd(generated);
  PasswordBuffer fresh, current;
  std::memcpy(fresh.text, generated, sizeof generated);
  explicit_bzero(generated, sizeof generated);
  rc = pswdFGetPassword(s);
  if (rc != 0) return rc;
  std::memcpy(current.text, s->sessGetPasswordAddr(s), SESS_PASSWORD_MAX);
  // Stored before the server hears of it, with the current one kept
  // beside it: after a refusal or a lost answer, one of the two is still
  // the server's, and the next sign-on finds which.
  if (pswdFStoreGenerated(s, current.text, fresh.text) != 0) {
    tellFileNotWritten(s);
    return RC_FIO_IO_ERROR;
  }
  rc = cuUpdVerifier(s, fresh.text);
  if (rc != 0) return rc;
  s->sessSetPassword(s, fresh.text);
  pswdFIsetMailPswd(s->sessGetpswdFIp(s));
  pswdFCleanUp(s);
  return 0;
}

int NewPassword(Sess_o* s, const char* current, const char* newPassword) {
  int kind = -1;
  int rc = clientType(&kind);
  if (rc != 0) return rc;
  clientOptions* o = s->sessGetOptions(s);
  if (!o) return RC_UNEXPECTED;
  if (!psGetpswdA() && o->virtualMachine != 1) {
    tellReason(s, LOGIN_REASON_MAY_NOT_CHANGE);
    return RC_AUTH_FAILED;
  }
  if (current && *current) {
    rc = s->sessSetPassword(s, current);
    if (rc != 0) return rc;
  } else {
    s->sessClearPassword(s);
  }
  // A new password longer than the server takes would be cut without the
  // user knowing the password that is then in force: refused instead.
  PasswordBuffer fresh;
  if (newPassword && strnlen(newPassword, SESS_PASSWORD_SIZE) > SESS_PASSWORD_MAX) return RC_VERB_TOO_LONG;
  if (newPassword) std::memcpy(fresh.text, newPassword, std::strlen(newPassword));

  loginStruct_t rec{};
  fillChange(rec.newPassword, o->machineName, s, fresh.text);
  rc = askChange(s, LOGIN_TYPE_NEW_PASSWORD, &rec, fresh.text);
  if (rc != 0) return rc;

  s->sessClose(s);
  SessTypeGuard type(s, verifierType(s->sessGetUint8(s, sfSessType)));
  if (s->sessIsUninit(s)) {
    s->getPassword = GetPassword;
    rc = scFillStartUpFromOptions(s);
    if (rc == 0) rc = s->sessInit(s);
    if (rc != 0) return rc;
  }
  rc = OpenSess(s);
  if (rc == 0) rc = cuUpdVerifier(s, fresh.text);
  int failed = rc;
  if (rc == 0) {
    s->sessSetPassword(s, fresh.text);
    pswdFIsetWritePswd(s->sessGetpswdFIp(s));
    if (pswdFCleanUp(s) != 0) tellFileNotWritten(s);
    tellReason(s, LOGIN_REASON_CHANGED);
    if (s->sessGetUint8(s, sfAuthRequired) == 0) tellReason(s, LOGIN_REASON_CHANGED_NO_AUTH);
  } else {
    s->sessClearPassword(s);
    tellReason(s, LOGIN_REASON_CHANGE_FAILED);
    if (failsChangeAs137(kind)) failed = RC_AUTH_FAILED;
  }
  s->sessClose(s);
  type.restore();
  rc = Logon(s);
  return failed != 0 ? failed : rc;
}

int OpenRegistration(Sess_o* s) {
  if (!psGetpswdA()) {
    tellReason(s, LOGIN_REASON_NO_REGISTRATION);
    return RC_SIGNON_NODE_UNKNOWN;
  }
  char* password = s->sessGetPasswordAddr(s);
  char contact[kContactSize] = {};
  loginStruct_t rec{};
  rec.registration.nodeName = s->sessGetString(s, sfNodeName);
  rec.registration.password = password;
  rec.registration.passwordCapacity = LOGIN_TEXT_CAPACITY;
  rec.registration.contact = contact;
  rec.registration.contactCapacity = OPENREG_CONTACT_MAX;
  int rc = gsLoginCallback(LOGIN_TYPE_REGISTRATION, &rec);
  if (rc == RC_ABORT_BY_USER) {
    s->sessClose(s);
    s->sessTerminate(s);
    return rc;
  }
  rc = checkFilled(s, {password});
  if (rc == 0) rc = checkTexts({contact}, OPENREG_CONTACT_MAX);
  if (rc != 0) return rc;
  StrUpper(password);

  SessTypeGuard type(s, SESS_TYPE_OPEN_REG);
  rc = OpenSess(s);
  if (rc == 0) rc = cuOpenReg(s, password, contact);
  if (rc == 0) {
    type.restore();
    s->sessClose(s);
    pswdFIsetWritePswd(s->sessGetpswdFIp(s));
    if (pswdFCleanUp(s) != 0) tellFileNotWritten(s);
    rc = OpenSess(s);
    if (rc == 0) return 0;
  }
  tellReason(s, LOGIN_REASON_REGISTRATION_FAILED);
  type.restore();
  s->sessClose(s);
  return rc;
}

}
