// The readers of the server's sign-on answers, each taking the next verb of
// a byte stream through the session's receive slot.
//
// Input: five parameter bytes, then the stream of verbs.
//   byte 0: bit 0 the session starts with an EBCDIC server code set
//   bytes 1-3: eight readers, three bits each from the lowest, in the
//           order they run: 0 and 6 IdentifyResp, 1 and 7 SignOnResp,
//           2 SignOnEResp, 3 AuthResult, 4 SignOnAuth, 5 SignOnAsAdminResp
//   byte 4: the room given to the SignOnAuth data, 0 to 255
// Oracles: a reference reading of each verb by the layouts gives the same
// result; what an accepted answer leaves in the session (names, texts,
// settings, dates, maps, the event vector and time-out) is what the verb
// carries, and a refused IdentifyResp leaves the server's name and type as
// they were. The verb buffer past the verb received is poisoned, so that a
// reader that looks beyond its verb is seen.
#include <cstring>
#include <memory>
#include <string>

#include "clientoptions.h"
#include "login.h"
#include "nlsinfo.h"
#include "optobject.h"
#include "session.h"
#include "signonverbs.h"
#include "verbframe.h"
#include "verbstring.h"

#include "fuzzsupport.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_ASAN 1
#endif
#ifdef FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr int kShort = -50;  // the stream ended: a lost connection
constexpr int kEbcdic = 22;

uint32_t be16(const unsigned char* b) { return (uint32_t{b[0]} << 8) | b[1]; }
uint32_t be32(const unsigned char* b) { return (be16(b) << 16) | be16(b + 2); }

struct Stream {
  const unsigned char* p = nullptr;
  size_t left = 0;
  int rc = 0;        // what the last receive gave
  std::string last;  // the verb it delivered
};
Stream stream;
Sess_o* session = nullptr;

int readExactly(void*, unsigned char* buf, int length) {
  if (static_cast<size_t>(length) > stream.left) return kShort;
  std::memcpy(buf, stream.p, static_cast<size_t>(length));
  stream.p += length;
  stream.left -= static_cast<size_t>(length);
  return 0;
}

int fakeRecv(Sess_o*, unsigned char* buffer, uint32_t capacity) {
  UNPOISON(buffer, capacity);
  stream.last.clear();
  verbHeader_t h{};
  int rc = stream.rc = cuReadVerb(readExactly, nullptr, buffer, capacity, &h);
  if (rc != 0) return rc;
  stream.last.assign(reinterpret_cast<const char*>(buffer), h.length);
  POISON(buffer + h.length, capacity - h.length);
  return 0;
}

// A field of the verb by its pair, or false when it lies outside.
bool field(const std::string& v, uint32_t fixedLen, uint32_t pairAt, std::string* out) {
  const auto* b = reinterpret_cast<const unsigned char*>(v.data());
  const uint32_t off = be16(b + pairAt), len = be16(b + pairAt + 2);
  if (uint64_t{fixedLen} + off + len > v.size()) return false;
  *out = v.substr(fixedLen + off, len);
  return true;
}

// A text field as the readers take it: inside the verb, no 0 byte, room
// for it and a terminator, converted from the code set.
bool text(const std::string& v, uint32_t fixedLen, uint32_t pairAt, size_t room, int codeSet, std::string* out) {
  if (!field(v, fixedLen, pairAt, out) || out->find('\0') != std::string::npos || out->size() + 1 > room)
    return false;
  if (codeSet == kEbcdic)
    for (char& c : *out) c = static_cast<char>(ebcdictoascii[static_cast<unsigned char>(c)]);
  return true;
}

uint32_t codeOf(const std::string& v) {
  const auto* b = reinterpret_cast<const unsigned char*>(v.data());
  return b[2] == 8 ? be32(b + 4) : b[2];
}

// The frame's part of a reader's result: 0 when a verb of the code wanted
// with its whole fixed part came.
int frame(const std::string& v, uint32_t code, uint32_t fixedLen) {
  if (stream.rc != 0) return stream.rc;
  if (codeOf(v) != code || v.size() < fixedLen) return RC_PROTOCOL_ERROR;
  return 0;
}

bool sameDate(const nfDate& d, const unsigned char* b) { return std::memcmp(&d, b, sizeof d) == 0; }

