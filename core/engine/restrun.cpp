// Order and batches of a query-driven restore, and archive delete.
#include "restrun.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "clientoptions.h"
#include "hashtable.h"
#include "heap.h"
#include "restcodes.h"
#include "restlist.h"
#include "restrelink.h"
#include "resttarget.h"
#include "reststream.h"
#include "session.h"
#include "sesscheck.h"
#include "strutil.h"
#include "switchprocess.h"
#include "trace.h"
#include "txnlist.h"

static const char trSrcFile[] = "restrun.cpp";

extern int RP_DEBUG;

namespace {

constexpr uint32_t kDefaultByteLimit = 2097152;
constexpr uint8_t kTsaNameSpace = 6;
constexpr char kSchema[] = ".SCHEMA";

uint64_t u64(zqUint64_t v) { return (uint64_t{v.hi} << 32) | v.lo; }

bool isSymlink(const Attrib& a) {
  return (a.typeFlags & ATTR_KIND_MASK) == ATTR_KIND_FILE && (a.typeFlags & ATTR_SUB_MASK) == ATTR_SUB_SYMLINK;
}

bool isDir(const RestListEntry* e) { return (e->attrib.typeFlags & ATTR_KIND_MASK) == ATTR_KIND_DIR; }

bool again(int rc) { return rc == RC_RETRY || rc == RC_REQUEST_AGAIN; }

// Collation first; bytes break its ties, so that equal names are neighbours.
int collate(const char* a, const char* b) {
  if (a == b) return 0;  // names are interned: one string for a shared directory
  int c = strcoll(a, b);
  return c != 0 ? c : std::strcmp(a, b);
}

template <class Cmp>
void sortList(RestListEntry** list, uint32_t n, Cmp cmp) {
  std::sort(list, list + n, [&](const RestListEntry* a, const RestListEntry* b) { return cmp(a, b) < 0; });
}

bool sameName(const RestListEntry* a, const RestListEntry* b) {
  return a->fsID == b->fsID && strStrCmpFS(a->hl, b->hl) == 0 && strStrCmpFS(a->ll, b->ll) == 0;
}

uint32_t byteLimit(Sess_o* s) {
  clientOptions* o = rmOptions(s);
  return o && o->maxTxnByteLimit ? o->maxTxnByteLimit : kDefaultByteLimit;
}

uint16_t maxObjects(Sess_o* s) {
  uint16_t m = s->sessGetUint16(s, sfMaxObjPerTxn);
  return m ? m : 1;  // room for one at least
}

void fillRecord(RestoreObj_t* obj, const RestSpec* spec, RestListEntry* e) { rpFillRecord(obj, spec, e, nullptr); }

// Consecutive entries must be in ascending restore order.
void TestRestList(RestoreObj_t* obj) {
  TRACE(TR_MEMORY, "Restore list of %lu entries:\n", static_cast<unsigned long>(obj->count));
  for (uint32_t i = 0; i < obj->count; ++i) {
    const RestListEntry* e = obj->list[i];
    TRACE(TR_MEMORY, "  %lu: %s%s%s order %08x.%08x.%08x.%08x.%08x\n", static_cast<unsigned long>(i), e->destFs,
          e->destHl, e->destLl, e->restOrder[0], e->restOrder[1], e->restOrder[2], e->restOrder[3], e->restOrder[4]);
    if (i > 0 && SortCmp(obj->list[i - 1], e) > 0)
      TRACE(TR_MEMORY, "  entry %lu is out of restore order\n", static_cast<unsigned long>(i));
  }
}

// The whole list gone: array, pool, names table.
void throwAway(RestoreObj_t* obj) {
  rpDestroyRestList(&obj->list, &obj->count);
  obj->capacity = 0;
  rmDestroyMemPool(obj);
}

// One entry alone, asked again while told to; the entry is then done.
int restoreOne(RestoreObj_t* obj, RestSpec* spec, RestListEntry* e) {
  int rc;
  do rc = ProcessFile(obj, spec, e);
  while (again(rc));
  rcSetOverWrite(spec);
  if (rc < 0) return rc;  // the session is gone: the entry is asked for again
  e->done = 1;
  return rc;
}

// A lost session is reopened: 0 to try the step again, else the code
// that ends the run.
int reconnect(RestoreObj_t* obj, int lost) {
  int rc = ReopenSess(obj->session, rcHandleReopenCallBack, obj);
  if (rc == 0) return 0;
  return rc == RC_NO_RECONNECT ? lost : rc;
}

// Does an entry join a batch, or is it left out or alone?
enum class Take { Join, NewBatch, Stop };


struct Runner {
  RestoreObj_t* obj;
  RestSpec* spec;
  std::vector<RestListEntry*> links;  // restored after everything else

