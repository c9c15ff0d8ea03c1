// The agent's session and the requests it serves.
#include "tcaserver.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "clientoptions.h"
#include "optobject.h"
#include "password.h"
#include "session.h"
#include "signon.h"
#include "tcapriv.h"
#include "trace.h"
#include "verbframe.h"

// Carries out the client's requests on a session object kept in the agent's own memory. tcaServe
// calls perform, which picks the action by request number, and then copies the session's results
// into the client's control block, even after an error. TCA_REQ_INIT must succeed before other
// requests can work, since it creates the session. Client values enter through takeClientFields,
// and verbs pass through the session's buffer on their way to or from the segment. Password file
// steps hold the privilege, while the transport wrappers drop it for their calls.
static const char trSrcFile[] = "tcaserver.cpp";

namespace {

constexpr size_t kLanguageMax = sizeof(clientOptions::language) - 1;

// Returns a private snapshot, so a check and the use after it see the same bytes. A second call
// reads the segment again and may give other values.
SCB_t clientBlock(const tcaServer_t* sv) {
  SCB_t c;
  tcaCopyOut(sv->base, sv->layout.size, sv->layout.scbAt, &c, sizeof c);
  return c;
}

template <typename T>
T blockField(const tcaServer_t* sv, size_t member) {
  T v{};
  tcaCopyOut(sv->base, sv->layout.size, sv->layout.tcaAt + member, &v, sizeof v);
  return v;
}

size_t privateVerbAt(const tcaServer_t* sv) { return sv->layout.tcaAt + offsetof(TcaObj, privateVerb); }

bool knownSessType(uint8_t t) {
  switch (t) {
    case SESS_TYPE_OPEN_REG: case SESS_TYPE_NODE_UPD_VERIFIER: case SESS_TYPE_BACKUP: case SESS_TYPE_SCHEDULED:
    case SESS_TYPE_ADMIN_CONSOLE: case SESS_TYPE_ADMIN: case SESS_TYPE_ADMIN_UPD_VERIFIER: case SESS_TYPE_ADMIN_MOUNT:
      return true;
    default:
      return false;
  }
}

// Refreshes the session's own block from a single snapshot. Flags are reduced to 0 or 1, so a 7 is
// taken as 1. Only the close request passes withAborted; elsewhere the session's own aborted flag
// stands.
void takeClientFields(tcaServer_t* sv, bool withAborted) {
  SCB_t c = clientBlock(sv);
  Sess_o* s = sv->session;
  SCB_t& p = *s->scb;
  // An unlisted type does not fail the request; the session keeps the type it had.
  if (knownSessType(c.sessType)) p.sessType = c.sessType;
  if (c.clientKind == SESS_CLIENT_ADMIN || c.clientKind == SESS_CLIENT_NODE) p.clientKind = c.clientKind;
  p.adminOption = c.adminOption;
  p.matchAllChar = c.matchAllChar;
  p.matchOneChar = c.matchOneChar;
  std::memcpy(p.clientFuncMap, c.clientFuncMap, sizeof p.clientFuncMap);
  p.noPasswordRetry = c.noPasswordRetry ? 1 : 0;
  p.mediaWait = c.mediaWait ? 1 : 0;
  p.noVerbTiming = c.noVerbTiming ? 1 : 0;
  if (withAborted) p.aborted = c.aborted ? 1 : 0;
  std::string language;
  // A reference outside the segment, or a text without an end within the limit, leaves the
  // session's language unchanged.
  if (tcaReadText(sv->base, sv->layout.size, c.language, kLanguageMax, &language) == 0)
    s->sessSetString(s, sfLanguage, language.c_str());
}

// Needs sv and p in scope. The field goes to the same offset in the client's block, so both
// processes must share one SCB_t layout.
#define GIVE_BACK(field) \
  tcaCopyIn(sv->base, sv->layout.size, sv->layout.scbAt + offsetof(SCB_t, field), &p.field, sizeof p.field)

// Only the fields listed here go back. nodeName and language are left alone because they are
// references into the client's pool, where the agent's own references would mean something else.
void giveBackFields(tcaServer_t* sv) {
  if (!sv->session) return;
  const SCB_t& p = *sv->session->scb;
  GIVE_BACK(serverName);
  GIVE_BACK(serverType);
  GIVE_BACK(signOnRespText);
  GIVE_BACK(owner);
  GIVE_BACK(serverPort);
  GIVE_BACK(commMethod);
  GIVE_BACK(clientFuncMap);
  GIVE_BACK(serverKind);
  GIVE_BACK(serverCodeSet);
  GIVE_BACK(serverDate);
  GIVE_BACK(serverVersion);
  GIVE_BACK(serverRelease);
  GIVE_BACK(serverLevel);
  GIVE_BACK(serverSublevel);
  GIVE_BACK(serverFuncMap);
  GIVE_BACK(openRegistration);
  GIVE_BACK(compression);
  GIVE_BACK(signOnRespByte11);
  GIVE_BACK(archDelete);
  GIVE_BACK(backDelete);
  GIVE_BACK(signOnRespByte14);
  GIVE_BACK(authRequired);
  GIVE_BACK(maxObjPerTxn);
  GIVE_BACK(adminSignOnValue);
  GIVE_BACK(eventVector);
  GIVE_BACK(commTimeout);
  GIVE_BACK(authResultDate);
  GIVE_BACK(largeBuffers);
  GIVE_BACK(authenticated);
  GIVE_BACK(state);
  GIVE_BACK(aborted);
  GIVE_BACK(endAfterSignOn);
  GIVE_BACK(pswdFromFile);
}

#undef GIVE_BACK

// The password file holds this installation's node's password: it is
// lent under that node's name alone.
int checkNodeName(tcaServer_t* sv) {
  SCB_t c = clientBlock(sv);
  std::string node;
  // A client that gives no name makes no claim to another node, so the session's own name stands.
  // A reference that cannot be read is refused instead.
  if (c.nodeName == 0) return 0;
  if (tcaReadText(sv->base, sv->layout.size, c.nodeName, SESS_NAME_SIZE - 1, &node) != 0) return RC_TCA_NOT_TRUSTED;
  Sess_o* s = sv->session;
  const char* mine = s->sessGetString(s, sfNodeName);
  // Case is ignored, so "NODE1" matches "node1". An empty name counts as none given; a name is
  // refused if the session has none to compare it with.
  if (node.empty() || (mine && strcasecmp(node.c_str(), mine) == 0)) return 0;
  trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "TCA: the client's node %s is not this installation's node %s.\n",
              node.c_str(), mine ? mine : "");
  return RC_TCA_NOT_TRUSTED;
}

