// Builders and readers of the restore and retrieve verbs, and the drains.
#include "restoreverbs.h"

#include <cstring>

#include "backupverbs.h"
#include "objectname.h"
#include "objverbs.h"
#include "switchprocess.h"
#include "txnverbs.h"
#include "verbstring.h"

// Builds and sends the requests that retrieve objects by identifier, start a no-query restore, ask
// for restartable restores and cancel one, and reads the answers about restartable restores. The
// builders share one pattern: begin a verb with its fixed length, write the fixed part by offset,
// append the variable data, then send. A build failure is kept in the builder, so the steps
// between need no checks of their own. The cancel request runs a whole transaction itself, from
// BeginTxn to the server's EndTxn. Two drain loops read and discard what the server still sends
// when a restore is abandoned, answering the verbs that wait for a reply.
static const char trSrcFile[] = "restoreverbs.cpp";

using objverbs::codeSet;
using objverbs::trueFalse;

namespace {

// Offsets count from the first header byte, and the Fixed values are where the variable data
// begins. CancelRestore has no variable data, so kCrLen is its whole length.
enum : uint32_t {
  kRtrvCopyType = 4, kRtrvMediaWait = 5, kRtrvIds = 6, kRtrvFixed = 10, kIdSize = 8,
  kNqrNode = 4, kNqrFsId = 8, kNqrType = 12, kNqrOwner = 13, kNqrDate = 17, kNqrInactive = 25,
  kNqrMountPrompt = 27, kNqrEntries = 28, kNqrEntryAt = 30, kNqrByte32 = 32, kNqrRestart = 33,
  kNqrTxnLimit = 34, kNqrConfirmSize = 38, kNqrBlock = 42, kNqrFixed = 58,
  kRqNode = 4, kRqOwner = 8, kRqFixed = 20,
  kRrNode = 4, kRrType = 12, kRrOwner = 13, kRrDate = 17, kRrSecondDate = 24, kRrBytes = 31,
  kRrByte32 = 39, kRrTxnLimit = 41, kRrConfirmSize = 45, kRrBlock = 49, kRrNumber = 53, kRrFixed = 65,
  kCrNumber = 4, kCrDate = 8, kCrLen = 26,
};

constexpr uint8_t kNqrConstant32 = 2;  // the request's byte 32, always 2
constexpr uint8_t kStop = 2;           // the drains' answer to everything

// Keeps the first failure, so a later one cannot hide the cause.
void failBuild(verbBuilder_t* b, int rc) {
  if (b->rc == 0) b->rc = rc;
}

// The name entry of a no-query request: each name as a u16 length and its
// bytes. The high-level pattern ends with the delimiter unless it ends
// with "*" already; the low-level one loses its leading delimiter.
void addNameEntry(verbBuilder_t* b, const fileSpec_t* spec) {
  const char* hl = spec->hl ? spec->hl : "";
  const char* ll = spec->ll ? spec->ll : "";
  char delimiter = spec->dirDelimiter;
  size_t hlLen = std::strlen(hl);
  bool addDelimiter = hlLen == 0 || hl[hlLen - 1] != '*';
  // Only one leading delimiter is dropped: "/a*" is sent as "a*".
  if (*ll == delimiter) ++ll;
  size_t llLen = std::strlen(ll);
  size_t hlField = hlLen + (addDelimiter ? 1 : 0);
  // Both lengths and the entry's offset are stored in two bytes, so each is checked before it is
  // narrowed.
  if (hlField > VERB_MAX_FIELD || llLen > VERB_MAX_FIELD || b->varLen > VERB_MAX_FIELD) {
    failBuild(b, RC_VERB_TOO_LONG);
    return;
  }
  // Taken before the reservation, so it is the offset at which this entry starts, behind the node
  // and owner already added.
  uint32_t at = b->varLen;
  // For "/home" and "/a*" this reserves 2 + 6 + 2 + 2 = 12 bytes: a count of 6 with "/home/", then
  // a count of 2 with "a*".
  unsigned char* p = cuReserveData(b, static_cast<uint32_t>(2 + hlField + 2 + llLen));
  if (!p) return;
  SetTwo(b->buf + kNqrEntryAt, at);
  SetTwo(p, static_cast<unsigned>(hlField));
  std::memcpy(p + 2, hl, hlLen);
  if (addDelimiter) p[2 + hlLen] = static_cast<unsigned char>(delimiter);
  // The length is passed explicitly because the field has no terminator; the count of the next
  // name follows directly.
  EncodePattern(reinterpret_cast<char*>(p + 2), static_cast<int>(hlField));
  unsigned char* q = p + 2 + hlField;
  SetTwo(q, static_cast<unsigned>(llLen));
  std::memcpy(q + 2, ll, llLen);
  EncodePattern(reinterpret_cast<char*>(q + 2), static_cast<int>(llLen));
}

}  // namespace

