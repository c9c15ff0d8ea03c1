// INCREMENTAL, SELECTIVE and ARCHIVE: each turns its operands and the
// command's options into one backup request per operand and runs
// the engine with the backup progress display.
#include "backupcmds.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "backprogress.h"
#include "clientoptions.h"
#include "corrctable.h"
#include "corrstable.h"
#include "date.h"
#include "fsregister.h"
#include "incremental.h"
#include "match.h"
#include "nls.h"
#include "objectname.h"
#include "operands.h"
#include "optobject.h"
#include "optspecial.h"
#include "policyobject.h"
#include "rcmsg.h"
#include "restpath.h"
#include "sesscheck.h"
#include "session.h"
#include "trace.h"
#include "zqccmds.h"
#include "zqtypes.h"
#include "zqvccb.h"

static const char trSrcFile[] = "backupcmds.cpp";

namespace {

enum : unsigned {
  kMsgArchiveStart = 11147,
  kMsgSelectiveStart = 11149,
  kMsgNeedsOperand = 1079,
  kMsgNoBackupGroup = 1263,
  kMsgNoArchiveGroup = 1264,
  kMsgNothingToDo = 1149,
  kMsgTraceOperands = 21950,
  kMsgTraceOperand = 21951,
  kMsgBadOperand = 1071,
  kMsgIncrByDateOf = 11157,
  kMsgIncrementalOf = 11153,
  kMsgNoAccess = 1087,
  kMsgIncrFailures = 1802,
  kMsgIncrDone = 11145,
  kMsgTraceSelOperand = 21952,
  kMsgOnlyFileSpace = 1081,
  kMsgNothingMatched = 1092,
  kMsgSelectiveDone = 11331,
  kMsgArchiveDone = 11330,
  kMsgSelectiveIncomplete = 1804,
  kMsgArchiveIncomplete = 1803,
  kMsgNoFileSystem = 1134,
  kMsgNotClusterDrive = 1151,
  kMsgNotClusterFs = 1152,
  kMsgClusterDrive = 1153,
  kMsgClusterFs = 1154,
  kMsgNoSecondName = 1135,
  kMsgUnknownName = 11308,
  kMsgNoFsName = 1072,
  kMsgTraceNames = 21953,
};

constexpr int kFuncMapLongNames = 12;
constexpr int kLongNameKind = 5;
constexpr int kRcFsNotDescribed = 124;
constexpr int kRcReopenEnd = 69;
constexpr int kClientTableLocal = 1;
constexpr int kToggleYes = 1;  // SUBDIR keeps 1 for yes, 2 for no

clientOptions* options() { return optionObjectP ? optGetOptionP(optionObjectP) : nullptr; }

bool hasWildcards(const char* text) { return text && clmAnyWildCards(text, static_cast<int>(std::strlen(text))); }

// The last part is the delimiter followed by '*': all of a directory.
bool isDirContents(const fileSpec_t* f) {
  return f->ll[0] == f->dirDelimiter && f->ll[1] == '*' && f->ll[2] == '\0';
}

bool namesOnlyFileSpace(const fileSpec_t* f) { return f->hl[0] == '\0' && f->ll[0] == '\0'; }

// Codes after which the next operands would fail as well: the session or
// the server is gone, or the user stopped the command.
bool endsOperandLoop(int rc) {
  return (rc >= 1 && rc <= 50 && rc != RC_SOME_FAILED) || rc == kRcReopenEnd || rc == RC_ABORT_BY_USER;
}

void report(int rc, Sess_o* s, const char* name) { ProcessError2(rc, s, name, "", "", 0, trSrcFile, __LINE__); }

// What one command holds while it runs; released in the reverse order.
struct CommandState {
  Sess_o* session = nullptr;
  CgBackupStatus status{};
  bool statusMade = false;
  BAObj* backup = nullptr;
  corrCTable_t* clientTable = nullptr;

