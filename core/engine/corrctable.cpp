// The client file-system table: entries from the mount list or from the
// file system of a file name, looked up by entry, name or access name.
#include "corrctable.h"

#include <cassert>
#include <cstring>

#include "fsinfo.h"
#include "heap.h"
#include "objectname.h"
#include "optobject.h"
#include "pool.h"
#include "strutil.h"
#include "trace.h"
#include "zqtypes.h"

// Keeps one entry for each file system in a linked list, with the entries and their strings
// allocated from a single pool. GetTable and CheckAddFileSpace first look for a known access name
// and otherwise pass the file layer's description to AddCorrItem, which builds, links and
// cross-checks the entry. Callers then hold plain entry pointers, which stay valid until RemTable
// destroys the pool. The static functions are reached through the slots that new_CorrCTable fills
// in.
static const char trSrcFile[] = "corrctable.cpp";

struct corrCPrivate_t {
  LinkedList_t* list;  // of _CorrCInfo, no item destructor
  int pool;            // entries and their strings; -1 when none
};

namespace {

constexpr int kPoolKB = 1;
constexpr int RC_FS_NOT_DESCRIBED = 124;

// An internal error: stops a debug build, and lets the caller go on
// safely when assertions are off.
#define CT_REQUIRE(cond, result) \
  do {                           \
    assert(cond);                \
    if (!(cond)) return result;  \
  } while (0)

// Splits the value into the high and low word that pkSet64 takes: 0x100000002 becomes 1 and 2.
zqUint64_t to64(uint64_t v) { return pkSet64(static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)); }

bool clusterNodeOn() { return optionObjectP && optionObjectP->optP && optionObjectP->optP->bClusterNode; }

bool isLocal(const _CorrCInfo* e) { return !e->remote && !e->removable; }

bool ofKinds(const _CorrCInfo* e, int kinds) {
  // A cluster node works on its cluster disks alone; an ordinary node
  // leaves them to the cluster.
  if (clusterNodeOn()) return (kinds & CT_KIND_LOCAL) && isLocal(e) && e->clusterDisk == 1;
  // A local entry is settled here and never reaches the test below. That test takes an entry that
  // is both remote and removable when either bit is in the mask.
  if (isLocal(e)) return (kinds & CT_KIND_LOCAL) && e->clusterDisk == 0;
  return ((kinds & CT_KIND_REMOTE) && e->remote) || ((kinds & CT_KIND_REMOVABLE) && e->removable);
}

_CorrCInfo* dataOf(llNode_t* item) { return item ? static_cast<_CorrCInfo*>(item->data) : nullptr; }

llNode_t* firstItem(corrCTable_t* t) { return t->priv->list->head; }

// Equal names alone are no conflict: the access names must differ too, or an entry would clash
// with a second record of the same file space.
bool sameNameOtherAccess(const _CorrCInfo* a, const _CorrCInfo* b) {
  return std::strcmp(a->fsName, b->fsName) == 0 && strStrCmpFS(a->accessName, b->accessName) != 0;
}

template <class Pred>
_CorrCInfo* findBy(corrCTable_t* t, Pred pred) {
  for (llNode_t* it = firstItem(t); it; it = it->next)
    if (pred(dataOf(it))) return dataOf(it);
  return nullptr;
}

int GetTable(corrCTable_t* t, int typeMask) {
  CT_REQUIRE(t && t->priv && t->priv->list, RC_UNEXPECTED);
  FileSpaceList* list = new_FileSpaceList(typeMask);
  fileSpec_t* scratch = fmNewFileSpec("", "", "");
  if (!list || !scratch) {
    delete_FileSpaceList(list);
    fmDeleteFileSpec(scratch);
    return RC_NO_MEMORY;
  }
  fsInfo_t info{};
  int rc;
  while ((rc = list->fsGetNextFileSpace(list, &info, scratch)) == 0) {
    // Read again, the table keeps the entries it has: their pointers stay
    // valid until it is deleted.
    const char* fs = scratch->fs;
    if (findBy(t, [fs](const _CorrCInfo* e) { return std::strcmp(e->accessName, fs) == 0; })) continue;
    // Entries added before a failure stay in the table, and a repeated call skips them by their
    // access names.
    if ((rc = AddCorrItem(t, &info, scratch, nullptr)) != 0) break;
  }
  delete_FileSpaceList(list);
  fmDeleteFileSpec(scratch);
  // RC_FINISHED is the normal end of the mount list, so callers see it as 0.
  return rc == RC_FINISHED ? 0 : rc;
}

// Every entry pointer handed out dangles after this, including those stored in file name records.
// The list has no item destructor, so it can be emptied after the pool its data lived in is gone.
// The pool is not made again: with -1 in place AddCorrItem refuses new entries.
int RemTable(corrCTable_t* t) {
  CT_REQUIRE(t && t->priv, RC_UNEXPECTED);
  corrCPrivate_t* p = t->priv;
  if (p->pool != -1) mpDestroy(p->pool);
  p->pool = -1;
  if (p->list) p->list->deleteAllItems(p->list);
  return 0;
}

