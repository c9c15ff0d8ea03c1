// Include/exclude binding of files and directories, and the hooks through
// which directory listings use it.
#include "policybind.h"

#include "dirlist.h"
#include "fioseams.h"
#include "match.h"
#include "optinclexcl.h"
#include "policyobject.h"

namespace {

const mxSpecialChars& specials() {
  static const mxSpecialChars sc = [] {
    mxSpecialChars s{};
    mxSetSpecialChars(MX_NAMESPACE_UNIX, &s);
    return s;
  }();
  return sc;
}

pmMgmtClass* defaultClass(PolicyObject* po) { return po ? po->psqGetMC(po, "", 0) : nullptr; }

// The class of a matching include entry. One whose class was not resolved
// (it came after the policy query, or its set has gone since) is looked up
// by name now, the default class standing in for a name the set lacks.
pmMgmtClass* includeClass(PolicyObject* po, const OptInclExcl* e) {
  if (e->mcInfo.mcP) return e->mcInfo.mcP;
  pmMgmtClass* mc = po->psqGetMC(po, e->mcInfo.mcName, 0);
  return mc ? mc : defaultClass(po);
}

// The binding result for a file and the class an include entry gave (the
// default class when no entry decided).
int IncludeObj(PolicyObject* po, const char* name, pmMgmtClass** out, int kind, int fileSystemKind) {
  *out = nullptr;
  const OptInclExcl* e =
      po ? po->psqGetOptInclExcl(po, fileSystemKind == 7 ? PSQ_DFS_FILE_INEX : PSQ_FILE_INEX) : nullptr;
  const mxSpecialChars& sc = specials();
  for (; e; e = e->nextP) {
    if (!mxMatch(e->pattern, name, sc)) continue;
    if (e->mode != OPT_IE_EXCLUDE) {
      *out = includeClass(po, e);
      return BIND_INCLUDED;
    }
    if (kind == PB_KIND_ARCHIVE) continue;
    switch (e->func) {
      case OPT_IE_ALL: return BIND_EXCLUDED;
      case OPT_IE_BACKUP:
        if (kind == PB_KIND_INCREMENTAL || kind == PB_KIND_INCR_BY_DATE) return BIND_EXCLUDED;
        break;
      case OPT_IE_HSM:
        if (kind == PB_KIND_SPACEMGMT) return BIND_EXCLUDED;
        break;
      case OPT_IE_HSM_IMPLICIT:
        if (kind == PB_KIND_SPACEMGMT) return BIND_HSM_IMPLICIT;
        break;
      default: break;
    }
  }
  *out = defaultClass(po);
  return BIND_DEFAULT;
}

enum class Group { Backup, Archive };

// Class and copy-group numbers from the bound class; both 0 without one.
void takeNumbers(Attrib* a, const pmMgmtClass* mc, Group g) {
  if (!mc) {
    a->classNumber = 0;
    a->cgNumber = 0;
    return;
  }
  a->classNumber = mc->number;
  if (g == Group::Backup)
    a->cgNumber = mc->backupCG ? mc->backupCG->number : 0;
  else
    a->cgNumber = mc->archiveCG ? mc->archiveCG->number : 0;
}

bool archiveKind(int kind) { return kind == PB_KIND_ARCHIVE || kind == PB_KIND_ARCHIVE_EXCL; }

int hookCheckDirExclude(void* policy, const char* path, int kind) {
  return pbCheckDirExclude(static_cast<PolicyObject*>(policy), path, kind);
}
int hookDirBind(void* policy, DirEntNode* entry, const char* path, int operation) {
  return pbDirBindWithName(static_cast<PolicyObject*>(policy), path, &entry->attributes, operation);
}
int hookFileBind(void* policy, DirEntNode* entry, const char* path, int operation) {
  return pbFileBind(static_cast<PolicyObject*>(policy), path, &entry->attributes, operation);
}

}  // namespace

extern "C" {

int pbFileBind(PolicyObject* po, const char* name, Attrib* a, int kind) {
  if (!name || !a) return RC_BAD_ARG;
  // The full name is matched where it lies: nothing is copied, so no name
  // is too long to bind and none is cut before it is matched.
  pmMgmtClass* mc = nullptr;
  int result = IncludeObj(po, name, &mc, kind, a->fsKind);
  attrSetBindResult(a, result);
  bool decided = result == BIND_INCLUDED || result == BIND_DEFAULT;
  if (!decided) mc = defaultClass(po);
  a->boundClass = mc;
  if (archiveKind(kind)) {
    const mcInfo* arch = po ? po->psqGetOverRideMC(po, PSQ_ARCH_MC) : nullptr;
    if (arch && arch->mcP) a->boundClass = mc = arch->mcP;
    takeNumbers(a, mc, Group::Archive);
  } else if (kind == PB_KIND_SPACEMGMT) {
    if (decided) {
      if (mc)
        a->classNumber = mc->number;
      else
        takeNumbers(a, nullptr, Group::Backup);
    }
  } else if (decided) {
    takeNumbers(a, mc, Group::Backup);
  }
  return 0;
}

int pbDirBind(PolicyObject* po, Attrib* a, int kind) {
  if (!a) return RC_BAD_ARG;
  const mcInfo* info = po ? po->psqGetOverRideMC(po, archiveKind(kind) ? PSQ_DIR_ARCH_MC : PSQ_DIR_MC) : nullptr;
  pmMgmtClass* mc = info ? info->mcP : nullptr;
  a->boundClass = mc;
  takeNumbers(a, mc, archiveKind(kind) ? Group::Archive : Group::Backup);
  attrSetBindResult(a, mc ? BIND_DEFAULT : BIND_EXCLUDED);
  return 0;
}

int pbDirBindWithName(PolicyObject* po, const char* /*name*/, Attrib* a, int kind) { return pbDirBind(po, a, kind); }

int pbIsConsideredExcluded(const Attrib* a, int kind) {
  if (!a) return 0;
  const auto* mc = static_cast<const pmMgmtClass*>(a->boundClass);
  int result = attrGetBindResult(a);
  if (kind >= PB_KIND_INCREMENTAL && kind <= PB_KIND_SELECTIVE)
    return result == BIND_EXCLUDED || result == BIND_HSM_IMPLICIT || !mc || !mc->backupCG ? 1 : 0;
  if (kind == PB_KIND_ARCHIVE) return !mc || !mc->archiveCG ? 1 : 0;
  return 0;
}

int pbCheckDirExclude(PolicyObject* po, const char* path, int /*fileSystemKind*/) {
  if (!po || !path) return 3;
  // The DFS lists are for file systems this platform does not have.
  const mxSpecialChars& sc = specials();
  for (const OptDirExcl* e = po->psqGetOptDirExcl(po, PSQ_DIR_EX); e; e = e->nextP)
    if (mxMatch(e->pattern, path, sc)) return 0;
  return 3;
}

void pbInstallPolicyHooks(void) {
  static const fioPolicyHooks hooks{hookCheckDirExclude, hookDirBind, hookFileBind};
  fioSetPolicyHooks(&hooks);
}

}