  // One batch (or one entry, or with links one hard-linked file's further
  // names), again after a reconnection.
  int step(RestListEntry** batch, uint32_t n, bool links = false) {
    for (;;) {
      int rc;
      if (links) {
        rc = HardLinkRestore(obj, spec, batch[0], 0);
      } else if (n == 1 && !batch[0]->done) {
        rc = restoreOne(obj, spec, batch[0]);
      } else {
        do rc = ProcessBatchList(obj, spec, batch, n);
        while (again(rc));
        rcSetOverWrite(spec);
      }
      if (rc >= 0) return rc;
      if ((rc = reconnect(obj, rc)) != 0) return rc;
    }
  }

  int run() {
    const uint32_t limit = byteLimit(obj->session);
    const uint16_t most = maxObjects(obj->session);
    std::vector<RestListEntry*> batch;
    batch.reserve(most);
    uint64_t total = 0;
    for (uint32_t i = 0; i < obj->count;) {
      batch.clear();
      total = 0;
      for (; i < obj->count; ++i) {
        SwitchProcess(0);
        RestListEntry* e = obj->list[i];
        if (e->done) continue;
        if (isSymlink(e->attrib)) {
          // A link ends the batch and is made last of all.
          links.push_back(e);
          ++i;
          break;
        }
        if (rcIsTooLarge(&e->attrib)) {
          e->done = 1;
          fillRecord(obj, spec, e);
          int reply = rmCallback(obj, REST_CB_TOO_LARGE, 0);
          if (reply != RC_CONTINUE) return reply;
          continue;
        }
        uint64_t size = u64(e->attrib.size);
        if (!batch.empty() && (total + size > limit || batch.size() >= most)) break;
        total += size;
        batch.push_back(e);
      }
      if (batch.empty()) continue;
      int rc = step(batch.data(), static_cast<uint32_t>(batch.size()));
      if (rc != 0) return rc;
    }
    // The further names of hard-linked files once every directory is
    // there, so that no directory is made early and loses its times.
    for (uint32_t k = 0; k < obj->count; ++k) {
      RestListEntry* e = obj->list[k];
      if (!e->nextLink || isSymlink(e->attrib)) continue;
      int rc = step(&e, 1, true);
      if (rc != 0) return rc;
    }
    for (RestListEntry* e : links) {
      if (e->done) continue;
      int rc = step(&e, 1);
      if (rc != 0) return rc;
    }
    return 0;
  }
};

}  // namespace

