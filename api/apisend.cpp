// Sending objects: zqvSendObj, zqvSendData, zqvEndSendObj. The caller's
// bytes go straight into the session's verb buffer (or, compressed,
// through one staging buffer of one verb's data), as the object data
// stream of apidata.h, in data verbs filled as far as their room allows.
#include <algorithm>
#include <cstring>

#include "anchor.h"
#include "apidata.h"
#include "apiowner.h"
#include "apitrace.h"
#include "archiveverbs.h"
#include "backupverbs.h"
#include "clientoptions.h"
#include "confirm.h"
#include "corrstable.h"
#include "datasend.h"
#include "heap.h"
#include "lzw.h"
#include "match.h"
#include "objectname.h"
#include "objname.h"
#include "optobject.h"
#include "policyobject.h"
#include "session.h"
#include "strutil.h"
#include "trace.h"
#include "txnverbs.h"
#include "verbframe.h"

// Sends one object at a time to the server: an insert verb that names and describes it, then its
// data in as many data verbs as needed. zqvSendObj checks the arguments, settles the management
// class, builds the send state in a->info->send and may already send the first data. zqvSendData
// continues from that state, and zqvEndSendObj flushes the compressor and frees it. Each of the
// three must first be admitted by the anchor's state machine. A failure once the insert verb has
// been tried marks the transaction as doomed.
static const char trSrcFile[] = "apisend.cpp";

