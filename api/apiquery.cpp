// Queries of the interface library: archive copies, backup versions,
// active backup versions of a file space and file spaces, each answered by
// the server as a stream of responses inside one server transaction.
//
// The stream is finished only when it has ended (121), the server ended it
// with an abort vote, or the session itself failed; after any other error
// (a caller's buffer, a malformed answer) the rest of the stream is still
// on the wire, and zqvEndQuery drains it so that the next exchange does
// not meet stale answers.
//
// zqvDeleteObj deletes what these list; a process without privileges only
// what they listed as its own owner's (apiowner.h).
#include <cctype>
#include <cstring>
#include <ctime>

#include "anchor.h"
#include "apidata.h"
#include "apifs.h"
#include "apiowner.h"
#include "apiqresp.h"
#include "apirc.h"
#include "apisetup.h"
#include "apitext.h"
#include "apitrace.h"
#include "archiveverbs.h"
#include "backupverbs.h"
#include "clientoptions.h"
#include "corrstable.h"
#include "date.h"
#include "heap.h"
#include "objectname.h"
#include "objname.h"
#include "optobject.h"
#include "policyobject.h"
#include "restoreverbs.h"
#include "sesscheck.h"
#include "session.h"
#include "trace.h"
#include "txnverbs.h"

// Runs queries as a cycle of begin, repeated next and end, and deletes listed objects. The begin
// call validates the caller's block and sends a request, or for management classes prepares a walk
// through the session's policy; each next call then fills one record, and the end call drains what
// was not read. The calls share an ApiQueryInfo hung on the handle: queryType picks the record
// reader and finished says whether answers may still be on the wire. Each entry point passes
// apiOpenCall before touching the handle's data and, when its work succeeds, ends through
// anFinishStateMachine.
static const char trSrcFile[] = "apiquery.cpp";

// One record per handle, allocated by the first query and reused by later ones until
// apiFreeQueryInfo releases it.
struct ApiQueryInfo {
  uint32_t queryType;
  // While this is 0, zqvEndQuery flushes the server's stream.
  uint32_t finished;
  // Kept because the active-backup answers do not name their file space or type; nextRecord copies
  // both into each record.
  char activeFs[ZQV_FSNAME_SIZE];  // an active-backup query's file space and type
  uint8_t activeType;
  uint32_t activeFsID;
  // Owned here; replaced by the next archive or backup query and released by apiFreeQueryInfo.
  fileSpec_t* spec;
  // Only borrowed: it is reset to null for a new query and is not released with this record.
  ApiOwnerBook* book;  // where the owners of listed objects go; none: not needed
  // A class query's place, answered from the session's policy set.
  uint32_t mcDetail;
  uint32_t mcDone;
  // Upper-cased name of the one class wanted; empty means that mcList is walked instead.
  char mcName[32];
  // The array ends with a null entry and is freed here, but the names it points to are not.
  char** mcList;  // every class, when none was named
  uint16_t mcIndex;
};

