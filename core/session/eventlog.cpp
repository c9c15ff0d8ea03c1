// Messages for the server's event log: formatted by the message layer with
// their typed inserts, then sent at once or queued on the session.
#include "eventlog.h"

#include <cstdarg>
#include <cstring>

#include "nls.h"
#include "pool.h"
#include "session.h"
#include "trace.h"
#include "verbio.h"
#include "verbstring.h"

static const char trSrcFile[] = "eventlog.cpp";

namespace {

enum : uint32_t {
  kFixed = 30, kMsgNum = 4, kSeverity = 6, kInserts = 7, kCodeSet = 9, kInsertPair = 10, kTextPair = 14,
};
constexpr uint32_t kVerbBuffer = kFixed + EVT_MAX_VARIABLE;
constexpr unsigned short kFormatBuffer = 7164;
constexpr int kTooLongMsg = 14999;
constexpr int kIdentifierLength = 8;

bool serverTakes(Sess_o* s, int msgNum) {
  return s && s->sessTestFuncMap(s, FM_ENHANCED) && s->sessTestEventVector(s, msgNum);
}

// The EventLog verb of a formatted message into buf (kVerbBuffer bytes).
int buildVerb(unsigned char* buf, const nlEventMsg_t& rec, const char* formatted, int size, uint32_t* length) {
  uint32_t textLen = rec.textLen <= static_cast<uint32_t>(size) ? rec.textLen : static_cast<uint32_t>(size);
  uint32_t insertLen = static_cast<uint32_t>(size) - textLen;
  verbBuilder_t b;
  cuBeginVerb(&b, buf, kVerbBuffer, VB_EventLog, kFixed);
  SetTwo(buf + kMsgNum, rec.msgNum);
  buf[kSeverity] = rec.serverSev;
  SetTwo(buf + kInserts, rec.insertCount);
  buf[kCodeSet] = CU_CS_ASCII;
  // The insert list at offset 0, the text right behind it.
  cuAddField(&b, kInsertPair, formatted, insertLen);
  cuAddField(&b, kTextPair, formatted + insertLen, textLen);
  return cuEndVerb(&b, length);
}

}  // namespace

extern "C" {

int cuLogEvent(unsigned flags, Sess_o* s, int msgNum, ...) {
  if ((flags & EVT_SERVER) && !serverTakes(s, msgNum)) flags &= ~static_cast<unsigned>(EVT_SERVER);
  char formatted[kFormatBuffer];
  nlEventMsg_t rec{};
  rec.msgNum = static_cast<uint16_t>(msgNum);
  rec.flags = static_cast<uint8_t>(flags);
  va_list args;
  va_start(args, msgNum);
  int size = nlLogPrintf(&rec, formatted, kFormatBuffer, args);
  va_end(args);
  if (size <= 0) {
    TRACE(TR_EVENT, "nlLogPrint() returned zero size.\n ");
    return RC_EVENT_EMPTY;
  }
  if (!(flags & EVT_SERVER)) return 0;
  if (size > EVT_MAX_VARIABLE) {
    // The identifier says which message the server missed.
    const char* text = formatted + (size - rec.textLen);
    char id[kIdentifierLength + 1] = {};
    std::memcpy(id, text, rec.textLen < kIdentifierLength ? rec.textLen : kIdentifierLength);
    cuLogEvent(flags, s, kTooLongMsg, id);
    TRACE(TR_EVENT, "unable to log msg %d size %d to server: too long\n", msgNum, size);
    return RC_EVENT_TOO_LONG;
  }
  unsigned char verb[kVerbBuffer];
  uint32_t length = 0;
  int rc = buildVerb(verb, rec, formatted, size, &length);
  if (rc != 0) return rc;
  if (!(flags & EVT_QUEUE)) return s->sessSendVerb(s, verb);
  // Queued verbs live in the session's pool and go with it.
  auto* queued = static_cast<unsigned char*>(mpAlloc(s->scb->poolHandle, static_cast<int>(length)));
  if (!queued) return RC_NO_MEMORY;
  std::memcpy(queued, verb, length);
  return s->sessCacheEvent(s, queued);
}

}
