// The trusted agent's reading of the client's shared segment: the boundary
// between a user, who may write every byte of it, and the agent, which
// runs with the super-user's saved rights.
//
// Input: parameter bytes that lay out a segment as a client would, byte
// patches over it, then the verbs the server sends.
//   byte 0: bit 0 the large verb buffer; bit 1 the verb lies in the
//           control block's own buffer; bit 2 the block names another
//           client than the parent; bits 3-5 the client type (7: 99)
//   bytes 1-2, 3-4, 5-6: signed moves, in 8-byte steps, of the session
//           block, the agent block and the verb buffer from where each
//           would follow the one before (the first at offset 8)
//   byte 7: bytes of slack at the segment's end, times 16
//   byte 8: the number of requests to serve (low three bits) and the first
//           of them (high nibble)
//   then up to 8 patches: a u16 offset (times 4), a length byte, the bytes;
//   a patch of length 0 ends them; four text references (a u32 and a limit
//   byte each) and a copy (a u32 offset and a u16 length) to check; the
//   further requests (a byte each); then the verbs.
// Oracles:
// - the layout is taken exactly when the pieces lie inside the segment
//   apart from each other, the verb buffer has one of its two sizes, the
//   agent block names the parent as its client and a known client type,
//   and its server name and error log name end inside their fields; what
//   it takes is what the segment held, the server name a bare name and the
//   repository the last part of the language;
// - a text behind any reference is read only when it lies inside the
//   segment and ends within its limit, and is the segment's text;
// - a copy out of a range outside the segment is zeroes, a copy in there
//   writes nothing;
// - serving a request writes the segment only in the session block's
//   fields and in the verb buffer the request received into; a verb sent
//   is the segment's verb as its header had it when read, within the
//   buffer; a verb received is copied in whole, within the buffer.
#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "login.h"
#include "optobject.h"
#include "tcaserver.h"
#include "verbfeed.h"