namespace {

const char* kindName(int type) {
  switch (type) {
    case ZQV_QRY_ARCHIVE: return "Archive";
    case ZQV_QRY_BACKUP: return "Backup";
    case ZQV_QRY_BACKUP_ACTIVE: return "Active Backup";
    case ZQV_QRY_FILESPACE: return "Filespace";
    case ZQV_QRY_MGMTCLASS: return "Mgmt Class";
    default: return "???";
  }
}

bool validType(uint8_t t) { return t == ZQV_OBJ_FILE || t == ZQV_OBJ_DIRECTORY || t == ZQV_OBJ_ANY; }

const clientOptions* options(ApiAnchor* a) { return optGetOptionP(a->info->options); }

// Clears the name along with the list, so a further GetNextMC finds neither and reports the end of
// data.
void freeClassList(ApiQueryInfo* q) {
  if (q->mcList) ZQV_FREE(q->mcList);
  q->mcList = nullptr;
  q->mcName[0] = '\0';
}

int InitQueryInfo(ApiAnchor* a) {
  ApiHandleInfo* info = a->info;
  // The zeroed allocation matters: spec and mcList must be null before the first attempt to free
  // them.
  if (!info->query) {
    info->query = static_cast<ApiQueryInfo*>(ZQV_CALLOC(1, sizeof(ApiQueryInfo)));
    if (!info->query) return RC_NO_MEMORY;
  }
  // The old spec is not freed here; CommonQueryActions does that when it builds a new one.
  freeClassList(info->query);
  info->query->queryType = 0;
  info->query->finished = 0;
  info->query->book = nullptr;
  return 0;
}

int BeginQueryMC(ApiAnchor* a, const ApiMgmtClassQuery* q) {
  Sess_o* s = a->info->session;
  PolicyObject* p = s->sessGetPolicy(s);
  // The class query depends wholly on the policy set held by the session, so without one it fails
  // at the start.
  if (!p) return ZQV_RC_NO_POLICY_BLK;
  ApiQueryInfo* qi = a->info->query;
  // Only the exact value 1 asks for details; any other value gives the short record.
  qi->mcDetail = q->mcDetail == 1;
  qi->mcDone = 0;
  qi->mcIndex = 0;
  // Upper-cased in a copy: the caller's name may be read-only.
  size_t n = 0;
  // Stops at 31 characters to keep room for the terminator in the 32-byte field. A null name is
  // treated like an empty one and so asks for every class.
  for (const char* c = q->mcName ? q->mcName : ""; *c && n + 1 < sizeof qi->mcName; ++c)
    qi->mcName[n++] = static_cast<char>(toupper(static_cast<unsigned char>(*c)));
  qi->mcName[n] = '\0';
  // The list is fetched only for an unnamed query; InitQueryInfo has already freed the one of an
  // earlier query, so the assignment loses nothing.
  if (!qi->mcName[0] && !(qi->mcList = p->psqGetMCList(p, 0))) {
    TRACE(TR_API, "BeginQueryMC: psqGetMCList no list returned\n");
    return ZQV_RC_NO_POLICY_BLK;
  }
  return 0;
}

int GetNextMC(ApiAnchor* a, DataBlk* d) {
  ApiQueryInfo* q = a->info->query;
  if (!d) return ZQV_RC_NULL_DATABLKPTR;
  // The size follows from the detail flag given at the start of the query, so the caller must
  // supply a buffer of the matching record on each call.
  const uint32_t size = q->mcDetail ? ZQV_MCDETAIL_SIZE : ZQV_MCRESP_SIZE;
  if (d->bufferLen < size || !d->bufferPtr) return ZQV_RC_BUFF_TOO_SMALL;
  // The version has to be read before the buffer is cleared below; it is written back once a class
  // is found.
  if (*reinterpret_cast<uint16_t*>(d->bufferPtr) != 1) return ZQV_RC_WRONG_VERSION_PARM;
  std::memset(d->bufferPtr, 0, size);
  // An empty list has a null first entry, so the first call already ends with no record.
  const char* name = q->mcName[0] ? q->mcName : (q->mcList ? q->mcList[q->mcIndex] : nullptr);
  if (q->mcDone || !name) return ZQV_RC_END_OF_DATA;
  Sess_o* s = a->info->session;
  PolicyObject* p = s->sessGetPolicy(s);
  // The class is looked up afresh on each call; the query keeps only a name or a list position,
  // not a pointer to the class.
  pmMgmtClass* mc = p ? p->psqGetMC(p, name, 0) : nullptr;
  if (!mc) return ZQV_RC_UNKNOWN_MGMT_CLASS;
  // The short record is written through the detail type too, so both must begin with the same
  // fields; the parts beyond the short size are touched only when mcDetail is set.
  auto* r = reinterpret_cast<ApiMgmtClassDetailResponse*>(d->bufferPtr);
  r->version = 1;
  apiCopyText(r->mcName, sizeof r->mcName, mc->name ? mc->name : "");
  apiCopyText(r->mcDescr, sizeof r->mcDescr, mc->description ? mc->description : "");
  if (q->mcDetail) {
    // A class without an archive copy group, or with an unnamed one, leaves this section zero from
    // the clearing above. The backup section follows the same rule.
    if (const pmArchiveCopyGroup* g = mc->archiveCG; g && g->name && g->name[0]) {
      apiCopyText(r->archDet.cgName, sizeof r->archDet.cgName, g->name);
      r->archDet.value4030 = g->value4030;
      r->archDet.value4080 = g->value4080;
      r->archDet.serialization = g->serialization;
      r->archDet.copyMode = g->mode;
      apiCopyText(r->archDet.destName, sizeof r->archDet.destName, g->destination ? g->destination : "");
    }
    if (const pmBackupCopyGroup* g = mc->backupCG; g && g->name && g->name[0]) {
      apiCopyText(r->backDet.cgName, sizeof r->backDet.cgName, g->name);
      r->backDet.value4030 = g->frequency;
      r->backDet.value4040 = g->value4040;
      r->backDet.value4050 = g->value4050;
      r->backDet.value4060 = g->value4060;
      r->backDet.value4070 = g->value4070;
      r->backDet.serialization = g->serialization;
      r->backDet.copyMode = g->mode;
      apiCopyText(r->backDet.destName, sizeof r->backDet.destName, g->destination ? g->destination : "");
    }
  }
  d->numBytes = size;
  TRACE(TR_API, "GetNextMC: mcName = %s\n", r->mcName);
  // A named query is done after one record, and testing the name first keeps a null mcList from
  // being read. With two listed classes the index goes from 0 to 1 and then to 2, where the null
  // entry sets mcDone together with the second record.
  if (q->mcName[0] || !q->mcList[++q->mcIndex]) q->mcDone = 1;
  return 0;
}

// A result that leaves nothing of the stream on the wire.
bool endsStream(int rc) {
  // Codes not listed below count as final. An abort reported as 157 falls through and marks the
  // query finished, while 136 returns false, so zqvEndQuery still drains the remaining answers.
  if (rc == ZQV_RC_END_OF_DATA) return true;
  // 122 and 136 are the readers' own findings about one answer; the
  // caller's buffer and version codes come before anything is read.
  if (rc == ZQV_RC_BUFF_TOO_SMALL || rc == ZQV_RC_WRONG_VERSION_PARM || rc == ZQV_RC_NULL_DATABLKPTR ||
      rc == 122 || rc == 136 || rc == ZQV_RC_BAD_QUERY_TYPE || rc == RC_NO_MEMORY)
    return false;
  return true;  // the server's abort reason, or the session failed
}

// Shared preparation of archive and backup queries: checks the name, finds the file space, settles
// the owner and node to send and leaves the file specification in the query record. It sends
// nothing, so an error here needs no draining.
int CommonQueryActions(ApiAnchor* a, const ApiObjectName* n, const char* qOwner, char* ownerOut, char* nodeOut) {
  int rc = checkDirDel(n);
  if (rc != 0) return rc;
  corrSTable_t* t = a->info->fsTable;
  // With 0 as the number the table is searched by name; fillCommon makes the opposite search, by
  // number with a null name.
  _CorrSInfo* e = t ? t->ctFindItem(t, 0, n->fs) : nullptr;
  if (!e) return ZQV_RC_FILE_SPACE_NOT_FOUND;
  Sess_o* s = a->info->session;
  const char* sessOwner = s->sessGetString(s, sfOwner);
  // The owner given in the query comes first, then the session's, then the empty string.
  const char* owner = qOwner && qOwner[0] ? qOwner : (sessOwner ? sessOwner : "");
  const clientOptions* o = options(a);
  // The fromOwner option overrides both earlier choices, and the value root is turned into an
  // empty owner.
  if (o->fromOwner[0]) owner = std::strcmp(o->fromOwner, "root") == 0 ? "" : o->fromOwner;
  // A session that has its own owner does not send an empty one. With session owner u1 and
  // fromOwner root, the owner becomes empty above and is set back to u1 here; with no session
  // owner it stays empty.
  if (sessOwner && sessOwner[0] && !owner[0]) owner = sessOwner;
  apiCopyText(ownerOut, 65, owner);
  ApiQueryInfo* q = a->info->query;
  if (q->spec) fmDeleteFileSpec(q->spec);
  // The assignment happens inside the test so that a failure leaves spec null, not pointing at the
  // specification just deleted.
  if (!(q->spec = fmNewFileSpec(n->fs, n->hl, n->ll))) return RC_NO_MEMORY;
  q->spec->fsID = t->ctGetfsID(t, e);
  // The fromNode option replaces the client's own machine name as the node whose objects are
  // queried.
  apiCopyText(nodeOut, 65, o->fromNode[0] ? o->fromNode : o->machineName);
  return 0;
}

// The caller's bound in the form it is sent, written back into its record.
void netBound(zqDate_t* d, bool upper, nfDate* out) {
  // The open ends are year 0 for a lower bound and 0xFFFF for an upper one. Each is special only
  // on its own side, so year 0 in an upper bound goes through the normal conversion.
  if (!upper && d->year == 0)
    dateSetMinusInfinite(out);
  else if (upper && d->year == 0xFFFF)
    dateSetPlusInfinite(out);
  else
    ZqvDate2Date(out, d);
  // The record is overwritten with the sent form, after out has been filled from it. The caller's
  // bound is no longer a zqDate_t afterwards and must be set again before the block is used for
  // another query.
  std::memset(d, 0, sizeof *d);
  std::memcpy(d, out, sizeof *out);
}

int BeginQueryArchive(ApiAnchor* a, ApiArchiveQuery* q) {
  if (!q->objName) return ZQV_RC_INVALID_PARM;
  if (!validType(q->objName->objType)) return ZQV_RC_INVALID_OBJECT_TYPE;
  nfDate il, iu, el, eu;
  // The four bounds are converted before the name and file space are checked, so they are
  // rewritten even if the query is then refused.
  netBound(&q->insDateLower, false, &il);
  netBound(&q->insDateUpper, true, &iu);
  netBound(&q->expDateLower, false, &el);
  netBound(&q->expDateUpper, true, &eu);
  char owner[65], node[65];
  int rc = CommonQueryActions(a, q->objName, q->owner, owner, node);
  if (rc != 0) return rc;
  TRACE(TR_API, "BeginQueryArchive: node name used = >%s< owner= >%s<\n", node, owner);
  Sess_o* s = a->info->session;
  // The transaction starts only after the local checks have passed, so a refused query leaves no
  // transaction open on the server.
  if ((rc = cuBeginTxn(s)) != 0) return rc;
  return cuArchQry(s, node, a->info->query->spec, q->objName->objType, 0, 0, owner, ARCH_QRY_LIST, &il, &iu, &el,
                   &eu, q->descr ? q->descr : "");
}

int BeginQueryBackup(ApiAnchor* a, ApiBackupQuery* q) {
  if (!q->objName) return ZQV_RC_INVALID_PARM;
  if (q->objState != ZQV_STATE_ACTIVE && q->objState != ZQV_STATE_INACTIVE && q->objState != ZQV_STATE_ANY)
    return ZQV_RC_BAD_OBJECT_STATE;
  if (!validType(q->objName->objType)) return ZQV_RC_INVALID_OBJECT_TYPE;
  nfDate pit;
  // Minus infinity stands for no point in time and stays in place unless a usable date is given
  // below.
  dateSetMinusInfinite(&pit);
  // The version is tested first because pitDate is read only from a version 2 block.
  if (q->version == 2 && q->pitDate.year != 0) {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // Only the year is compared, and tm_year counts from 1900, so 130 means 2030. A date in a
    // later year is silently dropped and the query runs as if none was given; a later day of the
    // current year is still sent.
    if (q->pitDate.year <= local.tm_year + 1900) ZqvDate2Date(&pit, &q->pitDate);
  }
  char owner[65], node[65];
  int rc = CommonQueryActions(a, q->objName, q->owner, owner, node);
  if (rc != 0) return rc;
  TRACE(TR_API, "BeginQueryBackup: node name used = >%s< owner = >%s<\n", node, owner);
  Sess_o* s = a->info->session;
  if ((rc = cuBeginTxn(s)) != 0) return rc;
  return cuBackQry(s, node, a->info->query->spec, q->objName->objType, 0, 0, owner, q->objState, 1, &pit);
}

int BeginActiveQueryBackup(ApiAnchor* a, ApiActiveBackupQuery* q) {
  Sess_o* s = a->info->session;
  const char* owner = s->sessGetString(s, sfOwner);
  // Only a session without an owner may run this query; it is refused before the caller's block is
  // examined.
  if (owner && owner[0]) return ZQV_RC_NEED_ROOT;
  if (!q->objName) return ZQV_RC_INVALID_PARM;
  if (!validType(q->objName->objType)) return ZQV_RC_INVALID_OBJECT_TYPE;
  int rc = checkDirDel(q->objName);
  if (rc != 0) return rc;
  ApiQueryInfo* qi = a->info->query;
  // Saved for nextRecord, which has no other source for the file space name.
  apiCopyText(qi->activeFs, sizeof qi->activeFs, q->objName->fs);
  qi->activeType = q->objName->objType;
  corrSTable_t* t = a->info->fsTable;
  _CorrSInfo* e = t ? t->ctFindItem(t, 0, q->objName->fs) : nullptr;
  if (!e) return ZQV_RC_FILE_SPACE_NOT_FOUND;
  qi->activeFsID = t->ctGetfsID(t, e);
  if ((rc = cuBeginTxn(s)) != 0) return rc;
  // Only the file space number and the type are sent, so the high-level and low-level names do not
  // narrow the list.
  return cuBackActiveQry(s, qi->activeFsID, q->objName->objType);
}

void fillCommon(ApiAnchor* a, ApiObjectName* name, char* mcName, char* owner, uint32_t* copyGroup, const char* hl,
                const char* ll, uint32_t fsID, bool byId, const ApiQueryAttrib& qa) {
  corrSTable_t* t = a->info->fsTable;
  // Active-backup answers pass false, and their file space name is filled in later by nextRecord.
  // The table is used without a null test because the callers have checked it.
  if (byId) {
    _CorrSInfo* e = t->ctFindItem(t, fsID, nullptr);
    // A number that is not in the table gives an empty file space name instead of an error.
    apiCopyText(name->fs, sizeof name->fs, e ? t->ctGetFilespaceName(t, e) : "");
  }
  apiCopyText(name->hl, sizeof name->hl, hl);
  apiCopyText(name->ll, sizeof name->ll, ll);
  Sess_o* s = a->info->session;
  PolicyObject* p = s->sessGetPolicy(s);
  const char* mc = p ? p->psqGetMCName(p, qa.mcNum, 0) : nullptr;
  // When the policy has no class of this number, mcName keeps what the caller's buffer held.
  if (mc) apiCopyText(mcName, 31, mc);
  *copyGroup = qa.cgNum;
  apiCopyText(owner, 65, qa.owner);
}

// One backup answer as both backup query kinds read it (oi points into
// info, so it is never copied).
struct BackAnswer {
  BackAnswer() = default;
  BackAnswer(const BackAnswer&) = delete;
  BackAnswer& operator=(const BackAnswer&) = delete;
  uint32_t fsID = 0;
  char hl[ZQV_FSNAME_SIZE] = "", ll[ZQV_LLNAME_SIZE] = "";
  // Left uninitialized: only the first oi.objInfoLen bytes are valid after a successful read.
  char info[kApiObjInfoMax];
  ApiQueryObjInfo oi{0, info, {0, 0}};
  ServerAttrib sa{};
  ApiQueryAttrib qa{};
};

int readBackAnswer(ApiAnchor* a, BackAnswer* b) {
  int rc = apicuGetBackQryResp(a->info->session, &b->fsID, b->hl, b->ll, &b->oi, &b->sa, &b->qa);
  TRACE(TR_API, "apicuGetBackQryResp: rc= %d\n", rc);
  if (rc != 0) return rc;
  // The table is tested after the read, so this answer is already consumed; endsStream treats the
  // code as one that leaves the rest of the stream to be drained.
  return a->info->fsTable ? 0 : ZQV_RC_BAD_QUERY_TYPE;
}

int BackQueryRespOne(ApiAnchor* a, ApiBackupQueryResponse* r) {
  BackAnswer b;
  if (int rc = readBackAnswer(a, &b)) return rc;
  fillCommon(a, &r->objName, r->mcName, r->owner, &r->copyGroup, b.hl, b.ll, b.fsID, true, b.qa);
  r->objName.objType = b.sa.objType;
  r->objId = b.sa.objId;
  r->mediaClass = b.qa.mediaClass;
  r->objState = b.sa.objState;
  Date2ZqvDate(&r->insDate, &b.sa.insDate);
  Date2ZqvDate(&r->expDate, &b.sa.expDate);
  r->objInfoLen = b.oi.objInfoLen;
  // The length is at most 255, because ApiNetToAttrib refuses longer information.
  std::memcpy(r->objInfo, b.info, b.oi.objInfoLen);
  // A version 1 record has room only for words 3 and 4 of the restore order and none for the size
  // estimate. The caller's buffer was checked only against the size of its version, so the version
  // 2 fields must not be written into it.
  if (r->version == 1) {
    r->restoreOrder.hi = b.sa.restoreOrder.word[3];
    r->restoreOrder.lo = b.sa.restoreOrder.word[4];
  } else {
    std::memcpy(r->restoreOrder160.word, b.sa.restoreOrder.word, sizeof r->restoreOrder160.word);
    r->sizeEst = b.oi.sizeEst;
  }
  ApiOwnerBook* book = a->info->query->book;
  // Only active versions are booked. A booking error becomes the result of the call, and the
  // record's size is then not reported although its fields are filled.
  if (book && b.sa.objState == ZQV_STATE_ACTIVE)
    return apiBookBackup(book, b.fsID, b.sa.objType, r->objName.hl, r->objName.ll, r->owner);
  return 0;
}

int ABackQueryRespOne(ApiAnchor* a, ApiActiveBackupQueryResponse* r) {
  BackAnswer b;
  if (int rc = readBackAnswer(a, &b)) return rc;
  fillCommon(a, &r->objName, r->mcName, r->owner, &r->copyGroup, b.hl, b.ll, 0, false, b.qa);
  Date2ZqvDate(&r->insDate, &b.sa.insDate);
  r->objInfoLen = b.oi.objInfoLen;
  std::memcpy(r->objInfo, b.info, b.oi.objInfoLen);
  const ApiQueryInfo* q = a->info->query;
  // The number and type come from the query because the answer has neither. No state test is
  // needed, as these answers list active versions only.
  if (q->book) return apiBookBackup(q->book, q->activeFsID, q->activeType, r->objName.hl, r->objName.ll, r->owner);
  return 0;
}

int ArchQueryRespOne(ApiAnchor* a, ApiArchiveQueryResponse* r) {
  uint32_t fsID = 0;
  char hl[ZQV_FSNAME_SIZE] = "", ll[ZQV_LLNAME_SIZE] = "";
  char info[kApiObjInfoMax];
  char descr[kApiDescrSize] = "";
  ApiQueryObjInfo oi{0, info, {0, 0}};
  ServerAttrib sa{};
  ApiQueryAttrib qa{};
  // Unlike the backup reader this one also returns a description, which starts empty in the local
  // buffer.
  int rc = apicuGetArchQryResp(a->info->session, &fsID, hl, ll, &oi, &sa, descr, &qa);
  TRACE(TR_API, "apicuGetArchQryResp: rc= %d\n", rc);
  if (rc != 0) return rc;
  if (!a->info->fsTable) return ZQV_RC_BAD_QUERY_TYPE;
  fillCommon(a, &r->objName, r->mcName, r->owner, &r->copyGroup, hl, ll, fsID, true, qa);
  r->objName.objType = sa.objType;
  r->objId = sa.objId;
  r->mediaClass = qa.mediaClass;
  Date2ZqvDate(&r->insDate, &sa.insDate);
  Date2ZqvDate(&r->expDate, &sa.expDate);
  apiCopyText(r->descr, sizeof r->descr, descr);
  r->objInfoLen = oi.objInfoLen;
  std::memcpy(r->objInfo, info, oi.objInfoLen);
  if (r->version == 1) {
    r->restoreOrder.hi = sa.restoreOrder.word[3];
    r->restoreOrder.lo = sa.restoreOrder.word[4];
  } else {
    std::memcpy(r->restoreOrder160.word, sa.restoreOrder.word, sizeof r->restoreOrder160.word);
    r->sizeEst = oi.sizeEst;
  }
  ApiOwnerBook* book = a->info->query->book;
  // Archive copies are booked by object identifier and not by name, since that identifier is what
  // zqvDeleteObj receives for them.
  return book ? apiBookArchive(book, sa.objId, r->owner) : 0;
}

// The record's size for its version, or 0 for a wrong version.
uint32_t sized(uint16_t version, uint32_t v1, uint32_t v2) { return version == 1 ? v1 : version == 2 ? v2 : 0; }

// Picks the reader by the type stored at the start of the query and sets numBytes only on success.
// Version and buffer size are checked before anything is received, so after such an error the
// caller can correct its buffer and call again without losing an answer.
int nextRecord(ApiAnchor* a, DataBlk* d) {
  ApiQueryInfo* q = a->info->query;
  // A null buffer yields version 0, for which sized returns 0, so the archive and backup cases
  // refuse it as a wrong version.
  auto version = [&] { return d->bufferPtr ? *reinterpret_cast<uint16_t*>(d->bufferPtr) : 0; };
  switch (q->queryType) {
    case ZQV_QRY_BACKUP: {
      TRACE(TR_API_DETAIL, "zqvGetNextQObj for Backup\n");
      uint32_t size = sized(version(), ZQV_BACKRESP_V1_SIZE, ZQV_BACKRESP_V2_SIZE);
      if (!size) return ZQV_RC_WRONG_VERSION_PARM;
      if (d->bufferLen < size) return ZQV_RC_BUFF_TOO_SMALL;
      int rc = BackQueryRespOne(a, reinterpret_cast<ApiBackupQueryResponse*>(d->bufferPtr));
      if (rc == 0) d->numBytes = size;
      return rc;
    }
    case ZQV_QRY_BACKUP_ACTIVE: {
      TRACE(TR_API_DETAIL, "zqvGetNextQObj for Active Backup\n");
      if (d->bufferLen < ZQV_ABACKRESP_SIZE || !d->bufferPtr) return ZQV_RC_BUFF_TOO_SMALL;
      if (version() != 1) return ZQV_RC_WRONG_VERSION_PARM;
      auto* r = reinterpret_cast<ApiActiveBackupQueryResponse*>(d->bufferPtr);
      int rc = ABackQueryRespOne(a, r);
      if (rc == 0) {
        // Done after the read because fillCommon leaves the file space name alone for active
        // backups.
        apiCopyText(r->objName.fs, sizeof r->objName.fs, q->activeFs);
        r->objName.objType = q->activeType;
        d->numBytes = ZQV_ABACKRESP_SIZE;
      }
      return rc;
    }
    case ZQV_QRY_ARCHIVE: {
      TRACE(TR_API_DETAIL, "zqvGetNextQObj for Archive\n");
      uint32_t size = sized(version(), ZQV_ARCHRESP_V1_SIZE, ZQV_ARCHRESP_V2_SIZE);
      if (!size) return ZQV_RC_WRONG_VERSION_PARM;
      if (d->bufferLen < size) return ZQV_RC_BUFF_TOO_SMALL;
      int rc = ArchQueryRespOne(a, reinterpret_cast<ApiArchiveQueryResponse*>(d->bufferPtr));
      if (rc == 0) d->numBytes = size;
      return rc;
    }
    case ZQV_QRY_MGMTCLASS:
      // GetNextMC sets numBytes itself, unlike the other readers.
      return GetNextMC(a, d);
    case ZQV_QRY_FILESPACE: {
      uint32_t size = 0;
      int rc = getNextFS(a, d, &size);
      if (rc == 0) d->numBytes = size;
      return rc;
    }
    default:
      TRACE(TR_API_DETAIL, "zqvGetNextQObj: invalid type= %d\n", static_cast<int>(q->queryType));
      return ZQV_RC_BAD_QUERY_TYPE;
  }
}

}  // namespace