  ~CommandState() {
    if (backup) baDeleteBackupObj(backup);
    if (statusMade) cgCleanupBackupStatus(&status);
    if (clientTable) delete_CorrCTable(clientTable);
  }
};

// Frees an operand's file name record at the end of its turn.
struct SpecGuard {
  fileSpec_t* spec;
  ~SpecGuard() { fmDeleteFileSpec(spec); }
};

// The session signed on with the policy set current, and a copy group of
// the kind the command needs. 0, 1 (session) or -1 (policy).
int checkSessionAndPolicy(CommandState& c, bool archive) {
  int rc = CheckSession(c.session, 1);
  if (rc != 0) {
    report(rc, c.session, "");
    return 1;
  }
  PolicyObject* po = c.session->sessGetPolicy(c.session);
  PolicySet* set = po ? po->psqGetPolHdr(po, 0) : nullptr;
  bool has = set && (archive ? set->hasArchiveCG : set->hasBackupCG);
  if (!has) {
    nlfprintf(stderr, archive ? kMsgNoArchiveGroup : kMsgNoBackupGroup);
    return -1;
  }
  return 0;
}

// The status block, the backup object and the client file-system table.
// 0, -1 or RC_NO_MEMORY (reported).
int makeEngine(CommandState& c) {
  cgInitBackupStatus(&c.status);
  c.statusMade = true;
  c.status.session = c.session;
  c.backup = baNewBackupObj(c.session, BackNotifyFunc, &c.status, nullptr);
  if (!c.backup) {
    report(RC_NO_MEMORY, c.session, "");
    return -1;
  }
  c.clientTable = new_CorrCTable();
  if (!c.clientTable) {
    report(RC_NO_MEMORY, c.session, "");
    return -1;
  }
  if (c.clientTable->ctGetTable(c.clientTable, kClientTableLocal) != 0) {
    report(RC_NO_MEMORY, c.session, "");
    return RC_NO_MEMORY;
  }
  return 0;
}

// The command's start: the session, the policy and the engine. 0, or the
// command's result.
int commonStart(CommandState& c, Sess_o* s, bool archive) {
  c.session = s;
  int rc = checkSessionAndPolicy(c, archive);
  if (rc != 0) return rc;
  if (archive && zqvcCB.description[0] == '\0')
    GenDefaultArchDescription(zqvcCB.description, static_cast<int>(sizeof zqvcCB.description));
  return makeEngine(c);
}

bool signedOn(Sess_o* s) { return s && s->sessIsSignedOn(s); }

// The last part that holds a further delimiter goes to the directory part,
// and the name is split again at its last delimiter.
int splitLastPart(fileSpec_t* f) {
  if (fmCountDelimiters(f->ll, f->dirDelimiter) < 2) return 0;
  std::string joined = std::string(f->hl) + f->ll;
  size_t at = joined.rfind(f->dirDelimiter);
  std::string hl = joined.substr(0, at), ll = joined.substr(at);
  if (fmSetPathName(f, hl.c_str()) != 0 || fmSetFileName(f, ll.c_str()) != 0) return RC_NO_MEMORY;
  return 0;
}

// The cluster rules of a file system; false once reported.
bool clusterRulesHold(corrCTable_t* t, _CorrCInfo* e, const char* fsName) {
  const clientOptions* o = options();
  bool clusterNode = o && o->bClusterNode;
  bool clusterDisk = t->ctIsClusterDisk(t, e) != 0;
  if (clusterNode == clusterDisk) return true;
  char drive[3] = "";
  t->ctGetDriveLetter(t, e, drive);
  bool hasDrive = drive[0] != '\0' && drive[0] != ':';
  if (clusterNode) hasDrive ? nlfprintf(stderr, kMsgNotClusterDrive, drive) : nlfprintf(stderr, kMsgNotClusterFs, fsName);
  else hasDrive ? nlfprintf(stderr, kMsgClusterDrive, drive) : nlfprintf(stderr, kMsgClusterFs, fsName);
  return false;
}

// Operands and their origin: the command's own, or the DOMAIN option's.
struct Operands {
  std::vector<std::string> names;
  bool fromDomain = false;
};

// -1 when the local domain cannot be built.
int incrementalOperands(Operands& out) {
  zqvcCB_t& cb = zqvcCB;
  for (int i = 0; i < cb.operandCount; ++i)
    if (cb.operands[i]) out.names.emplace_back(cb.operands[i]);
  if (!out.names.empty()) return 0;
  out.fromDomain = true;
  clientOptions* o = options();
  if (!o) return 0;
  if (o->allLocal && optGetLocalFS(optionObjectP) != 0) return -1;
  for (DomainEntry* d = o->domainList; d; d = d->next)
    if (d->name && d->name[0]) out.names.emplace_back(d->name);
  return 0;
}

void traceOperands(const Operands& ops) {
  if (!Trace[TR_GENERAL]) return;
  trNlsPrintf(trSrcFile, __LINE__, kMsgTraceOperands, static_cast<int>(ops.names.size()));
  for (size_t i = 0; i < ops.names.size(); ++i)
    trNlsPrintf(trSrcFile, __LINE__, kMsgTraceOperand, static_cast<int>(i), ops.names[i].c_str());
}

// The directory the operand names exists and may be read.
bool accessible(fileSpec_t* f, bool wildcards) {
  fileSpec_t* copy = fmFileSpecDup(f);
  if (!copy) return false;
  SpecGuard guard{copy};
  if (wildcards && fmSetFileName(copy, "") != 0) return false;
  return fioCheckFileAccess(copy, 0) == 0;
}

// One INCREMENTAL operand: 0, RC_SOME_FAILED, or the code that ended it
// (reported); -1 for an operand refused before the engine ran.
int incrementalOperand(CommandState& c, const std::string& operand, bool fromDomain) {
  zqvcCB_t& cb = zqvcCB;
  c.status.fsFailures = 0;
  fileSpec_t* f = parseBackOperand(operand.c_str());
  SpecGuard guard{f};
  if (!f || f->fs[0] == '\0') {
    if (!fromDomain || optFSNotAllLocal(optionObjectP, operand.c_str())) {
      nlfprintf(stderr, kMsgBadOperand, operand.c_str());
      return -1;
    }
    return 0;
  }
  if (cb.verbose) {
    std::fputc('\n', stdout);
    nlprintf(cb.incrByDate ? kMsgIncrByDateOf : kMsgIncrementalOf, operand.c_str());
  }
  char fsName[CT_FS_NAME_MAX] = "";
  if (PrepareFilespace(c.session, c.clientTable, cb.fsTable, f, fsName, sizeof fsName, operand.c_str()) != 0)
    return -1;
  BackupSpec spec = zqcBuildBackupSpec(f, cb.incrByDate ? BACK_TYPE_INCR_BY_DATE : BACK_TYPE_INCREMENTAL);
  if (!accessible(f, spec.wildcards == 1 && !spec.wholeFs)) {
    nlfprintf(stderr, kMsgNoAccess);
    std::fputc('\n', stderr);
    return -1;
  }
  if (spec.wholeFs) fsIncrDateUpdate(c.session, f->fsID, fsName, FS_UPD_BACK_START, nullptr);
  int rc;
  if (cb.incrByDate) {
    corrSTable_t* t = cb.fsTable;
    nfDate since = t->ctGetBackCompleteDate(t, t->ctFindItem(t, f->fsID, nullptr));
    rc = baPartIncremental(c.backup, &spec, &since);
  } else {
    rc = baIncremental(c.backup, &spec);
  }
  if (rc != 0 && rc != RC_SOME_FAILED) {
    report(rc, c.session, operand.c_str());
    return rc;
  }
  // A walk that lost objects is not a complete backup: the next
  // incremental by date must still find them.
  if (rc == 0 && spec.wholeFs) fsIncrDateUpdate(c.session, f->fsID, fsName, FS_UPD_BACK_COMPLETE, nullptr);
  if (c.status.fsFailures != 0) nlprintf(kMsgIncrFailures, operand.c_str(), c.status.fsFailures);
  else if (cb.verbose) nlprintf(kMsgIncrDone, operand.c_str());
  return rc;
}

// SELECTIVE and ARCHIVE: the operand as a file name record, or null
// once it is refused (message 1081).
fileSpec_t* selectiveOperand(const std::string& operand) {
  fileSpec_t* f = parseBackOperand(operand.c_str());
  if (f && namesOnlyFileSpace(f)) {
    // The root file system and a network-named file space stand for every
    // file of their top directory.
    bool root = f->fs[0] == f->dirDelimiter && f->fs[1] == '\0';
    if (root || f->fsIsUncName) {
      const char all[] = {f->dirDelimiter, '*', '\0'};
      if (fmSetFileName(f, all) == 0) return f;
    }
    fmDeleteFileSpec(f);
    f = nullptr;
  }
  if (!f) nlfprintf(stderr, kMsgOnlyFileSpace, operand.c_str());
  return f;
}

// One SELECTIVE or ARCHIVE operand after its parse: 0, RC_SOME_FAILED, -1,
// or the engine's code that ended it (reported).
int selectiveRun(CommandState& c, fileSpec_t* f, const std::string& operand, bool archive) {
  zqvcCB_t& cb = zqvcCB;
  char fsName[CT_FS_NAME_MAX] = "";
  if (PrepareFilespace(c.session, c.clientTable, cb.fsTable, f, fsName, sizeof fsName, operand.c_str()) != 0)
    return -1;
  BackupSpec spec = zqcBuildBackupSpec(f, archive ? BACK_TYPE_ARCHIVE : BACK_TYPE_SELECTIVE);
  cb.waitAnswer = 1;
  int rc = baSelective(c.backup, &spec);
  if (rc != 0 && rc != RC_SOME_FAILED) {
    report(rc, c.session, fsName);
    return rc;
  }
  bool clean = rc == 0 && cb.waitAnswer == 1;
  if (clean && spec.processed) {
    if (cb.verbose) nlprintf(archive ? kMsgArchiveDone : kMsgSelectiveDone, operand.c_str());
    return 0;
  }
  if (!spec.processed && clean) nlfprintf(stderr, kMsgNothingMatched);
  nlprintf(archive ? kMsgArchiveIncomplete : kMsgSelectiveIncomplete, operand.c_str());
  return clean ? 0 : RC_SOME_FAILED;
}

int selectiveCommand(Sess_o* s, bool archive) {
  zqvcCB_t& cb = zqvcCB;
  if (cb.verbose) nlprintf(archive ? kMsgArchiveStart : kMsgSelectiveStart);
  if (cb.operandCount < 1) {
    nlfprintf(stderr, kMsgNeedsOperand);
    return -1;
  }
  CommandState c;
  if (int rc = commonStart(c, s, archive)) return rc;
  bool failed = false;
  for (int i = 0; i < cb.operandCount; ++i) {
    std::string operand = cb.operands[i] ? cb.operands[i] : "";
    if (!archive && Trace[TR_GENERAL]) trNlsPrintf(trSrcFile, __LINE__, kMsgTraceSelOperand, operand.c_str(), i);
    fileSpec_t* f = selectiveOperand(operand);
    SpecGuard guard{f};
    if (!f) {
      if (archive) return -1;
      failed = true;
      continue;
    }
    int rc = selectiveRun(c, f, operand, archive);
    if (rc != 0) failed = true;
    if (endsOperandLoop(rc)) break;
  }
  return failed ? RC_SOME_FAILED : 0;
}

}  // namespace

