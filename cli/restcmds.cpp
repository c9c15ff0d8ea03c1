// RESTORE and RETRIEVE: the source and destination operands are checked,
// the command's options become the engine's restore request, the
// matching versions are listed (and picked from with -PICK), the
// destination's directories are made, and the list is restored with the
// restore progress display.
#include "restcmds.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "clientoptions.h"
#include "corrstable.h"
#include "fsinfo.h"
#include "match.h"
#include "nqrestore.h"
#include "nls.h"
#include "objectname.h"
#include "operands.h"
#include "optobject.h"
#include "picklist.h"
#include "rcmsg.h"
#include "restlist.h"
#include "restpath.h"
#include "restprogress.h"
#include "restrun.h"
#include "sesscheck.h"
#include "session.h"
#include "trace.h"
#include "zqccmds.h"
#include "zqcquery.h"
#include "zqtypes.h"
#include "zqvccb.h"

// Carries out one restore or retrieve from operands to result code. Both commands go through
// commonStart, parseOperands and makeSpec in that order, each step needing what the one before
// left in the Command, and then through listAndRestore; RESTORE may instead leave early for
// restartRestore or for a restore without a query. The command's options come from the global
// zqvcCB, and the Command's destructor frees whatever was made, so a step can simply return on
// failure. The two public functions compare the global failure count before and after, so lost
// objects show in the result.
static const char trSrcFile[] = "restcmds.cpp";

namespace {

enum : unsigned {
  kMsgRestoreVerbose = 11151,
  kMsgRetrieveVerbose = 11152,
  kMsgNeedsOperand = 1079,
  kMsgBadSource = 1081,
  kMsgBadDest = 1082,
  kMsgNeedsDest = 1906,
  kMsgNoFileSystem = 1071,
  kMsgDestFsUnknown = 1251,
  kMsgNoBackupFs = 1084,
  kMsgNoArchiveFs = 1083,
  kMsgNoPitSupport = 1093,
  kMsgNothingFound = 1092,
  kMsgNotADir = 1090,
  kMsgNoRestarts = 11046,
};

constexpr int kFuncMapPit = 6;
constexpr int kToggleYes = 1;  // SUBDIR keeps 1 for yes
constexpr int kVerboseMode = 4;
constexpr int kQuietMode = 1;
constexpr int kRcFsNotMounted = 133;
constexpr int kRcFsUnknown = 162;
constexpr int kRcSessionLost = 500;
constexpr int kRcNoRestarts = 121;
constexpr int kRcEntryMissing = 255;
// The result of a run that finished but failed on some objects; see outcome.
constexpr int kRcSomeFailed = 4;
constexpr int kNqrNothing = 2;
constexpr int kNqrDone264 = 264;
constexpr int kTsaNameSpaceList = 6;

clientOptions* options() { return optionObjectP ? optGetOptionP(optionObjectP) : nullptr; }

bool hasWildcards(const char* text) { return text && clmAnyWildCards(text, static_cast<int>(std::strlen(text))); }

void report(int rc, Sess_o* s, const char* name) { ProcessError2(rc, s, name, "", "", 0, trSrcFile, __LINE__); }

const char* str(const char* s) { return s ? s : ""; }

// Events the engine queued for the server's event log go at the command's
// end, before its own report.
void flushEvents(Sess_o* s) {
  if (s) s->sessFlushEvent(s);
}

// What one command holds; released on every return.
struct Command {
  Sess_o* session = nullptr;
  // new_RestoreObj is given this member's address for its callback, so a Command must stay where
  // it was built and not be copied.
  CgRestoreStatus status{};
  RestoreObj_t* obj = nullptr;
  RestSpec spec{};
  fileSpec_t* source = nullptr;
  fileSpec_t* dest = nullptr;
  char fsName[FS_NAME_SIZE] = "";

