// Getting objects: zqvBeginGetData asks for a list of objects, which the
// server streams in list order; zqvGetObj finds each one, zqvGetData fills
// the caller's buffers from its data verbs (expanding LZW data), and what
// does not fit a buffer waits in the session's verb buffer or in the
// expansion buffer for the next call.
//
// ObjRtrvPartial (73): 4 kind (10 archive, 11 backup), 5 mount wait, 6/8
// the list: per identifier 24 bytes: id high, id low, offset high, offset
// low, length high, length low. The offset is counted in the stored
// stream, 11 bytes past the caller's.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "anchor.h"
#include "apidata.h"
#include "apiowner.h"
#include "apitrace.h"
#include "archiveverbs.h"
#include "backupverbs.h"
#include "corrstable.h"
#include "heap.h"
#include "objectname.h"
#include "queryresp.h"
#include "lzw.h"
#include "restoreverbs.h"
#include "scb.h"
#include "sesscheck.h"
#include "session.h"
#include "trace.h"
#include "txnverbs.h"
#include "verbframe.h"
#include "verbio.h"
#include "verbstring.h"

// Streams a list of stored objects from the server into the caller's buffers, verb by verb.
// zqvBeginGetData checks the list and opens the transaction, zqvGetObj moves the stream forward to
// one object, and zqvGetData is repeated until that object ends; both deliver through RestoreObj,
// handleVerb and ApiWrite. They share the ApiGetDataInfo block of the handle, which records where
// a chunk stopped, so the verb in the session's buffer must stay there until GetLeftOver has used
// it up. Return codes steer the loops: 0 reads on, 2200 stops for a full buffer, 121 ends the
// object or the stream.
static const char trSrcFile[] = "apiget.cpp";

