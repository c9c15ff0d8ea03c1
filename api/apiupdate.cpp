// zqvUpdateObj: the owner, object information or description of one stored
// object changed. The object is found with the library's own query, then
// bound, updated and committed in a transaction of its own; any failure
// after that transaction opened aborts it, so the handle is idle again.
//
// A process without privileges updates only objects that the query lists
// as its own owner's, and cannot give one away: another owner is refused.
#include <cstring>

#include "anchor.h"
#include "apidata.h"
#include "apiowner.h"
#include "apirc.h"
#include "apitrace.h"
#include "archiveverbs.h"
#include "backupverbs.h"
#include "corrstable.h"
#include "objectname.h"
#include "session.h"
#include "trace.h"

static const char trSrcFile[] = "apiupdate.cpp";

namespace {

constexpr uint32_t kUpdOwner = ZQV_UPD_OWNER, kUpdInfo = ZQV_UPD_INFO, kUpdDescr = ZQV_UPD_DESCR;

bool isArchive(int t) { return t == ZQV_SEND_ARCHIVE || t == ZQV_SEND_ARCHIVE_MOUNTWAIT; }

// The header of form 5 and the caller's bytes; its length in *len.
void buildInfo(unsigned char* out, const ApiObjectAttributes* attr, uint16_t* len) {
  uint16_t head = 0;
  ApiAttribToNet(out, attr->objInfoLen, attr->sizeEst.hi, attr->sizeEst.lo, &head);
  if (attr->objInfoLen) std::memcpy(out + head, attr->objInfo, attr->objInfoLen);
  *len = static_cast<uint16_t>(head + attr->objInfoLen);
}

// The stored object found: its identifier (the last record wins), and for
// a backup a size estimate still zero taken from the record. A process
// that acts for one owner takes no record of another's, whatever the
// server lists.
int findObject(uint32_t handle, bool archive, const ApiObjectName* name, const char* own, ApiObjectAttributes* attr,
               zqUint64_t* id) {
  ApiObjectName copy = *name;
  char noOwner[1] = "";
  char all[] = "*";
  bool found = false, others = false;
  auto take = [&](const char* recordOwner) {
    const bool ok = !own[0] || std::strncmp(recordOwner, own, ZQV_NAME_SIZE) == 0;
    found = found || ok;
    others = others || !ok;
    return ok;
  };
  int16_t rc;
  if (archive) {
    ApiArchiveQuery q{};
    q.version = 1;
    q.objName = &copy;
    q.owner = noOwner;
    q.insDateUpper.year = 0xFFFF;
    q.expDateUpper.year = 0xFFFF;
    q.descr = all;
    if ((rc = zqvBeginQuery(handle, ZQV_QRY_ARCHIVE, &q)) != 0) return rc;
  } else {
    ApiBackupQuery q{};
    q.version = 2;
    q.objName = &copy;
    q.owner = noOwner;
    q.objState = ZQV_STATE_ACTIVE;
    if ((rc = zqvBeginQuery(handle, ZQV_QRY_BACKUP, &q)) != 0) return rc;
  }
  for (;;) {
    if (archive) {
      ApiArchiveQueryResponse r{};
      r.version = 1;
      DataBlk d{1, sizeof r, 0, reinterpret_cast<char*>(&r)};
      if ((rc = zqvGetNextQObj(handle, &d)) != ZQV_RC_MORE_DATA_PENDING) break;
      if (take(r.owner)) *id = r.objId;
    } else {
      ApiBackupQueryResponse r{};
      r.version = 2;
      DataBlk d{1, sizeof r, 0, reinterpret_cast<char*>(&r)};
      if ((rc = zqvGetNextQObj(handle, &d)) != ZQV_RC_MORE_DATA_PENDING) break;
      if (!take(r.owner)) continue;
      *id = r.objId;
      if (attr->sizeEst.hi == 0 && attr->sizeEst.lo == 0) attr->sizeEst = r.sizeEst;
    }
  }
  int16_t end = zqvEndQuery(handle);
  if (rc != ZQV_RC_END_OF_DATA) return rc;
  if (end != 0) return end;
  // A process that acts for one owner changes nothing the query did not
  // list as that owner's.
  if (!found && (others || own[0])) {
    TRACE(TR_API, "zqvUpdateObj: no object of owner '%s' listed%s.\n", own, others ? ", only another's" : "");
    return ZQV_RC_OWNER_MISMATCH;
  }
  // An archive copy is updated by the identifier that a record gave.
  if (!found && archive) return ZQV_RC_END_OF_DATA;
  return 0;
}

int abortWith(uint32_t handle, int rc) {
  uint16_t reason = 0;
  zqvEndTxn(handle, ZQV_VOTE_ABORT, &reason);
  return rc;
}

}  // namespace

