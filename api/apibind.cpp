// zqvBindMC: an object's name bound to a management class by the node's
// include and exclude statements, kept in the handle for the send that
// follows.
#include <cstring>

#include "anchor.h"
#include "apidata.h"
#include "apitext.h"
#include "apitrace.h"
#include "attrib.h"
#include "heap.h"
#include "objname.h"
#include "policybind.h"
#include "policyobject.h"
#include "session.h"
#include "trace.h"

// Works out which management class an object falls under and leaves the answer both in the
// caller's result and in a block held by the handle. zqvBindMC looks up the handle, runs the state
// machine, checks its arguments and lets the policy bind the object in a scratch Attrib. Only
// after that does it touch the handle's block, whose buffers are made once and reused by later
// binds. IsBindMcDone compares a name with that block, and apiFreeBindBlock releases it.
static const char trSrcFile[] = "apibind.cpp";

namespace {

constexpr int kTextSize = 31;

char* newText() { return static_cast<char*>(ZQV_CALLOC(1, kTextSize)); }

// Makes whatever part of the block is still missing.
int makeBlock(ApiHandleInfo* info) {
  // Each pointer is tested on its own, so a call that ran out of memory halfway can be repeated:
  // the next bind allocates just what is absent, and apiFreeBindBlock copes with the gaps.
  if (!info->bind) {
    info->bind = static_cast<ApiBindBlock*>(ZQV_CALLOC(1, static_cast<int>(sizeof(ApiBindBlock))));
    if (!info->bind) return RC_NO_MEMORY;
  }
  ApiBindBlock* b = info->bind;
  if (!b->name && !(b->name = static_cast<ApiObjectName*>(ZQV_CALLOC(1, static_cast<int>(sizeof(ApiObjectName))))))
    return RC_NO_MEMORY;
  if (!b->mcName && !(b->mcName = newText())) return RC_NO_MEMORY;
  if (!b->cgStore) {
    if (!(b->cgStore = static_cast<ApiCopyGroup*>(ZQV_CALLOC(1, static_cast<int>(sizeof(ApiCopyGroup))))))
      return RC_NO_MEMORY;
  }
  if (!b->cgStore->name && !(b->cgStore->name = newText())) return RC_NO_MEMORY;
  if (!b->cgStore->destination && !(b->cgStore->destination = newText())) return RC_NO_MEMORY;
  return 0;
}

void setCopyGroup(ApiBindBlock* b, uint32_t number, const char* name, const char* destination) {
  // cg is an alias of cgStore, so setting cg to null can mean "no copy group" without losing the
  // buffers.
  b->cg = b->cgStore;
  b->cg->number = number;
  apiCopyText(b->cg->name, kTextSize, name ? name : "");
  apiCopyText(b->cg->destination, kTextSize, destination ? destination : "");
}

void fillResult(ApiBindResult* r, const ApiBindBlock* b, const pmMgmtClass* mc) {
  apiCopyText(r->mcName, sizeof r->mcName, b->mcName);
  // Both copy groups are reported whatever the kind of send, so a backup bind also tells the
  // caller whether the class could take an archive.
  const pmBackupCopyGroup* bcg = mc ? mc->backupCG : nullptr;
  const pmArchiveCopyGroup* acg = mc ? mc->archiveCG : nullptr;
  r->backupCGExists = bcg ? 1 : 0;
  apiCopyText(r->backupCGName, sizeof r->backupCGName, bcg && bcg->name ? bcg->name : "");
  r->archiveCGExists = acg ? 1 : 0;
  apiCopyText(r->archiveCGName, sizeof r->archiveCGName, acg && acg->name ? acg->name : "");
}

// The scan is bounded by the field, so a name that fills it without a null is not read past its
// end. A 250-character name is traced as its first 100.
int cut(const char* field, size_t size) { return static_cast<int>(strnlen(field, size) > 100 ? 100 : strnlen(field, size)); }

}  // namespace

