// Builders and readers of the sign-on verbs.
#include "signonverbs.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "cipher.h"
#include "clientoptions.h"
#include "identity.h"
#include "optobject.h"
#include "platsvc.h"
#include "session.h"
#include "trace.h"
#include "verbio.h"
#include "verbstring.h"

// Turns session fields into sign-on verbs and the server's answers back into session fields. A
// sender begins a verb with its fixed part, adds the variable fields and sends it; a reader
// receives the next verb, checks its code and fixed size, and only then copies values out.
// cuIdentifyResp has to run before the later verbs, since their text is converted with the server
// code set it stores. Refusals come back as the server's reason plus SIGNON_REASON_BASE, and
// closing the session after one is left to the callers.
static const char trSrcFile[] = "signonverbs.cpp";

namespace {

// Byte offsets within each verb, with the names ending in Fixed giving the size of the fixed part.
// Variable data is reached through a four-byte entry in that part: in IdentifyResp the name entry
// takes bytes 13 to 16 and the type entry starts at 17.
enum : uint32_t {
  // IdentifyResp
  kIrKind = 4, kIrCodeSet = 5, kIrDate = 6, kIrName = 13, kIrType = 17, kIrLevel = 21, kIrFuncMap = 29,
  kIrFixed = 45,
  // SignOn
  kSoKind = 4, kSoPlatform = 5, kSoSessType = 9, kSoClientKind = 10, kSoNode = 11, kSoOwner = 15,
  kSoAdminOption = 19, kSoLanguage = 20, kSoMatchAll = 24, kSoMatchOne = 25, kSoFuncMap = 26, kSoFixed = 42,
  // SignOnEnhanced
  kSeLevel = 4, kSeOsLevel = 12, kSeVariant = 16, kSeFixed = 33,
  // SignOnEResp
  kErResult = 4, kErVector = 5, kErTimeout = 9, kErFixed = 29,
  // SignOnResp
  kSrText = 4, kSrResult = 8, kSrSettings = 9, kSrMaxObjects = 16, kSrFixed = 18,
  // SignOnAuth
  kSaData = 4, kSaFixed = 8,
  // AuthResult
  kArDate = 4, kArVerdict = 11, kArFixed = 12,
  // SignOnAsAdmin and its answer
  kSaaId = 4, kSaaPassword = 8, kSaaFixed = 20,
  kSarValue = 4, kSarAuth = 6, kSarResult = 7, kSarFixed = 8,
};

constexpr uint8_t kNodeSignOn = 102, kAdminSignOn = 103;
constexpr std::array<uint16_t, 4> kClientLevel = {3, 1, 0, 8};
constexpr int kAuthDataMax = 64;
constexpr int kAdminTextMax = 64;
// Room for the largest case: 20 + 2 * 64 = 148 bytes, with identifier and password both at their
// limit.
constexpr int kAdminBufferSize = kSaaFixed + 2 * kAdminTextMax;

uint8_t codeSetOf(Sess_o* s) { return s->sessGetUint8(s, sfServerCodeSet); }

int clientType() {
  int kind = -1;
  if (optionObjectP && optionObjectP->getClientType) optionObjectP->getClientType(optionObjectP, &kind);
  return kind;
}

void traceMap(const char* label, const unsigned char* map) {
  // Two digits for each byte and one terminator; each snprintf writes its own terminator, which
  // the next pair overwrites.
  char hex[2 * SESS_FUNC_MAP_SIZE + 1];
  for (int i = 0; i < SESS_FUNC_MAP_SIZE; ++i) std::snprintf(hex + 2 * i, 3, "%02X", map[i]);
  trPrintf(trSrcFile, __LINE__, "%s%s\n", label, hex);
}

const char* yesNo(uint8_t v) { return v == 1 ? "Yes" : "No"; }
const char* yesNoCd(uint8_t v) { return v == 1 ? "Yes" : v == 2 ? "No" : "CD"; }

// The owner SignOn carries: the real user's login name when the process
// may not use the password file itself and no virtual node name is in use.
int computeOwner(Sess_o* s) {
  clientOptions* o = s->sessGetOptions(s);
  // An API client with passwordAccess 0 keeps the owner it already has. Otherwise the field is
  // overwritten at each sign-on, with an empty string when no login name applies or psGetOwner
  // fails.
  if (o && o->passwordAccess == 0 && clientType() == ctCLAPI) return 0;
  char owner[PS_ID_NAME_SIZE] = "";
  if (!psGetpswdA() && !(o && o->virtualMachine == 1) && psGetOwner(owner) != 0) owner[0] = '\0';
  return s->sessSetString(s, sfOwner, owner);
}

// Receives the answer to a sign-on verb: 0 and its view when it has the
// code wanted; the failure, logged, otherwise.
int receiveAnswer(Sess_o* s, uint32_t wanted, uint32_t fixedLen, int recvMsg, int seqMsg, verbView_t* view) {
  uint32_t code = 0;
  // With no buffer given, the verb lands in the session buffer, and the view is made over it. What
  // is needed must be copied out before that buffer is used again.
  int rc = cuReceive(s, nullptr, 0, &code);
  if (rc != 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, recvMsg, rc);
    return rc;
  }
  if (code != wanted) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, seqMsg, code);
    return RC_PROTOCOL_ERROR;
  }
  return cuViewReceived(s->sessGetBufferP(s), fixedLen, view);
}