namespace {

constexpr pid_t kParent = 4242;

struct Segment {
  std::vector<uint64_t> words;  // 8-byte aligned, as a mapping is
  size_t size = 0;
  unsigned char* base() { return reinterpret_cast<unsigned char*>(words.data()); }
  void resize(size_t n) {
    size = n;
    words.assign((n + 7) / 8, 0);
  }
};

template <typename T>
T at(const unsigned char* base, size_t off) {
  T v;
  std::memcpy(&v, base + off, sizeof v);
  return v;
}

bool inside(size_t size, uint64_t off, uint64_t n) { return off <= size && n <= size - off; }
bool apart(size_t a, size_t n, size_t b, size_t m) { return a + n <= b || b + m <= a; }

// A fixed text field that ends inside itself; its text.
bool ends(const char* field, size_t width, std::string* out) {
  const void* nul = std::memchr(field, 0, width);
  if (!nul) return false;
  out->assign(field, static_cast<const char*>(nul));
  return true;
}

struct Reference {
  bool ok = false;
  std::string serverName, errorLog, repository;
};

Reference reference(const unsigned char* b, size_t size, uint64_t scbAt) {
  Reference r;
  if (scbAt == 0 || !inside(size, scbAt, sizeof(SCB_t))) return r;
  const SCB_t scb = at<SCB_t>(b, scbAt);
  if (scb.tcaObj <= 0 || !inside(size, uint64_t(scb.tcaObj), sizeof(TcaObj))) return r;
  const size_t tcaAt = size_t(scb.tcaObj);
  if (!apart(scbAt, sizeof(SCB_t), tcaAt, sizeof(TcaObj))) return r;
  const uint32_t vsize = scb.verbBufferSize;
  if (vsize != VERB_BUFFER_SIZE && vsize != VERB_LARGE_BUFFER_SIZE) return r;
  if (scb.verbBuffer <= 0 || !inside(size, uint64_t(scb.verbBuffer), vsize)) return r;
  const size_t verbAt = size_t(scb.verbBuffer);
  if (!apart(verbAt, vsize, scbAt, sizeof(SCB_t)) || !apart(verbAt, vsize, tcaAt, sizeof(TcaObj))) return r;
  const unsigned char* t = b + tcaAt;
  if (at<int32_t>(t, offsetof(TcaObj, clientPid)) != kParent) return r;
  const int32_t type = at<int32_t>(t, offsetof(TcaObj, optPrivate) + offsetof(optPrivateData, clitype));
  if (type < ctCLBackup || type > ctDIAGENT) return r;
  const char* name = reinterpret_cast<const char*>(t + offsetof(TcaObj, options) + offsetof(clientOptions, serverName));
  if (!ends(name, sizeof(clientOptions::serverName), &r.serverName) || r.serverName.size() >= SESS_NAME_SIZE) return r;
  for (unsigned char c : r.serverName)
    if (c == '/' || c < 0x21 || c > 0x7E) return r;
  if (r.serverName == "." || r.serverName == "..") return r;
  if (!ends(reinterpret_cast<const char*>(t + offsetof(TcaObj, errorLogName)), TCA_LOG_NAME_SIZE, &r.errorLog))
    return r;
  std::string language;
  if (ends(reinterpret_cast<const char*>(t + offsetof(TcaObj, language)), TCA_TEXT_SIZE, &language)) {
    std::string last = language.substr(language.rfind('/') == std::string::npos ? 0 : language.rfind('/') + 1);
    if (!last.empty() && last != "." && last != ".." && last.size() < 256) r.repository = last;
  }
  r.ok = true;
  return r;
}

// The sends of the agent's session, kept.
std::vector<std::string> sent;
int keepSend(Sess_o* s, const unsigned char* verb) {
  verbHeader_t h{};
  FUZZ_CHECK(cuVerbInfo(verb, &h) == 0 && h.length <= s->scb->verbBufferSize, "the agent sent a verb out of its buffer");
  sent.emplace_back(reinterpret_cast<const char*>(verb), h.length);
  return 0;
}
int none(Sess_o*) { return 0; }
int refused(Sess_o*) { return RC_PROTOCOL_ERROR; }

void checkTexts(const unsigned char* b, size_t size, fuzz::Params& in) {
  for (int k = 0; k < 4; ++k) {
    const auto ref = static_cast<sessRef_t>(static_cast<int32_t>(in.u32()));
    const size_t max = in.byte();
    std::string got = "unset";
    const int rc = tcaReadText(b, size, ref, max, &got);
    bool want = ref > 0 && static_cast<uint64_t>(ref) < size;
    std::string text;
    if (want) {
      const size_t avail = std::min(size - size_t(ref), max + 1);
      const void* nul = std::memchr(b + ref, 0, avail);
      want = nul != nullptr;
      if (want) text.assign(reinterpret_cast<const char*>(b + ref), static_cast<const char*>(nul));
    }
    FUZZ_CHECK((rc == 0) == want, "the text at %lld (limit %zu): rc %d", static_cast<long long>(ref), max, rc);
    if (rc == 0) FUZZ_CHECK(got == text, "the text at %lld differs", static_cast<long long>(ref));
  }
  const size_t off = in.u32(), n = in.u16();
  std::vector<unsigned char> out(n + 1, 0x5A);
  tcaCopyOut(b, size, off, out.data(), n);
  out.pop_back();
  if (!inside(size, off, n))
    for (unsigned char c : out) FUZZ_CHECK(c == 0, "a copy from outside the segment is not zeroes");
  else
    FUZZ_CHECK(n == 0 || std::memcmp(out.data(), b + off, n) == 0, "a copy from inside differs");
}

}  // namespace