namespace {

constexpr uint32_t kRtrvFixed = 10, kRtrvList = 6, kRangeSize = 24;
// Shortest verbs that hold the fields read from them: BeginObjData needs 12 bytes for the two id
// halves at 4 and 8, EndObjData 13 for the reason at 12, EndTxn 6 for the vote at 4 and the reason
// at 5. A shorter verb is a protocol error.
constexpr uint32_t kBeginObjDataLen = 12, kEndObjDataLen = 13, kEndObjReason = 12, kEndTxnLen = 6;
constexpr uint8_t kReasonNoData = 5, kReasonMountWait = 9;
constexpr int kFuncPartialObject = 3;
constexpr int kRcStructTypeUnknown = 150;
constexpr uint32_t kExpBufSize = 32768;
constexpr int kMsgUnexpectedVerb = 20345, kMsgConfirmFailed = 20334, kMsgRtrvFailed = 20129;

// A verb in the session's buffer with its data.
struct Verb {
  // Points into the session's buffer and owns nothing: the next receive puts another verb there,
  // so a Verb and the pointers taken from data() are good only until then.
  unsigned char* buf;
  uint32_t code, length, header;
  unsigned char* data() const { return buf + header; }
  uint32_t dataLen() const { return length - header; }
};

// Rebuilds the Verb that an earlier call left unfinished. Only its code and length were kept; the
// bytes are still in the session's buffer, and byte 2 tells again which header form they have.
Verb pendingVerb(Sess_o* s, const ApiGetDataInfo* g) {
  unsigned char* b = s->sessGetBufferP(s);
  uint32_t header = b[2] == VERB_EXT_CODE_BYTE ? VERB_EXT_HDR_LEN : VERB_HDR_LEN;
  return {b, g->pendingCode, g->pendingLength, header};
}

int receive(Sess_o* s, Verb* v) {
  int rc = cuReceive(s, nullptr, 0, nullptr);
  if (rc != 0) return rc;
  verbHeader_t h;
  v->buf = s->sessGetBufferP(s);
  if ((rc = cuVerbInfo(v->buf, &h)) != 0) return rc;
  v->code = h.code;
  v->length = h.length;
  v->header = h.headerLen;
  return 0;
}

int unexpected(const Verb& v) {
  trNlsLogPrintf(trSrcFile, __LINE__, TR_TXN, kMsgUnexpectedVerb, static_cast<unsigned>(v.code));
  trLogVerb(trSrcFile, __LINE__, TR_TXN, v.buf);
  return RC_UNEXPECTED;
}

void answerConfirm(Sess_o* s) {
  int rc = cuConfirmResp(s, 1);
  if (rc != 0) trNlsLogPrintf(trSrcFile, __LINE__, TR_TXN, kMsgConfirmFailed, rc);
}

// EndTxn ends the stream: the server's reason when it aborted (other than
// 5), else 121.
int endOfStream(ApiGetDataInfo* g, const Verb& v) {
  // Cleared before the length check, so that even a malformed EndTxn counts as the end and
  // zqvEndGetData does not try to drain a stream that is over.
  g->txnOpen = 0;
  if (v.length < kEndTxnLen) return RC_PROTOCOL_ERROR;
  const uint8_t vote = v.buf[4], reason = v.buf[5];
  if (vote == TXN_VOTE_ABORT) {
    TRACE(TR_API, "Server aborted transaction. Reason code: %d\n", reason);
    if (reason != kReasonNoData && reason != 0) return reason;
  }
  return RC_FINISHED;
}

int endOfObject(const Verb& v) {
  if (v.length < kEndObjDataLen) return RC_PROTOCOL_ERROR;
  const uint8_t reason = v.buf[kEndObjReason];
  if (reason == 0) return RC_FINISHED;
  TRACE(TR_API, "Server aborted sub-transaction. Reason code: %d\n", reason);
  return reason == kReasonNoData ? static_cast<int>(RC_FINISHED) : reason;
}

bool isData(uint32_t code) { return code == VB_Data || code == VB_ExtendedData; }

void freeExpansion(ApiGetDataInfo* g) {
  if (g->expBuf) ZQV_FREE(g->expBuf);
  g->expBuf = nullptr;
  g->expBufSize = 0;
  g->expCount = 0;
}

void releaseExpander(ApiGetDataInfo* g) {
  if (g->expander) cmDeleteExpansion(g->expander);
  g->expander = nullptr;
}

// Puts the per-object state back to the start once SearchObj has found an object. txnOpen and
// mountWait stay as they are, because they belong to the whole list.
void InitGetInfo(ApiGetDataInfo* g) {
  releaseExpander(g);
  freeExpansion(g);
  g->firstDataPending = 1;
  g->compressType = 0;
  g->pendingOffset = 0;
  g->pendingCode = g->pendingLength = 0;
  g->segHeaderDone = 0;
  g->structTypeSeen = 0;
  g->segAccCount = 0;
  g->segRemaining = 0;
  g->structType = 0;
  g->leadPending = 0;
  g->expStatus = 1;
  g->objEnded = 0;
}

// Drains the stream after a failure that leaves the object unreadable,
// and gives the failure (or the drain's own).
int drainWith(Sess_o* s, ApiGetDataInfo* g, int rc) {
  int drained = cuFlushServerStream(s);
  if (g) g->txnOpen = 0;
  return drained != 0 ? drained : rc;
}

int startExpansion(ApiAnchor* a) {
  ApiGetDataInfo* g = a->info->getData;
  Sess_o* s = a->info->session;
  TRACE(TR_API, "Expanding file while restoring\n");
  if (!(g->expander = cmNewExpansion())) return drainWith(s, g, RC_NO_MEMORY);
  g->expBufSize = s->sessGetBool(s, sfLargeBuffers) ? kApiDataMaxLarge : kExpBufSize;
  if (!(g->expBuf = static_cast<unsigned char*>(ZQV_CALLOC(1, static_cast<int>(g->expBufSize))))) {
    releaseExpander(g);
    return drainWith(s, g, RC_NO_MEMORY);
  }
  int rc = g->expander->init(g->expander, CM_LZW_MAX_EXP_BITS);
  if (rc != 0) {
    releaseExpander(g);
    freeExpansion(g);
    return drainWith(s, g, rc);
  }
  return 0;
}

bool full(const DataBlk* d) { return d->numBytes >= d->bufferLen; }

// Expands input (null: the end of the object) into the caller's buffer,
// status by status. 0 when the input is used up or the expander ended,
// 2200 when the buffer filled (the rest waits in the expansion buffer),
// 129 when the data turned out not to be an LZW stream, or a failure.
int expandInto(ApiAnchor* a, DataBlk* d, const unsigned char* in, uint32_t inLen, const Verb& v) {
  // Each round passes the same in and inLen, and GetLeftOver passes them again for an interrupted
  // verb. This relies on the expander to remember how much input it has taken; the output buffer
  // is refilled from its start each time.
  ApiGetDataInfo* g = a->info->getData;
  for (;;) {
    unsigned outLen = 0;
    int status = 0;
    int rc = g->expander->expand(g->expander, in, inLen, g->expBuf, g->expBufSize, &outLen, &status);
    if (rc == RC_FINISHED || status == CM_STATUS_DONE) {
      g->expStatus = CM_STATUS_DONE;
      return 0;
    }
    if (rc != 0) return rc;
    g->expStatus = static_cast<uint32_t>(status);
    if (status != CM_STATUS_OUTPUT_READY) return 0;  // input used up: the output waits for more
    g->expCount = outLen;
    g->pendingOffset = 0;
    // With no room left the new output stays whole in expBuf: pendingOffset 0 and expCount tell
    // GetLeftOver to deliver it from its first byte. The verb's code and length are kept too,
    // because its input may not be used up.
    if (full(d)) {
      g->pendingCode = v.code;
      g->pendingLength = v.length;
      return ZQV_RC_MORE_DATA_PENDING;
    }
    if ((rc = ApiWrite(a, g->expBuf, outLen, d, v.code, v.length)) != 0) return rc;
  }
}

int compressedData(ApiAnchor* a, DataBlk* d, const Verb& v, const unsigned char* in, uint32_t inLen) {
  ApiGetDataInfo* g = a->info->getData;
  Sess_o* s = a->info->session;
  int rc = expandInto(a, d, in, inLen, v);
  // Only the verb that brought the lead byte can turn back to plain, and only while no output is
  // waiting. in already stands behind the lead byte, so the same bytes go to ApiWrite unchanged,
  // and with compressType plain the later verbs take that path too.
  if (rc == CM_BAD_MAGIC && g->expCount == 0 && g->leadPending) {
    TRACE(TR_API, "Assumed compressed file not compressed\n");
    TRACE(TR_API, "Restoring file data without expanding\n");
    g->compressType = kApiLeadPlain;
    freeExpansion(g);
    releaseExpander(g);
    return ApiWrite(a, in, inLen, d, v.code, v.length);
  }
  if (rc == CM_TOO_WIDE) {
    TRACE(TR_API, "File was compressed with more LZW bits than this\n");
    TRACE(TR_API, "expander could handle.\n");
    freeExpansion(g);
    releaseExpander(g);
    return drainWith(s, g, CM_TOO_WIDE);
  }
  return rc;
}

// The final output of a compressed object at its EndObjData, then the
// end's reason.
int endCompressed(ApiAnchor* a, DataBlk* d, const Verb& v) {
  // The expander may still hold output when the last input is gone, so a null input asks for it.
  // If that fills the buffer, EndObjData itself becomes the pending verb and GetLeftOver calls
  // here again; the end's reason is given only after the last byte.
  ApiGetDataInfo* g = a->info->getData;
  if (g->expander && g->expStatus != CM_STATUS_DONE) {
    int rc = expandInto(a, d, nullptr, 0, v);
    if (rc == ZQV_RC_MORE_DATA_PENDING) return rc;
    if (rc != 0 && rc != RC_FINISHED) {
      TRACE(TR_API, "Got a rc = %d\n", rc);
      freeExpansion(g);
      return rc;
    }
  }
  freeExpansion(g);
  return endOfObject(v);
}

// One data or end verb of the object.
int handleVerb(ApiAnchor* a, DataBlk* d, const Verb& v) {
  ApiGetDataInfo* g = a->info->getData;
  Sess_o* s = a->info->session;
  int rc = 0;
  switch (v.code) {
    case VB_Data:
    case VB_ExtendedData: {
      const unsigned char* in = v.data();
      uint32_t inLen = v.dataLen();
      // The first byte of an object's first non-empty data verb says how the rest is stored:
      // kApiLeadPlain goes straight to ApiWrite, another value starts the expander. An empty verb
      // leaves firstDataPending set, so the next one is looked at instead.
      if (g->firstDataPending && inLen > 0) {
        g->leadPending = 1;
        g->compressType = in[0];
        g->firstDataPending = 0;
        if (g->compressType != kApiLeadPlain && (rc = startExpansion(a)) != 0) return rc;
      }
      if (g->leadPending) ++in, --inLen;
      rc = g->compressType != kApiLeadPlain && g->expander ? compressedData(a, d, v, in, inLen)
                                                           : ApiWrite(a, in, inLen, d, v.code, v.length);
      // leadPending outlives a verb that did not fit, because GetLeftOver must skip the lead byte
      // again. With 100 data bytes and pendingOffset 40 it resumes at data() + 1 + 40, with 59
      // bytes left.
      if (rc == 0) g->leadPending = 0;
      return rc;
    }
    case VB_PartialObjData:
      // Range bytes come without lead byte, type byte or segment header. The flags are set as if
      // these had been read, and the verb is made one segment: for 500 data bytes segRemaining is
      // 500, so ApiWrite copies them as they are.
      g->firstDataPending = 0;
      g->structTypeSeen = 1;
      g->segHeaderDone = 1;
      g->segAccCount = 0;
      g->segRemaining = v.dataLen();
      rc = ApiWrite(a, v.data(), v.dataLen(), d, v.code, v.length);
      if (rc == 0) g->leadPending = 0;
      return rc;
    case VB_EndObjData:
      if (g->expander) return endCompressed(a, d, v);
      return endOfObject(v);
    case VB_Confirm:
      answerConfirm(s);
      return 0;
    case VB_EndTxn:
      return endOfStream(g, v);
    default:
      return unexpected(v);
  }
}

int RestoreObj(ApiAnchor* a, DataBlk* d) {
  Sess_o* s = a->info->session;
  for (;;) {
    // Tested before the receive, so that no verb is read that has nowhere to go. A plain object of
    // 1000 bytes in a 1000-byte buffer therefore gives 2200 first; the next zqvGetData reads the
    // EndObjData and gives 121 with numBytes 0.
    if (full(d)) return ZQV_RC_MORE_DATA_PENDING;
    Verb v;
    int rc = receive(s, &v);
    if (rc != 0) {
      TRACE(TR_API, "sessRecvVerb received rc = %d\n", rc);
      return rc;
    }
    rc = handleVerb(a, d, v);
    if (rc != 0) return rc;
  }
}

// The rest of the verb whose data did not fit the last buffer.
int GetLeftOver(ApiAnchor* a, DataBlk* d) {
  ApiGetDataInfo* g = a->info->getData;
  Sess_o* s = a->info->session;
  const Verb v = pendingVerb(s, g);
  int rc;
  if (g->expander && (isData(v.code) || v.code == VB_EndObjData)) {
    if ((rc = ApiWrite(a, g->expBuf + g->pendingOffset, g->expCount - g->pendingOffset, d, v.code, v.length)) != 0)
      return rc;
    if (v.code == VB_EndObjData) return endCompressed(a, d, v);
    const unsigned char* in = v.data() + (g->leadPending ? 1 : 0);
    uint32_t inLen = v.dataLen() - (g->leadPending ? 1 : 0);
    if ((rc = compressedData(a, d, v, in, inLen)) != 0) return rc;
  } else if (isData(v.code)) {
    const uint32_t skip = g->leadPending ? 1 : 0;
    if ((rc = ApiWrite(a, v.data() + skip + g->pendingOffset, v.dataLen() - skip - g->pendingOffset, d, v.code,
                       v.length)) != 0)
      return rc;
  } else if (v.code == VB_PartialObjData) {
    g->segRemaining = v.dataLen() - g->pendingOffset;
    if ((rc = ApiWrite(a, v.data() + g->pendingOffset, v.dataLen() - g->pendingOffset, d, v.code, v.length)) != 0)
      return rc;
  }
  // Reached only when the whole verb is delivered; an earlier reset would lose the place where the
  // next call must resume.
  g->leadPending = 0;
  g->pendingCode = g->pendingLength = 0;
  // Here 2200 means that the verb is used up, not that the buffer is full: zqvGetData asks full()
  // whether there is room, and if so reads on with RestoreObj.
  return ZQV_RC_MORE_DATA_PENDING;
}

bool pending(const ApiGetDataInfo* g) { return g->pendingCode != 0; }

// Finds the object in the stream: 0 at its BeginObjData.
int SearchObj(ApiAnchor* a, const zqUint64_t* id) {
  // Verbs of other objects are read and dropped, so the stream moves only forward. Asking for an
  // object that has already gone by reads up to the EndTxn and gives its code, and objects passed
  // on the way cannot be fetched later in this transaction.
  Sess_o* s = a->info->session;
  ApiGetDataInfo* g = a->info->getData;
  for (;;) {
    Verb v;
    int rc = receive(s, &v);
    if (rc != 0) return rc;
    switch (v.code) {
      case VB_BeginObjData:
        if (v.length < kBeginObjDataLen) return RC_PROTOCOL_ERROR;
        if (GetFour(v.buf + 4) == id->hi && GetFour(v.buf + 8) == id->lo) return 0;
        break;
      case VB_Data:
      case VB_ExtendedData:
      case VB_EndObjData:
      case VB_PartialObjData:
        break;
      case VB_Confirm:
        answerConfirm(s);
        break;
      case VB_EndTxn:
        return endOfStream(g, v);
      default:
        return unexpected(v);
    }
  }
}

// The 64-bit offset of a range as the server counts it: past the lead
// byte and the stream header, unless the range is the whole object.
void rangeToNet(unsigned char* at, const zqUint64_t& id, const ApiPartialObjData& r) {
  // A range at offset 100 is sent as 111. The sum is made in 64 bits so that it carries into the
  // high half: offset 0xFFFFFFF8 becomes high 1, low 3. Offset 0 with length 50 is still a range
  // and is sent as 11, while offset 0 with length 0 stays 0.
  SetFour(at, id.hi);
  SetFour(at + 4, id.lo);
  uint64_t offset = (uint64_t{r.offset.hi} << 32) | r.offset.lo;
  const bool whole = offset == 0 && r.length.hi == 0 && r.length.lo == 0;
  if (!whole) offset += kApiStreamPrefixLen;
  SetFour(at + 8, static_cast<uint32_t>(offset >> 32));
  SetFour(at + 12, static_cast<uint32_t>(offset));
  SetFour(at + 16, r.length.hi);
  SetFour(at + 20, r.length.lo);
}

int sendPartial(Sess_o* s, const zqUint64_t* ids, const ApiPartialObjData* ranges, uint32_t count, uint8_t kind,
                uint8_t mountWait, bool probe) {
  verbBuilder_t b;
  cuBeginVerb(&b, s->sessGetBufferP(s), s->scb->verbBufferSize, VB_ObjRtrvPartial, kRtrvFixed);
  b.buf[4] = kind;
  b.buf[5] = mountWait;
  if (unsigned char* at = cuReserveField(&b, kRtrvList, count * kRangeSize)) {
    for (uint32_t i = 0; i < count; ++i) {
      ApiPartialObjData r = ranges[i];
      if (probe) {
        // The lead byte alone: the stored stream's first byte, as it is.
        SetFour(at + i * kRangeSize, ids[i].hi);
        SetFour(at + i * kRangeSize + 4, ids[i].lo);
        // Zeroes both halves of the offset and the high half of the length; the low half is then
        // set to 1. The prefix length is not added, and the caller's own range plays no part in
        // the probe.
        std::memset(at + i * kRangeSize + 8, 0, 12);
        SetFour(at + i * kRangeSize + 20, 1);
      } else {
        rangeToNet(at + i * kRangeSize, ids[i], r);
      }
    }
  }
  return cuSendBuilt(s, &b);
}

// The opposite of rangeToNet's whole: offset 0 with length 0 asks for the entire object, which can
// be expanded from its start and so needs no probe.
bool isRange(const ApiPartialObjData& r) { return r.offset.hi || r.offset.lo || r.length.hi || r.length.lo; }

// The library compresses on its own, so a byte range of a compressed
// object cannot be counted in the stored bytes: the lead bytes of the
// ranged objects are fetched first, in a transaction of their own.
int refuseCompressedRanges(Sess_o* s, const ApiGetList* list, uint8_t kind, uint8_t mountWait) {
  std::vector<zqUint64_t> ids;
  std::vector<ApiPartialObjData> ranges;
  for (uint32_t i = 0; i < list->numObjId; ++i)
    if (isRange(list->partialObjData[i])) {
      ids.push_back(list->objId[i]);
      ranges.push_back(list->partialObjData[i]);
    }
  if (ids.empty()) return 0;
  int rc = cuBeginTxn(s);
  if (rc != 0) return rc;
  if ((rc = sendPartial(s, ids.data(), ranges.data(), static_cast<uint32_t>(ids.size()), kind, mountWait, true)) != 0)
    return rc;
  int verdict = 0;
  for (;;) {
    Verb v;
    if ((rc = receive(s, &v)) != 0) return rc;
    switch (v.code) {
      case VB_PartialObjData:
      case VB_Data:
      case VB_ExtendedData:
        // One byte per object was asked for, so data()[0] is the lead byte. The loop goes on to
        // the EndTxn even after a refusal, because verbs left unread would be taken for the
        // answers of the next transaction.
        if (v.dataLen() > 0 && v.data()[0] != kApiLeadPlain && verdict == 0) verdict = ZQV_RC_PARTIAL_COMPRESSED;
        break;
      case VB_BeginObjData:
      case VB_EndObjData:
        break;
      case VB_Confirm:
        answerConfirm(s);
        break;
      case VB_EndTxn:
        if (verdict) TRACE(TR_API, "zqvBeginGetData: a byte range of an object stored compressed is refused.\n");
        return verdict;
      default:
        return drainWith(s, nullptr, unexpected(v));
    }
  }
}

// Reads one query's answers up to its EndTxn into owners (id -> owner).
int readOwners(Sess_o* s, std::map<uint64_t, std::string>& owners) {
  for (;;) {
    Verb v;
    int rc = receive(s, &v);
    if (rc != 0) return rc;
    if (v.code == VB_EndTxn) return 0;  // an abort here only says nothing matched
    if (v.code == VB_Confirm) {
      answerConfirm(s);
      continue;
    }
    cuQryResp_t r;
    if ((rc = cuParseQryResp(v.buf, v.length, &r)) != 0) return drainWith(s, nullptr, rc);
    std::string owner(reinterpret_cast<const char*>(r.owner.data), r.owner.data ? r.owner.length : 0);
    // The owner arrives in the server's code set and is converted in place, so that checkOwners
    // can compare it with the client's own name.
    Cvt2ClientCS(s->sessGetUint8(s, sfServerCodeSet), reinterpret_cast<unsigned char*>(owner.data()),
                 static_cast<int>(owner.size()));
    owners[(uint64_t{r.objId.hi} << 32) | r.objId.lo] = owner;
  }
}

// A process without privileges may send only its own owner's objects, and
// so may get only those: every object of the list that the node holds
// must belong to that owner (the node's listing tells), else 2019 before
// anything is retrieved. The super-user without a session owner gets any.
int checkOwners(ApiAnchor* a, const ApiGetList* list, uint8_t kind) {
  char ownName[ZQV_NAME_SIZE];
  apiActingOwner(a, ownName);
  // An empty acting owner means no restriction, so the listing queries are skipped.
  if (!ownName[0]) return 0;
  Sess_o* s = a->info->session;
  corrSTable_t* t = a->info->fsTable;
  if (!t) return 0;
  const std::string own = ownName;
  // The listing must come from the node whose objects are retrieved: the query node when one is
  // set, else the session's own.
  const char* node = s->sessGetString(s, sfQueryNode);
  if (!node || !node[0]) node = s->sessGetString(s, sfNodeName);
  std::map<uint64_t, std::string> owners;
  const nfDate plusInfinity = {{0xFF, 0xFF}, 0, 0, 0, 0, 0};
  // Each file space is listed in a transaction of its own, read to its end before the next begins,
  // and the answers gather in one map. The work grows with what the node holds, not with the
  // length of the caller's list.
  for (_CorrSInfo* e = t->ctGetNextItem(t, nullptr); e; e = t->ctGetNextItem(t, e)) {
    fileSpec_t* spec = fmNewFileSpec(t->ctGetFilespaceName(t, e), "*", "/*");
    if (!spec) return RC_NO_MEMORY;
    spec->fsID = t->ctGetfsID(t, e);
    int rc = cuBeginTxn(s);
    if (rc == 0)
      rc = kind == CU_COPY_BACKUP ? cuBackQry(s, node, spec, 0xFF, 0, 0, "*", 0xFF, 0, nullptr)
                                  : cuArchQry(s, node, spec, 0xFF, 0, 0, "*", 0, nullptr, &plusInfinity, nullptr,
                                              &plusInfinity, nullptr);
    fmDeleteFileSpec(spec);
    if (rc == 0) rc = readOwners(s, owners);
    if (rc != 0) return rc;
  }
  for (uint32_t i = 0; i < list->numObjId; ++i) {
    // An id that no listing showed is not judged here; the retrieval itself answers for it.
    auto it = owners.find((uint64_t{list->objId[i].hi} << 32) | list->objId[i].lo);
    if (it != owners.end() && it->second != own) {
      TRACE(TR_API, "zqvBeginGetData: object %lu.%lu belongs to '%s', not to '%s'.\n",
            static_cast<unsigned long>(list->objId[i].hi), static_cast<unsigned long>(list->objId[i].lo),
            it->second.c_str(), own.c_str());
      return ZQV_RC_OWNER_MISMATCH;
    }
  }
  return 0;
}

int ApiObjRtrv(Sess_o* s, const ApiGetList* list, uint8_t kind, uint8_t mountWait) {
  int rc;
  if (list->version == ZQV_GETLIST_PARTIAL_VERSION)
    rc = sendPartial(s, list->objId, list->partialObjData, list->numObjId, kind, mountWait, false);
  else
    rc = cuObjRtrv(s, list->objId, list->numObjId, kind, mountWait);
  if (rc != 0) trNlsLogPrintf(trSrcFile, __LINE__, TR_API, kMsgRtrvFailed, rc);
  return rc;
}

}  // namespace