// Sends what the builder made; a failure is logged with the message.
int sendLogged(Sess_o* s, verbBuilder_t* b, int msg) {
  int rc = cuSendBuilt(s, b);
  if (rc != 0) trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, msg, rc);
  return rc;
}

void traceSignOn(Sess_o* s, const unsigned char* map) {
  trNlsPrintf(trSrcFile, __LINE__, 20426, cuSessTypeName(s->sessGetUint8(s, sfSessType)),
              s->sessGetString(s, sfNodeName));
  bool admin = s->sessGetUint8(s, sfClientKind) == SESS_CLIENT_ADMIN;
  trNlsPrintf(trSrcFile, __LINE__, 20415, s->sessGetString(s, sfPlatformName), admin ? "Admin" : "Node",
              s->sessGetString(s, sfOwner));
  if (admin) {
    trNlsPrintf(trSrcFile, __LINE__, 20422, s->sessGetString(s, sfLanguage));
    trNlsPrintf(trSrcFile, __LINE__, 20424, s->sessGetUint8(s, sfAdminOption) == 1 ? "Default" : "???",
                s->sessGetChar(s, sfMatchAllChar), s->sessGetChar(s, sfMatchOneChar));
  }
  trNlsPrintf(trSrcFile, __LINE__, 20438);
  traceMap("", map);
}

}  // namespace