// The password goes in every case. The key goes only when the session closes or ends, since after
// a sign-on the session carries on.
void wipeSecrets(Sess_o* s, bool key) {
  s->sessClearPassword(s);
  if (key) {
    static const unsigned char zero[SESS_KEY_SIZE] = {};
    s->sessSetSessKey(s, zero);
  }
}

// The transport of the agent's session: the ordinary routines, run with
// the real user's rights whatever stretch they are called in.
struct Transport {
  int (*init)(Sess_o*);
  int (*open)(Sess_o*);
  int (*recv)(Sess_o*, unsigned char*, uint32_t);
  int (*send)(Sess_o*, const unsigned char*);
  int (*flush)(Sess_o*);
  int (*close)(Sess_o*);
  int (*terminate)(Sess_o*);
} transport;

// Each slot gets its own instantiation, so the wrapper fits a plain function pointer. The rights
// object lives until the routine has returned; outside a privileged stretch it changes nothing.
template <auto Slot, typename... Args>
int asUser(Sess_o* s, Args... args) {
  tcaUserRights user;
  return (transport.*Slot)(s, args...);
}

void userTransport(Sess_o* s) {
  // The originals must be saved before the slots are replaced. A second call on the same session
  // would save the wrappers themselves, and each would then call itself without end. The table is
  // shared by the whole process, so it serves one session at a time.
  transport = {s->sessInit, s->sessOpen, s->sessRecvVerb, s->sessSendVerb, s->sessFlushVerb, s->sessClose,
               s->sessTerminate};
  s->sessInit = asUser<&Transport::init>;
  s->sessOpen = asUser<&Transport::open>;
  s->sessRecvVerb = asUser<&Transport::recv>;
  s->sessSendVerb = asUser<&Transport::send>;
  s->sessFlushVerb = asUser<&Transport::flush>;
  s->sessClose = asUser<&Transport::close>;
  s->sessTerminate = asUser<&Transport::terminate>;
}