int CheckAddFileSpace(corrCTable_t* t, fileSpec_t* spec, _CorrCInfo** idOut) {
  CT_REQUIRE(t && t->priv && t->priv->list && spec, RC_UNEXPECTED);
  const char* fs = spec->fs;
  if (!fs || !*fs) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_FS, 20630);
  } else if (_CorrCInfo* e = findBy(t, [fs](const _CorrCInfo* x) { return std::strcmp(x->accessName, fs) == 0; })) {
    if (idOut) *idOut = e;
    return 0;
  }
  fsInfo_t info{};
  // Reached only for a file space not yet in the table, so repeated names cost no further query of
  // the file system.
  if (fioStatFS(spec, &info) != 0) return RC_FS_NOT_DESCRIBED;
  return AddCorrItem(t, &info, spec, idOut);
}

int GetNumEntries(corrCTable_t* t) {
  CT_REQUIRE(t && t->priv && t->priv->list, 0);
  return t->priv->list->numItems;
}

// To walk the table, pass null first and then the entry last returned. The entry must be linked in
// this table, as the walk goes on from its listItem. The kinds may change between calls, because
// the position does not depend on them.
_CorrCInfo* GetNextItem(corrCTable_t* t, _CorrCInfo* entry, int kinds) {
  CT_REQUIRE(t && t->priv && t->priv->list, nullptr);
  for (llNode_t* it = entry ? entry->listItem->next : firstItem(t); it; it = it->next)
    if (ofKinds(dataOf(it), kinds)) return dataOf(it);
  return nullptr;
}

// An entry given is returned before the table is even looked at, so that case works with a null
// table. When both keys are given, name decides alone and accessName is not tried as a fallback.
// Several entries can share a name; the one added first wins.
_CorrCInfo* FindItem(corrCTable_t* t, _CorrCInfo* entry, const char* name, const char* accessName) {
  if (entry) return entry;  // the correlation identifier is the entry
  if (!t || !t->priv || !t->priv->list) {
    if (Trace[TR_FS]) trPrintf(trSrcFile, __LINE__, "Corr Table Handle is NULL\n");
    return nullptr;
  }
  if (!name && !accessName) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_FS, 20630);
    return nullptr;
  }
  if (name) return findBy(t, [name](const _CorrCInfo* e) { return std::strcmp(e->fsName, name) == 0; });
  return findBy(t, [accessName](const _CorrCInfo* e) { return std::strcmp(e->accessName, accessName) == 0; });
}

_CorrCInfo* GetcorrCID(corrCTable_t*, _CorrCInfo* e) { return e ? e->corrCID : nullptr; }
const char* GetFilespaceName(corrCTable_t*, _CorrCInfo* e) { return e ? e->fsName : nullptr; }
const char* GetFilespaceAccess(corrCTable_t*, _CorrCInfo* e) { return e ? e->accessName : nullptr; }
const char* GetFilespaceType(corrCTable_t*, _CorrCInfo* e) { return e ? e->fsType : nullptr; }
uint32_t GetAssociatedFsID(corrCTable_t*, _CorrCInfo* e) { return e ? e->assocFsID : 0; }
uint32_t IsClusterDisk(corrCTable_t*, _CorrCInfo* e) { return e ? e->clusterDisk : 0; }

// Unlike the getters, which quietly take a null entry, this asserts on one, since the number would
// otherwise be lost.
uint32_t SetAssociatedFsID(corrCTable_t*, _CorrCInfo* e, uint32_t fsID) {
  CT_REQUIRE(e, 0);
  e->assocFsID = fsID;
  return fsID;
}

void GetDriveLetter(corrCTable_t*, _CorrCInfo* e, char out[3]) {
  out[0] = e ? e->driveLetter : '\0';
  out[1] = ':';
  out[2] = '\0';
}

}  // namespace

extern "C" corrCTable_t* new_CorrCTable(void) {
  auto* t = static_cast<corrCTable_t*>(ZQV_CALLOC(1, sizeof(corrCTable_t)));
  auto* p = static_cast<corrCPrivate_t*>(ZQV_CALLOC(1, sizeof(corrCPrivate_t)));
  if (t && p) {
    p->pool = mpCreate(kPoolKB);
    // mpCreate's failure shows as a value of 0 or less. The list gets no item destructor because
    // the pool owns the entries.
    p->list = p->pool > 0 ? new_LinkedList(nullptr) : nullptr;
  }
  if (!t || !p || !p->list) {
    // If one of the two allocations failed, p->pool is still the 0 from ZQV_CALLOC, and the test
    // keeps mpDestroy away from a pool that was never made.
    if (p && p->pool > 0) mpDestroy(p->pool);
    ZQV_FREE(p);
    ZQV_FREE(t);
    return nullptr;
  }
  t->ctGetTable = GetTable;
  t->ctRemTable = RemTable;
  t->ctCheckAddFileSpace = CheckAddFileSpace;
  t->ctGetNumEntries = GetNumEntries;
  t->ctGetNextItem = GetNextItem;
  t->ctFindItem = FindItem;
  t->ctGetcorrCID = GetcorrCID;
  t->ctGetFilespaceName = GetFilespaceName;
  t->ctGetFilespaceAccess = GetFilespaceAccess;
  t->ctGetFilespaceType = GetFilespaceType;
  t->ctGetDriveLetter = GetDriveLetter;
  t->ctGetAssociatedFsID = GetAssociatedFsID;
  t->ctSetAssociatedFsID = SetAssociatedFsID;
  t->ctIsClusterDisk = IsClusterDisk;
  t->priv = p;
  return t;
}