extern "C" {

int SortCmp(const RestListEntry* a, const RestListEntry* b) {
  SwitchProcess(0);
  for (int i = 0; i < 5; ++i)
    if (a->restOrder[i] != b->restOrder[i]) return a->restOrder[i] < b->restOrder[i] ? -1 : 1;
  return 0;
}

int SortCmpUnique(const RestListEntry* a, const RestListEntry* b) {
  SwitchProcess(0);
  if (a->fsID != b->fsID) return a->fsID < b->fsID ? -1 : 1;
  if (int c = collate(a->hl, b->hl)) return c;
  if (int c = collate(a->ll, b->ll)) return c;
  // Newest first.
  return std::memcmp(&b->attrib.serverDate, &a->attrib.serverDate, sizeof(nfDate));
}

void MakeUnique(RestListEntry** list, uint32_t n, int mode) {
  for (uint32_t i = 0; i < n; ++i) {
    SwitchProcess(0);
    for (RestListEntry* l = list[i]->nextLink; l; l = l->nextLink)
      for (RestListEntry* earlier = list[i]; earlier != l; earlier = earlier->nextLink)
        if (sameName(earlier, l)) {
          l->done = 1;
          break;
        }
  }
  for (uint32_t i = 0; i < n;) {
    uint32_t end = i + 1;
    while (end < n && sameName(list[i], list[end])) ++end;
    bool kept = false;
    for (uint32_t j = i; j < end; ++j) {
      RestListEntry* e = list[j];
      if (e->done) {
        SwitchProcess(0);
        continue;
      }
      if (!kept) kept = true;
      else if (mode == 0 || isDir(e)) e->done = 1;
    }
    i = end;
  }
}

void nwSortRestList(RestListEntry** list, uint32_t n) {
  RestListEntry** mid = std::stable_partition(list, list + n, isDir);
  const auto dirs = static_cast<uint32_t>(mid - list);
  sortList(list, dirs, [](const RestListEntry* a, const RestListEntry* b) {
    int c = collate(a->hl, b->hl);
    return c ? c : collate(a->ll, b->ll);
  });
  sortList(mid, n - dirs, SortCmp);
  // The schema directory goes first: the last one found moves to the
  // front, the former first to the second place.
  uint32_t schema = 0;
  for (uint32_t i = 1; i < dirs; ++i) {
    const char* ll = list[i]->destLl;
    if (ll[0] && std::strcmp(ll + 1, kSchema) == 0) schema = i;
  }
  if (schema > 0) std::rotate(list, list + schema, list + schema + 1);
}

// The order of SortCmpUnique, sorted as small keys that decide most
// comparisons without a look at the entries (10^5 of them lie all over
// the pool): each distinct path by its rank in collation order, and under
// a byte collation the first twelve bytes of the name.
void rpSortUnique(RestoreObj_t* obj) {
  const uint32_t n = obj->count;
  if (n < 2) return;
  RestListEntry** list = obj->list;
  const char* locale = std::setlocale(LC_COLLATE, nullptr);
  const bool bytes = !locale || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0;

  // Paths are interned, so there are few distinct ones; equal texts share a rank all the same.
  std::unordered_map<const char*, uint32_t> rank;
  std::vector<const char*> paths;
  const char* last = nullptr;  // neighbours mostly share their path
  for (uint32_t i = 0; i < n; ++i)
    if (list[i]->hl != last && rank.emplace(last = list[i]->hl, 0).second) paths.push_back(last);
  std::sort(paths.begin(), paths.end(), [](const char* a, const char* b) { return collate(a, b) < 0; });
  for (size_t i = 0, r = 0; i < paths.size(); ++i) {
    if (i > 0 && collate(paths[i - 1], paths[i]) != 0) ++r;
    rank[paths[i]] = static_cast<uint32_t>(r);
  }

  struct Key {
    uint64_t group;   // file space, then the path's rank
    uint64_t name;    // the name's first twelve bytes, most significant first; 0 unless bytes collate
    uint32_t name2;
    uint32_t index;   // in the list
  };
  static_assert(sizeof(Key) == 24, "three words an entry");
  // Up to n bytes of t from at on (n <= 8), most significant first and
  // zero after its end; done says it ended.
  auto bytesOf = [](const char* t, int n, bool* done) {
    uint64_t v = 0;
    int k = 0;
    if (!*done)
      for (; k < n && t[k]; ++k) v = v << 8 | static_cast<unsigned char>(t[k]);
    if (k < n) *done = true;
    return k == 0 ? 0 : v << (8 * (n - k));
  };
  std::vector<Key> keys(n);
  last = nullptr;
  uint32_t lastRank = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (i % 4096 == 0) SwitchProcess(0);
    RestListEntry* e = list[i];
    if (e->hl != last) lastRank = rank[last = e->hl];
    Key& k = keys[i];
    k = {uint64_t{e->fsID} << 32 | lastRank, 0, 0, i};
    if (bytes) {
      bool done = false;
      k.name = bytesOf(e->ll, 8, &done);
      k.name2 = static_cast<uint32_t>(bytesOf(e->ll + 8, 4, &done));
    }
  }
  std::sort(keys.begin(), keys.end(), [list](const Key& a, const Key& b) {
    if (a.group != b.group) return a.group < b.group;
    if (a.name != b.name) return a.name < b.name;
    if (a.name2 != b.name2) return a.name2 < b.name2;
    const RestListEntry *x = list[a.index], *y = list[b.index];
    if (int c = collate(x->ll, y->ll)) return c < 0;
    // Newest first.
    return std::memcmp(&y->attrib.serverDate, &x->attrib.serverDate, sizeof(nfDate)) < 0;
  });
  SwitchProcess(0);
  // The list in key order, in place: each cycle of the order moved round
  // once, a moved place marked with n.
  for (uint32_t start = 0; start < n; ++start) {
    if (keys[start].index == n) continue;
    RestListEntry* first = list[start];
    uint32_t at = start;
    for (;;) {
      const uint32_t from = keys[at].index;
      keys[at].index = n;
      if (from == start) {
        list[at] = first;
        break;
      }
      list[at] = list[from];
      at = from;
    }
  }
}

int rpAbort(RestoreObj_t* obj, RestSpec* spec) {
  (void)spec;
  if (obj->running) return RC_RESTORE_RUNNING;
  throwAway(obj);
  return 0;
}