  // Runs on every return, even before the parts were made, so null pointers and an empty spec
  // reach these calls. The spec goes first, since it was set up from source and dest, and the
  // status goes last, after the restore object that was given its address.
  ~Command() {
    rmDestroyRestSpec(&spec);
    fmDeleteFileSpec(source);
    fmDeleteFileSpec(dest);
    delete_RestoreObj(obj);
    cgCleanupRestoreStatus(&status);
  }
};

// The source and destination operands; 0, or -1 (reported).
int parseOperands(Command& c, bool retrieve) {
  zqvcCB_t& cb = zqvcCB;
  Sess_o* s = c.session;
  const char* operand = cb.operands[0];
  c.source = parseRestOperand(operand, zqcQueryNode(s), c.fsName, cb.fsTable, s);
  // Refused are an operand that cannot be parsed, one with all three parts empty, and one with a
  // wildcard in the directory part: a pattern may stand only in the last part.
  if (!c.source || (c.source->hl[0] == '\0' && c.source->ll[0] == '\0' && c.source->fs[0] == '\0') ||
      hasWildcards(c.source->hl)) {
    nlfprintf(stderr, kMsgBadSource, operand);
    return -1;
  }
  const char* own = s->sessGetString(s, sfNodeName);
  // Naming one's own node does not count as another node. For a different node a destination is
  // required, because without one the objects would go to their source path on this machine.
  bool otherNode = cb.fromNode[0] && std::strcmp(cb.fromNode, str(own)) != 0;
  if (otherNode && cb.operandCount < 2) {
    nlfprintf(stderr, kMsgNeedsDest);
    return -1;
  }
  if (cb.operandCount >= 2 && cb.operands[1]) {
    const char* d = cb.operands[1];
    c.dest = parseDestOperand(c.source, d);
    // A destination that is just a file space, without a directory or name, is refused, except for
    // the root.
    bool bareFs = c.dest && c.dest->hl[0] == '\0' && c.dest->ll[0] == '\0' && std::strcmp(c.dest->fs, "/") != 0;
    if (!c.dest || bareFs) {
      nlfprintf(stderr, kMsgBadDest, d);
      return -1;
    }
    // A last part of just the delimiter, as from a trailing slash, is emptied so that the
    // destination counts as a directory; otherwise destIsFile below would be true and a source
    // pattern would be refused.
    if (c.dest->ll[0] == c.dest->dirDelimiter && c.dest->ll[1] == '\0' && fmSetFileName(c.dest, "") != 0) {
      report(RC_NO_MEMORY, s, "");
      return -1;
    }
    // Only RESTORE checks the destination's file system in advance. Two results have a message of
    // their own, but any non-zero result ends the command.
    if (!retrieve) {
      fsInfo_t info{};
      int rc = fioStatFS(c.dest, &info);
      if (rc == kRcFsNotMounted) nlfprintf(stderr, kMsgNoFileSystem, c.dest->fs);
      else if (rc == kRcFsUnknown) nlfprintf(stderr, kMsgDestFsUnknown);
      else if (rc != 0) nlfprintf(stderr, kMsgBadDest, d);
      if (rc != 0) return -1;
    }
    // A single file cannot take what a pattern matches.
    bool destIsFile = c.dest->ll[0] != '\0';
    if (hasWildcards(c.source->ll) && destIsFile) {
      nlfprintf(stderr, kMsgBadDest, d);
      return -1;
    }
    if (Trace[TR_GENERAL]) {
      trPrintf(trSrcFile, __LINE__, "Input operand (%s) breaks down to '%s' '%s' '%s'\n", operand, c.source->fs,
               c.source->hl, c.source->ll);
      trPrintf(trSrcFile, __LINE__, "Output operand (%s) breaks down to '%s' '%s' '%s'\n", d, c.dest->fs,
               c.dest->hl, c.dest->ll);
    }
  }
  // An ID of 0 means that no file space was found for the source, so there is nothing to query.
  // The test comes after the destination checks, whose errors are therefore reported first.
  if (c.source->fsID == 0) {
    nlfprintf(stderr, retrieve ? kMsgNoArchiveFs : kMsgNoBackupFs, operand);
    return -1;
  }
  return 0;
}

// The directories the objects go into, when SUBDIR does not make them.
int makeDestPath(Command& c) {
  clientOptions* o = options();
  if (o && o->subdir == kToggleYes) return 0;
  // The destination's directory wins, then the source's own; when neither has one there is nothing
  // to make.
  fileSpec_t* where = c.dest && c.dest->hl[0] ? c.dest : c.source->hl[0] ? c.source : nullptr;
  if (!where) return 0;
  char path[FIO_MAX_PATH + 1] = "";
  int rc = fioMkDirPath(where, path);
  if (rc == 0) return 0;
  // The list was already built when this runs, so the restore is called off before the error is
  // reported.
  rpAbort(c.obj, &c.spec);
  if (rc == RC_FIO_NOT_A_DIR) nlfprintf(stderr, kMsgNotADir, path);
  else report(rc, c.session, where->fs);
  return -1;
}

// List, pick, make the path, restore. type 0 RESTORE, 1 RETRIEVE.
int listAndRestore(Command& c, int type) {
  Sess_o* s = c.session;
  int rc = rpBuildRestList(c.obj, &c.spec);
  if (rc != 0) {
    report(rc, s, c.fsName);
    return -1;
  }
  // Finding nothing is reported but is not a failure: the result is 0.
  if (!c.spec.found) {
    nlfprintf(stderr, kMsgNothingFound);
    flushEvents(s);
    return 0;
  }
  if (c.spec.pick) {
    // A 0 covers a cancelled list, an empty one and a terminal that is too small; all three end
    // the command with 0 and restore nothing.
    if (pkPickHandler(c.obj, &c.spec, c.fsName, type) == 0) {
      rpAbort(c.obj, &c.spec);
      return 0;
    }
    // The user may take any time over the list, so RESTORE checks the session again before using
    // it; a failure here gives 500.
    if (type == 0 && CheckSession(s, 0) != 0) return kRcSessionLost;
  }
  // Made only once it is certain that something will be restored, so a cancelled or empty run
  // creates no directories.
  if (makeDestPath(c) != 0) return -1;
  rc = rpDoIt(c.obj, &c.spec);
  if (rc != 0) {
    report(rc, s, c.fsName);
    return rc;
  }
  flushEvents(s);
  return 0;
}

// The start both commands share; 0, or the command's result.
int commonStart(Command& c, Sess_o* s, bool retrieve) {
  zqvcCB_t& cb = zqvcCB;
  c.session = s;
  if (cb.verbose) nlprintf(retrieve ? kMsgRetrieveVerbose : kMsgRestoreVerbose);
  if (cb.operandCount < 1 || !cb.operands[0]) {
    // A restarted restore takes its objects from the saved session, so RESTORE may go without an
    // operand there; RETRIEVE always needs one.
    if (!(cb.restart && !retrieve)) {
      nlfprintf(stderr, kMsgNeedsOperand);
      return -1;
    }
  }
  if (!s) {
    report(RC_NO_MEMORY, s, "");
    return 1;
  }
  c.obj = new_RestoreObj(s, retrieve ? REST_TYPE_ARCHIVE : REST_TYPE_BACKUP, RestNotifyFunc, &c.status);
  if (!c.obj) {
    report(RC_NO_MEMORY, s, "");
    return -1;
  }
  int rc = CheckSession(s, 0);
  if (rc != 0) {
    report(rc, s, "");
    return 1;
  }
  // The query node and owner are set between the two session checks, so they are in place when the
  // second one runs.
  s->sessSetString(s, sfQueryNode, cb.fromNode);
  // RETRIEVE sets the owner even when it is empty; RESTORE leaves the session's value alone unless
  // an owner was named.
  if (retrieve || cb.fromOwner[0]) s->sessSetString(s, sfQueryOwner, cb.fromOwner);
  rc = CheckSession(s, 1);
  if (rc != 0) {
    report(rc, s, "");
    return 1;
  }
  cgInitRestoreStatus(&c.status);
  return 0;
}

// The order matters: the defaults come first, the command's options are laid over them by
// InitRestSpec, and rmInitFinalSpec then works on the combined result.
int makeSpec(Command& c, int function) {
  if (rmInitDefaultSpec(c.obj, &c.spec, c.source, c.dest, function) != 0) {
    report(RC_NO_MEMORY, c.session, "");
    return -1;
  }
  InitRestSpec(&c.spec, c.fsName);
  // Without a description RETRIEVE uses "*", so that copies are not limited by their description.
  if (function == REST_FUNC_RETRIEVE && c.spec.description[0] == '\0') c.spec.description[0] = '*';
  if (rmInitFinalSpec(c.obj, &c.spec) != 0) {
    report(RC_NO_MEMORY, c.session, "");
    return -1;
  }
  return 0;
}

// RESTART RESTORE: the node's interrupted no-query restores are listed,
// one is chosen and resumed. The list is this function's: deleted once,
// on every path.
int restartRestore(Command& c) {
  Sess_o* s = c.session;
  struct ListGuard {
    RestartList_t* list;
    ~ListGuard() { delete_RestartList(list); }
  } guard{new_RestartList()};
  if (!guard.list) return RC_NO_MEMORY;
  if (rmInitDefaultSpec(c.obj, &c.spec, nullptr, nullptr, REST_FUNC_RESTORE) != 0) return RC_NO_MEMORY;
  int rc = rmGetRestartList(s, zqcQueryNode(s), str(s->sessGetString(s, sfQueryOwner)), guard.list);
  // No interrupted restore exists: the user is told here, and the code returned is one of those
  // ProcessError2 does not report.
  if (rc == kNqrNothing) {
    nlprintf(kMsgNoRestarts);
    return kRcNoRestarts;
  }
  if (rc != 0) return rc;
  RestartEntry_t* entry = nullptr;
  rc = ChooseRestartSession(guard.list, &entry, 0);
  // The user's own cancel is passed on unchanged; any other failure, or a success without an
  // entry, becomes 255.
  if (rc == RC_ABORT_BY_USER) return rc;
  if (rc != 0 || !entry) return kRcEntryMissing;
  rc = rmInitRestartObjs(c.obj, &c.spec, entry, zqvcCB.fsTable);
  if (rc != 0) {
    // The source may be null, since this path starts the spec without one, hence the test before
    // its name is used.
    report(rc, s, c.spec.source ? c.spec.source->fs : "");
    return rc;
  }
  c.spec.noQuery = 1;
  rc = nqrNoQryRestore(c.obj, &c.spec);
  flushEvents(s);
  if (rc != 0) report(rc, s, c.spec.source ? c.spec.source->fs : "");
  return rc;
}

}  // namespace