extern "C" {

void apiFreeGetInfo(ApiAnchor* anchor) {
  ApiGetDataInfo* g = anchor->info->getData;
  if (!g) return;
  releaseExpander(g);
  freeExpansion(g);
  ZQV_FREE(g);
  anchor->info->getData = nullptr;
}

int ApiWrite(ApiAnchor* a, const unsigned char* bytes, uint32_t count, DataBlk* d, uint32_t code, uint32_t length) {
  // Parses the stream while it copies: one type byte per object, then segments, each a header with
  // a 64-bit length followed by that many bytes. Only segment data reaches the caller. The parse
  // state is kept in g, so a header or a segment may be split between chunks. Gives 0 when the
  // chunk is used up, 2200 when the buffer filled first.
  ApiGetDataInfo* g = a->info->getData;
  // Offsets are kept from the start of the chunk this call continues.
  const uint32_t base = g->pendingOffset;
  // Counts type and header bytes as well as data, since pendingOffset is a place in the chunk and
  // not a number of delivered bytes. With 10 bytes of type and header before an object's first
  // data and room for 40 bytes, it becomes 50.
  uint32_t stepped = 0;
  if (!g->structTypeSeen && count > 0) {
    g->structType = bytes[0];
    if (g->structType != kApiStructuredType) {
      TRACE(TR_API, "ApiWrite: unknown structured data type (%d)\n", g->structType);
      return kRcStructTypeUnknown;
    }
    g->structTypeSeen = 1;
    ++bytes, --count, ++stepped;
  }
  if (!g->segHeaderDone && count > 0) {
    uint32_t n = std::min<uint32_t>(count, sizeof g->segAcc - g->segAccCount);
    std::memcpy(g->segAcc + g->segAccCount, bytes, n);
    g->segAccCount = static_cast<uint16_t>(g->segAccCount + n);
    bytes += n, count -= n, stepped += n;
    // The header is split between chunks: the part so far waits in segAcc, and the next call goes
    // on at segAccCount.
    if (g->segAccCount < sizeof g->segAcc) return 0;
    // The segment's length is in header bytes 1 to 8, high half first.
    g->segRemaining = (uint64_t{GetFour(g->segAcc + 1)} << 32) | GetFour(g->segAcc + 5);
    g->segHeaderDone = 1;
    g->segAccCount = 0;
  }
  while (count > 0) {
    // A segment that ends inside the chunk is followed by the next header.
    uint32_t inSeg = static_cast<uint32_t>(std::min<uint64_t>(count, g->segRemaining));
    uint32_t room = d->bufferLen - d->numBytes;
    // Strictly less: data that fits exactly counts as delivered and leaves no pending verb, and
    // RestoreObj notices the full buffer before its next receive.
    if (room < inSeg) {
      std::memcpy(d->bufferPtr + d->numBytes, bytes, room);
      g->pendingOffset = base + stepped + room;
      d->numBytes = d->bufferLen;
      g->pendingCode = code;
      g->pendingLength = length;
      g->segRemaining -= room;
      return ZQV_RC_MORE_DATA_PENDING;
    }
    std::memcpy(d->bufferPtr + d->numBytes, bytes, inSeg);
    d->numBytes += inSeg;
    g->pendingOffset = 0;
    g->expCount = 0;
    g->segRemaining -= inSeg;
    bytes += inSeg, count -= inSeg, stepped += inSeg;
    // With segRemaining 30 and 100 bytes in the chunk, 30 are copied, the next header is taken off
    // behind them, and the loop copies on under the new length.
    if (g->segRemaining == 0) {
      g->segHeaderDone = 0;
      if (count == 0) break;
      // The next segment's header, in the same chunk.
      uint32_t n = std::min<uint32_t>(count, sizeof g->segAcc);
      std::memcpy(g->segAcc, bytes, n);
      g->segAccCount = static_cast<uint16_t>(n);
      bytes += n, count -= n, stepped += n;
      // segHeaderDone is 0 here, so the next call collects the rest of this header before it
      // copies anything.
      if (n < sizeof g->segAcc) return 0;
      g->segRemaining = (uint64_t{GetFour(g->segAcc + 1)} << 32) | GetFour(g->segAcc + 5);
      g->segHeaderDone = 1;
      g->segAccCount = 0;
    }
  }
  return 0;
}

int16_t zqvBeginGetData(uint32_t handle, int mountWait, int getType, ApiGetList* list) {
  static const char kName[] = "zqvBeginGetData";
  if (API_ENTRY("zqvBeginGetData ENTRY: zqvHandle=%u mountWait=%d getType=%d\n", handle, mountWait, getType) != 0)
    return apiExit(kName, RC_NO_MEMORY);
  ApiAnchor* a = nullptr;
  int rc = anFindAnchor(handle, &a);
  if (rc != 0) return apiExit(kName, rc);
  if (!list) return apiExit(kName, ZQV_RC_INVALID_PARM);
  const bool partial = list->version == ZQV_GETLIST_PARTIAL_VERSION;
  if (partial && list->numObjId > ZQV_GETLIST_PARTIAL_MAX) {
    TRACE(TR_API, "zqvBeginGetData: zqvGetListPORVer numObjId (%lu) exceeds the max (%d).\n",
          static_cast<unsigned long>(list->numObjId), ZQV_GETLIST_PARTIAL_MAX);
    return apiExit(kName, ZQV_RC_NUMOBJ_EXCEED);
  }
  if (!partial && list->numObjId > ZQV_GETLIST_MAX) {
    TRACE(TR_API, "zqvBeginGetData: numObjId (%lu) exceeds the max (%d).\n",
          static_cast<unsigned long>(list->numObjId), ZQV_GETLIST_MAX);
    return apiExit(kName, ZQV_RC_NUMOBJ_EXCEED);
  }
  if ((rc = anRunStateMachine(a, API_EV_BEGINGETDATA)) != 0) return apiExit(kName, rc);
  if (Trace[TR_INSTR_API]) trPrintInstrAPI(7);
  Sess_o* s = a->info->session;
  if ((rc = CheckSession(s, 1)) != 0) return apiExit(kName, rc);
  if (list->version < 1 || list->version > ZQV_GETLIST_PARTIAL_VERSION) return apiExit(kName, ZQV_RC_WRONG_VERSION_PARM);
  if (!list->objId || list->numObjId == 0) return apiExit(kName, ZQV_RC_OBJID_NOTFOUND);
  if (partial && !list->partialObjData) return apiExit(kName, ZQV_RC_INVALID_PARM);
  // Every check and the block come before the server's transaction, so
  // that a failure here leaves nothing open there.
  if (partial && !s->sessTestFuncMap(s, kFuncPartialObject)) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_API, kMsgRtrvFailed, ZQV_RC_NO_PARTIAL_SUPPORT);
    return apiExit(kName, ZQV_RC_NO_PARTIAL_SUPPORT);
  }
  apiFreeGetInfo(a);
  // g stays local until the request has been sent, so a failing call leaves getData null. Until
  // then it has neither expander nor buffer, and ZQV_FREE alone is enough.
  auto* g = static_cast<ApiGetDataInfo*>(ZQV_CALLOC(1, static_cast<int>(sizeof(ApiGetDataInfo))));
  if (!g) return apiExit(kName, RC_NO_MEMORY);
  const uint8_t kind = getType == ZQV_GET_BACKUP ? CU_COPY_BACKUP : CU_COPY_ARCHIVE;
  const uint8_t wait = mountWait ? MEDIA_WAIT_YES : MEDIA_WAIT_NO;
  // Both checks run transactions of their own, which must be over before the retrieval's begins.
  // Owners come first, so a list with another owner's object is refused before even a lead byte is
  // fetched.
  if ((rc = checkOwners(a, list, kind)) != 0 ||
      (partial && (rc = refuseCompressedRanges(s, list, kind, wait)) != 0)) {
    ZQV_FREE(g);
    return apiExit(kName, rc);
  }
  if ((rc = cuBeginTxn(s)) != 0) {
    TRACE(TR_API, "zqvBeginRestore: BeginTxn received rc = %d\n", rc);
    ZQV_FREE(g);
    return apiExit(kName, rc);
  }
  if ((rc = ApiObjRtrv(s, list, kind, wait)) != 0) {
    TRACE(TR_API, "zqvBeginGetData: ApiObjRtrv received rc = %d\n", rc);
    // A request that could not be built leaves the transaction to end.
    if (rc > 0 && s->sessIsSignedOn(s)) {
      uint8_t vote = TXN_VOTE_ABORT, reason = TXN_REASON_CLIENT_ABORT;
      cuEndTxn(s, &vote, &reason);
    }
    ZQV_FREE(g);
    return apiExit(kName, rc);
  }
  g->txnOpen = 1;
  g->mountWait = mountWait ? 1 : 0;
  a->info->getData = g;
  // Completes the event that anRunStateMachine raised; the failing returns above leave it
  // incomplete.
  return apiExit(kName, anFinishStateMachine(a));
}