extern "C" {

const char* cuSessTypeName(int type) {
  switch (type) {
    case SESS_TYPE_BACKUP: return "TAVO Backup Client General";
    case SESS_TYPE_OPEN_REG: return "TAVO Open Registration";
    case SESS_TYPE_NODE_UPD_VERIFIER: return "TAVO Node Update Verifier";
    case SESS_TYPE_SCHEDULED: return "TAVO Scheduled General";
    case SESS_TYPE_ADMIN_CONSOLE: return "TAVO Admin Console";
    case SESS_TYPE_ADMIN_MOUNT: return "TAVO Admin Mount";
    case SESS_TYPE_ADMIN: return "TAVO Admin General";
    case SESS_TYPE_ADMIN_UPD_VERIFIER: return "TAVO Admin Update Verifier";
    default: return "Unknown";
  }
}

int cuIdentify(Sess_o* s) {
  if (Trace[TR_VERBINFO]) trNlsPrintf(trSrcFile, __LINE__, 20425);
  verbBuilder_t b;
  // The verb is its header alone, built in the session buffer that the answer will use next.
  cuBeginVerb(&b, s->sessGetBufferP(s), s->scb->verbBufferSize, VB_Identify, VERB_HDR_LEN);
  return sendLogged(s, &b, 20414);
}

int cuIdentifyResp(Sess_o* s) {
  verbView_t v;
  int rc = receiveAnswer(s, VB_IdentifyResp, kIrFixed, 20416, 20417, &v);
  if (rc != 0) return rc;
  // Taken from the answer itself, because the session has no server code set for this connection
  // yet.
  uint8_t codeSet = v.verb[kIrCodeSet];
  char name[SESS_NAME_SIZE], type[SESS_SERVER_TYPE_SIZE];
  // A name longer than its field is refused, never cut.
  if (cuGetText(&v, kIrName, codeSet, name, sizeof name, 0) != 0 ||
      cuGetText(&v, kIrType, codeSet, type, sizeof type, 0) != 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_SESSION, "cuIdentifyResp: the server name or type does not fit.\n");
    return RC_PROTOCOL_ERROR;
  }
  // No session field is set before this point, so an answer with an unfit name or type leaves them
  // as they were.
  s->sessSetUint8(s, sfServerKind, v.verb[kIrKind]);
  s->sessSetUint8(s, sfServerCodeSet, codeSet);
  nfDate date;
  std::memcpy(&date, v.verb + kIrDate, sizeof date);
  if (trTestVec[TT_BUMPDAYS].set) dateIncr(&date, static_cast<int>(trTestVec[TT_BUMPDAYS].value), &date);
  s->sessSetDate(s, sfServerDate, &date);
  s->sessSetString(s, sfServerName, name);
  s->sessSetString(s, sfServerType, type);
  const unsigned char* lv = v.verb + kIrLevel;
  s->sessSetServerLevel(s, GetTwo(lv), GetTwo(lv + 2), GetTwo(lv + 4), GetTwo(lv + 6));
  s->sessCopyFuncMap(s, v.verb + kIrFuncMap);
  if (Trace[TR_VERBINFO]) {
    char day[DATE_TEXT_SIZE] = "", time[DATE_TEXT_SIZE] = "";
    dateFmt(&date, day, time);
    trNlsPrintf(trSrcFile, __LINE__, 20418, name);
    trNlsPrintf(trSrcFile, __LINE__, 20419, static_cast<int>(v.verb[kIrKind]), type, day, time);
    trNlsPrintf(trSrcFile, __LINE__, 20420, GetTwo(lv), GetTwo(lv + 2), GetTwo(lv + 4), GetTwo(lv + 6));
    trNlsPrintf(trSrcFile, __LINE__, 20421,
                codeSet == CU_CS_ASCII ? "ASCII" : codeSet == CU_CS_EBCDIC ? "EBCDIC" : "????");
    traceMap("Server function map: ", v.verb + kIrFuncMap);
  }
  return 0;
}

// Builds the verb in a local buffer from the session's fields. The owner is computed first,
// because it is added from c.owner further down.
int cuSignOn(Sess_o* s) {
  int rc = computeOwner(s);
  if (rc != 0) return rc;
  int cs = codeSetOf(s);
  SCB_t& c = *s->scb;
  unsigned char buf[SIGNON_BUFFER_SIZE];
  verbBuilder_t b;
  cuBeginVerb(&b, buf, sizeof buf, VB_SignOn, kSoFixed);
  buf[kSoKind] = c.clientKind == SESS_CLIENT_ADMIN ? kAdminSignOn : kNodeSignOn;
  cuAddText(&b, kSoPlatform, s->sessGetString(s, sfPlatformName), -1, cs, 0);
  buf[kSoSessType] = c.sessType;
  buf[kSoClientKind] = c.clientKind;
  cuAddText(&b, kSoNode, s->sessGetString(s, sfNodeName), -1, cs, CU_TEXT_UPPER);
  cuAddText(&b, kSoOwner, c.owner, -1, cs, 0);
  buf[kSoAdminOption] = c.adminOption;
  cuAddText(&b, kSoLanguage, s->sessGetString(s, sfLanguage), -1, cs, 0);
  buf[kSoMatchAll] = static_cast<unsigned char>(c.matchAllChar);
  buf[kSoMatchOne] = static_cast<unsigned char>(c.matchOneChar);
  // The two match characters sit side by side at offsets 24 and 25, so one call converts both. The
  // one-byte codes set above are numbers and must stay unconverted.
  Cvt2ServerCS(cs, buf + kSoMatchAll, 2);
  unsigned char* map = buf + kSoFuncMap;
  std::memcpy(map, c.clientFuncMap, SESS_FUNC_MAP_SIZE);
  // Bits count from the high end of each byte: a bit number of 10 would mean byte 1 and mask 0x20.
  // The change is made to the copy in the verb, so clientFuncMap keeps its bit.
  if (!c.largeBuffers) map[FM_CLIENT_LARGE / 8] &= static_cast<unsigned char>(~(0x80u >> (FM_CLIENT_LARGE % 8)));
  if (Trace[TR_VERBINFO]) traceSignOn(s, map);
  return sendLogged(s, &b, 20427);
}