// Copies the command's options into a spec that already has its source, since the wildcard flags
// are worked out from it. Called from makeSpec between the default and the final set-up; a null
// source leaves the two flags as they were.
void InitRestSpec(RestSpec* spec, const char* nameBuffer) {
  zqvcCB_t& cb = zqvcCB;
  const clientOptions* o = options();
  spec->subdirs = o && o->subdir == kToggleYes ? 1 : 0;
  spec->volInfo = cb.volInformation;
  spec->pick = cb.pick;
  spec->latest = cb.latest;
  spec->inactive = cb.inactive;
  spec->detail = cb.detail;
  spec->filesOnly = cb.filesOnly;
  spec->dirsOnly = cb.dirsOnly;
  spec->ifNewer = cb.ifNewer;
  spec->restartable = cb.restart;
  spec->pitSet = cb.pitDateGiven;
  spec->pitDate = cb.pitDate;
  spec->fromDateSet = cb.fromDateGiven;
  spec->fromDate = cb.fromDate;
  spec->toDateSet = cb.toDateGiven;
  spec->toDate = cb.toDate;
  spec->preservePath = cb.preservePath;
  std::snprintf(spec->operandText, sizeof spec->operandText, "%s", str(nameBuffer));
  if (cb.description[0]) std::snprintf(spec->description, sizeof spec->description, "%.254s", cb.description);
  const fileSpec_t* src = spec->source;
  // A source that is only a file space means everything in it, so it counts as a pattern even
  // though no wildcard was typed.
  if (src && src->hl[0] == '\0' && src->ll[0] == '\0') {
    spec->wholeDir = 1;
    spec->wildcards = 1;
  } else if (src) {
    std::string full = std::string(src->fs) + src->hl + src->ll;
    spec->wildcards = hasWildcards(full.c_str()) ? 1 : 0;
    spec->wholeDir = spec->wildcards && src->ll[0] == src->dirDelimiter && src->ll[1] == '*' && src->ll[2] == '\0';
  }
  // A value outside the known range, or no options at all, falls back to asking the user.
  int replace = o ? o->replace : REPLACE_PROMPT;
  spec->replace = static_cast<uint8_t>(replace >= REPLACE_PROMPT && replace <= REPLACE_ALL ? replace : REPLACE_PROMPT);
  rcSetOverWrite(spec);
  (void)kVerboseMode;
  (void)kQuietMode;
}