namespace {

constexpr size_t kFsMax = 1024, kHlMax = 1024, kLlMax = 256, kObjInfoMax = 255, kDescMax = 255, kMcNameMax = 30;
// Values of the session's compression setting: 1 allows compression whatever the client's option
// says, 3 leaves the choice to that option, and any other value means no compression.
constexpr uint8_t kServerCompress = 1, kClientDecides = 3;
constexpr uint32_t kCompressThreshold = 2048;

bool isBackup(int sendType) { return sendType == ZQV_SEND_BACKUP || sendType == ZQV_SEND_BACKUP_MOUNTWAIT; }
bool isArchive(int sendType) { return sendType == ZQV_SEND_ARCHIVE || sendType == ZQV_SEND_ARCHIVE_MOUNTWAIT; }

// A field without a terminator yields its full size instead of being read past its end.
size_t len(const char* field, size_t size) { return strnlen(field, size); }
bool wild(const char* text, size_t n) { return clmAnyWildCards(text, static_cast<int>(n)) != 0; }

const clientOptions* options(ApiAnchor* a) { return optGetOptionP(a->info->options); }

// The verb layout of the session: header length and data room.
struct VerbShape {
  unsigned char* buf;
  uint32_t header;
  // Data bytes that fit after the header; in an object's first verb the lead byte takes one of
  // them.
  uint32_t room;
};

VerbShape shape(Sess_o* s) {
  bool large = s->sessGetBool(s, sfLargeBuffers) != 0;
  return {s->sessGetBufferP(s), large ? VERB_EXT_HDR_LEN : VERB_HDR_LEN, large ? kApiDataMaxLarge : kApiDataMax};
}

// Writes the header of a data verb of dataLen bytes and sends it.
int sendDataVerb(Sess_o* s, const VerbShape& v, uint32_t dataLen) {
  // The length in the header covers the header itself as well as the data.
  cuPutDataHeader(v.buf, dataLen + v.header, v.header == VERB_EXT_HDR_LEN);
  return s->sessSendVerb(s, v.buf);
}

// A keep-alive confirm when the transaction's timer has run out.
int confirmStep(ApiAnchor* a, const char* traceText) {
  ConfirmSettings* c = a->info->txn ? a->info->txn->confirm : nullptr;
  // The timer restarts and the count rises only after a confirm that succeeded; after a failed one
  // both stay as they were and the send stops with its code.
  if (!zqHasTxnConfirmTimerPopped(c)) return 0;
  TRACE(TR_API, "%s", traceText);
  int rc = cuConfirm(a->info->session);
  if (rc != 0) return rc;
  zqIncrNumberOfConfirmsDone(c);
  zqStartTxnConfirmTimer(c);
  return 0;
}

// The 10 bytes after the lead byte.
void putStreamHeader(unsigned char* at) {
  at[0] = kApiStructuredType;
  at[1] = kApiSegmentType;
  std::memset(at + 2, 0xFF, 8);
}

// Each call sends all it was given, the last verb possibly part full, so nothing is held back and
// the flush, with length 0, sends nothing. With a room of 100 bytes the first verb would carry the
// lead byte, 10 header bytes and 89 caller bytes, and later ones 100 each. taken grows only after
// a verb has gone out, so after a failure it tells how far the data got.
int UncompressedObjSend(ApiAnchor* a, const unsigned char* data, uint32_t length, uint32_t* taken) {
  Sess_o* s = a->info->session;
  ApiSendInfo* si = a->info->send;
  const VerbShape v = shape(s);
  *taken = 0;
  while (length > 0) {
    unsigned char* area = v.buf + v.header;
    uint32_t pos = si->leadPending ? 1 : 0;
    bool header = false;
    if (!si->headerWritten) {
      putStreamHeader(area + pos);
      pos += kApiStreamHeaderLen;
      header = true;
    }
    uint32_t n = std::min(v.room - pos, length);
    std::memcpy(area + pos, data, n);
    pos += n;
    if (si->leadPending) area[0] = kApiLeadPlain;
    int rc = confirmStep(a, "UncompressedObjSend: issue cuConfirm.\n");
    if (rc != 0) return rc;
    TRACE(TR_API_DETAIL, "UncompressedObjSend: Sending a %u byte DataVerb.\n", pos + v.header);
    if ((rc = sendDataVerb(s, v, pos)) != 0) return rc;
    // Only a header that went out counts as written.
    if (header) si->headerWritten = 1;
    si->leadPending = 0;
    // Counts the lead byte and stream header too, as pos includes them.
    si->bytesIn += pos;
    *taken += n;
    data += n;
    length -= n;
  }
  return 0;
}

// Fills the staging buffer: the stream header first on the object's
// first call, then caller bytes up to one verb's data.
uint32_t ApiObjRead(ApiSendInfo* si, const unsigned char* src, uint32_t srcLen, uint32_t capacity) {
  uint32_t at = 0;
  if (!si->headerWritten) {
    putStreamHeader(si->staging);
    at = kApiStreamHeaderLen;
    // Set as soon as the header is staged, whereas UncompressedObjSend waits for the send.
    // CompressedObjSend relies on it to tell at the flush whether the object ever had data.
    si->headerWritten = 1;
  }
  uint32_t n = std::min(capacity - at, srcLen);
  if (n) std::memcpy(si->staging + at, src, n);
  // Overwrites what was staged before, so a refill may happen only once the compressor has asked
  // for more input.
  si->stagingLen = at + n;
  si->bytesIn += at + n;
  return n;
}

// Runs at the object's first data, so an object without any never allocates a compressor. Both
// pieces hang on si, where apiFreeSendInfo finds them even if a later step here fails. Lack of
// memory is reported as RC_COMPRESSOR_UNAVAILABLE, while other codes from init pass through.
int makeCompressor(ApiSendInfo* si, uint32_t room) {
  if (!(si->compressor = cmNewCompression())) return RC_COMPRESSOR_UNAVAILABLE;
  int rc = si->compressor->init(si->compressor, CM_LZW_MAX_CMP_BITS);
  if (rc == RC_NO_MEMORY) return RC_COMPRESSOR_UNAVAILABLE;
  if (rc != 0) return rc;
  if (!(si->staging = static_cast<unsigned char*>(ZQV_CALLOC(1, static_cast<int>(room)))))
    return RC_COMPRESSOR_UNAVAILABLE;
  return 0;
}

// The growth rule: compressed bytes (the lead byte counted) may not pass
// the bytes they stand for, unless COMPRESSALWAYS says go on.
int checkGrowth(ApiAnchor* a, uint32_t outLen, bool first) {
  ApiSendInfo* si = a->info->send;
  const bool always = options(a)->compressal != 0;
  if (first && outLen > si->bytesIn) {
    if (!always) {
      TRACE(TR_API, "File grew while compressing BEFORE first buffer sent to server.\n");
      TRACE(TR_API, "COMPRESSALways=NO: return error code\n");
      return RC_COMPRESS_GREW;
    }
    TRACE(TR_API, "COMPRESSALways=YES: Continuing compressed file send\n");
  }
  // The sum takes in the verb about to go. If 100 bytes were read and the first output is 100
  // bytes, the test above lets it pass, but with the lead byte it makes 101 and counts as grown;
  // 99 bytes would still be accepted.
  if (si->bytesOut + outLen + (first ? 1 : 0) > si->bytesIn) {
    if (!always) {
      TRACE(TR_API, "File grew while compressing AFTER data has been sent to server.\n");
      return RC_COMPRESS_GREW;
    }
    // grewTraced keeps this line to one per object, since the condition may hold again for each
    // later verb.
    if (!si->grewTraced) TRACE(TR_API, "COMPRESSALways=YES: Continuing file send\n");
    si->grewTraced = 1;
  }
  return 0;
}

// Compresses from the staging buffer straight into the verb buffer and sends a verb whenever the
// compressor reports its output ready. A call may end with output still unsent, which a later call
// or the flush completes. taken counts bytes as they are staged, so unlike in UncompressedObjSend
// they need not have reached the server yet.
int CompressedObjSend(ApiAnchor* a, const unsigned char* data, uint32_t length, uint32_t* taken) {
  Sess_o* s = a->info->session;
  ApiSendInfo* si = a->info->send;
  const VerbShape v = shape(s);
  *taken = 0;
  const bool flush = data == nullptr;
  // A block of no bytes adds nothing; and an object that was never given
  // any has no data verb at all, not even at its flush.
  if (length == 0 && (!flush || !si->headerWritten)) return 0;
  int rc;
  if (!si->compressor && (rc = makeCompressor(si, v.room)) != 0) return rc;
  // A length of 0 makes the compress call below pass a null input, which tells the compressor that
  // the data has ended.
  if (flush) {
    si->stagingLen = 0;
  } else {
    uint32_t n = ApiObjRead(si, data, length, v.room);
    *taken += n;
    data += n;
    length -= n;
  }
  for (;;) {
    // Until the first verb has gone its first byte is kept for the lead byte.
    unsigned char* to = v.buf + v.header + (si->leadPending ? 1 : 0);
    unsigned room = v.room - (si->leadPending ? 1 : 0);
    unsigned outLen = 0;
    int status = 0;
    // After an output the same staged bytes are offered again; they are replaced only when the
    // compressor asks for input. The output address likewise stays the same until a verb has gone,
    // because leadPending changes only after a send.
    rc = si->compressor->compress(si->compressor, si->stagingLen ? si->staging : nullptr, si->stagingLen, to, room,
                                  &outLen, &status);
    // The normal end of a flush: the loop has sent the remaining output by now.
    if (rc == RC_FINISHED || status == CM_STATUS_DONE) return 0;
    if (rc != 0) return rc;
    if (status == CM_STATUS_NEED_INPUT) {
      if ((rc = confirmStep(a, "CompressedObjSend: issue cuConfirm.\n")) != 0) return rc;
      if (flush) return CM_BAD_STATE;  // asked for more after the end
      if (length == 0) return 0;      // the output so far waits in the verb buffer
      uint32_t n = ApiObjRead(si, data, length, v.room);
      *taken += n;
      data += n;
      length -= n;
      continue;
    }
    if (status != CM_STATUS_OUTPUT_READY) continue;
    if ((rc = confirmStep(a, "CompressedObjSend: issue cuConfirm.\n")) != 0) return rc;
    if (outLen == 0) continue;
    const bool first = si->leadPending != 0;
    // Checked before the send, so a verb that breaks the growth rule never leaves.
    if ((rc = checkGrowth(a, outLen, first)) != 0) return rc;
    uint32_t dataLen = outLen;
    if (first) {
      v.buf[v.header] = kApiLeadLzw;
      dataLen += 1;
    }
    TRACE(TR_API_DETAIL, "CompressedObjSend: Sending a %u byte DataVerb.\n", dataLen + v.header);
    if ((rc = sendDataVerb(s, v, dataLen)) != 0) return rc;
    // Both change only after the verb has gone, so a failed first send still counts as the first.
    si->bytesOut += dataLen;
    si->leadPending = 0;
  }
}

// The data of one call, by the item's compression; data null is the
// final flush.
int apiSendData(ApiAnchor* a, const unsigned char* data, uint32_t length) {
  ApiTxnItem* item = a->info->send->item;
  // Counts this call alone, not the object; it is what the caller finds in numBytes.
  item->bytesTaken = 0;
  if (item->compressType == kApiLeadPlain) return UncompressedObjSend(a, data, length, &item->bytesTaken);
  return CompressedObjSend(a, data, length, &item->bytesTaken);
}

// A null block is accepted and stands for no data. numBytes is cleared as soon as the version is
// known to be right, so a later failure does not leave an old count behind.
int checkDataBlk(DataBlk* d) {
  if (!d) return 0;
  if (d->version != 1) return ZQV_RC_WRONG_VERSION_PARM;
  d->numBytes = 0;
  // A length without a buffer would be read from nowhere.
  if (d->bufferLen && !d->bufferPtr) return ZQV_RC_NULL_BUFPTR;
  return 0;
}

int sendDataOnly(ApiAnchor* a, DataBlk* d) {
  if (!d) return 0;
  int rc = apiSendData(a, reinterpret_cast<const unsigned char*>(d->bufferPtr), d->bufferLen);
  // Set on failure too, so that the caller learns how much was taken before the error.
  d->numBytes = a->info->send->item->bytesTaken;
  return rc;
}

// A failure after the insert verb went to the server leaves part of an
// object in the transaction, which must then not be committed.
void doom(ApiAnchor* a, int rc) {
  // Keeps the first failure; later ones do not replace its code.
  if (rc != 0 && a->info->txn && !a->info->txn->doomed) a->info->txn->doomed = static_cast<uint32_t>(rc);
}

// The order of the checks decides which code a caller with several mistakes gets, and each pointer
// is tested before it is used. Wildcards are refused in the file space and low-level names, and in
// the high-level name unless the option allowWildcardCh is 1.
int ParmSyntaxCheck(const ApiObjectName* n, const ApiObjectAttributes* attr, const char* description, int sendType,
                    const clientOptions* o) {
  if (!n) return ZQV_RC_NULL_OBJNAME;
  size_t fs = len(n->fs, sizeof n->fs), hl = len(n->hl, sizeof n->hl), ll = len(n->ll, sizeof n->ll);
  if (fs > kFsMax) return ZQV_RC_FS_TOOLONG;
  if (wild(n->fs, fs)) return ZQV_RC_WILDCHAR_NOTALLOWED;
  if (hl > kHlMax) return ZQV_RC_HL_TOOLONG;
  if (wild(n->hl, hl) && o->allowWildcardCh != 1) return ZQV_RC_WILDCHAR_NOTALLOWED;
  if (ll > kLlMax) return ZQV_RC_LL_TOOLONG;
  int rc = checkDirDel(n);
  if (rc != 0) return rc;
  if (wild(n->ll, ll)) return ZQV_RC_WILDCHAR_NOTALLOWED;
  if (!attr) return ZQV_RC_NULL_OBJATTRPTR;
  if (attr->version != 1 && attr->version != 2) return ZQV_RC_WRONG_VERSION_PARM;
  if (attr->objInfoLen > kObjInfoMax) return ZQV_RC_OBJINFO_TOOLONG;
  if (attr->objInfoLen && !attr->objInfo) return ZQV_RC_INVALID_PARM;
  if (!isBackup(sendType) && !isArchive(sendType)) return ZQV_RC_INVALID_SENDTYPE;
  if (n->objType != ZQV_OBJ_FILE && n->objType != ZQV_OBJ_DIRECTORY) return ZQV_RC_INVALID_OBJECT_TYPE;
  // Looks at no more than 256 characters, enough to tell a description of 255, which passes, from
  // a longer one.
  if (isArchive(sendType) && description && strnlen(description, kDescMax + 1) > kDescMax) return ZQV_RC_DESC_TOOLONG;
  return 0;
}

// Replaces the binding with the class the caller names, which only version 2 attributes can do; a
// null or empty name keeps the binding as it is. The binding is not touched until the class and
// its copy group for this kind of send have been found, so a refusal leaves it whole.
int CheckMcOverride(ApiAnchor* a, int sendType, const ApiObjectAttributes* attr) {
  if (attr->version != 2 || !attr->mcNameP || !attr->mcNameP[0]) return 0;
  // This limit also protects the copy below: at most 30 characters and the terminator fill name
  // exactly.
  if (strnlen(attr->mcNameP, kMcNameMax + 1) > kMcNameMax) return ZQV_RC_UNKNOWN_MGMT_CLASS;
  char name[kMcNameMax + 1];
  std::memcpy(name, attr->mcNameP, std::strlen(attr->mcNameP) + 1);
  StrUpper(name);
  Sess_o* s = a->info->session;
  PolicyObject* p = s->sessGetPolicy(s);
  const pmMgmtClass* mc = p ? p->psqGetMC(p, name, 0) : nullptr;
  if (!mc) {
    TRACE(TR_API, "Mgmt class (%s) not found\n", name);
    return ZQV_RC_UNKNOWN_MGMT_CLASS;
  }
  ApiBindBlock* b = a->info->bind;
  uint32_t number;
  const char *cgName, *dest;
  if (isBackup(sendType)) {
    if (!mc->backupCG || !mc->backupCG->name) return ZQV_RC_TL_NOBCG;
    number = mc->backupCG->number, cgName = mc->backupCG->name, dest = mc->backupCG->destination;
  } else {
    if (!mc->archiveCG || !mc->archiveCG->name) return ZQV_RC_TL_NOACG;
    number = mc->archiveCG->number, cgName = mc->archiveCG->name, dest = mc->archiveCG->destination;
  }
  // The group is copied into the binding's own store, so the strings there do not point into the
  // policy.
  b->cg = b->cgStore;
  b->cg->number = number;
  strncpy(b->cg->name, cgName, 30);
  // strncpy writes no terminator when the name fills all 30 characters.
  b->cg->name[30] = '\0';
  if (dest) {
    strncpy(b->cg->destination, dest, 30);
    b->cg->destination[30] = '\0';
  }
  b->mcNum = mc->number;
  strncpy(b->mcName, mc->name ? mc->name : "", 30);
  b->mcName[30] = '\0';
  return 0;
}

int InitSendInfo(ApiAnchor* a) {
  // Drops the state of an earlier send that failed and was never ended.
  apiFreeSendInfo(a);
  auto* si = static_cast<ApiSendInfo*>(ZQV_CALLOC(1, static_cast<int>(sizeof(ApiSendInfo))));
  if (!si) return RC_NO_MEMORY;
  // Attached before the item is allocated, so that apiFreeSendInfo can release it if that
  // allocation fails.
  a->info->send = si;
  si->leadPending = 1;
  if (!(si->item = static_cast<ApiTxnItem*>(ZQV_CALLOC(1, static_cast<int>(sizeof(ApiTxnItem)))))) return RC_NO_MEMORY;
  return 0;
}

void ApiAttribToNetRecord(unsigned char* out, const ApiTxnItem* item, uint16_t* length) {
  ApiAttribToNet(out, item->objInfoLen, item->sizeEst.hi, item->sizeEst.lo, length);
  // The buffer in apiSendObj has room for the header and kObjInfoMax bytes, which holds because
  // ParmSyntaxCheck refuses a longer objInfo.
  if (item->objInfoLen) std::memcpy(out + kApiAttribHeaderLen, item->objInfo, item->objInfoLen);
  *length = static_cast<uint16_t>(*length + item->objInfoLen);
}

int apiSendObj(ApiAnchor* a, DataBlk* d) {
  ApiTxnItem* item = a->info->send->item;
  const ApiBindBlock* b = a->info->bind;
  unsigned char attrib[kApiAttribHeaderLen + kObjInfoMax];
  uint16_t attribLen = 0;
  ApiAttribToNetRecord(attrib, item, &attribLen);
  uint8_t objType;
  if (item->type == API_ITEM_BACKFILE || item->type == API_ITEM_ARCHFILE) {
    objType = ZQV_OBJ_FILE;
  } else if (item->type == API_ITEM_BACKDIR || item->type == API_ITEM_ARCHDIR) {
    objType = ZQV_OBJ_DIRECTORY;
    TRACE(TR_API, "zqvSendObj: directory %s%s%s\n", item->spec->fs, item->spec->hl, item->spec->ll);
  } else {
    TRACE(TR_API, "zqvSendObj: invalid TBTxn.type: 0%o\n", item->type);
    // No verb has been tried yet, so the transaction is not doomed here.
    return ZQV_RC_INVALID_OBJECT_TYPE;
  }
  Sess_o* s = a->info->session;
  int rc;
  if (item->type == API_ITEM_ARCHFILE || item->type == API_ITEM_ARCHDIR)
    rc = cuArchIns(s, item->spec, objType, b->mcNum, b->cg->number, item->owner,
                   item->description ? item->description : "", attrib, attribLen, item->sizeEst.hi, item->sizeEst.lo,
                   static_cast<uint8_t>(item->mountWait));
  else
    rc = cuBackIns(s, item->spec, objType, b->mcNum, b->cg->number, item->owner, attrib, attribLen, item->sizeEst.hi,
                   item->sizeEst.lo, static_cast<uint8_t>(item->mountWait));
  if (rc != 0) {
    doom(a, rc);  // the server may hold part of the verb
    return rc;
  }
  item->bytesTaken = 0;
  // With a size estimate of 0 the block's data is not sent in this call, and bytesTaken stays 0 to
  // tell the caller so.
  if ((item->sizeEst.hi == 0 && item->sizeEst.lo == 0) || !d || d->bufferLen == 0) return 0;
  rc = apiSendData(a, reinterpret_cast<const unsigned char*>(d->bufferPtr), d->bufferLen);
  doom(a, rc);
  return rc;
}

// Admission, the item and the compression and mount-wait choices.
int apiBackArchObj(ApiAnchor* a, uint16_t type, const ApiObjectAttributes* attr, uint8_t objType, DataBlk* d,
                   int sendType, const char* description) {
  const bool isFile = objType == ZQV_OBJ_FILE;
  const bool archive = type == API_ITEM_ARCHFILE || type == API_ITEM_ARCHDIR;
  const ApiBindBlock* b = a->info->bind;
  // A binding without the copy group the send needs cannot be sent.
  if (!b->cg) return archive ? ZQV_RC_OBJ_NOACG : ZQV_RC_OBJ_NOBCG;
  uint64_t figure = 0;
  // The size that decides on compression. A backup file with a nonzero low estimate gets 2049,
  // just above the threshold, and one with 0 gets 10. An archive file uses its low estimate plus
  // 10, so 2038 stays plain and 2039 may be compressed. A directory keeps 0 and is never
  // compressed.
  if (isFile) figure = archive ? uint64_t{attr->sizeEst.lo} + 10 : (attr->sizeEst.lo == 0 ? 10 : 2049);
  int rc = apiAdmitObject(a, isFile);
  if (rc != 0) return rc;
  ApiTxnItem* item = a->info->send->item;
  item->type = type;
  item->objType = objType;
  std::memcpy(item->owner, attr->owner, sizeof item->owner);
  // An owner that fills the whole field loses its last character to the terminator.
  item->owner[sizeof item->owner - 1] = '\0';
  item->sizeEst = attr->sizeEst;
  item->objCompressed = attr->objCompressed;
  item->objInfoLen = attr->objInfoLen;
  // Only borrowed from the caller; ProcessObj clears the pointer before it returns.
  item->objInfo = attr->objInfo;
  if (archive) {
    // A copy owned by the item and freed by apiFreeSendInfo.
    if (!(item->description = ZQV_STRDUP(description ? description : ""))) return RC_NO_MEMORY;
  }
  const clientOptions* o = options(a);
  // Only the plain send types combined with the tapePrompt option give MEDIA_WAIT_NO; the two
  // MOUNTWAIT types always wait.
  item->mountWait =
      (sendType == ZQV_SEND_BACKUP || sendType == ZQV_SEND_ARCHIVE) && o->tapePrompt ? MEDIA_WAIT_NO : MEDIA_WAIT_YES;
  Sess_o* s = a->info->session;
  const uint8_t server = s->sessGetUint8(s, sfCompression);
  const bool allowed = server == kServerCompress || (server == kClientDecides && o->compression);
  // Fixed for the whole object, as apiSendData goes by it in each later call. Data the caller has
  // already compressed goes out plain.
  item->compressType = attr->objCompressed == 0 && figure > kCompressThreshold && allowed ? kApiLeadLzw : kApiLeadPlain;
  if ((rc = apiSendObj(a, d)) != 0) return rc;
  if (d) d->numBytes = item->bytesTaken;
  if (isFile && (rc = apiNoteDestination(a)) != 0) return rc;
  return 0;
}

int ProcessObj(ApiAnchor* a, ApiObjectName* n, int sendType, void* sendBuff, ApiObjectAttributes* attr, DataBlk* d) {
  int rc = apiClaimOwner(a, attr->owner);
  if (rc != 0) return rc;
  corrSTable_t* t = a->info->fsTable;
  // An object can be sent only into a file space that the session's table knows, since the table
  // also supplies the fsID for the insert verb.
  if (!n->fs[0] || !t || !t->ctFindItem(t, 0, n->fs)) return ZQV_RC_FS_NOT_REGISTERED;
  const char* description = nullptr;
  if (isArchive(sendType)) {
    auto* ab = static_cast<ApiArchiveSendBlock*>(sendBuff);
    if (!ab) return ZQV_RC_INVALID_PARM;
    if (ab->version != 1) return ZQV_RC_WRONG_VERSION_PARM;
    description = ab->description;
  }
  ApiTxnItem* item = a->info->send->item;
  if (!(item->spec = fmNewFileSpec(n->fs, n->hl, n->ll))) return RC_NO_MEMORY;
  item->spec->fsID = t->ctGetfsID(t, t->ctFindItem(t, 0, n->fs));
  const bool file = n->objType == ZQV_OBJ_FILE;
  uint16_t type = isBackup(sendType) ? (file ? API_ITEM_BACKFILE : API_ITEM_BACKDIR)
                                     : (file ? API_ITEM_ARCHFILE : API_ITEM_ARCHDIR);
  rc = apiBackArchObj(a, type, attr, n->objType, d, sendType, description);
  // The insert verb has been built by now, so the spec goes on success and failure alike. Clearing
  // the pointer keeps apiFreeSendInfo from freeing it a second time.
  fmDeleteFileSpec(item->spec);
  item->spec = nullptr;
  item->objInfo = nullptr;
  if (rc != 0)
    TRACE(TR_API, "Error %d from ProcessObj of %s file '%s%s%s'\n", rc, isBackup(sendType) ? "Backup" : "Archive",
          n->fs, n->hl, n->ll);
  return rc;
}

}  // namespace