extern "C" {

const char* cuCopyTypeName(int copyType) {
  switch (copyType) {
    case CU_COPY_ALL: return "ALL";
    case CU_COPY_ARCHIVE: return "ARCHIVE";
    case CU_COPY_BACKUP: return "BACKUP";
    case CU_COPY_ANYMATCH: return "ANYMATCH";
    case CU_COPY_DISASTER: return "DISASTERBACKUP";
    default: return "???";
  }
}

// Sends the identifiers in the caller's order, eight bytes each, as one variable field.
int cuObjRtrv(Sess_o* s, const zqUint64_t* ids, uint32_t count, uint8_t copyType, uint8_t mediaWait) {
  if (count == 0 || !ids) return RC_UNEXPECTED;  // a request for nothing is the caller's fault
  if (Trace[TR_VERBINFO]) {
    trNlsPrintf(trSrcFile, __LINE__, 20127, static_cast<unsigned long>(count), cuCopyTypeName(copyType),
                trueFalse(mediaWait == MEDIA_WAIT_YES));
    for (uint32_t i = 0; i < count; ++i)
      trNlsPrintf(trSrcFile, __LINE__, 20128, static_cast<unsigned long>(ids[i].hi),
                  static_cast<unsigned long>(ids[i].lo));
  }
  verbBuilder_t b;
  objverbs::begin(s, &b, VB_ObjRtrv, kRtrvFixed);
  b.buf[kRtrvCopyType] = copyType;
  b.buf[kRtrvMediaWait] = mediaWait;
  // Computed in 64 bits: 536870912 identifiers times 8 is 4294967296, which would wrap to 0 in 32
  // bits and pass the length check.
  uint64_t bytes = uint64_t{count} * kIdSize;
  if (bytes > VERB_MAX_FIELD) {
    failBuild(&b, RC_VERB_TOO_LONG);
  } else if (unsigned char* at = cuReserveField(&b, kRtrvIds, static_cast<uint32_t>(bytes))) {
    for (uint32_t i = 0; i < count; ++i) SetEight(at + i * kIdSize, ids[i]);
  }
  return objverbs::send(s, &b, trSrcFile, __LINE__, 20129);
}

int cuNoQryRestore(Sess_o* s, const fileSpec_t* spec, const char* node, const char* owner,
                   const cuNqrParams_t* params, uint8_t restart, const unsigned char* block,
                   uint32_t blockLength, const nfDate* date) {
  // A null block is accepted only with length 0; these checks run before anything is built or
  // sent.
  if (!spec || !objverbs::present(spec->fsID) || !params || (blockLength && !block)) return RC_UNEXPECTED;
  if (Trace[TR_VERBINFO])
    trNlsPrintf(trSrcFile, __LINE__, 22180, cuCopyTypeName(CU_COPY_BACKUP), static_cast<int>(params->objType),
                trueFalse(params->mountPrompt == CU_MOUNT_PROMPT), trueFalse(restart == 1));
  int cs = codeSet(s);
  verbBuilder_t b;
  objverbs::begin(s, &b, VB_NoQueryRestore, kNqrFixed);
  // The fixed part is written through this pointer between the calls that append variable data.
  // That data ends up in call order: node, owner, name entry, block.
  unsigned char* v = b.buf;
  cuAddText(&b, kNqrNode, node, -1, cs, CU_TEXT_UPPER);
  SetFour(v + kNqrFsId, spec->fsID);
  v[kNqrType] = params->objType;
  cuAddText(&b, kNqrOwner, objverbs::ownerPattern(owner), -1, cs, CU_TEXT_PATTERN);
  objverbs::putDate(v + kNqrDate, date);
  v[kNqrInactive] = params->inactive;
  v[kNqrMountPrompt] = params->mountPrompt;
  // Must match the number of addNameEntry calls, which is one.
  SetTwo(v + kNqrEntries, 1);
  addNameEntry(&b, spec);
  v[kNqrByte32] = kNqrConstant32;
  v[kNqrRestart] = restart;
  SetFour(v + kNqrTxnLimit, params->txnByteLimit);
  SetFour(v + kNqrConfirmSize, params->confirmFileSize);
  cuAddField(&b, kNqrBlock, block, blockLength);
  return objverbs::send(s, &b, trSrcFile, __LINE__, 22181);
}

int cuRestQry(Sess_o* s, const char* node, const char* owner) {
  int cs = codeSet(s);
  verbBuilder_t b;
  objverbs::begin(s, &b, VB_RestoreQry, kRqFixed);
  cuAddText(&b, kRqNode, node, -1, cs, CU_TEXT_UPPER);
  cuAddText(&b, kRqOwner, objverbs::ownerPattern(owner), -1, cs, CU_TEXT_PATTERN);
  return objverbs::send(s, &b, trSrcFile, __LINE__, 22227);
}

// Takes the code set as an argument and needs no session. On failure node or owner may already be
// written, but request, block and blockLength are still untouched.
int cuParseRestQryResp(const unsigned char* verb, uint32_t length, int cs, char* node, size_t nodeSize,
                       char* owner, size_t ownerSize, cuRestQryResp_t* request, const unsigned char** block,
                       uint32_t* blockLength) {
  verbView_t v;
  const unsigned char* field = nullptr;
  uint32_t n = 0, blockLen = 0;
  const unsigned char* blockAt = nullptr;
  // Once this succeeds the whole fixed part is present, so the direct reads below need no checks;
  // the last one ends at 53 + 4 = 57 of 65 bytes.
  if (objverbs::openResponse(verb, length, VB_RestoreQryResp, kRrFixed, &v) != 0) return RC_PROTOCOL_ERROR;
  // Every pair is checked, whether or not its field is wanted.
  if (cuGetField(&v, kRrNode, &field, &n) != 0 || cuGetField(&v, kRrOwner, &field, &n) != 0 ||
      cuGetField(&v, kRrBlock, &blockAt, &blockLen) != 0)
    return RC_PROTOCOL_ERROR;
  if (node && cuGetText(&v, kRrNode, cs, node, nodeSize, 0) != 0) return RC_PROTOCOL_ERROR;
  if (owner) {
    if (cuGetText(&v, kRrOwner, cs, owner, ownerSize, 0) != 0) return RC_PROTOCOL_ERROR;
    // The server's match-any byte becomes the "*" a caller would write, replacing the whole owner.
    // The cast matters where char is signed, since a byte above 127 would otherwise compare as
    // negative.
    if (static_cast<unsigned char>(owner[0]) == CU_MATCH_ANY) std::strcpy(owner, "*");
  }
  if (request) {
    *request = cuRestQryResp_t{};
    request->objType = verb[kRrType];
    request->date = objverbs::getDate(verb + kRrDate);
    request->secondDate = objverbs::getDate(verb + kRrSecondDate);
    std::memcpy(request->bytes24to27, verb + kRrBytes, sizeof request->bytes24to27);
    request->byte32 = verb[kRrByte32];
    request->txnByteLimit = GetFour(verb + kRrTxnLimit);
    request->confirmFileSize = GetFour(verb + kRrConfirmSize);
    request->restoreNumber = GetFour(verb + kRrNumber);
  }
  // Points into the verb itself; nothing is copied, so the block lasts only as long as that
  // buffer's contents.
  if (block) *block = blockAt;
  if (blockLength) *blockLength = blockLen;
  return 0;
}

int cuGetRestQryResp(Sess_o* s, char* node, size_t nodeSize, char* owner, size_t ownerSize,
                     cuRestQryResp_t* request, const unsigned char** block, uint32_t* blockLength) {
  // Cleared first, so the block reads as empty at the end of the stream and after any failure.
  if (block) *block = nullptr;
  if (blockLength) *blockLength = 0;
  verbHeader_t h{};
  const unsigned char* buf = nullptr;
  int rc = objverbs::receive(s, &buf, &h);
  if (rc != 0) return rc;
  // An EndTxn here means the server has no further restore to report; otherwise each call returns
  // one.
  if (h.code == VB_EndTxn) return objverbs::endOfStream(buf, trSrcFile, __LINE__, 20120, RC_FINISHED);
  if (h.code != VB_RestoreQryResp) return objverbs::outOfSequence(trSrcFile, __LINE__, 20732, buf, h.code);
  if (cuParseRestQryResp(buf, h.length, codeSet(s), node, nodeSize, owner, ownerSize, request, block,
                         blockLength) != 0)
    return objverbs::malformed(trSrcFile, __LINE__, "cuGetRestQryResp", buf, h.code);
  return 0;
}

int cuCancelRestore(Sess_o* s, uint32_t restoreNumber, const nfDate* date) {
  // Built first: BeginTxn's own buffer leaves it alone.
  verbBuilder_t b;
  // Unlike the other builders, this one leaves sending to a separate step, because BeginTxn has to
  // go out first.
  objverbs::begin(s, &b, VB_CancelRestore, kCrLen);
  SetFour(b.buf + kCrNumber, restoreNumber);
  objverbs::putDate(b.buf + kCrDate, date);
  int rc = cuBeginTxn(s);
  if (rc != 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_VERBINFO, "cuCancelRestore: Received rc: %d from cuBeginTxn\n", rc);
    return rc;
  }
  rc = cuSendBuilt(s, &b);
  if (rc != 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_VERBINFO,
                "cuCancelRestore: Received rc: %d trying to send CancelRestoreVerb\n", rc);
    return rc;
  }
  uint8_t vote = 0, reason = 0;
  // A return of 0 only says that the EndTxn was read. Whether the server accepted the cancel lies
  // in vote and reason, which the last line turns into the result.
  rc = cuGetEndTxn(s, &vote, &reason);
  if (rc != 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_VERBINFO,
                "cuCancelRestore: Received rc: %d trying to read a EndTxn verb\n", rc);
    return rc;
  }
  return cuTxnVerdict(vote, reason);
}

