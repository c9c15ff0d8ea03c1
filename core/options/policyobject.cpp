// The policy object: its slots, the query that replaces a set, and the
// resolution of the classes that options and include statements name.
#include "policyobject.h"

#include <algorithm>
#include <cstring>

#include "heap.h"
#include "optinclexcl.h"
#include "optsessseams.h"
#include "policybind.h"
#include "pool.h"
#include "strutil.h"
#include "trace.h"

// Holds the management classes of a session and answers lookups by name or number. One set serves
// the own node and one another node, each in its own memory pool. A query drops the old set,
// fetches and parses a new one and, for the own node, writes class pointers into the option block
// and its include entries. Those pointers lead into the set, so they are cleared before it is
// destroyed. Callers reach the functions through slots that polPtrsInit fills.
static const char trSrcFile[] = "policyobject.cpp";

namespace {

constexpr int kPoolKb = 8;
constexpr int kDefaultClassBit = 9;   // server function map: the default class chooses archive directories

psqPrivateData& privOf(PolicyObject* po) { return po->priv; }

// Every pointer of the option block and its include entries into the own
// set: cleared before that set goes, so that none is left dangling.
void clearAnchors(psqPrivateData& p) {
  for (mcInfo* m : {p.archMC, p.dirMC, p.dirArchMC})
    if (m) m->mcP = nullptr;
  for (OptInclExcl** head : {p.fileInExList, p.dfsFileInExList})
    if (head)
      for (OptInclExcl* e = *head; e; e = e->nextP) e->mcInfo.mcP = nullptr;
}

// The set's header lies in the pool being destroyed, so the pool number is read first and the
// caller's pointer is nulled through the reference.
void destroySet(PolicySet*& set) {
  if (!set) return;
  int pool = set->pool;
  set = nullptr;
  mpDestroy(pool);
}

void dropOwnSet(psqPrivateData& p) {
  clearAnchors(p);
  destroySet(p.ownSet);
}

// A zeroed set in a pool of its own; NULL (logged) when memory runs out.
PolicySet* newSet() {
  int pool = mpCreate(kPoolKb);
  auto* set = pool > 0 ? static_cast<PolicySet*>(mpAlloc(pool, static_cast<int>(sizeof(PolicySet)))) : nullptr;
  if (!set) {
    if (pool > 0) mpDestroy(pool);
    trNlsLogPrintf(trSrcFile, __LINE__, TR_POLICY, 20307);
    return nullptr;
  }
  std::memset(set, 0, sizeof *set);
  set->pool = pool;
  return set;
}

// Falls back to the own set when another node is asked for but no set for one is held.
PolicySet* setOf(PolicyObject* po, int otherNode) {
  psqPrivateData& p = privOf(po);
  return otherNode && p.otherSet ? p.otherSet : p.ownSet;
}

// A null or empty name and psqDefaultName all mean the default class. Other names are compared
// exactly, case included; an unknown one gives null, so the caller can choose between an error and
// a substitute.
pmMgmtClass* byName(PolicySet* set, const char* name) {
  if (!set) return nullptr;
  if (!name || !*name || std::strcmp(name, psqDefaultName) == 0) return set->defaultMC;
  for (pmMgmtClass* mc = set->mcList; mc; mc = mc->next)
    if (std::strcmp(mc->name, name) == 0) return mc;
  return nullptr;
}

void traceChoice(const char* what, const pmMgmtClass* mc) {
  if (!Trace[TR_POLICY] && !Trace[TR_CONFIG]) return;
  if (mc)
    trNlsPrintf(trSrcFile, __LINE__, 20303, what, mc->name);
  else
    trNlsPrintf(trSrcFile, __LINE__, 20302, what);
}

// The archive directory class when no name was given for it.
pmMgmtClass* chooseDirArchMC(PolicySet* set, const mcInfo* archMC, bool defaultClassChooses) {
  // A named archive class serves directories too, even when its name was unknown and the pointer
  // is null.
  if (archMC && archMC->mcName) return archMC->mcP;
  pmMgmtClass* chosen = nullptr;
  if (defaultClassChooses) {
    if (set->defaultMC->archiveCG) return set->defaultMC;
    // The lowest value4080 wins here; with 30, 10, 10 the first 10 is taken, as equal values do
    // not replace the choice.
    for (pmMgmtClass* mc = set->mcList; mc; mc = mc->next)
      if (mc->archiveCG && (!chosen || mc->archiveCG->value4080 < chosen->archiveCG->value4080)) chosen = mc;
    return chosen;
  }
  // Here the highest value4080 wins, and starting from the default class lets it keep a tie.
  if (set->defaultMC->archiveCG) chosen = set->defaultMC;
  for (pmMgmtClass* mc = set->mcList; mc; mc = mc->next)
    if (mc->archiveCG && (!chosen || mc->archiveCG->value4080 > chosen->archiveCG->value4080)) chosen = mc;
  return chosen;
}

// The directory class when DIRMC names none: the class whose backup copy
// group keeps versions longest, one in absolute mode only when nothing else
// qualifies.
pmMgmtClass* chooseDirMC(PolicySet* set) {
  pmMgmtClass* chosen = nullptr;
  pmMgmtClass* fallback = nullptr;
  for (pmMgmtClass* mc = set->mcList; mc; mc = mc->next) {
    if (!mc->backupCG) continue;
    // Only a group above the best value chosen so far is considered, so ties keep the earlier
    // class. With 30 (mode 1), 90 (mode 2) and 60 (mode 1) the choice goes from 30 to 60, and the
    // 90 stays a mere fallback.
    if (chosen && mc->backupCG->value4070 <= chosen->backupCG->value4070) continue;
    if (mc->backupCG->mode == 2)
      fallback = mc;
    else
      chosen = mc;
  }
  return chosen ? chosen : fallback;
}

// The option-named classes and the include entries against the own set,
// which is complete. 0, 187 (processing went on), 189 or 190.
int resolveOwn(PolicyObject* po, Sess_o* session) {
  psqPrivateData& p = privOf(po);
  PolicySet* set = p.ownSet;
  int result = 0;

  // This comes first because chooseDirArchMC may hand on archMC's pointer. An unknown name is
  // remembered as the result but does not stop the rest.
  if (mcInfo* a = p.archMC; a && a->mcName) {
    StrUpper(a->mcName);
    a->mcP = byName(set, a->mcName);
    if (!a->mcP) result = RC_PS_ARCHMC_UNKNOWN;
  }

  if (mcInfo* da = p.dirArchMC) {
    if (da->mcName) {
      // A name given for it is looked up again in the new set.
      StrUpper(da->mcName);
      da->mcP = byName(set, da->mcName);
    } else {
      da->mcP = chooseDirArchMC(set, p.archMC, optSeamTestFuncMap(session, kDefaultClassBit) != 0);
      traceChoice("dirArchMC", da->mcP);
    }
  }

  if (mcInfo* dm = p.dirMC) {
    if (dm->mcName) {
      StrUpper(dm->mcName);
      pmMgmtClass* mc = byName(set, dm->mcName);
      if (!mc || !mc->backupCG) {
        trNlsLogPrintf(trSrcFile, __LINE__, TR_POLICY, 20305, dm->mcName);
        // The return below skips the include entries. Their pointers stay null from clearAnchors,
        // and the binding code then looks their classes up by name when a file matches.
        dm->mcP = mc;
        return mc ? RC_PS_DIRMC_NO_BACKUP : RC_PS_DIRMC_UNKNOWN;
      }
      dm->mcP = mc;
    } else {
      dm->mcP = chooseDirMC(set);
      traceChoice("dirMC", dm->mcP);
    }
  }

  for (OptInclExcl** head : {p.fileInExList, p.dfsFileInExList}) {
    if (!head) continue;
    for (OptInclExcl* e = *head; e; e = e->nextP) {
      if (e->mode != OPT_IE_INCLUDE) continue;
      pmMgmtClass* mc = byName(set, e->mcInfo.mcName);
      if (!mc) {
        trNlsLogPrintf(trSrcFile, __LINE__, TR_POLICY, 20306, e->mcInfo.mcName ? e->mcInfo.mcName : "",
                       e->lineNumber);
        mc = set->defaultMC;
      }
      e->mcInfo.mcP = mc;
    }
  }
  return result;
}

// The old set is gone before the exchange starts, so no failure leaves stale classes behind: the
// slot is null after a memory or parse error and holds an empty set after a failed exchange. With
// queries disabled it returns 0 and touches neither set.
int psqSendQuery(PolicyObject* po, Sess_o* session, const char* nodeName) {
  if (!po) return RC_BAD_ARG;
  psqPrivateData& p = privOf(po);
  if (!p.queryEnabled) return 0;
  // No name, an empty one or the block's machineName means the own node, whose query also discards
  // the other node's set.
  bool own = !nodeName || !*nodeName || (p.block && std::strcmp(nodeName, p.block->machineName) == 0);
  const char* target = nodeName && *nodeName ? nodeName : optSeamNodeName(session);
  if (own) {
    dropOwnSet(p);
    destroySet(p.otherSet);
  } else {
    destroySet(p.otherSet);
  }
  PolicySet*& slot = own ? p.ownSet : p.otherSet;

  PolicySet* set = newSet();
  if (!set) return RC_NO_MEMORY;
  const unsigned char* record = nullptr;
  uint32_t length = 0;
  int rc = optSeamPSQry(session, target);
  if (rc == 0) rc = optSeamGetPSQryResp(session, &record, &length);
  if (rc != 0) {
    // The exchange failed: the node is left with a set that holds nothing.
    slot = set;
    return rc;
  }
  rc = psqParsePolicySet(set, record, length, optSeamServerCodeSet(session));
  if (rc != 0) {
    destroySet(set);
    return rc;
  }
  if (Trace[TR_POLICY]) psqTraceSet(set, target);
  // The set is stored only once it is parsed, and before resolveOwn, which reads it from p.ownSet.
  slot = set;
  if (!own) return 0;
  return resolveOwn(po, session);
}

void psqEnableQuery(PolicyObject* po) {
  if (po) privOf(po).queryEnabled = 1;
}
void psqDisableQuery(PolicyObject* po) {
  if (po) privOf(po).queryEnabled = 0;
}

pmMgmtClass* psqGetMC(PolicyObject* po, const char* name, int otherNode) {
  return po ? byName(setOf(po, otherNode), name) : nullptr;
}

// The default and grace numbers are tried before the list, and a number found nowhere yields
// unknownMC. A set without a default class, such as the empty one after a failed exchange, yields
// null instead.
pmMgmtClass* psqGetMC_N(PolicyObject* po, uint32_t number, int otherNode) {
  PolicySet* set = po ? setOf(po, otherNode) : nullptr;
  if (!set || !set->defaultMC) return nullptr;
  if (number == set->defaultMCNumber) return set->defaultMC;
  if (number == set->graceMCNumber) return set->graceMC;
  for (pmMgmtClass* mc = set->mcList; mc; mc = mc->next)
    if (mc->number == number) return mc;
  return set->unknownMC;
}

const char* psqGetMCName(PolicyObject* po, uint32_t number, int otherNode) {
  PolicySet* set = po ? setOf(po, otherNode) : nullptr;
  // The grace class is reported under a fixed name; testing graceMC keeps a zeroed graceMCNumber
  // from matching number 0.
  if (set && set->graceMC && number == set->graceMCNumber) return psqGraceName;
  pmMgmtClass* mc = psqGetMC_N(po, number, otherNode);
  return mc ? mc->name : nullptr;
}

PolicySet* psqGetPolHdr(PolicyObject* po, int otherNode) { return po ? setOf(po, otherNode) : nullptr; }

char** psqGetMCList(PolicyObject* po, int otherNode) {
  PolicySet* set = po ? setOf(po, otherNode) : nullptr;
  int count = set ? set->mcCount : 0;
  // The extra zeroed slot ends the array with null, so a missing set gives an empty list. The
  // array is a separate allocation, but its strings are the classes' own names and are usable only
  // while the set lives.
  auto** list = static_cast<char**>(ZQV_CALLOC(count + 1, static_cast<int>(sizeof(char*))));
  if (!list) return nullptr;
  int n = 0;
  for (pmMgmtClass* mc = set ? set->mcList : nullptr; mc && n < count; mc = mc->next) list[n++] = mc->name;
  std::sort(list, list + n, [](const char* a, const char* b) { return std::strcoll(a, b) < 0; });
  return list;
}

// The anchor a code names, or null for a code that names none.
mcInfo** overrideAnchor(PolicyObject* po, int code) {
  psqPrivateData& p = privOf(po);
  switch (code) {
    case PSQ_ARCH_MC: return &p.archMC;
    case PSQ_DIR_MC: return &p.dirMC;
    case PSQ_DIR_ARCH_MC: return &p.dirArchMC;
    default: return nullptr;
  }
}
// Returns the address of the slot, which itself holds the address of the list head in the option
// block. The setter can thus redirect the slot, while the getter dereferences twice to reach the
// current first entry.
OptInclExcl*** fileListAnchor(PolicyObject* po, int code) {
  psqPrivateData& p = privOf(po);
  return code == PSQ_FILE_INEX ? &p.fileInExList : code == PSQ_DFS_FILE_INEX ? &p.dfsFileInExList : nullptr;
}
OptDirExcl*** dirListAnchor(PolicyObject* po, int code) {
  psqPrivateData& p = privOf(po);
  switch (code) {
    case PSQ_DIR_EX: return &p.dirExList;
    case PSQ_FS_EX: return &p.fsExList;
    case PSQ_DFS_DIR_EX: return &p.dfsDirExList;
    default: return nullptr;
  }
}

void psqSetOverRideMC(PolicyObject* po, int code, mcInfo* info) {
  if (mcInfo** a = po ? overrideAnchor(po, code) : nullptr) *a = info;
}
mcInfo* psqGetOverRideMC(PolicyObject* po, int code) {
  mcInfo** a = po ? overrideAnchor(po, code) : nullptr;
  return a ? *a : nullptr;
}
void psqSetOptInclExcl(PolicyObject* po, int code, OptInclExcl** head) {
  if (OptInclExcl*** a = po ? fileListAnchor(po, code) : nullptr) *a = head;
}
OptInclExcl* psqGetOptInclExcl(PolicyObject* po, int code) {
  OptInclExcl*** a = po ? fileListAnchor(po, code) : nullptr;
  return a && *a ? **a : nullptr;
}
void psqSetOptDirExcl(PolicyObject* po, int code, OptDirExcl** head) {
  if (OptDirExcl*** a = po ? dirListAnchor(po, code) : nullptr) *a = head;
}
OptDirExcl* psqGetOptDirExcl(PolicyObject* po, int code) {
  OptDirExcl*** a = po ? dirListAnchor(po, code) : nullptr;
  return a && *a ? **a : nullptr;
}

// Stores addresses of the block's fields, not their contents, so entries added later are seen
// without another call. The block must stay alive while attached, since queries and
// delete_PolicyObject write through these pointers; passing null detaches it.
void psqPolicyObjectUpdate(PolicyObject* po, clientOptions* b) {
  if (!po) return;
  psqPrivateData& p = privOf(po);
  p.block = b;
  p.fileInExList = b ? &b->fileInExList : nullptr;
  p.dirExList = b ? &b->dirExList : nullptr;
  p.fsExList = b ? &b->fsExList : nullptr;
  p.dfsFileInExList = b ? &b->dfsFileInExList : nullptr;
  p.dfsDirExList = b ? &b->dfsDirExList : nullptr;
  p.archMC = b ? &b->archMC : nullptr;
  p.dirMC = b ? &b->dirMC : nullptr;
  p.dirArchMC = b ? &b->dirArchMC : nullptr;
}

}  // namespace