int cuSignOnEnhanced(Sess_o* s) {
  TRACE(TR_ENTER, "Enter function: cuSignOnEhanched\n");
  int kind = clientType();
  uint8_t variant = kind == ctCLSpaceMGT ? 2 : kind == ctCLAPI ? 3 : 1;
  const char* level = zqGetSystemInfo()->osLevel;
  unsigned char* buf = s->sessGetBufferP(s);
  verbBuilder_t b;
  cuBeginVerb(&b, buf, s->scb->verbBufferSize, VB_SignOnEnhanced, kSeFixed);
  // Writes 3, 1, 0 and 8 as two-byte numbers at offsets 4, 6, 8 and 10, just before the entry at
  // 12.
  for (size_t i = 0; i < kClientLevel.size(); ++i) SetTwo(buf + kSeLevel + 2 * i, kClientLevel[i]);
  cuAddText(&b, kSeOsLevel, level, -1, codeSetOf(s), 0);
  buf[kSeVariant] = variant;
  if (Trace[TR_VERBINFO]) {
    trNlsPrintf(trSrcFile, __LINE__, 22300, kClientLevel[0], kClientLevel[1], kClientLevel[2], kClientLevel[3]);
    trNlsPrintf(trSrcFile, __LINE__, 22301, level, static_cast<int>(variant));
  }
  return sendLogged(s, &b, 20427);
}

int cuSignOnEResp(Sess_o* s) {
  verbView_t v;
  int rc = receiveAnswer(s, VB_SignOnEResp, kErFixed, 20430, 20431, &v);
  if (rc != 0) return rc;
  // A reason ends the reading here, before the event vector and the timeout are looked at, so the
  // session keeps its earlier values. Reason 2 comes back as 52.
  if (uint8_t result = v.verb[kErResult]) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20436, result + SIGNON_REASON_BASE);
    return result + SIGNON_REASON_BASE;
  }
  const unsigned char* vector = nullptr;
  uint32_t length = 0;
  if (cuGetField(&v, kErVector, &vector, &length) != 0) return RC_PROTOCOL_ERROR;
  s->sessSetEventVector(s, vector, static_cast<int>(length));
  s->sessFillSCBsignonE(s, GetFour(v.verb + kErTimeout));
  TRACE(TR_VERBINFO, "cuSignOnResp: ... etc.\n");
  return 0;
}