const unsigned char* bytes(const std::string& v) { return reinterpret_cast<const unsigned char*>(v.data()); }

void identifyResp() {
  const std::string nameBefore = session->sessGetString(session, sfServerName);
  const std::string typeBefore = session->sessGetString(session, sfServerType);
  const int rc = cuIdentifyResp(session);
  const std::string& v = stream.last;
  int want = frame(v, VB_IdentifyResp, 45);
  std::string name, type;
  const int cs = want == 0 ? bytes(v)[5] : 0;
  if (want == 0 && (!text(v, 45, 13, SESS_NAME_SIZE, cs, &name) || !text(v, 45, 17, SESS_SERVER_TYPE_SIZE, cs, &type)))
    want = RC_PROTOCOL_ERROR;
  FUZZ_CHECK(rc == want, "IdentifyResp: rc %d, the reference %d", rc, want);
  if (rc != 0) {
    FUZZ_CHECK(nameBefore == session->sessGetString(session, sfServerName) &&
                   typeBefore == session->sessGetString(session, sfServerType),
               "a refused IdentifyResp changed the server's name or type");
    return;
  }
  const unsigned char* b = bytes(v);
  SCB_t& c = *session->scb;
  FUZZ_CHECK(name == session->sessGetString(session, sfServerName) &&
                 type == session->sessGetString(session, sfServerType),
             "IdentifyResp: name or type differs");
  FUZZ_CHECK(c.serverKind == b[4] && c.serverCodeSet == b[5] && sameDate(c.serverDate, b + 6), "IdentifyResp: kind");
  FUZZ_CHECK(c.serverVersion == be16(b + 21) && c.serverRelease == be16(b + 23) && c.serverLevel == be16(b + 25) &&
                 c.serverSublevel == be16(b + 27),
             "IdentifyResp: level");
  FUZZ_CHECK(std::memcmp(c.serverFuncMap, b + 29, SESS_FUNC_MAP_SIZE) == 0, "IdentifyResp: function map");
}

void signOnResp() {
  const int cs = session->scb->serverCodeSet;
  const int rc = cuSignOnResp(session);
  const std::string& v = stream.last;
  int want = frame(v, VB_SignOnResp, 18);
  std::string t;
  if (want == 0 && !text(v, 18, 4, SESS_RESP_TEXT_SIZE, cs, &t)) want = RC_PROTOCOL_ERROR;
  const unsigned char* b = bytes(v);
  if (want == 0 && b[8] != 0 && b[8] != SIGNON_END_AFTER) want = b[8] + SIGNON_REASON_BASE;
  FUZZ_CHECK(rc == want, "SignOnResp: rc %d, the reference %d", rc, want);
  if (stream.rc != 0 || want == RC_PROTOCOL_ERROR) return;
  SCB_t& c = *session->scb;
  FUZZ_CHECK(t == c.signOnRespText, "SignOnResp: text differs");
  FUZZ_CHECK(c.openRegistration == b[9] && c.compression == b[10] && c.signOnRespByte11 == b[11] &&
                 c.archDelete == b[12] && c.backDelete == b[13] && c.signOnRespByte14 == b[14] &&
                 c.authRequired == b[15] && c.maxObjPerTxn == be16(b + 16),
             "SignOnResp: settings differ");
  if (b[8] == SIGNON_END_AFTER) FUZZ_CHECK(c.endAfterSignOn == 1, "SignOnResp: end after sign-on not kept");
}

void signOnEResp() {
  std::memset(session->scb->eventVector, 0xEE, SESS_EVENT_VECTOR_SIZE);
  const int rc = cuSignOnEResp(session);
  const std::string& v = stream.last;
  int want = frame(v, VB_SignOnEResp, 29);
  const unsigned char* b = bytes(v);
  std::string vector;
  if (want == 0 && b[4] != 0) want = b[4] + SIGNON_REASON_BASE;
  else if (want == 0 && !field(v, 29, 5, &vector)) want = RC_PROTOCOL_ERROR;
  FUZZ_CHECK(rc == want, "SignOnEResp: rc %d, the reference %d", rc, want);
  if (rc != 0) return;
  SCB_t& c = *session->scb;
  FUZZ_CHECK(c.commTimeout == be32(b + 9), "SignOnEResp: time-out differs");
  std::string kept(reinterpret_cast<const char*>(c.eventVector), SESS_EVENT_VECTOR_SIZE);
  std::string wantKept = vector.size() == SESS_EVENT_VECTOR_SIZE ? vector : std::string(SESS_EVENT_VECTOR_SIZE, '\0');
  FUZZ_CHECK(kept == wantKept, "SignOnEResp: event vector differs");
}