extern "C" {

void apiFreeBindBlock(ApiAnchor* anchor) {
  ApiBindBlock* b = anchor->info->bind;
  if (!b) return;
  // The texts go before the structure that points at them. cg is not freed, because it points at
  // cgStore or nowhere.
  if (b->cgStore) {
    if (b->cgStore->name) ZQV_FREE(b->cgStore->name);
    if (b->cgStore->destination) ZQV_FREE(b->cgStore->destination);
    ZQV_FREE(b->cgStore);
  }
  if (b->name) ZQV_FREE(b->name);
  if (b->mcName) ZQV_FREE(b->mcName);
  ZQV_FREE(b);
  // Makes a second call harmless and lets makeBlock start afresh.
  anchor->info->bind = nullptr;
}

int IsBindMcDone(ApiAnchor* anchor, const ApiObjectName* name) {
  const ApiBindBlock* b = anchor->info->bind;
  if (!b || !b->name || !name) return ZQV_RC_BIND_NOT_DONE;
  const ApiObjectName* n = b->name;
  // strncmp stops at the first null, so leftover bytes behind a shorter name do not make equal
  // names differ, as a memcmp of the records would.
  if (strncmp(n->fs, name->fs, sizeof n->fs) != 0 || strncmp(n->hl, name->hl, sizeof n->hl) != 0 ||
      strncmp(n->ll, name->ll, sizeof n->ll) != 0 || n->objType != name->objType)
    return ZQV_RC_BIND_NOT_DONE;
  return 0;
}

int16_t zqvBindMC(uint32_t handle, ApiObjectName* name, uint32_t sendType, ApiBindResult* result) {
  static const char kName[] = "zqvBindMC";
  if (name) {
    if (API_ENTRY("zqvBindMC ENTRY: zqvHandle=%d, sendType: >%x< objectName: >%.*s%.*s%.*s<\n",
                  static_cast<int>(handle), sendType, cut(name->fs, sizeof name->fs), name->fs,
                  cut(name->hl, sizeof name->hl), name->hl, cut(name->ll, sizeof name->ll), name->ll) != 0)
      return apiExit(kName, RC_NO_MEMORY);
  }
  ApiAnchor* a = nullptr;
  int rc = anFindAnchor(handle, &a);
  if (rc != 0) return apiExit(kName, rc);
  Sess_o* s = a->info->session;
  PolicyObject* policy = s->sessGetPolicy(s);
  if ((rc = anRunStateMachine(a, API_EV_BINDMC)) != 0) return apiExit(kName, rc);
  if (!result) return apiExit(kName, ZQV_RC_INVALID_PARM);
  if (result->version != 1) return apiExit(kName, ZQV_RC_WRONG_VERSION_PARM);
  if ((rc = checkDirDel(name)) != 0) return apiExit(kName, rc);
  char full[kApiFullPathSize];
  if ((rc = getFullPath(full, name)) != 0) return apiExit(kName, rc);
  bool backup;
  // The mount-wait types bind like their plain counterparts; they only have to be accepted here.
  if (sendType == ZQV_SEND_BACKUP || sendType == ZQV_SEND_BACKUP_MOUNTWAIT)
    backup = true;
  else if (sendType == ZQV_SEND_ARCHIVE || sendType == ZQV_SEND_ARCHIVE_MOUNTWAIT)
    backup = false;
  else
    return apiExit(kName, ZQV_RC_INVALID_ACTYPE);
  const int kind = backup ? PB_KIND_INCREMENTAL : PB_KIND_ARCHIVE;
  Attrib work{};
  // Only a file is matched by its full path; the directory bind is given no name at all.
  if (name->objType == ZQV_OBJ_FILE)
    pbFileBind(policy, full, &work, kind);
  else if (name->objType == ZQV_OBJ_DIRECTORY)
    pbDirBind(policy, &work, kind);
  else
    return apiExit(kName, ZQV_RC_INVALID_OBJECT_TYPE);  // nothing bound, nothing committed
  const int code = attrGetBindResult(&work);
  // Exclusion stops a backup only; an archive goes on with whatever code came back. Leaving before
  // makeBlock keeps the handle's earlier binding as it was.
  if (backup && code == BIND_EXCLUDED) {
    TRACE(TR_API, "zqvBindMC: object is excluded.\n");
    return apiExit(kName, ZQV_RC_TL_EXCLUDED);
  }
  if ((rc = makeBlock(a->info)) != 0) return apiExit(kName, rc);
  ApiBindBlock* b = a->info->bind;
  std::memcpy(b->name, name, sizeof *name);
  const auto* mc = static_cast<const pmMgmtClass*>(work.boundClass);
  if (mc) {
    b->mcNum = mc->number;
    if (mc->name) apiCopyText(b->mcName, kTextSize, mc->name);
  }
  // The block may still hold the copy group of an earlier bind. Cleared here, cg stays null when
  // the class lacks the group that this send needs.
  b->cg = nullptr;
  if (backup) {
    if (!mc || !mc->backupCG) return apiExit(kName, ZQV_RC_TL_NOBCG);
    setCopyGroup(b, mc->backupCG->number, mc->backupCG->name, mc->backupCG->destination);
  } else {
    if (!mc || !mc->archiveCG) return apiExit(kName, ZQV_RC_TL_NOACG);
    setCopyGroup(b, mc->archiveCG->number, mc->archiveCG->name, mc->archiveCG->destination);
  }
  b->bindCode = static_cast<uint32_t>(code);
  fillResult(result, b, mc);
  if ((rc = anFinishStateMachine(a)) != 0) return apiExit(kName, rc);
  TRACE(TR_API, "zqvBindMC: ended successfully.mcName = %s\n", b->mcName);
  return apiExit(kName, 0);
}

}