extern "C" {

// Gives other code the same argument check that zqvSendObj makes, without sending or changing the
// state.
int apiSendParmCheck(ApiAnchor* a, const ApiObjectName* n, const ApiObjectAttributes* attr, const char* description,
                     int sendType) {
  return ParmSyntaxCheck(n, attr, description, sendType, options(a));
}

// Fills the fixed part of the attribute record at set offsets, the last two bytes starting at 18.
// The length returned covers this part alone; ApiAttribToNetRecord appends the object info and
// adds its size.
void ApiAttribToNet(unsigned char* out, uint16_t objInfoLen, uint32_t sizeHigh, uint32_t sizeLow, uint16_t* length) {
  out[0] = 5;
  out[1] = 5;
  out[2] = kApiAttribHeaderLen;
  SetTwo(out + 3, objInfoLen);
  out[5] = 12;
  out[6] = 0xFF;
  out[7] = 2;
  SetFour(out + 8, sizeHigh);
  SetFour(out + 12, sizeLow);
  SetTwo(out + 16, 1);
  SetTwo(out + 18, 0);
  *length = kApiAttribHeaderLen;
}

// Copes with a state that was only partly built and with none at all, so it can be called after a
// failure at any step. Clearing the anchor's pointer makes a repeated call do nothing.
void apiFreeSendInfo(ApiAnchor* anchor) {
  ApiSendInfo* si = anchor->info->send;
  if (!si) return;
  if (si->staging) ZQV_FREE(si->staging);
  if (si->compressor) cmDeleteCompression(si->compressor);
  if (ApiTxnItem* item = si->item) {
    if (item->description) ZQV_FREE(item->description);
    if (item->spec) fmDeleteFileSpec(item->spec);
    ZQV_FREE(item);
  }
  ZQV_FREE(si);
  anchor->info->send = nullptr;
}

int16_t zqvSendObj(uint32_t handle, int sendType, void* sendBuff, ApiObjectName* name,
                   ApiObjectAttributes* attributes, DataBlk* dataBlk) {
  static const char kName[] = "zqvSendObj";
  if (API_ENTRY("zqvSendObj ENTRY: zqvHandle=%u sendType=%d\n", handle, sendType) != 0)
    return apiExit(kName, RC_NO_MEMORY);
  // Comes before the handle is looked up, so numBytes is cleared even when the handle turns out to
  // be unknown.
  int rc = checkDataBlk(dataBlk);
  if (rc != 0) return apiExit(kName, rc);
  ApiAnchor* a = nullptr;
  if ((rc = anFindAnchor(handle, &a)) != 0) return apiExit(kName, rc);
  const char* description = nullptr;
  if (isArchive(sendType) && sendBuff) description = static_cast<ApiArchiveSendBlock*>(sendBuff)->description;
  if ((rc = ParmSyntaxCheck(name, attributes, description, sendType, options(a))) != 0) return apiExit(kName, rc);
  // Follows the argument checks, so a call with wrong arguments is turned away before the state
  // machine sees it.
  if ((rc = anRunStateMachine(a, API_EV_SENDOBJ)) != 0) return apiExit(kName, rc);
  if (Trace[TR_INSTR_API]) trPrintInstrAPI(3);
  if ((rc = IsBindMcDone(a, name)) != 0) return apiExit(kName, rc);
  // Must follow IsBindMcDone, because it overwrites the binding which that call has confirmed.
  if ((rc = CheckMcOverride(a, sendType, attributes)) != 0) return apiExit(kName, rc);
  if ((rc = InitSendInfo(a)) != 0) return apiExit(kName, rc);
  TRACE(TR_API, "zqvSendObj: mcName = %s.\n", a->info->bind->mcName);
  if (dataBlk) TRACE(TR_API, "zqvSendObj: dataBlk length = %u.\n", dataBlk->bufferLen);
  if ((rc = ProcessObj(a, name, sendType, sendBuff, attributes, dataBlk)) != 0) return apiExit(kName, rc);
  return apiExit(kName, anFinishStateMachine(a));
}

// Passes one more block of the object that zqvSendObj began; a null block sends nothing and still
// goes through the state machine.
int16_t zqvSendData(uint32_t handle, DataBlk* dataBlk) {
  static const char kName[] = "zqvSendData";
  if (Trace[TR_API_DETAIL])
    trPrintf(trSrcFile, __LINE__, "zqvSendData ENTRY: zqvHandle=%u\n", handle);
  int rc = checkDataBlk(dataBlk);
  if (rc != 0) return apiExit(kName, rc);
  ApiAnchor* a = nullptr;
  if ((rc = anFindAnchor(handle, &a)) != 0) return apiExit(kName, rc);
  if ((rc = anRunStateMachine(a, API_EV_SENDDATA)) != 0) return apiExit(kName, rc);
  if (dataBlk) TRACE(TR_API_DETAIL, "zqvSendData: dataBlk length = %u.\n", dataBlk->bufferLen);
  if ((rc = sendDataOnly(a, dataBlk)) != 0) {
    // The object's insert verb went out earlier, so a failure here leaves it incomplete on the
    // server.
    doom(a, rc);
    return apiExit(kName, rc);
  }
  return apiExit(kName, anFinishStateMachine(a));
}

int16_t zqvEndSendObj(uint32_t handle) {
  static const char kName[] = "zqvEndSendObj";
  if (Trace[TR_INSTR_API]) trPrintInstrAPI(4);
  if (API_ENTRY("zqvEndSendObj ENTRY: zqvHandle=%u\n", handle) != 0) return apiExit(kName, RC_NO_MEMORY);
  ApiAnchor* a = nullptr;
  int rc = anFindAnchor(handle, &a);
  if (rc != 0) return apiExit(kName, rc);
  if ((rc = anRunStateMachine(a, API_EV_ENDSENDOBJ)) != 0) return apiExit(kName, rc);
  // Counted before the flush, so an object whose flush fails is included.
  if (a->info->txn) a->info->txn->objCount++;
  int saved = 0;
  // For a plain object the flush sends nothing, since UncompressedObjSend holds no data back.
  if (a->info->send && a->info->send->item) {
    // The flush: what the compressor still holds, and its end.
    saved = apiSendData(a, nullptr, 0);
    doom(a, saved);
  }
  apiFreeSendInfo(a);
  // Runs even after a failed flush, unlike in the other two calls, where an error returns before
  // it. The flush's code then takes precedence over this one.
  int commit = anFinishStateMachine(a);
  if (saved != 0) {
    TRACE(TR_API, "zqvEndSendObj: saverc = %d\n", saved);
    return apiExit(kName, saved);
  }
  return apiExit(kName, commit);
}

}