extern "C" {

void polPtrsInit(PolicyObject* t) {
  if (!t) return;
  t->psqSendQuery = psqSendQuery;
  t->psqEnableQuery = psqEnableQuery;
  t->psqDisableQuery = psqDisableQuery;
  t->psqGetMC = psqGetMC;
  t->psqGetMC_N = psqGetMC_N;
  t->psqGetMCName = psqGetMCName;
  t->psqGetPolHdr = psqGetPolHdr;
  t->psqGetMCList = psqGetMCList;
  t->psqSetOverRideMC = psqSetOverRideMC;
  t->psqGetOverRideMC = psqGetOverRideMC;
  t->psqSetOptInclExcl = psqSetOptInclExcl;
  t->psqGetOptInclExcl = psqGetOptInclExcl;
  t->psqSetOptDirExcl = psqSetOptDirExcl;
  t->psqGetOptDirExcl = psqGetOptDirExcl;
  t->psqPolicyObjectUpdate = psqPolicyObjectUpdate;
}

// The zeroed allocation starts the object with no sets. The slots are filled first because the
// update is called through one of them.
PolicyObject* new_PolicyObject(clientOptions* block) {
  auto* po = static_cast<PolicyObject*>(ZQV_CALLOC(1, static_cast<int>(sizeof(PolicyObject))));
  if (!po) return nullptr;
  polPtrsInit(po);
  po->priv.queryEnabled = 1;
  po->psqPolicyObjectUpdate(po, block);
  pbInstallPolicyHooks();
  return po;
}

void delete_PolicyObject(PolicyObject* po) {
  if (!po) return;
  dropOwnSet(po->priv);
  destroySet(po->priv.otherSet);
  ZQV_FREE(po);
}

// Frees the whole chain from mc on, piece by piece with ZQV_FREE, so it suits only classes whose
// parts came singly from that heap; a PolicySet goes with its pool instead. Each next pointer is
// read before its node is freed.
void optFreePMMgmtClass(pmMgmtClass* mc) {
  auto freeText = [](char* t) {
    if (t) ZQV_FREE(t);
  };
  while (mc) {
    pmMgmtClass* next = mc->next;
    for (pmBackupCopyGroup* g = mc->backupCG; g;) {
      pmBackupCopyGroup* n = g->next;
      freeText(g->name);
      freeText(g->destination);
      ZQV_FREE(g);
      g = n;
    }
    for (pmArchiveCopyGroup* g = mc->archiveCG; g;) {
      pmArchiveCopyGroup* n = g->next;
      freeText(g->name);
      freeText(g->destination);
      ZQV_FREE(g);
      g = n;
    }
    freeText(mc->name);
    freeText(mc->description);
    freeText(mc->text3070);
    ZQV_FREE(mc);
    mc = next;
  }
}

}