// Every program supplies the login callback; the agent never calls it.
extern "C" int gsLoginCallback(unsigned, loginStruct_t*) { return 0; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Sess_o* s = fuzz::feedSession();
  s->sessSendVerb = keepSend;
  s->sessInit = none;
  s->sessOpen = none;
  s->sessClose = none;
  s->sessTerminate = none;
  s->sessFlushVerb = none;
  s->NegotiateSession = refused;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Params in(data, size);
  const uint8_t flags = in.byte();
  const uint32_t vsize = flags & 1 ? VERB_LARGE_BUFFER_SIZE : VERB_BUFFER_SIZE;
  const uint16_t scbParam = in.u16(), tcaParam = in.u16(), verbParam = in.u16();
  const size_t slack = size_t{in.byte()} * 16;
  const uint8_t requests = in.byte();

  // A client's layout, each piece after the one before, moved by the
  // parameters (in 8-byte steps, either way), in a segment of the
  // unmoved pieces' size and the slack.
  auto round8 = [](size_t n) { return (n + 7) / 8 * 8; };
  auto moved = [](size_t at, uint16_t by) { return static_cast<int64_t>(at) + int64_t{static_cast<int16_t>(by)} * 8; };
  static Segment seg;
  seg.resize(8 + round8(sizeof(SCB_t)) + round8(sizeof(TcaObj)) + vsize + slack);
  unsigned char* b = seg.base();
  const int64_t scbAt = moved(8, scbParam);
  const int64_t tcaAt = moved(static_cast<size_t>(std::max<int64_t>(scbAt, 0)) + round8(sizeof(SCB_t)), tcaParam);
  const int64_t verbAt = moved(static_cast<size_t>(std::max<int64_t>(tcaAt, 0)) + round8(sizeof(TcaObj)), verbParam);
  if (scbAt >= 0 && inside(seg.size, uint64_t(scbAt), sizeof(SCB_t))) {
    SCB_t scb{};
    scb.tcaObj = static_cast<sessRef_t>(tcaAt);
    scb.verbBuffer = static_cast<sessRef_t>(verbAt);
    scb.verbBufferSize = vsize;
    std::memcpy(b + scbAt, &scb, sizeof scb);
  }
  if (tcaAt >= 0 && inside(seg.size, uint64_t(tcaAt), sizeof(TcaObj))) {
    auto put = [&](size_t member, const void* v, size_t n) {
      if (inside(seg.size, tcaAt + member, n)) std::memcpy(b + tcaAt + member, v, n);
    };
    const int32_t pid = flags & 4 ? kParent + 1 : kParent;
    const int32_t type = ((flags >> 3) & 7) == 7 ? 99 : (flags >> 3) & 7;
    const int32_t own = flags & 2 ? 1 : 0;
    put(offsetof(TcaObj, clientPid), &pid, sizeof pid);
    put(offsetof(TcaObj, optPrivate) + offsetof(optPrivateData, clitype), &type, sizeof type);
    put(offsetof(TcaObj, options) + offsetof(clientOptions, serverName), "STANDIN", 8);
    put(offsetof(TcaObj, language), "/usr/tavo/zqcameng.txt", 23);
    put(offsetof(TcaObj, privateBuffer), &own, sizeof own);
    const uint32_t capacity = own ? TCA_PRIVATE_VERB_SIZE : vsize;
    put(offsetof(TcaObj, recvCapacity), &capacity, sizeof capacity);
  }
  for (int k = 0; k < 8; ++k) {
    const size_t off = size_t{in.u16()} * 4;
    const size_t n = in.byte();
    if (n == 0) break;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t v = in.byte();
      if (off + i < seg.size) b[off + i] = v;
    }
  }

  tcaLayout_t layout;
  const uint64_t scbOffset = static_cast<uint64_t>(scbAt);  // a move below 0 wraps, as a bad argument would
  const int rc = tcaCheckLayout(b, seg.size, scbOffset, kParent, &layout);
  const Reference want = reference(b, seg.size, scbOffset);
  FUZZ_CHECK((rc == 0) == want.ok, "the layout: rc %d, the reference %s", rc, want.ok ? "takes it" : "refuses it");
  checkTexts(b, seg.size, in);
  if (rc != 0) return 0;
  const SCB_t scb = at<SCB_t>(b, scbOffset);
  FUZZ_CHECK(layout.scbAt == scbOffset && layout.tcaAt == size_t(scb.tcaObj) && layout.verbAt == size_t(scb.verbBuffer) &&
                 layout.verbSize == scb.verbBufferSize,
             "the pieces differ from the segment's");
  FUZZ_CHECK(want.serverName == layout.serverName && want.errorLog == layout.errorLogName &&
                 want.repository == layout.repository,
             "the texts differ from the segment's");

  // Requests served on that segment: where they may write. (The agent's
  // session keeps what it takes, so the heap is not balanced per run.)
  Sess_o* s = fuzz::feedSession();
  tcaServer_t sv{-1, b, layout, optionObjectP, s, 0};
  uint8_t picks[8] = {static_cast<uint8_t>(requests >> 4)};
  for (int k = 1; k < requests % 8; ++k) picks[k] = in.byte();
  fuzz::feed().start(in.data(), in.size());
  const size_t privateAt = layout.tcaAt + offsetof(TcaObj, privateVerb);
  for (int k = 0; k < requests % 8; ++k) {
    static const int kRequests[] = {TCA_REQ_INIT,  TCA_REQ_OPEN,  TCA_REQ_CLOSE, TCA_REQ_TERMINATE,
                                    TCA_REQ_RECV,  TCA_REQ_SEND,  TCA_REQ_FLUSH, TCA_REQ_NEGOTIATE,
                                    TCA_REQ_RECV,  TCA_REQ_SEND,  TCA_REQ_RECV,  TCA_REQ_SEND,
                                    TCA_REQ_OPEN,  0,             TCA_REQ_REOPEN, TCA_REQ_SEND};
    const int request = kRequests[picks[k] & 15];
    const bool own = at<int32_t>(b, layout.tcaAt + offsetof(TcaObj, privateBuffer)) == 1;
    const std::vector<unsigned char> before(b, b + seg.size);
    sent.clear();
    std::string verb;
    if (request == TCA_REQ_SEND) {
      // The header the agent will read, and the verb behind it.
      const size_t from = own ? privateAt : layout.verbAt;
      verb.assign(reinterpret_cast<const char*>(b + from), own ? TCA_PRIVATE_VERB_SIZE : VERB_EXT_HDR_LEN);
    }
    // The agent writes its own session's buffer as it pleases: only the
    // part past a verb just received is held off, while it is read.
    fuzz::feed().end();
    const int served = tcaServe(&sv, request);
    for (size_t i = 0; i < seg.size; ++i) {
      if (b[i] == before[i]) continue;
      const bool ok = (i >= layout.scbAt && i < layout.scbAt + sizeof(SCB_t)) ||
                      (request == TCA_REQ_RECV && !own && i >= layout.verbAt && i < layout.verbAt + layout.verbSize) ||
                      (request == TCA_REQ_RECV && own && i >= privateAt && i < privateAt + TCA_PRIVATE_VERB_SIZE);
      FUZZ_CHECK(ok, "request %d wrote byte %zu of the segment", request, i);
    }
    if (request == TCA_REQ_SEND && served == 0) {
      FUZZ_CHECK(sent.size() == 1, "a send sent %zu verbs", sent.size());
      verbHeader_t h{};
      const uint32_t room = own ? TCA_PRIVATE_VERB_SIZE : std::min(s->scb->verbBufferSize, layout.verbSize);
      FUZZ_CHECK(cuParseVerbHeader(reinterpret_cast<const unsigned char*>(verb.data()), static_cast<uint32_t>(verb.size()),
                                   room, &h) == 0,
                 "a verb sent whose header the agent should refuse");
      const size_t from = own ? privateAt : layout.verbAt;
      FUZZ_CHECK(sent[0].size() == h.length && sent[0].compare(0, h.headerLen, verb, 0, h.headerLen) == 0 &&
                     std::memcmp(sent[0].data() + h.headerLen, b + from + h.headerLen, h.length - h.headerLen) == 0,
                 "the verb sent is not the segment's");
    }
    if (request == TCA_REQ_RECV && served == 0) {
      const std::string& got = fuzz::feed().last;
      const size_t to = own ? privateAt : layout.verbAt;
      FUZZ_CHECK(got.size() <= (own ? TCA_PRIVATE_VERB_SIZE : layout.verbSize) &&
                     std::memcmp(b + to, got.data(), got.size()) == 0,
                 "the verb received is not in the segment whole");
    }
    if (sv.done) break;
  }
  fuzz::feed().end();
  return 0;
}
