// Negotiation of a connected session and the small connection routines.
#include "signon.h"

#include <cassert>
#include <cstring>

#include "cipher.h"
#include "clientoptions.h"
#include "commmethod.h"
#include "password.h"
#include "session.h"
#include "signonverbs.h"
#include "strutil.h"
#include "trace.h"
#include "verbio.h"
#include "verbstring.h"

// Takes a session from opening through identification and sign-on to authentication. OpenSess
// opens and negotiates, and the order of the steps matters: identification stores the server's
// code set and function map, which sign-on and authentication then use. A failing step closes the
// session, which makes a second open possible. The authenticated flag is cleared before the proof,
// set by Authenticate, and kept only when the server's verdict agrees.
static const char trSrcFile[] = "signon.cpp";

namespace {

constexpr int kAuthOff = 0, kAuthOn = 1;
constexpr int kBlock = 8;

// A failed negotiation step: logged with its code, the session closed.
int stepFailed(Sess_o* s, int msg, int rc, bool untrusted = false) {
  trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, msg, rc);
  // Set before the close, since sessClose sends no sign-off on an aborted session. If a failed
  // transfer has closed the session already, this second close just stays in state 1.
  if (untrusted) s->sessSetUint8(s, sfAborted, 1);
  s->sessClose(s);
  return rc;
}

// The secrets of one authentication, wiped on every way out.
struct AuthWork {
  CryptObj* crypt = nullptr;
  char password[SESS_PASSWORD_SIZE] = {};
  unsigned char k[kBlock] = {}, sKey[kBlock] = {}, nc[kBlock] = {};
  unsigned char data[2 * kBlock] = {};
  unsigned char reply[SIGNONAUTH_REPLY_SIZE] = {};
  // explicit_bzero is used because a plain memset just before an object's life ends may be
  // optimised away.
  ~AuthWork() {
    delete_CryptObj(crypt);
    explicit_bzero(password, sizeof password);
    explicit_bzero(k, sizeof k);
    explicit_bzero(sKey, sizeof sKey);
    explicit_bzero(nc, sizeof nc);
    explicit_bzero(data, sizeof data);
    explicit_bzero(reply, sizeof reply);
  }
};

// The server's answer to the first SignOnAuth: its 16 enciphered bytes.
int readServerChallenge(Sess_o* s, AuthWork& w) {
  uint32_t code = 0;
  int rc = cuReceive(s, w.reply, sizeof w.reply, &code);
  if (rc != 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20044, rc);
    return rc;
  }
  verbView_t v;
  const unsigned char* field = nullptr;
  uint32_t n = 0;
  // The field must hold exactly 16 bytes, two DES blocks, which is also what makes the copy into
  // w.data fit.
  if (code != VB_SignOnAuth || cuViewReceived(w.reply, 8, &v) != 0 || cuGetField(&v, 4, &field, &n) != 0 ||
      n != sizeof w.data) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20045, static_cast<int>(GetTwo(w.reply)));
    return RC_PROTOCOL_ERROR;
  }
  std::memcpy(w.data, field, n);
  return 0;
}

int openOnce(Sess_o* s) {
  int rc = s->sessOpen(s);
  if (rc != 0) return rc;
  rc = s->NegotiateSession(s);
  // Read after the negotiation, because cuSignOn sets the owner on the way. This also runs when
  // the negotiation has failed.
  const char* queryOwner = s->sessGetString(s, sfQueryOwner);
  if (!queryOwner || !*queryOwner) s->sessSetString(s, sfQueryOwner, s->sessGetString(s, sfOwner));
  return rc;
}

}  // namespace