namespace {

// A run that went to its end but lost objects on the way says so: the
// progress display counted each one it reported as failed.
int outcome(int rc, uint32_t failedBefore) {
  // A real error code passes through unchanged. With rc 0, a count of 3 before and 5 after gives
  // 4; 3 and 3 gives 0.
  return rc == 0 && zqvcStatVar.failed > failedBefore ? kRcSomeFailed : rc;
}

int restoreCommand(Sess_o* s) {
  Command c;
  zqvcCB_t& cb = zqvcCB;
  int rc = commonStart(c, s, false);
  if (rc != 0) return rc;
  // Must come before parseOperands, because a restarted restore may have no operand to parse.
  if (cb.restart) return restartRestore(c);
  if (parseOperands(c, false) != 0) return -1;
  if (cb.pitDateGiven && !s->sessTestFuncMap(s, kFuncMapPit)) {
    nlfprintf(stderr, kMsgNoPitSupport);
    return -1;
  }
  if (makeSpec(c, REST_FUNC_RESTORE) != 0) return -1;
  if (Trace[TR_GENERAL]) {
    trPrintf(trSrcFile, __LINE__, "Issuing query for node:'%s' owner:'%s'\n\t", zqcQueryNode(s),
             str(s->sessGetString(s, sfQueryOwner)));
    trPrintf(trSrcFile, __LINE__, "fsID: %lu\n\tfs:'%s' hl:'%s' ll:'%s'\n", static_cast<unsigned long>(c.source->fsID),
             c.source->fs, c.source->hl, c.source->ll);
  }
  // The server can drive the restore itself only when the client needs no list to filter or show:
  // the whole directory is wanted, and no option asks for picking, inactive or latest versions, a
  // date range or volume information. A test flag can turn this off. Any other case builds the
  // list in listAndRestore.
  bool noQuery = s->sessTestFuncMap(s, kFuncMapPit) && !cb.inactive && !cb.latest && !cb.pick &&
                 !cb.fromDateGiven && !cb.toDateGiven && c.spec.wholeDir == 1 &&
                 c.source->tsaType != kTsaNameSpaceList && !trTestVec[TT_DISABLENQR].set && !cb.volInformation;
  if (noQuery) {
    c.spec.noQuery = 1;
    rc = nqrNoQryRestore(c.obj, &c.spec);
    flushEvents(s);
    // Nothing matched: same message and same result 0 as on the path with a list.
    if (rc == kNqrNothing) {
      nlfprintf(stderr, kMsgNothingFound);
      return 0;
    }
    // 126 (an object on the path is not a directory) stopped the restore:
    // it is reported and returned like any other failure.
    if (rc == 0 || rc == kNqrDone264) return 0;
    report(rc, s, c.fsName);
    return rc;
  }
  // A version that was active on the given date may be inactive today, so both states have to be
  // considered.
  if (cb.pitDateGiven) rmSetactiveState(c.obj, REST_OBJSEL_ALL);
  return listAndRestore(c, 0);
}

// Same course as RESTORE but always with a list: there is no restart, no point-in-time check and
// no restore without a query.
int retrieveCommand(Sess_o* s) {
  Command c;
  int rc = commonStart(c, s, true);
  if (rc != 0) return rc;
  if (parseOperands(c, true) != 0) return -1;
  if (makeSpec(c, REST_FUNC_RETRIEVE) != 0) return -1;
  if (Trace[TR_GENERAL]) {
    trPrintf(trSrcFile, __LINE__, "Issuing Archive query for node:'%s' owner:'%s'\n\t", zqcQueryNode(s),
             str(s->sessGetString(s, sfQueryOwner)));
    trPrintf(trSrcFile, __LINE__, "fsID: %lu fs:'%s' hl:'%s' ll:'%s' ", static_cast<unsigned long>(c.source->fsID),
             c.source->fs, c.source->hl, c.source->ll);
    trPrintf(trSrcFile, __LINE__, "descr:'%s'\n", c.spec.description);
  }
  return listAndRestore(c, 1);
}

}  // namespace

int ZqcRestore(Sess_o* s) {
  // Taken before the command runs: the counter is global and may already hold failures from
  // earlier commands, which must not count against this one.
  const uint32_t before = zqvcStatVar.failed;
  return outcome(restoreCommand(s), before);
}

int ZqcRetrieve(Sess_o* s) {
  const uint32_t before = zqvcStatVar.failed;
  return outcome(retrieveCommand(s), before);
}
