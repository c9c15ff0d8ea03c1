// The scheduler's readers of the server's verbs, each taking the next verb
// of a byte stream through the session's receive slot: the answer to the
// schedule query (CSQryPendResp), the schedule listing (CSQrySchedResp
// until EndTxn) and the prompt the server calls prompted mode with.
//
// Input: two parameter bytes, then the stream of verbs.
//   byte 0: bit 0 an EBCDIC server code set; bits 1-7 modulo 9 the length
//           of the node's name, a leading part of "NODEABCD"
//   byte 1: four readers, two bits each from the lowest: 0 the query's
//           answer, 1 the listing, 2 the prompt, 3 the query's answer
// Oracles: a reference reading of each verb by its layout gives the same
// result and the same fields: the query's texts must fit their fields whole
// (a refused answer leaves the event zeroed), the listing's are cut to
// theirs, a description without a name is passed over, abort 2 ends the
// listing as "none"; the prompt is ours only when it names this node
// exactly. Nothing is read past a verb (the buffer behind it is poisoned).
#include <cstring>
#include <string>

#include "cusched.h"
#include "login.h"
#include "txnverbs.h"
#include "verbio.h"
#include "verbfeed.h"
#include "verbstring.h"

namespace {

using fuzz::be16;
using fuzz::be32;
using fuzz::bytesOf;
using fuzz::feed;

const char* const kActions[] = {"Incremental", "Selective", "Archive", "Restore", "Retrieve", "Macro", "Command"};

// The frame's part of a result: 0 when a plain verb of the code with its
// whole fixed part came.
int frame(const std::string& v, uint32_t code, uint32_t fixedLen) {
  if (feed().rc != 0) return feed().rc;
  const auto* b = bytesOf(v);
  if (b[2] == 8 || fuzz::codeOf(v) != code || v.size() < fixedLen) return RC_PROTOCOL_ERROR;
  return 0;
}

// A text that must fit whole: inside the verb, no 0 byte, room for it and
// its terminator.
bool whole(const std::string& v, uint32_t fixedLen, uint32_t pairAt, size_t room, int cs, std::string* out) {
  if (!fuzz::field(v, fixedLen, pairAt, out) || out->find('\0') != std::string::npos || out->size() + 1 > room)
    return false;
  fuzz::fromCodeSet(cs, *out);
  return true;
}

// A text the listing shows: cut to its field.
bool shown(const std::string& v, uint32_t pairAt, size_t room, int cs, std::string* out) {
  if (!fuzz::field(v, 61, pairAt, out) || out->find('\0') != std::string::npos) return false;
  if (out->size() > room - 1) out->resize(room - 1);
  fuzz::fromCodeSet(cs, *out);
  return true;
}

bool zeroed(const void* p, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

void queryAnswer(Sess_o* s, int cs) {
  // The answer's own reader, on the verb the session receives.
  cuSchedEvent_t e;
  std::memset(&e, 0x5A, sizeof e);
  const unsigned char* buf = nullptr;
  int rc = cuReceive(s, nullptr, 0, nullptr);
  if (rc == 0) {
    buf = s->sessGetBufferP(s);
    rc = cuParseSchedCmd(buf, static_cast<uint32_t>(feed().last.size()), cs, &e);
  }
  const std::string& v = feed().last;
  int want = frame(v, 0x21, 49);
  std::string name, options, objects;
  const unsigned char* b = bytesOf(v);
  const bool named = want == 0 && static_cast<int16_t>(be16(b + 10)) > 0;
  if (named) {
    if (!whole(v, 49, 8, CU_SCHED_NAME_SIZE, cs, &name))
      want = RC_PROTOCOL_ERROR;
    else if (be32(b + 27) > 6)
      want = RC_SCHED_BAD_ACTION;
    else if (!whole(v, 49, 31, CU_SCHED_TEXT_SIZE, cs, &options) || !whole(v, 49, 35, CU_SCHED_TEXT_SIZE, cs, &objects))
      want = RC_PROTOCOL_ERROR;
  }
  if (feed().rc != 0) return;  // the stream ended: nothing was parsed
  FUZZ_CHECK(rc == want, "CSQryPendResp: rc %d, the reference %d", rc, want);
  if (rc != 0) {
    FUZZ_CHECK(zeroed(&e, sizeof e), "a refused answer left fields in the event");
    return;
  }
  auto setting = [&](uint32_t at) {
    auto value = static_cast<int16_t>(be16(b + at));
    return value < 0 ? int16_t{-1} : value;
  };
  FUZZ_CHECK(e.maxCmdRetries == setting(39) && e.retryPeriod == setting(41) && e.querySchedPeriod == setting(43) &&
                 e.serverMode == be32(b + 45),
             "CSQryPendResp: settings differ");
  FUZZ_CHECK(e.nameLength == static_cast<int16_t>(be16(b + 10)), "CSQryPendResp: name length");
  if (!named) {
    FUZZ_CHECK(e.name[0] == 0 && e.action[0] == 0 && e.options[0] == 0 && e.objects[0] == 0 && e.wait == 0,
               "an answer without an event filled the event's fields");
    return;
  }
  FUZZ_CHECK(name == e.name && options == e.options && objects == e.objects, "CSQryPendResp: texts differ");
  FUZZ_CHECK(std::strcmp(e.action, kActions[be32(b + 27)]) == 0, "CSQryPendResp: action");
  FUZZ_CHECK(e.wait == be32(b + 19) && e.value == be32(b + 23) && std::memcmp(&e.start, b + 12, 7) == 0,
             "CSQryPendResp: window");
}

void listing(Sess_o* s, int cs) {
  cuSchedDesc_t d;
  std::memset(&d, 0x5A, sizeof d);
  // What the reference expects: descriptions without a name are passed
  // over, so the reader may take several verbs; the stream is walked along.
  const int rc = cuReceiveScheds(s, &d);
  const std::string& v = feed().last;
  int want;
  if (feed().rc != 0) {
    want = feed().rc;
  } else if (fuzz::codeOf(v) == 0x13 && bytesOf(v)[2] != 8) {
    // EndTxn: a commit or abort 2 ends the list as none; another abort gives its reason.
    if (v.size() < 6) {
      want = RC_PROTOCOL_ERROR;
    } else {
      const unsigned vote = bytesOf(v)[4], reason = bytesOf(v)[5];
      if (vote != TXN_VOTE_ABORT || reason == 2)
        want = RC_FINISHED;
      else
        want = reason ? static_cast<int>(reason) : static_cast<int>(RC_TXN_ABORTED);
    }
  } else if ((want = frame(v, 0x25, 61)) == 0) {
    std::string name;
    const unsigned char* b = bytesOf(v);
    if (!fuzz::field(v, 61, 8, &name)) {
      want = RC_PROTOCOL_ERROR;
    } else if (name.empty()) {
      FUZZ_CHECK(false, "the reader stopped at a description without a name");
    } else if (be32(b + 20) > 6) {
      want = -1;
    } else {
      std::string text, options, objects;
      if (!shown(v, 8, CU_SCHED_NAME_SIZE, cs, &name) || !shown(v, 12, CU_SCHED_DESC_SIZE, cs, &text) ||
          !shown(v, 24, CU_SCHED_TEXT_SIZE, cs, &options) || !shown(v, 28, CU_SCHED_TEXT_SIZE, cs, &objects)) {
        want = RC_PROTOCOL_ERROR;
      } else if (rc == 0) {
        FUZZ_CHECK(name == d.name && text == d.description && options == d.options && objects == d.objects,
                   "CSQrySchedResp: texts differ");
        FUZZ_CHECK(d.minutes == be32(b + 16) && d.number == be16(b + 32) &&
                       d.firstCount == static_cast<int32_t>(be32(b + 34)) &&
                       d.firstUnit == static_cast<int32_t>(be32(b + 38)) &&
                       d.secondCount == static_cast<int32_t>(be32(b + 42)) &&
                       d.secondUnit == static_cast<int32_t>(be32(b + 46)) &&
                       d.dayOfWeek == static_cast<int32_t>(be32(b + 50)) && std::memcmp(&d.date, b + 54, 7) == 0,
                   "CSQrySchedResp: values differ");
      }
    }
  } else {
    want = RC_PROTOCOL_ERROR;
  }
  FUZZ_CHECK(rc == want, "listing: rc %d, the reference %d", rc, want);
  if (rc == RC_PROTOCOL_ERROR && feed().rc == 0 && fuzz::codeOf(v) == 0x25)
    FUZZ_CHECK(zeroed(&d, sizeof d), "a refused description left fields in the record");
}

void prompt(Sess_o* s, int cs, const std::string& node) {
  const int rc = cuRecvSchedPing(s);
  const std::string& v = feed().last;
  int want = frame(v, 0x26, 8);
  std::string named;
  if (want == 0 && !fuzz::field(v, 8, 4, &named)) want = RC_PROTOCOL_ERROR;
  if (want == 0) {
    fuzz::fromCodeSet(cs, named);
    if (named != node) want = RC_SCHED_OTHER_NODE;
  }
  FUZZ_CHECK(rc == want, "prompt: rc %d, the reference %d (node '%s')", rc, want, node.c_str());
}

}  // namespace

// Every program supplies the login callback; these readers never call it.
extern "C" int gsLoginCallback(unsigned, loginStruct_t*) { return 0; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::feedSession();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Params in(data, size);
  const uint8_t start = in.byte();
  const uint8_t order = in.byte();
  Sess_o* s = fuzz::feedSession();
  const int cs = start & 1 ? fuzz::kEbcdic : CU_CS_ASCII;
  s->scb->serverCodeSet = static_cast<uint8_t>(cs);
  const std::string node = std::string("NODEABCD").substr(0, (start >> 1) % 9);
  s->sessSetString(s, sfNodeName, node.c_str());
  // The session keeps its strings in its own pool, which may grow by a
  // block for the name: the readers' balance is taken after it.
  fuzz::HeapBalance heap;
  feed().start(in.data(), in.size());
  for (int k = 0; k < 4; ++k) {
    switch ((order >> (2 * k)) & 3) {
      case 1: listing(s, cs); break;
      case 2: prompt(s, cs, node); break;
      default: queryAnswer(s, cs); break;
    }
  }
  feed().end();
  heap.check();
  return 0;
}