BackupSpec zqcBuildBackupSpec(fileSpec_t* f, zqBackType_t kind) {
  const zqvcCB_t& cb = zqvcCB;
  const clientOptions* o = options();
  bool incremental = kind == BACK_TYPE_INCREMENTAL || kind == BACK_TYPE_INCR_BY_DATE;
  bool subdirOption = o && o->subdir == kToggleYes;
  BackupSpec b = baInitDefaultSpec(f, kind);
  b.wildcards = hasWildcards(fmGetFullName(f)) ? 1 : 0;
  b.baseDir = b.wildcards && isDirContents(f) ? 1 : 0;
  bool named = !namesOnlyFileSpace(f);
  b.wholeFs = incremental && !named ? 1 : 0;
  if (b.wholeFs) {
    // A whole file space is its root's contents: every directory read whole.
    b.wildcards = b.baseDir = 1;
  }
  b.subdirs = subdirOption || b.wholeFs ? 1 : 0;
  b.rootDir = cb.volInformation || b.wholeFs || (!incremental && f->hl[0] == '\0') ? 1 : 0;
  b.dirsOnly = cb.dirsOnly ? 1 : 0;
  b.filesOnly = cb.filesOnly || (b.wildcards && !b.baseDir && !cb.dirsOnly) ? 1 : 0;
  b.sparseTree = kind == BACK_TYPE_ARCHIVE ? 1 : b.filesOnly;
  if (kind == BACK_TYPE_ARCHIVE) {
    b.description = const_cast<char*>(cb.description);
    b.deleteFiles = cb.deleteFiles ? 1 : 0;
  }
  b.topLevel = named && f->hl[0] == '\0' ? 1 : 0;
  b.listMode = LIST_MODE_PER_DIR;
  if (incremental && !named) b.listMode = o && o->slowIncr ? LIST_MODE_PER_DIR : LIST_MODE_ALL;
  return b;
}