int16_t zqvGetObj(uint32_t handle, zqUint64_t* objId, DataBlk* dataBlk) {
  static const char kName[] = "zqvGetObj";
  if (API_ENTRY("zqvGetObj ENTRY: zqvHandle=%u\n", handle) != 0) return apiExit(kName, RC_NO_MEMORY);
  ApiAnchor* a = nullptr;
  int rc = anFindAnchor(handle, &a);
  if (rc != 0) return apiExit(kName, rc);
  if ((rc = anRunStateMachine(a, API_EV_GETOBJ)) != 0) return apiExit(kName, rc);
  if (Trace[TR_INSTR_API]) trPrintInstrAPI(9);
  if (!objId) return apiExit(kName, ZQV_RC_INVALID_PARM);
  ApiGetDataInfo* g = a->info->getData;
  // After the EndTxn no object can follow, so each further zqvGetObj gives 121 without reading.
  if (!g->txnOpen) return apiExit(kName, RC_FINISHED);
  do {
    rc = SearchObj(a, objId);
  } while (rc == kReasonMountWait && g->mountWait && g->txnOpen);
  if (rc != 0) return apiExit(kName, rc);
  InitGetInfo(g);
  // A found object without a buffer to fill counts as data waiting: zqvGetObj then only positions
  // the stream, and zqvGetData delivers from the first byte.
  int result = ZQV_RC_MORE_DATA_PENDING;
  if (dataBlk) {
    if (dataBlk->version != 1) return apiExit(kName, ZQV_RC_WRONG_VERSION_PARM);
    dataBlk->numBytes = 0;
    if (dataBlk->bufferLen && dataBlk->bufferPtr) {
      do {
        result = RestoreObj(a, dataBlk);
      } while (result == kReasonMountWait && g->mountWait);
    }
  }
  if (result != ZQV_RC_MORE_DATA_PENDING && result != RC_FINISHED) return apiExit(kName, result);
  // Kept so that a later zqvGetData answers 121 at once; reading on would take the next object's
  // verbs.
  if (result == RC_FINISHED) g->objEnded = 1;
  if ((rc = anFinishStateMachine(a)) != 0) return apiExit(kName, rc);
  return apiExit(kName, result);
}