int makeSession(tcaServer_t* sv) {
  clientOptions* o = sv->options->optP;
  o->useExtendedDataVerb = sv->layout.verbSize == VERB_LARGE_BUFFER_SIZE ? 1 : 0;
  // In the agent's own memory: only a session that needs an agent has a
  // pool the user can attach.
  o->passwordAccess = 0;
  Sess_o* s = new_SessionObject(o);
  // Set back before the null check, so the options are right after a failed construction too.
  o->passwordAccess = 1;
  if (!s) return RC_NO_MEMORY;
  int rc = s->sessNewpswdFI(s);
  // An agent never hands its session on to another one.
  if (rc == 0 && s->scb->useTca) rc = RC_TCA_NOT_TRUSTED;
  if (rc == 0) rc = scFillStartUpFromOptions(s);
  if (rc != 0) {
    delete_SessionObject(s);
    return rc;
  }
  userTransport(s);
  // From here a missing password is looked for in the password file, and both prompt hooks lead to
  // a routine that refuses.
  s->getPassword = tcaReadPassword;
  s->savedPasswordPrompt = tcaGetVer;
  pswdFISetGetVer(s->sessGetpswdFIp(s), tcaGetVer);
  // Assigned last: after any failure above, sv->session stays null and the next initialise request
  // starts afresh.
  sv->session = s;
  return 0;
}

int initialise(tcaServer_t* sv) {
  // A repeated request keeps the existing session, takes the client's fields again and runs
  // sessInit once more.
  if (!sv->session) {
    int rc = makeSession(sv);
    if (rc != 0) return rc;
  }
  takeClientFields(sv, false);
  int rc = checkNodeName(sv);
  if (rc != 0) return rc;
  Sess_o* s = sv->session;
  return s->sessInit(s);
}

int sendVerb(tcaServer_t* sv) {
  Sess_o* s = sv->session;
  unsigned char* buf = s->sessGetBufferP(s);
  uint32_t capacity = s->scb->verbBufferSize;
  verbHeader_t h{};
  if (blockField<int32_t>(sv, offsetof(TcaObj, privateBuffer)) == 1) {
    tcaCopyOut(sv->base, sv->layout.size, privateVerbAt(sv), buf, TCA_PRIVATE_VERB_SIZE);
    if (cuParseVerbHeader(buf, TCA_PRIVATE_VERB_SIZE, capacity, &h) != 0) return RC_PROTOCOL_ERROR;
    // The parse allows lengths up to the session buffer's capacity, but only TCA_PRIVATE_VERB_SIZE
    // bytes were copied. A longer verb would send whatever the buffer held before.
    if (h.length > static_cast<uint32_t>(TCA_PRIVATE_VERB_SIZE)) return RC_UNEXPECTED;
  } else {
    // The header once, then the rest behind it: the length used is the
    // one that was checked, whatever the segment says by now.
    tcaCopyOut(sv->base, sv->layout.size, sv->layout.verbAt, buf, VERB_EXT_HDR_LEN);
    if (cuParseVerbHeader(buf, VERB_EXT_HDR_LEN, std::min(capacity, sv->layout.verbSize), &h) != 0)
      return RC_PROTOCOL_ERROR;
    // The header is not copied again, so its checked length cannot change. With a headerLen of 4
    // and a length of 100, this fetches the 96 bytes from offset 4 on.
    tcaCopyOut(sv->base, sv->layout.size, sv->layout.verbAt + h.headerLen, buf + h.headerLen,
               h.length - h.headerLen);
  }
  return s->sessSendVerb(s, buf);
}

int receiveVerb(tcaServer_t* sv) {
  Sess_o* s = sv->session;
  unsigned char* buf = s->sessGetBufferP(s);
  // Read once, so the buffer whose size limits the receive is also the one written to below.
  bool own = blockField<int32_t>(sv, offsetof(TcaObj, privateBuffer)) == 1;
  uint32_t capacity = blockField<uint32_t>(sv, offsetof(TcaObj, recvCapacity));
  // The smallest limit wins: if the client asks for 5000 and the other two are 4000 and 9000, 4000
  // is used.
  capacity = std::min({capacity, own ? static_cast<uint32_t>(TCA_PRIVATE_VERB_SIZE) : sv->layout.verbSize,
                       s->scb->verbBufferSize});
  int rc = s->sessRecvVerb(s, buf, capacity);
  if (rc != 0) return rc;
  verbHeader_t h{};
  // Bounds the verb's stated length by the same capacity before it is used as the copy size. If
  // the receive or this parse fails, the client's buffer is not touched.
  if (cuParseVerbHeader(buf, VERB_EXT_HDR_LEN, capacity, &h) != 0) return RC_PROTOCOL_ERROR;
  tcaCopyIn(sv->base, sv->layout.size, own ? privateVerbAt(sv) : sv->layout.verbAt, buf, h.length);
  return 0;
}

