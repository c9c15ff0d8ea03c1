// Builders of the password-change and registration verbs.
#include "passwordverbs.h"

#include <cstring>

#include "cipher.h"
#include "session.h"
#include "strutil.h"
#include "trace.h"
#include "txnverbs.h"
#include "verbio.h"
#include "verbstring.h"

static const char trSrcFile[] = "passwordverbs.cpp";

namespace {

enum : uint32_t { kCurrent = 4, kNew = 8, kFixed = 12, kPassword = 4, kContact = 8 };

constexpr char kHidden[] = "****";

// The length of a password of 1 to 64 characters, else -1.
int passwordLength(const char* text) {
  if (!text) return -1;
  size_t n = strnlen(text, PSWD_TEXT_MAX + 1);
  return n >= 1 && n <= PSWD_TEXT_MAX ? static_cast<int>(n) : -1;
}

// The verb is built in the session buffer, which is wiped behind it: the
// passwords must not stay there for the next verb's trace.
template <typename Fill>
int sendInBuffer(Sess_o* s, uint32_t code, Fill fill) {
  unsigned char* buf = s->sessGetBufferP(s);
  verbBuilder_t b;
  cuBeginVerb(&b, buf, s->scb->verbBufferSize, code, kFixed);
  fill(b);
  int rc = cuSendBuilt(s, &b);
  explicit_bzero(buf, kFixed + b.varLen);
  return rc;
}

// One password as VerUpd carries it, in a buffer of its own.
struct WirePassword {
  unsigned char bytes[PSWD_TEXT_MAX] = {};
  int length = 0;
  ~WirePassword() { explicit_bzero(bytes, sizeof bytes); }
  void prepare(Sess_o* s, CryptObj* crypt, const char* text, int n) {
    std::memcpy(bytes, text, static_cast<size_t>(n));
    length = n;
    Cvt2ServerCS(s->sessGetUint8(s, sfServerCodeSet), bytes, n);
    if (s->sessGetUint8(s, sfAuthenticated) == 1)
      crypt->desCipherData(crypt, 1, s->sessGetSessKey(s), desInitVector, bytes, n);
  }
};

}  // namespace

extern "C" {

int cuSendVerUpdVerb(Sess_o* s, const unsigned char* current, int currentLength, const unsigned char* newPassword,
                     int newLength) {
  if (!current || !newPassword || currentLength < 0 || newLength < 0) return RC_VERB_TOO_LONG;
  int rc = cuBeginTxn(s);
  if (rc != 0) return rc;
  rc = sendInBuffer(s, VB_VerUpd, [&](verbBuilder_t& b) {
    cuAddField(&b, kCurrent, current, static_cast<uint32_t>(currentLength));
    cuAddField(&b, kNew, newPassword, static_cast<uint32_t>(newLength));
  });
  if (rc != 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20413, rc);
    return rc;
  }
  return cuEndTxnCommit(s);
}

int cuUpdVerifier(Sess_o* s, char* newPassword) {
  char* current = s->sessGetPasswordAddr(s);
  int curLen = passwordLength(current), newLen = passwordLength(newPassword);
  if (curLen < 0 || newLen < 0) return RC_VERB_TOO_LONG;
  MemUpper(current, curLen);
  MemUpper(newPassword, newLen);
  if (Trace[TR_VERBINFO]) trNlsPrintf(trSrcFile, __LINE__, 20437, kHidden, kHidden);
  // The cipher object comes before the transaction, so that its lack does
  // not leave a transaction open on the server.
  CryptObj* crypt = new_CryptObj();
  if (!crypt) return RC_NO_MEMORY;
  WirePassword cur, next;
  cur.prepare(s, crypt, current, curLen);
  next.prepare(s, crypt, newPassword, newLen);
  delete_CryptObj(crypt);
  return cuSendVerUpdVerb(s, cur.bytes, cur.length, next.bytes, next.length);
}

int cuOpenReg(Sess_o* s, const char* password, const char* contact) {
  if (!contact) contact = "";
  int n = passwordLength(password);
  if (n < 0 || strnlen(contact, OPENREG_CONTACT_MAX + 1) > OPENREG_CONTACT_MAX) return RC_VERB_TOO_LONG;
  if (Trace[TR_VERBINFO]) trNlsPrintf(trSrcFile, __LINE__, 20130, kHidden, contact);
  int rc = cuBeginTxn(s);
  if (rc != 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20131, rc);
    return rc;
  }
  int cs = s->sessGetUint8(s, sfServerCodeSet);
  rc = sendInBuffer(s, VB_OpenReg, [&](verbBuilder_t& b) {
    cuAddText(&b, kPassword, password, n, cs, CU_TEXT_UPPER);
    cuAddText(&b, kContact, contact, -1, cs, 0);
  });
  if (rc != 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20133, rc);
    return rc;
  }
  uint8_t vote = TXN_VOTE_COMMIT, reason = 0;
  rc = cuEndTxn(s, &vote, &reason);
  if (rc != 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20134, rc);
    return rc;
  }
  return cuTxnVerdict(vote, reason);
}

}