// Drains an ordinary stream up to its EndTxn, so the next request does not read leftovers as its
// own answer. Returns 0 even when that EndTxn reports an abort, since its contents are not
// examined.
int cuFlushServerStream(Sess_o* s) {
  if (Trace[TR_SESSION]) trNlsPrintf(trSrcFile, __LINE__, 20145, "cuFlushServerStream");
  for (;;) {
    uint32_t code = 0;
    // No buffer is passed because only the code is needed to decide on an answer.
    int rc = cuReceive(s, nullptr, 0, &code);
    if (rc != 0) return rc;
    // rc is assigned only for a Confirm; for any other verb the second half is not evaluated.
    if (code == VB_Confirm && (rc = cuConfirmResp(s, kStop)) != 0) return rc;
    SwitchProcess(0);
    if (code == VB_EndTxn) return 0;
  }
}

// Drains a no-query restore, which can span several transactions. An EndTxn is therefore answered
// with an abort vote and reading goes on; only EndNoQueryRestore ends the loop. For example
// Confirm, EndTxn, EndNoQueryRestore draws a stop, an abort vote and then the return of 0.
int cuFlushServer(Sess_o* s) {
  if (Trace[TR_SESSION]) trNlsPrintf(trSrcFile, __LINE__, 20145, "cuFlushServer");
  for (;;) {
    uint32_t code = 0;
    int rc = cuReceive(s, nullptr, 0, &code);
    if (rc != 0) return rc;
    if (code == VB_Confirm)
      rc = cuConfirmRespNum(s, kStop, 0);
    else if (code == VB_MediaMount && s->sessGetBool(s, sfMediaWait))
      rc = cuMediaMountResp(s, kStop);
    else if (code == VB_EndTxn)
      rc = cuEndTxnResp(s, TXN_VOTE_ABORT, 0);
    // Covers all three replies; for a verb that needs none, rc is still 0 from the receive.
    if (rc != 0) return rc;
    SwitchProcess(0);
    if (code == VB_EndNoQueryRestore) return 0;
  }
}

}