extern "C" {

// May be called again safely for the same handle, because the pointer is cleared at the end and a
// null one returns at once. A later query then allocates a new record.
void apiFreeQueryInfo(ApiAnchor* a) {
  ApiQueryInfo* q = a->info->query;
  if (!q) return;
  freeClassList(q);
  if (q->spec) fmDeleteFileSpec(q->spec);
  ZQV_FREE(q);
  a->info->query = nullptr;
}

int16_t zqvBeginQuery(uint32_t handle, int32_t queryType, ApiQueryBlock* qryBlock) {
  static const char kName[] = "zqvBeginQuery";
  if (API_ENTRY("zqvBeginQuery ENTRY: zqvHandle=%d queryType: %d \n", static_cast<int>(handle),
                static_cast<int>(queryType)) != 0)
    return apiExit(kName, RC_NO_MEMORY);
  ApiAnchor* a = nullptr;
  int rc = apiOpenCall(handle, API_EV_BEGINQUERY, &a);
  if (rc != 0) return apiExit(kName, rc);
  if (Trace[TR_INSTR_API]) trPrintInstrAPI(5);
  if ((rc = CheckSession(a->info->session, 1)) != 0) return apiExit(kName, rc);
  // With fastQueryBackup set, the file space table is not fetched here, which is why the query
  // functions test fsTable for null before using it.
  if (!options(a)->fastQueryBackup && (rc = GetMyFSTable(a->info)) != 0) return apiExit(kName, rc);
  // Must run before the owner book is requested and before the begin functions, since it creates
  // the record they write to and clears what an earlier query left.
  if ((rc = InitQueryInfo(a)) != 0) return apiExit(kName, rc);
  if (!qryBlock) return apiExit(kName, ZQV_RC_INVALID_PARM);
  // The block is untyped until queryType is known, so its version is read from the first two
  // bytes, which the block types have in common.
  const uint16_t version = *static_cast<uint16_t*>(qryBlock);
  switch (queryType) {
    case ZQV_QRY_ARCHIVE:
    case ZQV_QRY_BACKUP:
    case ZQV_QRY_BACKUP_ACTIVE: {
      // Only the backup block has a version 2; the archive and active-backup blocks must be
      // version 1.
      const bool okVersion = queryType == ZQV_QRY_BACKUP ? version == 1 || version == 2 : version == 1;
      if (!okVersion) return apiExit(kName, ZQV_RC_WRONG_VERSION_PARM);
      ApiObjectName* n = queryType == ZQV_QRY_ARCHIVE  ? static_cast<ApiArchiveQuery*>(qryBlock)->objName
                         : queryType == ZQV_QRY_BACKUP ? static_cast<ApiBackupQuery*>(qryBlock)->objName
                                                       : static_cast<ApiActiveBackupQuery*>(qryBlock)->objName;
      if (n) TRACE(TR_API, "zqvBeginQuery: function started fs= >%s< hl= >%s< ll= >%s<\n", n->fs, n->hl, n->ll);
      // What these list, a process without privileges may later delete.
      if ((rc = apiOwnerBookFor(a, &a->info->query->book)) != 0) return apiExit(kName, rc);
      // The book has to be in the query record by now, because the record readers look there when
      // they register the owners of what they list.
      rc = queryType == ZQV_QRY_ARCHIVE  ? BeginQueryArchive(a, static_cast<ApiArchiveQuery*>(qryBlock))
           : queryType == ZQV_QRY_BACKUP ? BeginQueryBackup(a, static_cast<ApiBackupQuery*>(qryBlock))
                                         : BeginActiveQueryBackup(a, static_cast<ApiActiveBackupQuery*>(qryBlock));
      break;
    }
    case ZQV_QRY_FILESPACE: {
      if (version != 1) return apiExit(kName, ZQV_RC_WRONG_VERSION_PARM);
      auto* q = static_cast<ApiFileSpaceQuery*>(qryBlock);
      TRACE(TR_API, "zqvBeginQuery: function started fsName= >%s< \n", q->fsName ? q->fsName : "");
      rc = beginQueryFS(a, q);
      break;
    }
    case ZQV_QRY_MGMTCLASS: {
      if (version != 1) return apiExit(kName, ZQV_RC_WRONG_VERSION_PARM);
      auto* q = static_cast<ApiMgmtClassQuery*>(qryBlock);
      TRACE(TR_API, "zqvBeginQuery: function started mcName= >%s< \n", q->mcName ? q->mcName : "");
      rc = BeginQueryMC(a, q);
      break;
    }
    default:
      rc = ZQV_RC_BAD_QUERY_TYPE;
  }
  TRACE(TR_API, "zqvBeginQuery for %s\n", kindName(queryType));
  if (rc != 0) return apiExit(kName, rc);
  // Set only after the request succeeded; until then the value 0 from InitQueryInfo stays.
  a->info->query->queryType = static_cast<uint32_t>(queryType);
  // A class query puts nothing on the wire.
  a->info->query->finished = queryType == ZQV_QRY_MGMTCLASS;
  return apiExit(kName, anFinishStateMachine(a));
}

int16_t zqvGetNextQObj(uint32_t handle, DataBlk* d) {
  static const char kName[] = "zqvGetNextQObj";
  // The entry trace is made only with detail tracing on, as this call is repeated for each object.
  if (Trace[TR_API_DETAIL] && API_ENTRY("zqvGetNextQObj ENTRY: zqvHandle=%d dataBlkPtr: %p \n",
                                        static_cast<int>(handle), static_cast<void*>(d)) != 0)
    return RC_NO_MEMORY;
  ApiAnchor* a = nullptr;
  int rc = apiOpenCall(handle, API_EV_GETNEXTQOBJ, &a);
  if (rc == 0 && !d) rc = ZQV_RC_NULL_DATABLKPTR;
  if (rc == 0 && d->version != 1) rc = ZQV_RC_WRONG_VERSION_PARM;
  if (rc == 0) {
    // Cleared first so that a failed call does not report the size of an earlier record.
    d->numBytes = 0;
    rc = nextRecord(a, d);
    // A delivered record is reported as more data pending even when it is the last one; the end of
    // the list comes as a separate call that returns 121 without a record.
    if (rc == 0) rc = ZQV_RC_MORE_DATA_PENDING;
    // Errors about the buffer or a single answer leave finished at 0, so that zqvEndQuery knows it
    // has to drain the stream.
    if (rc != ZQV_RC_MORE_DATA_PENDING && endsStream(rc)) a->info->query->finished = 1;
    // Only a record or a regular end completes the call's state change; if that step fails, its
    // code replaces the result.
    if (rc == ZQV_RC_MORE_DATA_PENDING || rc == ZQV_RC_END_OF_DATA) {
      int commit = anFinishStateMachine(a);
      if (commit != 0) rc = commit;
    }
  }
  if (Trace[TR_API] && Trace[TR_API_DETAIL]) return apiExit(kName, rc);
  return static_cast<int16_t>(rc);
}

int16_t zqvEndQuery(uint32_t handle) {
  static const char kName[] = "zqvEndQuery";
  if (API_ENTRY("zqvEndQuery ENTRY: zqvHandle=%d \n", static_cast<int>(handle)) != 0)
    return apiExit(kName, RC_NO_MEMORY);
  if (Trace[TR_INSTR_API]) trPrintInstrAPI(6);
  ApiAnchor* a = nullptr;
  int rc = apiOpenCall(handle, API_EV_ENDQUERY, &a);
  if (rc != 0) return apiExit(kName, rc);
  ApiQueryInfo* q = a->info->query;
  // The class list is freed even when finished is already 1, as it is from the start for a class
  // query.
  if (q) freeClassList(q);
  if (q && !q->finished) {
    rc = cuFlushServerStream(a->info->session);
    // A failed flush returns with finished still 0, so the query is not recorded as drained.
    if (rc != 0) return apiExit(kName, rc);
    q->finished = 1;
  }
  TRACE(TR_API, "zqvEndQuery: completed\n");
  return apiExit(kName, anFinishStateMachine(a));
}

}