int16_t zqvGetData(uint32_t handle, DataBlk* dataBlk) {
  static const char kName[] = "zqvGetData";
  if (!dataBlk) return apiExit(kName, ZQV_RC_NULL_DATABLKPTR);
  if (dataBlk->version != 1) return apiExit(kName, ZQV_RC_WRONG_VERSION_PARM);
  if (dataBlk->bufferLen == 0) return apiExit(kName, ZQV_RC_ZERO_BUFLEN);
  if (!dataBlk->bufferPtr) return apiExit(kName, ZQV_RC_NULL_BUFPTR);
  dataBlk->numBytes = 0;
  ApiAnchor* a = nullptr;
  int rc = anFindAnchor(handle, &a);
  if (rc != 0) return apiExit(kName, rc);
  if ((rc = anRunStateMachine(a, API_EV_GETDATA)) != 0) return apiExit(kName, rc);
  ApiGetDataInfo* g = a->info->getData;
  int result = ZQV_RC_MORE_DATA_PENDING;
  // The object's end was delivered already: nothing more comes.
  if (g->objEnded) {
    result = RC_FINISHED;
  } else {
    // The leftover comes first, both to keep the byte order and because RestoreObj's receive
    // replaces the verb that it is read from.
    if (pending(g)) result = GetLeftOver(a, dataBlk);
    if (result == ZQV_RC_MORE_DATA_PENDING && !full(dataBlk)) {
      do {
        result = RestoreObj(a, dataBlk);
      } while (result == kReasonMountWait && g->mountWait);
    }
  }
  if (result == RC_FINISHED) g->objEnded = 1;
  TRACE(TR_API_DETAIL, "zqvGetData: DataBlk.numBytes = %lu.\n", static_cast<unsigned long>(dataBlk->numBytes));
  if (result != ZQV_RC_MORE_DATA_PENDING && result != RC_FINISHED) return apiExit(kName, result);
  if ((rc = anFinishStateMachine(a)) != 0) return apiExit(kName, rc);
  return apiExit(kName, result);
}