int cuSignOnResp(Sess_o* s) {
  verbView_t v;
  int rc = receiveAnswer(s, VB_SignOnResp, kSrFixed, 20430, 20431, &v);
  if (rc != 0) return rc;
  char text[SESS_RESP_TEXT_SIZE];
  if (cuGetText(&v, kSrText, codeSetOf(s), text, sizeof text, 0) != 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_SESSION, "cuSignOnResp: the response text does not fit.\n");
    return RC_PROTOCOL_ERROR;
  }
  // Text and settings are stored before the result is judged, so they can be read from the session
  // after a refusal too.
  s->sessSetString(s, sfSignOnRespText, text);
  const unsigned char* st = v.verb + kSrSettings;
  // Seven one-byte settings at offsets 9 to 15, then the two-byte limit at 16; the arguments
  // follow the order in the verb.
  s->sessFillSCBsignon(s, st[0], st[1], st[2], st[3], st[4], st[5], st[6], GetTwo(v.verb + kSrMaxObjects));
  uint8_t result = v.verb[kSrResult];
  if (Trace[TR_VERBINFO]) {
    trNlsPrintf(trSrcFile, __LINE__, 20432, st[6] ? "On" : "Off", st[0] == 1 ? "Open" : "Closed", yesNoCd(st[1]));
    trNlsPrintf(trSrcFile, __LINE__, 20433, yesNo(st[3]), yesNo(st[4]), yesNo(st[5]));
    trNlsPrintf(trSrcFile, __LINE__, 20434, yesNoCd(st[2]), static_cast<int>(GetTwo(v.verb + kSrMaxObjects)));
    trNlsPrintf(trSrcFile, __LINE__, 20435, text, static_cast<int>(result));
  }
  s->sessFillSCBlastCall(s, 0, 0, 0);
  if (result == 0) return 0;
  // To the caller this reason is a success; the condition attached to it is kept in
  // sfEndAfterSignOn.
  if (result == SIGNON_END_AFTER) {
    s->sessSetBool(s, sfEndAfterSignOn, 1);
    return 0;
  }
  trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20436, result + SIGNON_REASON_BASE);
  return result + SIGNON_REASON_BASE;
}

int cuSignOnAuth(Sess_o* s, const unsigned char* data, int length) {
  // Null or empty data gets the same code as data over 64 bytes. The limit keeps the field within
  // buf, which is 8 + 64 = 72 bytes.
  if (!data || length <= 0 || length > kAuthDataMax) return RC_VERB_TOO_LONG;
  unsigned char buf[kSaFixed + kAuthDataMax];
  verbBuilder_t b;
  cuBeginVerb(&b, buf, sizeof buf, VB_SignOnAuth, kSaFixed);
  cuAddField(&b, kSaData, data, static_cast<uint32_t>(length));
  int rc = cuSendBuilt(s, &b);
  explicit_bzero(buf, sizeof buf);
  return rc;
}

int cuGetSignOnAuth(Sess_o* s, unsigned char* data, int capacity, int* length) {
  uint32_t code = 0;
  int rc = cuReceive(s, nullptr, 0, &code);
  if (rc != 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_SESSION, "cuGetSignOnAuth: Error %d reading SignOnAuth verb from server.\n",
                rc);
    return rc;
  }
  unsigned char* buf = s->sessGetBufferP(s);
  if (code != VB_SignOnAuth) {
    trLogPrintf(trSrcFile, __LINE__, TR_SESSION, "cuGetSignOnAuth: Out of sequence verb received. Verb # %hd: \n",
                static_cast<short>(code));
    return RC_PROTOCOL_ERROR;
  }
  verbView_t v;
  const unsigned char* field = nullptr;
  uint32_t n = 0;
  // A field that does not fit the caller's buffer is refused whole, and neither data nor length is
  // written on a failure.
  if (cuViewReceived(buf, kSaFixed, &v) != 0 || cuGetField(&v, kSaData, &field, &n) != 0 || !data ||
      n > static_cast<uint32_t>(capacity))
    return RC_PROTOCOL_ERROR;
  if (n) std::memcpy(data, field, n);
  if (length) *length = static_cast<int>(n);
  return 0;
}

int cuGetAuthResult(Sess_o* s) {
  verbView_t v;
  int rc = receiveAnswer(s, VB_AuthResult, kArFixed, 20410, 20411, &v);
  if (rc != 0) return rc;
  uint8_t verdict = v.verb[kArVerdict];
  // Only 1 counts as success, and the date is stored just for that case.
  if (verdict != 1) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20412, static_cast<int>(verdict));
    return RC_AUTH_FAILED;
  }
  nfDate date;
  std::memcpy(&date, v.verb + kArDate, sizeof date);
  s->sessSetDate(s, sfAuthResultDate, &date);
  return 0;
}