bool knownRequest(int request) {
  // The first part relies on the request numbers from TCA_REQ_INIT to TCA_REQ_FLUSH being
  // consecutive. A new request needs a place both here and in the switch of perform.
  return (request >= TCA_REQ_INIT && request <= TCA_REQ_FLUSH) || request == TCA_REQ_NEGOTIATE ||
         request == TCA_REQ_PASSEXP;
}

// The sign-on as OpenSess makes it: a generated password whose answer was
// lost leaves the one it replaced beside the file, which is tried once;
// the proof of either settles which of the two the server holds.
int negotiate(tcaServer_t* sv) {
  Sess_o* s = sv->session;
  int rc = s->NegotiateSession(s);
  bool previous = false;
  if (rc == RC_AUTH_FAILED) {
    {
      // Confined to this block so that the privilege has ended before the session is reopened and
      // talks to the server.
      tcaPrivileged up;
      previous = pswdFUsePrevious(s) == 1;
    }
    if (previous) {
      rc = s->sessOpen(s);
      if (rc == 0) rc = s->NegotiateSession(s);
    }
  }
  // A return of 0 is not enough: the files are settled only when the session is marked
  // authenticated. The argument is 1 if the replaced password was accepted and 0 if the current
  // one was.
  if (rc == 0 && s->sessGetUint8(s, sfAuthenticated) == 1) {
    tcaPrivileged up;
    pswdFSettle(s, previous ? 1 : 0);
  }
  return rc;
}

int perform(tcaServer_t* sv, int request) {
  Sess_o* s = sv->session;
  // Comes before done is set, so an unknown number is answered with an error and the loop goes on.
  if (!knownRequest(request)) {
    TRACE(TR_TRUSTED, "TCA: Received invalid request id %d.\n", request);
    return RC_TCA_BAD_REQUEST;
  }
  // The terminate request ends the agent whatever came before it.
  if (request == TCA_REQ_TERMINATE) sv->done = 1;
  if (request == TCA_REQ_INIT) return initialise(sv);
  // A terminate request that arrives before initialisation gets this error too, but done is
  // already set and the loop still ends.
  if (!s) {
    trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "TCA: request %d before the session was initialised.\n", request);
    return RC_PROTOCOL_ERROR;
  }
  int rc;
  switch (request) {
    case TCA_REQ_OPEN:
      takeClientFields(sv, false);
      return s->sessOpen(s);
    case TCA_REQ_CLOSE:
      // The client's aborted flag has to reach the session before sessClose runs.
      takeClientFields(sv, true);
      rc = s->sessClose(s);
      wipeSecrets(s, true);
      return rc;
    case TCA_REQ_TERMINATE:
      rc = s->sessTerminate(s);
      wipeSecrets(s, true);
      return rc;
    case TCA_REQ_RECV:
      return receiveVerb(sv);
    case TCA_REQ_SEND:
      return sendVerb(sv);
    case TCA_REQ_FLUSH:
      return s->sessFlushVerb(s);
    case TCA_REQ_NEGOTIATE:
      takeClientFields(sv, false);
      rc = checkNodeName(sv);
      if (rc == 0) rc = negotiate(sv);
      // Runs on every outcome, including a refused node name, so the password is not kept between
      // requests.
      wipeSecrets(s, false);
      return rc;
    case TCA_REQ_PASSEXP: {
      takeClientFields(sv, false);
      rc = checkNodeName(sv);
      if (rc != 0) return rc;
      // Generating the new password writes the password file before and
      // after the server hears of it: the request holds the rights, and
      // gives them up while it talks to the server (userTransport).
      tcaPrivileged up;
      // The privilege lasts until the return, after the password is wiped. The node name was
      // checked before it was taken up.
      rc = s->PasswordExpiredGenerate(s);
      wipeSecrets(s, false);
      return rc;
    }
    default:
      return RC_TCA_BAD_REQUEST;
  }
}

}  // namespace

extern "C" {

int tcaServe(tcaServer_t* sv, int request) {
  int rc = perform(sv, request);
  // Done after failures too, so the client finds the current state and aborted values when it is
  // woken. Without a session nothing is written.
  giveBackFields(sv);
  return rc;
}

void tcaServerEnd(tcaServer_t* sv) {
  // Clearing the pointer makes a second call do nothing.
  if (sv->session) {
    wipeSecrets(sv->session, true);
    delete_SessionObject(sv->session);
    sv->session = nullptr;
  }
}

// Reports a failed sign-on instead of waiting for input that cannot come.
int tcaGetVer(Sess_o*) {
  trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "TCA: a password prompt was asked for; the agent asks nobody.\n");
  return RC_AUTH_FAILED;
}

}