void authResult() {
  const int rc = cuGetAuthResult(session);
  const std::string& v = stream.last;
  int want = frame(v, VB_AuthResult, 12);
  const unsigned char* b = bytes(v);
  if (want == 0 && b[11] != 1) want = RC_AUTH_FAILED;
  FUZZ_CHECK(rc == want, "AuthResult: rc %d, the reference %d", rc, want);
  if (rc == 0) FUZZ_CHECK(sameDate(session->scb->authResultDate, b + 4), "AuthResult: date differs");
}

void signOnAuth(int room) {
  std::unique_ptr<unsigned char[]> data(new unsigned char[room ? room : 1]);
  int length = -1;
  const int rc = cuGetSignOnAuth(session, data.get(), room, &length);
  const std::string& v = stream.last;
  int want = frame(v, VB_SignOnAuth, 8);
  std::string f;
  if (want == 0 && (!field(v, 8, 4, &f) || f.size() > static_cast<size_t>(room))) want = RC_PROTOCOL_ERROR;
  FUZZ_CHECK(rc == want, "SignOnAuth: rc %d, the reference %d", rc, want);
  if (rc == 0)
    FUZZ_CHECK(length == static_cast<int>(f.size()) && std::memcmp(data.get(), f.data(), f.size()) == 0,
               "SignOnAuth: data differs");
}

void adminResp() {
  const int rc = cuSignOnAsAdminResp(session);
  const std::string& v = stream.last;
  int want = frame(v, VB_SignOnAsAdminResp, 8);
  const unsigned char* b = bytes(v);
  if (want == 0 && b[7] != 0) want = b[7] + SIGNON_REASON_BASE;
  FUZZ_CHECK(rc == want, "SignOnAsAdminResp: rc %d, the reference %d", rc, want);
  if (stream.rc != 0 || want == RC_PROTOCOL_ERROR) return;
  FUZZ_CHECK(session->scb->adminSignOnValue == be16(b + 4) && session->scb->authRequired == b[6],
             "SignOnAsAdminResp: values differ");
}

}  // namespace

// Every program supplies the login callback; these readers never call it.
extern "C" int gsLoginCallback(unsigned, loginStruct_t*) { return 0; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startCore();
  optionObject* opt = new_optionObject(ctCLBackup, nullptr);
  FUZZ_CHECK(opt != nullptr, "new_optionObject");
  optionObjectP = opt;
  opt->optP->passwordAccess = 0;
  session = new_SessionObject(opt->optP);
  FUZZ_CHECK(session != nullptr, "new_SessionObject");
  session->sessRecvVerb = fakeRecv;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::HeapBalance heap;
  fuzz::Params in(data, size);
  const uint8_t start = in.byte();
  uint32_t order = in.byte();
  order |= uint32_t{in.byte()} << 8;
  order |= uint32_t{in.byte()} << 16;
  const int room = in.byte();
  session->scb->serverCodeSet = start & 1 ? kEbcdic : CU_CS_ASCII;
  session->sessSetString(session, sfServerName, "unset");
  session->sessSetString(session, sfServerType, "unset");
  session->scb->endAfterSignOn = 0;
  stream.p = in.data();
  stream.left = in.size();
  for (int k = 0; k < 8; ++k) {
    switch ((order >> (3 * k)) & 7) {
      case 0: case 6: identifyResp(); break;
      case 1: case 7: signOnResp(); break;
      case 2: signOnEResp(); break;
      case 3: authResult(); break;
      case 4: signOnAuth(room); break;
      default: adminResp(); break;
    }
  }
  unsigned char* buffer = session->sessGetBufferP(session);
  UNPOISON(buffer, session->scb->verbBufferSize);
  heap.check();
  return 0;
}