// The answer to a ping is another ping. It is taken as the next verb on the connection, so no
// other answer may be outstanding when this is called.
int cuPing(Sess_o* s) {
  verbBuilder_t b;
  cuBeginVerb(&b, s->sessGetBufferP(s), s->scb->verbBufferSize, VB_Ping, VERB_HDR_LEN);
  int rc = cuSendBuilt(s, &b);
  if (rc != 0) return rc;
  uint32_t code = 0;
  rc = cuReceive(s, nullptr, 0, &code);
  if (rc != 0) return rc;
  if (code != VB_Ping) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20423, code);
    return RC_PROTOCOL_ERROR;
  }
  return 0;
}

int cuSignOnAsAdmin(Sess_o* s, const char* identifier, const char* password, int length) {
  // strnlen looks at no more than 65 characters, so a longer identifier is refused without being
  // read to its end: 64 passes, 65 does not. The password is taken by its length and needs no
  // terminator.
  if (!identifier || !password || length <= 0 || length > kAdminTextMax ||
      strnlen(identifier, kAdminTextMax + 1) > kAdminTextMax || !*identifier)
    return RC_VERB_TOO_LONG;
  CryptObj* crypt = new_CryptObj();
  if (!crypt) return RC_NO_MEMORY;
  int cs = codeSetOf(s);
  unsigned char buf[kAdminBufferSize];
  verbBuilder_t b;
  cuBeginVerb(&b, buf, sizeof buf, VB_SignOnAsAdmin, kSaaFixed);
  cuAddText(&b, kSaaId, identifier, -1, cs, CU_TEXT_UPPER);
  // Space is reserved in the verb first and the password is enciphered in place there, so this
  // routine makes no other copy. A null result leaves the builder's error in rc.
  unsigned char* pw = cuReserveField(&b, kSaaPassword, static_cast<uint32_t>(length));
  int rc = b.rc;
  if (pw) {
    std::memcpy(pw, password, static_cast<size_t>(length));
    Cvt2ServerCS(cs, pw, length);
    // The code set conversion must come first: applied afterwards, it would change the enciphered
    // bytes and the server could not recover the text. The key is the one Authenticate stored.
    crypt->desCipherData(crypt, 1, s->sessGetSessKey(s), desInitVector, pw, length);
    rc = cuSendBuilt(s, &b);
  }
  // Runs on both paths, since buf may have held the password in clear text for a moment.
  explicit_bzero(buf, sizeof buf);
  delete_CryptObj(crypt);
  if (rc != 0)
    trLogPrintf(trSrcFile, __LINE__, TR_SESSION, "cuSignOnAsAdmin: Error %d sending SignOnAsAdmin verb to server.\n",
                rc);
  return rc;
}

int cuSignOnAsAdminResp(Sess_o* s) {
  uint32_t code = 0;
  int rc = cuReceive(s, nullptr, 0, &code);
  if (rc != 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_SESSION,
                "cuSignOnAsAdminResp: Error %d reading SignOnAsAdmin response from server.\n", rc);
    return rc;
  }
  if (code != VB_SignOnAsAdminResp) {
    trLogPrintf(trSrcFile, __LINE__, TR_SESSION,
                "cuSignOnAsAdminResp: Out of sequence verb received. Verb # %hd: \n", static_cast<short>(code));
    return RC_PROTOCOL_ERROR;
  }
  verbView_t v;
  if (cuViewReceived(s->sessGetBufferP(s), kSarFixed, &v) != 0) return RC_PROTOCOL_ERROR;
  // Both values are stored even when the result is a refusal; sfAuthRequired is the field
  // scAuthenticateTheSession reads.
  s->sessSetUint16(s, sfAdminSignOnValue, GetTwo(v.verb + kSarValue));
  s->sessSetUint8(s, sfAuthRequired, v.verb[kSarAuth]);
  uint8_t result = v.verb[kSarResult];
  return result ? result + SIGNON_REASON_BASE : 0;
}

}