extern "C" {

int16_t zqvUpdateObj(uint32_t handle, int32_t sendType, char* descr, ApiObjectName* objName,
                     ApiObjectAttributes* objAttr, uint32_t objUpdAct) {
  static const char kName[] = "zqvUpdateObj";
  if (API_ENTRY("zqvUpdateObj ENTRY:zqvHandle=%d, objUpdAct: 0x%x,sendType: '%d'\n", static_cast<int>(handle),
                objUpdAct, static_cast<int>(sendType)) != 0)
    return apiExit(kName, RC_NO_MEMORY);
  ApiAnchor* a = nullptr;
  int rc = anFindAnchor(handle, &a);
  if (rc != 0) return apiExit(kName, rc);
  if ((rc = apiSendParmCheck(a, objName, objAttr, descr, sendType)) != 0) return apiExit(kName, rc);
  if (sendType != ZQV_SEND_BACKUP && sendType != ZQV_SEND_BACKUP_MOUNTWAIT && !isArchive(sendType))
    return apiExit(kName, ZQV_RC_INVALID_SENDTYPE);
  const bool archive = isArchive(sendType);
  const uint32_t allowed = archive ? (kUpdOwner | kUpdInfo | kUpdDescr) : (kUpdOwner | kUpdInfo);
  if ((objUpdAct & allowed) == 0) return apiExit(kName, ZQV_RC_INVALID_ACTION);
  Sess_o* s = a->info->session;
  if ((rc = apiClaimOwner(a, objAttr->owner)) != 0) return apiExit(kName, rc);
  char own[ZQV_NAME_SIZE];
  apiActingOwner(a, own);
  zqUint64_t id{0, 0};
  if ((rc = findObject(handle, archive, objName, own, objAttr, &id)) != 0) return apiExit(kName, rc);
  if ((rc = zqvBeginTxn(handle)) != 0) return apiExit(kName, rc);
  ApiBindResult bind{};
  bind.version = 1;
  if ((rc = zqvBindMC(handle, objName, archive ? 1 : 0, &bind)) != 0) return apiExit(kName, abortWith(handle, rc));
  if ((rc = anRunStateMachine(a, API_EV_UPDATEOBJ)) != 0) return apiExit(kName, abortWith(handle, rc));
  unsigned char info[kApiAttribHeaderLen + 256];
  uint16_t infoLen = 0;
  buildInfo(info, objAttr, &infoLen);
  const uint16_t mask = static_cast<uint16_t>(objUpdAct);
  if (archive) {
    rc = cuArchUpd(s, id.hi, id.lo, objName->objType, objAttr->owner, info, infoLen, descr, mask);
  } else {
    corrSTable_t* t = a->info->fsTable;
    _CorrSInfo* e = t ? t->ctFindItem(t, 0, objName->fs) : nullptr;
    ApiBindBlock* b = a->info->bind;
    if (!e) {
      rc = ZQV_RC_FS_NOT_REGISTERED;
    } else if (!b || !b->cg) {
      rc = ZQV_RC_OBJ_NOBCG;
    } else if (fileSpec_t* spec = fmNewFileSpec(objName->fs, objName->hl, objName->ll)) {
      spec->fsID = t->ctGetfsID(t, e);
      rc = cuBackUpd(s, spec, objName->objType, b->cg->number, objAttr->owner, info, infoLen, mask);
      fmDeleteFileSpec(spec);
    } else {
      rc = RC_NO_MEMORY;
    }
  }
  if (rc != 0) {
    TRACE(TR_API, "zqvUpdateObj: rc = %d\n", rc);
    return apiExit(kName, abortWith(handle, rc));
  }
  TRACE(TR_API, "zqvUpdateObj: object = %s %s %s. type = %s\n", objName->fs, objName->hl, objName->ll,
        archive ? "Archive" : "Backup");
  if ((rc = anFinishStateMachine(a)) != 0) return apiExit(kName, abortWith(handle, rc));
  uint16_t reason = 0;
  return apiExit(kName, zqvEndTxn(handle, ZQV_VOTE_COMMIT, &reason));
}

}