int16_t zqvEndGetObj(uint32_t handle) {
  static const char kName[] = "zqvEndGetObj";
  if (Trace[TR_INSTR_API]) trPrintInstrAPI(10);
  ApiAnchor* a = nullptr;
  int rc = anFindAnchor(handle, &a);
  if (rc != 0) return apiExit(kName, rc);
  if ((rc = anRunStateMachine(a, API_EV_ENDGETOBJ)) != 0) return apiExit(kName, rc);
  // Only the expansion state and the pending mark go; the transaction stays open. Verbs of this
  // object that were not read remain in the stream, and the search of the next zqvGetObj passes
  // over them.
  if (ApiGetDataInfo* g = a->info->getData) {
    releaseExpander(g);
    freeExpansion(g);
    g->pendingCode = g->pendingLength = 0;
  }
  return apiExit(kName, anFinishStateMachine(a));
}

int16_t zqvEndGetData(uint32_t handle) {
  static const char kName[] = "zqvEndGetData";
  if (Trace[TR_INSTR_API]) trPrintInstrAPI(8);
  ApiAnchor* a = nullptr;
  int rc = anFindAnchor(handle, &a);
  if (rc != 0) return apiExit(kName, rc);
  if ((rc = anRunStateMachine(a, API_EV_ENDGETDATA)) != 0) return apiExit(kName, rc);
  int saved = 0;
  if (ApiGetDataInfo* g = a->info->getData) {
    // An unfinished stream is drained so that the session can begin another transaction; once the
    // EndTxn has been seen there is nothing to drain.
    if (g->txnOpen) saved = cuFlushServerStream(a->info->session);
    apiFreeGetInfo(a);
  }
  // The state is freed and the event completed even when the drain failed; the drain's error then
  // takes precedence in the return value.
  int commit = anFinishStateMachine(a);
  return apiExit(kName, saved != 0 ? saved : commit);
}

}