int ProcessBatchList(RestoreObj_t* obj, RestSpec* spec, RestListEntry** batch, uint32_t n) {
  // After a reconnection or a retry only those not yet done are asked for.
  std::vector<RestListEntry*> pending;
  for (uint32_t i = 0; i < n; ++i)
    if (!batch[i]->done) pending.push_back(batch[i]);
  if (pending.empty()) return 0;
  const auto m = static_cast<uint32_t>(pending.size());
  uint32_t at = m;
  int rc = rpRequestBatch(obj, spec, pending.data(), m, nullptr, &at);
  if (rc == 0) return 0;
  switch (rc) {
    case RC_SKIP_DENIED: case RC_OBJ_SKIPPED: case RC_FIO_MKDIR_DENIED:
      if (at < m) {
        pending[at]->done = 1;
        fillRecord(obj, spec, pending[at]);
        int reply = rmCallback(obj, REST_CB_FAILED, rc);
        if (reply != RC_CONTINUE) return reply;
      }
      break;
    case 1: case 3: case 6: case 7: case 8: case 11: case 12: case 13: case RC_ABORT_BY_USER: case RC_FIO_NOT_A_DIR:
      return rc;
    default:
      if (!rcBatchGoesOneByOne(rc) && !trTestVec[TT_CONTINUERESTORE].set) return rc;
      break;
  }
  TRACE(TR_TXN, "ProcessBatchList: code %d, the rest of the batch goes one at a time\n", rc);
  for (RestListEntry* e : pending) {
    if (e->done) continue;
    if ((rc = restoreOne(obj, spec, e)) != 0) return rc;
  }
  return 0;
}

int rpDoIt(RestoreObj_t* obj, RestSpec* spec) {
  if (obj->running) return RC_RESTORE_RUNNING;
  if (obj->count == 0) return 0;
  rtWalkScope walks;  // the directory of one object serves the next
  obj->running = 1;
  if (obj->names) hsDestroyTable(obj->names);  // the names stay in the pool
  obj->names = nullptr;
  TRACE(TR_GENERAL, "rpDoIt: %lu entries to restore\n", static_cast<unsigned long>(obj->count));
  fillRecord(obj, spec, obj->list[0]);
  int rc = rmCallback(obj, REST_CB_START, 0);
  if (rc == RC_ABORT_BY_USER) {
    obj->running = 0;
    throwAway(obj);
    return RC_ABORT_BY_USER;
  }
  if (spec->latest) {
    rpSortUnique(obj);
    MakeUnique(obj->list, obj->count, 0);
  } else if (obj->restType == REST_TYPE_ARCHIVE) {
    rpSortUnique(obj);
    MakeUnique(obj->list, obj->count, 1);
  }
  if (obj->list[0]->tsaType == kTsaNameSpace) nwSortRestList(obj->list, obj->count);
  else sortList(obj->list, obj->count, SortCmp);
  if (Trace[TR_MEMORY] || RP_DEBUG) TestRestList(obj);

  Runner r{obj, spec, {}};
  rc = r.run();
  rlEndRun(obj);
  if (rc != RC_ABORT_BY_USER) {
    // The record may still name a destination freed with its object.
    fillRecord(obj, spec, obj->list[0]);
    rmCallback(obj, REST_CB_END, rc == RC_CONTINUE ? 0 : rc);
  }
  obj->running = 0;
  throwAway(obj);
  if (rc != 0 && rc != RC_CONTINUE) TRACE(TR_GENERAL, "rpDoIt: the run ended with %d\n", rc);
  return rc == RC_CONTINUE ? 0 : rc;
}

int rpDoArDel(RestoreObj_t* obj, RestSpec* spec, BackupStatusCallback callback, void* userData) {
  (void)spec;
  if (obj->running) return RC_RESTORE_RUNNING;
  if (obj->count == 0) return 0;
  obj->running = 1;
  if (obj->names) hsDestroyTable(obj->names);
  obj->names = nullptr;
  TRACE(TR_GENERAL, "rpDoArDel: %lu archive copies to delete\n", static_cast<unsigned long>(obj->count));
  Sess_o* s = obj->session;
  int rc = 0;
  TxnList* list = tlNewTransaction(s, callback, 0, userData);
  if (!list || !tlInitialzeEx(list, byteLimit(s), maxObjects(s), rmQuiet(s) ? 0 : 4)) {
    rc = RC_NO_MEMORY;
  } else {
    tlSetTxnType(list, TL_TXN_ARCHIVE_DELETE);
    rc = tlInit(list);
  }
  for (uint32_t i = 0; rc == 0 && i < obj->count; ++i) {
    for (RestListEntry* e = obj->list[i]; rc == 0 && e; e = e->nextLink) {
      if (e->done) continue;
      fileSpec_t* f = fmNewFileSpec(e->destFs, e->hl, e->ll);
      if (!f) {
        rc = RC_NO_MEMORY;
        break;
      }
      fmSetfsID(f, e->fsID);
      rc = tlArchDel(list, f, &e->attrib, e->objIdHi, e->objIdLo);
      fmDeleteFileSpec(f);
    }
  }
  // The last group is sent here: its failure is the caller's to know.
  if (rc == 0) rc = tlEnd(list);
  obj->running = 0;
  throwAway(obj);
  tlDeleteTransaction(list);
  if (rc != 0) TRACE(TR_GENERAL, "rpDoArDel: ended with %d\n", rc);
  return rc;
}

}  // extern "C"