extern "C" {

// Runs the client's side of the exchange in one 16-byte buffer, w.data, which is enciphered and
// deciphered in place. A result of 0 means the server returned our challenge; its own verdict is
// read afterwards by the caller.
int Authenticate(Sess_o* s) {
  int rc = s->getPassword(s);
  if (rc != 0) return rc;
  AuthWork w;
  std::memcpy(w.password, s->sessGetPasswordAddr(s), SESS_PASSWORD_MAX);
  pswdFCleanUp(s);
  w.crypt = new_CryptObj();
  if (!w.crypt) return RC_NO_MEMORY;
  CryptObj* c = w.crypt;
  int n = static_cast<int>(std::strlen(w.password));
  // Nothing can be proved with an empty password; to the caller it is a
  // rejected one.
  if (n == 0) return RC_AUTH_FAILED;
  // Upper case comes before the code set conversion: MemUpper has to see the client's characters,
  // and the key is made from the converted bytes, so another order could give another key.
  MemUpper(w.password, n);
  Cvt2ServerCS(s->sessGetUint8(s, sfServerCodeSet), reinterpret_cast<unsigned char*>(w.password), n);
  rc = c->desUtEncKey(c, reinterpret_cast<unsigned char*>(w.password), n, w.k);
  if (rc != 0) return rc;
  c->desUtRandKey(c, w.sKey);
  // Kept in the session as well, where cuSignOnAsAdmin later takes it to encipher the
  // administrator's password.
  s->sessSetSessKey(s, w.sKey);
  c->desUtRandKey(c, w.nc);
  if (Trace[TR_VERBINFO]) trNlsPrintf(trSrcFile, __LINE__, 20041);

  std::memcpy(w.data, w.sKey, kBlock);
  std::memcpy(w.data + kBlock, w.nc, kBlock);
  c->desCipherData(c, 1, w.k, desInitVector, w.data, sizeof w.data);
  rc = cuSignOnAuth(s, w.data, sizeof w.data);
  if (rc != 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20042, rc);
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20043);
    return rc;
  }
  rc = readServerChallenge(s, w);
  if (rc != 0) return rc;
  c->desCipherData(c, 0, w.sKey, desInitVector, w.data, sizeof w.data);
  if (Trace[TR_VERBINFO]) {
    trNlsPrintf(trSrcFile, __LINE__, 20046);
    trNlsPrintf(trSrcFile, __LINE__, 20047);
  }
  // The answer to the server's challenge goes out before the server's
  // copy of ours is judged.
  unsigned char* ns = w.data + kBlock;
  // Only bytes 8 to 15 are enciphered again; bytes 0 to 7 still hold the returned challenge for
  // the comparison below.
  c->desCipherData(c, 1, w.sKey, desInitVector, ns, kBlock);
  rc = cuSignOnAuth(s, ns, kBlock);
  if (rc != 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20048, rc);
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20049);
    return rc;
  }
  if (std::memcmp(w.data, w.nc, kBlock) != 0) {
    if (Trace[TR_SESSION]) trNlsPrintf(trSrcFile, __LINE__, 20050);
    // The flag tells scAuthenticateTheSession to read the server's verdict before closing. An
    // empty password gives the same return code without the flag, because nothing was sent and no
    // verdict will come.
    s->sessSetUint8(s, sfAborted, 1);
    return RC_AUTH_FAILED;
  }
  s->sessSetUint8(s, sfAuthenticated, 1);
  return 0;
}

int scIdentifyTheSession(Sess_o* s) {
  int rc = cuIdentify(s);
  if (rc != 0) return stepFailed(s, 20013, rc);
  rc = cuIdentifyResp(s);
  if (rc != 0) return stepFailed(s, 20014, rc);
  return 0;
}

int scSignOnTheSession(Sess_o* s) {
  // Large buffers need the server's support. They are switched off in the session and the comm
  // object before cuSignOn, which then clears the matching bit in the map it sends.
  if (!s->sessTestFuncMap(s, FM_LARGE_BUFFERS) && s->sessGetBool(s, sfLargeBuffers)) {
    if (Trace[TR_SESSION]) trNlsPrintf(trSrcFile, __LINE__, 20777);
    s->sessSetBool(s, sfLargeBuffers, 0);
    if (commObj* comm = s->sessGetCommt(s)) comm->largeBuffers = 0;
  }
  pswdFAddserverName(s);
  int rc = cuSignOn(s);
  if (rc != 0) return stepFailed(s, 20015, rc);
  if (s->sessGetUint8(s, sfClientKind) == SESS_CLIENT_NODE && s->sessTestFuncMap(s, FM_ENHANCED)) {
    rc = cuSignOnEnhanced(s);
    if (rc != 0) return stepFailed(s, 20015, rc);
    rc = cuSignOnEResp(s);
    if (rc != 0) return stepFailed(s, 20016, rc, true);
  }
  rc = cuSignOnResp(s);
  if (rc != 0 && rc != SIGNON_END_AFTER + SIGNON_REASON_BASE) return stepFailed(s, 20016, rc, true);
  return 0;
}