extern "C" void delete_CorrCTable(corrCTable_t* t) {
  if (!t) return;
  corrCPrivate_t* p = t->priv;
  if (p) {
    if (p->list) {
      // Runs while the list still exists, because RemTable empties it. It also sets the pool to
      // -1, so the mpDestroy below does not destroy the same pool twice.
      t->ctRemTable(t);
      delete_LinkedList(p->list);
    }
    if (p->pool != -1) mpDestroy(p->pool);
    ZQV_FREE(p);
  }
  ZQV_FREE(t);
}

// Does not check whether the file space is already present; the callers in this table look up the
// access name first. The strings are copied into the pool because spec may go away before the
// entry does, as GetTable's scratch record does.
extern "C" int AddCorrItem(corrCTable_t* t, const fsInfo_t* info, fileSpec_t* spec, _CorrCInfo** idOut) {
  CT_REQUIRE(t && t->priv && t->priv->list && info && spec, RC_UNEXPECTED);
  int pool = t->priv->pool;
  if (pool == -1) return RC_NO_MEMORY;  // emptied for its deletion
  auto* e = static_cast<_CorrCInfo*>(mpAlloc(pool, static_cast<int>(sizeof(_CorrCInfo))));
  if (!e) return RC_NO_MEMORY;
  std::memset(e, 0, sizeof *e);
  e->corrCID = e;
  e->fsName = mpStrDup(pool, info->fsName);
  e->fsType = mpStrDup(pool, info->fsType);
  e->delimiter = info->fsDelimiter;
  e->fsInfoU16 = info->fsReserved0;
  // Only the low byte carries the letter: 0x0143 gives 0x43, 'C'.
  e->driveLetter = static_cast<char>(info->fsReserved1 & 0xFF);
  e->capacity = to64(info->fsCapacity);
  e->occupancy = to64(info->fsOccupancy);
  e->capacityKB = info->fsCapacityKB;
  e->blockSize = info->fsBlockSize;
  e->percentUsed = info->fsPercntUsed;
  e->remote = info->fsRemote;
  e->removable = info->fsRemovable;
  e->one2 = info->fsOne2;
  e->one1 = info->fsOne1;
  e->zero = info->fsZero;
  e->driveType = info->fsDriveType;
  e->isVirtual = info->fsIsVirtual;
  e->rootInode = info->fsInode;
  e->accessName = mpStrDup(pool, spec->fs);
  e->serverName = mpStrDup(pool, spec->serverName);
  e->targetService = mpStrDup(pool, spec->targetService);
  e->trailing = info->fsReserved2[0];
  e->clusterDisk = info->fsReserved2[1];
  // Starts true so that a null olderName counts as a failure only when a copy was asked for.
  bool olderOk = true;
  if (info->fsOne1) olderOk = (e->olderName = mpStrDup(pool, info->fsReservedSpace)) != nullptr;
  // Nothing is undone here: the entry is not linked yet, so no lookup can find it, and its memory
  // goes with the pool. idOut and spec are still untouched.
  if (!e->fsName || !e->fsType || !e->accessName || !e->serverName || !e->targetService || !olderOk)
    return RC_NO_MEMORY;
  e->listItem = t->priv->list->insertAtBottom(t->priv->list, e);
  if (!e->listItem) return RC_NO_MEMORY;
  if (idOut) *idOut = e;
  fmSetCorrEntry(spec, e);
  if (e->one1) {
    // Every kind: the flag is about names, not about what a command selects.
    for (llNode_t* it = firstItem(t); it; it = it->next) {
      _CorrCInfo* other = dataOf(it);
      // Both sides are marked, so an entry added earlier learns of a later clash. Marks are never
      // cleared.
      if (other != e && sameNameOtherAccess(other, e)) other->dupName = e->dupName = 1;
    }
  }
  return 0;
}

// Passing the last result as start finds the next duplicate. Unlike the dupName marking, this
// honours the kinds and does not look at one1.
extern "C" _CorrCInfo* CheckDupFSNameEntryInCorrT(corrCTable_t* t, _CorrCInfo* entry, _CorrCInfo* start,
                                                 int kinds) {
  CT_REQUIRE(t && t->priv && t->priv->list && entry, nullptr);
  for (_CorrCInfo* e = GetNextItem(t, start, kinds); e; e = GetNextItem(t, e, kinds))
    if (e != entry && sameNameOtherAccess(e, entry)) return e;
  return nullptr;
}