int PrepareFilespace(Sess_o* s, corrCTable_t* ct, corrSTable_t* st, fileSpec_t* f, char* fsNameOut,
                     size_t fsNameSize, const char* operand) {
  if (!s->sessTestFuncMap(s, kFuncMapLongNames)) fmSetLongNameInfo(f, kLongNameKind);
  _CorrCInfo* id = nullptr;
  int rc = ct->ctCheckAddFileSpace(ct, f, &id);
  if (rc == kRcFsNotDescribed) {
    nlfprintf(stderr, kMsgNoFileSystem, f->fs);
    return -1;
  }
  _CorrCInfo* e = rc == 0 ? ct->ctFindItem(ct, id, nullptr, nullptr) : nullptr;
  if (!e) {
    report(rc != 0 ? rc : RC_NO_MEMORY, s, f->fs);
    return -1;
  }
  if (!clusterRulesHold(ct, e, f->fs)) return -1;
  // An entry that stands for another's name must carry a name of its own.
  if (e->one2 == 1 && e->one1 == 0) {
    nlfprintf(stderr, kMsgNoSecondName, f->fs, f->fs);
    return -1;
  }
  const char* name = ct->ctGetFilespaceName(ct, e);
  char unknown[kNlsMsgBufSize] = "";
  nlsnprintf(unknown, sizeof unknown, kMsgUnknownName);
  if (!name || !name[0] || std::strcmp(name, unknown) == 0) {
    nlfprintf(stderr, kMsgNoFsName, f->fs);
    return -1;
  }
  std::snprintf(fsNameOut, fsNameSize, "%s", name);
  if (Trace[TR_GENERAL]) trNlsPrintf(trSrcFile, __LINE__, kMsgTraceNames, operand, f->fs, f->hl, f->ll);
  ctTempSetFromNode(st, s, s->sessGetString(s, sfNodeName));
  uint32_t fsId = 0;
  rc = st->ctCheckAddFileSpace(st, fsNameOut, 0, &fsId, f);
  if (rc != 0) {
    report(rc, s, fsNameOut);
    return -1;
  }
  fmSetfsID(f, fsId);
  fmSetCorrEntry(f, e);
  if (splitLastPart(f) != 0) {
    report(RC_NO_MEMORY, s, fsNameOut);
    return -1;
  }
  return 0;
}

int ZqcIncrBack(Sess_o* s) {
  CommandState c;
  if (int rc = commonStart(c, s, false)) return rc;
  Operands ops;
  if (incrementalOperands(ops) != 0) return -1;
  if (ops.names.empty()) {
    nlfprintf(stderr, kMsgNothingToDo);
    return 1;
  }
  traceOperands(ops);
  if (!signedOn(s)) return 1;
  bool failed = false;
  for (const std::string& operand : ops.names) {
    int rc = incrementalOperand(c, operand, ops.fromDomain);
    if (rc != 0) failed = true;
    if (endsOperandLoop(rc)) break;
    if (!signedOn(s)) return 1;
  }
  return failed ? RC_SOME_FAILED : 0;
}

int ZqcSelBack(Sess_o* s) { return selectiveCommand(s, false); }

int ZqcArchive(Sess_o* s) { return selectiveCommand(s, true); }