int scAuthenticateTheSession(Sess_o* s) {
  // An open registration session has no authentication step, and no AuthResult is read for it.
  if (s->sessGetUint8(s, sfSessType) == SESS_TYPE_OPEN_REG) return 0;
  // Until the server's verdict, this connection has proved nothing.
  s->sessSetUint8(s, sfAuthenticated, 0);
  uint8_t auth = s->sessGetUint8(s, sfAuthRequired);
  if (auth == kAuthOff) {
    if (Trace[TR_SESSION]) trNlsPrintf(trSrcFile, __LINE__, 20017);
  } else if (auth == kAuthOn) {
    static const unsigned char zeroKey[SESS_KEY_SIZE] = {};
    s->sessSetSessKey(s, zeroKey);
    if (Trace[TR_VERBINFO]) trNlsPrintf(trSrcFile, __LINE__, 20018);
    int rc = Authenticate(s);
    if (rc != 0) {
      // The server still gives its verdict; it changes nothing here.
      if (rc == RC_AUTH_FAILED && s->sessGetUint8(s, sfAborted)) cuGetAuthResult(s);
      return stepFailed(s, 20019, rc);
    }
  } else {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20020, static_cast<int>(s->sessGetUint8(s, sfOpenRegistration)));
    s->sessClose(s);
    return RC_PROTOCOL_ERROR;
  }
  // Read even when authentication is off; a verdict other than 1 takes back the flag Authenticate
  // set.
  int rc = cuGetAuthResult(s);
  if (rc != 0) {
    s->sessSetUint8(s, sfAuthenticated, 0);
    return stepFailed(s, 20021, rc);
  }
  return 0;
}

int NegotiateSession(Sess_o* s) {
  int rc = scIdentifyTheSession(s);
  if (rc == 0) rc = scSignOnTheSession(s);
  if (rc == 0) rc = scAuthenticateTheSession(s);
  return rc;
}

int OpenSess(Sess_o* s) {
  int rc = openOnce(s);
  // A generated password that the server may not have taken: the password
  // it replaced, kept beside the file, is tried once.
  bool previous = rc == RC_AUTH_FAILED && pswdFUsePrevious(s);
  // The failed attempt closed the session to state 1, so it can be opened again. The result of
  // this second try replaces the first.
  if (previous) rc = openOnce(s);
  // Only a proof of the password tells which of the two the server holds.
  if (rc == 0 && s->sessGetUint8(s, sfAuthenticated) == 1) pswdFSettle(s, previous);
  return rc;
}

int scFillStartUpFromOptions(Sess_o* s) {
  clientOptions* o = s->sessGetOptions(s);
  if (!o) return RC_UNEXPECTED;
  return s->sessFillSCBstartUp(s, o->tcpServerAddr, static_cast<uint32_t>(o->tcpPortNum), o->machineName,
                               static_cast<uint16_t>(o->commMethod), o->useExtendedDataVerb, o->language);
}

int scInitializeTheSession(Sess_o* s) {
  // Only state 0 needs the start-up fields. sessOpen accepts just state 1, so a session that is
  // already open is refused there and ends in state 4.
  if (s->sessIsUninit(s)) {
    int rc = scFillStartUpFromOptions(s);
    if (rc == 0) rc = s->sessInit(s);
    if (rc != 0) return rc;
  }
  return s->sessOpen(s);
}

int IsConnected(Sess_o* s) { return s->sessIsSignedOn(s) && cuPing(s) == 0 ? 1 : 0; }

int Logoff(Sess_o* s) {
  assert(s && "Logoff: no session");
  return s->sessClose(s);
}

int Disconnect(Sess_o* s) {
  assert(s && "Disconnect: no session");
  return s->sessTerminate(s);
}

// Errors are logged and returned, but this routine itself does not close the session, unlike the
// negotiation steps.
int scSignOnAsAdmin(Sess_o* s, const char* identifier, const char* password, int length) {
  int rc = cuSignOnAsAdmin(s, identifier, password, length);
  if (rc != 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_SESSION, "scSignOnAsAdmin: Error %d sending SignOnAsAdmin verb to server\n",
                rc);
    return rc;
  }
  rc = cuSignOnAsAdminResp(s);
  if (rc != 0)
    trLogPrintf(trSrcFile, __LINE__, TR_SESSION,
                "scSignOnAsAdmin: Error %d receiving SignOnAsAdminResp verb from server\n", rc);
  return rc;
}

}