extern "C" {

int16_t zqvDeleteObj(uint32_t handle, int32_t delType, ApiDeleteInfo delInfo) {
  static const char kName[] = "zqvDeleteObj";
  int traced = 0;
  // A backup deletion with a null objName must not reach this trace, which reads the names; it
  // takes the last branch and is refused further down. Each name is cut to 100 characters in the
  // trace.
  if (delType == ZQV_DEL_BACKUP && delInfo.backInfo.objName) {
    const ApiObjectName* n = delInfo.backInfo.objName;
    traced = API_ENTRY("zqvDeleteObj ENTRY: zqvHandle=%d, delType: >%s< objectName: >%.*s%.*s%.*s< copyGroup >%d<\n",
                       static_cast<int>(handle), "dtBackup", 100, n->fs, 100, n->hl, 100, n->ll,
                       static_cast<int>(delInfo.backInfo.copyGroup));
  } else if (delType == ZQV_DEL_ARCHIVE) {
    traced = API_ENTRY("zqvDeleteObj ENTRY: zqvHandle=%d, delType: >%s< objectID:>%lu %lu<\n",
                       static_cast<int>(handle), "dtArchive", static_cast<unsigned long>(delInfo.archInfo.objId.hi),
                       static_cast<unsigned long>(delInfo.archInfo.objId.lo));
  } else {
    traced = API_ENTRY("zqvDeleteObj ENTRY: zqvHandle=%d, delType:>%s<\n", static_cast<int>(handle),
                       delType == ZQV_DEL_BACKUP ? "dtBackup" : "INVALID");
  }
  if (traced != 0) return apiExit(kName, RC_NO_MEMORY);
  ApiAnchor* a = nullptr;
  int rc = apiOpenCall(handle, API_EV_DELETEOBJ, &a);
  if (rc != 0) return apiExit(kName, rc);
  Sess_o* s = a->info->session;
  if (delType == ZQV_DEL_BACKUP) {
    const ApiDelBackup& b = delInfo.backInfo;
    if (b.version != 1) return apiExit(kName, ZQV_RC_WRONG_VERSION_PARM);
    if (!b.objName) return apiExit(kName, ZQV_RC_INVALID_PARM);
    if ((rc = checkDirDel(b.objName)) != 0) return apiExit(kName, rc);
    corrSTable_t* t = a->info->fsTable;
    _CorrSInfo* e = t ? t->ctFindItem(t, 0, b.objName->fs) : nullptr;
    // The number sent with the request comes from the file space table, so a file space missing
    // there cannot be deleted from.
    if (!e) return apiExit(kName, ZQV_RC_FS_NOT_REGISTERED);
    if (b.copyGroup == 0) return apiExit(kName, ZQV_RC_OBJ_NOBCG);
    const uint32_t fsID = t->ctGetfsID(t, e);
    // The permission check uses the same number, type and names under which the query functions
    // book backups, and comes before anything is allocated or sent.
    if ((rc = apiMayDeleteBackup(a, fsID, b.objName->objType, b.objName->hl, b.objName->ll)) != 0)
      return apiExit(kName, rc);
    fileSpec_t* spec = fmNewFileSpec(b.objName->fs, b.objName->hl, b.objName->ll);
    if (!spec) return apiExit(kName, RC_NO_MEMORY);
    spec->fsID = fsID;
    // The result is kept in rc and tested only after both branches, so the specification is freed
    // whether or not the deletion succeeds.
    rc = cuBackDel(s, spec, b.objName->objType, b.copyGroup);
    fmDeleteFileSpec(spec);
  } else if (delType == ZQV_DEL_ARCHIVE) {
    if (delInfo.archInfo.version != 1) return apiExit(kName, ZQV_RC_WRONG_VERSION_PARM);
    // Archive copies need no file space lookup: the identifier from the listing is enough for both
    // the permission check and the request.
    if ((rc = apiMayDeleteArchive(a, delInfo.archInfo.objId)) != 0) return apiExit(kName, rc);
    rc = cuArchDel(s, delInfo.archInfo.objId.hi, delInfo.archInfo.objId.lo);
  } else {
    return apiExit(kName, ZQV_RC_INVALID_PARAMETER);
  }
  if (rc != 0) return apiExit(kName, rc);
  // Counts only deletions whose request succeeded; the earlier returns leave the transaction's
  // object count unchanged.
  if (a->info->txn) a->info->txn->objCount++;
  return apiExit(kName, anFinishStateMachine(a));
}

}
