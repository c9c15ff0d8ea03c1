// The no-query restore and its restart after a lost session.
#include "nqrestore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backupverbs.h"
#include "clientoptions.h"
#include "policyobject.h"
#include "queryresp.h"
#include "restcodes.h"
#include "restlist.h"
#include "restpath.h"
#include "restrelink.h"
#include "restrun.h"
#include "reststream.h"
#include "resttarget.h"
#include "sesscheck.h"
#include "session.h"
#include "strutil.h"
#include "switchprocess.h"
#include "trace.h"
#include "transerrno.h"
#include "txnverbs.h"
#include "verbframe.h"
#include "verbio.h"
#include "verbstring.h"

static const char trSrcFile[] = "nqrestore.cpp";

namespace {

// BackInsNorm: fixed 43 (the layout of BackIns).
enum : uint32_t {
  kInFsid = 4,
  kInType = 8,
  kInHl = 9,
  kInLl = 13,
  kInCopyGroup = 17,
  kInClass = 21,
  kInAttrs = 29,
  kInFixedLen = 43
};
enum : uint32_t { kOdReason = 12, kEndObjDataLen = 13 };
// MediaMount: fixed 20, then names, volume and device.
enum : uint32_t { kMmHl = 4, kMmLl = 8, kMmVolume = 12, kMmDevice = 16, kMmFixedLen = 20 };
enum : uint32_t { kEndNqrReason = 4, kEndNqrLen = 5, kEtVote = 4, kEtReason = 5, kEndTxnLen = 6 };
enum : uint8_t { kMountGo = 1, kMountStop = 2, kMountSkip = 3, kMountNoMore = 4 };
enum : uint8_t { kConfirmReceiving = 1, kConfirmIdle = 3 };
constexpr int kRcNothing = 2;
constexpr size_t kLinkTargetMax = 4096;
constexpr uint32_t kMaxPasses = 100;  // bound on restarting one restore

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

uint64_t u64(zqUint64_t v) { return (uint64_t{v.hi} << 32) | v.lo; }
char delimOf(const fileSpec_t* f) { return f && f->dirDelimiter ? f->dirDelimiter : '/'; }
int kindOf(const Attrib& a) { return a.typeFlags & ATTR_KIND_MASK; }
bool isSymlink(const Attrib& a) {
  return kindOf(a) == ATTR_KIND_FILE && (a.typeFlags & ATTR_SUB_MASK) == ATTR_SUB_SYMLINK;
}

void copyText(char* out, size_t size, const char* text) {
  size_t n = std::min(size - 1, std::strlen(text));
  std::memcpy(out, text, n);
  out[n] = 0;
}

char kNA[] = "N/A";

struct SpecFree {
  void operator()(fileSpec_t* f) const { fmDeleteFileSpec(f); }
};
using SpecPtr = std::unique_ptr<fileSpec_t, SpecFree>;

// A further name of a hard-linked file that came without data while this
// stream holds no first name for it: its first name was restored by the
// run that was interrupted. It is linked once the stream has ended.
struct Orphan {
  uint32_t fsID;
  std::string hl, ll;
  Attrib attrib;
  SpecPtr dest;
};

// The state of one stream beyond the writer's record.
struct Nqr {
  RestoreObj_t* obj;
  RestSpec* spec;
  RestData* rd;
  bool inObject = false;   // between an insert and its end
  bool symlink = false;    // the object is a symbolic link to be made
  bool linkExists = false; // ... over an existing target
  bool linkDone = false;   // ... and it was made (or failed, reported)
  bool anyData = false;
  fileSpec_t* linkSource = nullptr;  // a further name's first name, to be linked at the end
  std::vector<Orphan> orphans{};
  char volume[101] = "";
  char device[107] = "";
};

void fillRecord(Nqr& n) {
  rCallBackData* cb = n.obj->cbData;
  RestData* rd = n.rd;
  fileSpec_t* t = rd->dest;
  cb->fsID = rd->fsID;
  cb->hl = rd->hl;
  cb->ll = rd->ll;
  cb->destFs = t ? t->fs : nullptr;
  cb->destHl = t ? t->hl : nullptr;
  cb->destLl = t ? t->ll : nullptr;
  cb->attrib = &rd->attrib;
  cb->replaceState = n.spec->replace;
  cb->volumeSkipAllowed = 1;
  cb->reserved = 1;
  cb->volumeName = n.volume[0] ? n.volume : kNA;
  cb->deviceName = n.device[0] ? n.device : kNA;
  cb->session = n.obj->session;
  cb->destGiven = n.spec->dest ? 1 : 0;
  cb->destSpec = t;
}

int cb(Nqr& n, int msg, int rc) {
  fillRecord(n);
  return rmCallback(n.obj, msg, rc);
}

// A reply to a report: RC_CONTINUE goes on (0), anything else is returned.
int report(Nqr& n, int msg, int rc) {
  int reply = cb(n, msg, rc);
  return reply == RC_CONTINUE ? 0 : reply;
}

void dropDest(RestData* rd) {
  if (rd->dest) fmDeleteFileSpec(rd->dest);
  rd->dest = nullptr;
}

void endObjectState(Nqr& n) {
  n.inObject = n.symlink = n.linkExists = n.linkDone = n.anyData = false;
  if (n.linkSource) fmDeleteFileSpec(n.linkSource);
  n.linkSource = nullptr;
}

// An object whose names cannot be used: reported, its data passed over.
int refuse(Nqr& n, const char* why) {
  ++n.obj->refusedNames;
  n.rd->receiving = 0;
  n.rd->firstData = 0;
  // The program shows (and logs) the refusal with the names and the reason.
  if (Trace[TR_GENERAL])
    trNlsPrintf(trSrcFile, __LINE__, 14050, n.spec->source ? n.spec->source->fs : "", n.rd->hl, n.rd->ll, why);
  fillRecord(n);
  int reply = rmRefusedCallback(n.obj, why);
  return reply == RC_ABORT_BY_USER ? int{RC_ABORT_BY_USER} : 0;
}

const char* unsound(const Nqr& n) {
  const fileSpec_t* src = n.spec->source;
  if (const char* why = rtCheckServerName(delimOf(src), n.rd->hl, n.rd->ll)) return why;
  if (src->fsID && n.rd->fsID != src->fsID) return "another file space";
  if (!rtUnderQuery(src, n.rd->hl, n.rd->ll)) return "outside what was asked";
  return nullptr;
}

// The class the server holds the object in, from the set of the node the
// restore is for ("<Unknown>" for a number the set lacks).
void bindServerClass(Sess_o* s, RestData* rd) {
  rd->attrib.cgNumber = GetFour(rd->verb + kInCopyGroup);
  rd->attrib.classNumber = GetFour(rd->verb + kInClass);
  PolicyObject* po = s->sessGetPolicy(s);
  rd->attrib.boundClass = po ? po->psqGetMC_N(po, rd->attrib.classNumber, 1) : nullptr;
}

// Passes over the objects before the restart point; the object at it is
// restored again, as it may not have been finished.
int IsThisTheRestartItem(RestData* rd) {
  if (!rd->lastName[0]) {
    rd->findRestart = 0;
    return 1;
  }
  if (std::strcmp(rd->fullName, rd->lastName) != 0) return 0;
  rd->restartFound = 1;
  rd->findRestart = 0;
  return 1;
}

// Makes the link from its text (the first data, or empty for a link
// stored without data) in its directory, over an existing target only
// when the replace answer allowed it. The object was announced when its
// insert arrived (symLinkInsert): it is not announced again.
int makeSymLink(Nqr& n, const std::string& text) {
  RestData* rd = n.rd;
  n.linkDone = true;
  rd->receiving = 0;
  if (text.empty() || text.size() >= kLinkTargetMax || text.find('\0') != std::string::npos) {
    // Linux makes no link to an empty text, and a longer or cut one would point elsewhere.
    trNlsLogPrintf(trSrcFile, __LINE__, TR_GENERAL, 14055, strCheckRoot(rd->dest->fs, rd->dest->hl), rd->dest->hl, rd->dest->ll);
    return report(n, REST_CB_FAILED, text.empty() ? int{RC_FIO_NOT_SUPPORTED} : int{RC_PROTOCOL_ERROR});
  }
  rtDir dir;
  std::string last;
  int rc = rcReachTargetDir(n.spec, rd->dest, false, &dir, &last);
  if (rc == RC_NOT_FOUND) rc = rcReachTargetDir(n.spec, rd->dest, true, &dir, &last);
  if (rc == 0) {
    struct stat parent {};
    bool keep = fstat(dir.fd, &parent) == 0;
    rc = rpCommitSymLink(dir.fd, last, text.c_str(), &rd->attrib, n.linkExists);
    if (keep) {
      timespec ts[2] = {parent.st_atim, parent.st_mtim};
      futimens(dir.fd, ts);
    }
  } else if (rc == RC_FIO_NOT_A_DIR || rc == RC_PROTOCOL_ERROR) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_GENERAL, 14051, strCheckRoot(rd->dest->fs, rd->dest->hl), rd->dest->hl, rd->dest->ll);
  }
  if (rc != 0) return report(n, REST_CB_FAILED, rc);
  return report(n, REST_CB_RESTORED, 0);
}

// A symbolic link's insert: the existing target is replaced only as the
// replace setting and the program allow; with REPLACE no it is left and
// reported through the replace callback, as the restore list does.
int symLinkInsert(Nqr& n) {
  RestData* rd = n.rd;
  int reply = cb(n, REST_CB_BEFORE_WRITE, 0);
  if (reply != RC_CONTINUE) return reply;
  struct stat st;
  n.linkExists = rpTargetStat(n.spec, rd->dest, &st) != 0;
  if (n.linkExists && S_ISDIR(st.st_mode)) {
    // A directory is never replaced by a link.
    rd->receiving = 0;
    return report(n, REST_CB_FAILED, RC_FIO_EXISTS);
  }
  if (n.linkExists && n.spec->replace == REPLACE_NO) {
    rd->receiving = 0;
    rd->skipped = 1;
    fillRecord(n);
    n.obj->cbData->replaceState = REPLACE_NO;
    return rmCallback(n.obj, REST_CB_EXISTS, 0) == RC_ABORT_BY_USER ? int{RC_ABORT_BY_USER} : 0;
  }
  if (n.linkExists && n.spec->replace == REPLACE_PROMPT && n.spec->openMode == OPEN_CREATE) {
    int rc = rcHandleFileExistsCallBack(n.obj, n.spec, rd);
    rcSetOverWrite(n.spec);
    if (rc != 0) {
      rd->receiving = 0;
      return rc == RC_OBJ_SKIPPED ? 0 : rc;
    }
  }
  n.symlink = true;
  rd->receiving = 1;
  rd->firstData = 1;
  if (u64(rd->attrib.size) == 0) return makeSymLink(n, "");
  return 0;
}

// The first name's target of a hard-linked file, a further name of which
// this is; null when it is the first.
int hardLinkInsert(Nqr& n) {
  RestData* rd = n.rd;
  ServerAttrib sa{};
  int isLink = 0;
  fileSpec_t* first = nullptr;
  int rc = rpAddHL(n.obj, n.spec, rd->fsID, rd->hl, rd->ll, rd->dest, &rd->attrib, &sa, &isLink, &first);
  if (rc != 0) return rc;
  if (!isLink) return 0;
  if (first && std::strcmp(first->fs, rd->dest->fs) == 0) {
    n.linkSource = first;  // the link is made at the end of the object
    rd->receiving = 0;
    return 0;
  }
  trNlsLogPrintf(trSrcFile, __LINE__, TR_GENERAL, 22222, first ? fmGetFullName(first) : "", fmGetFullName(rd->dest));
  if (first) fmDeleteFileSpec(first);
  return 0;
}

// A further name of a file received earlier: a hard link to its first
// name, made under a private name and renamed over the target, both
// reached inside the trusted root.
int HandleHardLink(Nqr& n) {
  RestData* rd = n.rd;
  rtDir sd, td;
  std::string sl, tl;
  int rc = rcReachTargetDir(n.spec, n.linkSource, false, &sd, &sl);
  if (rc == 0) rc = rcReachTargetDir(n.spec, rd->dest, true, &td, &tl);
  struct stat src {}, tgt {};
  if (rc == 0 && fstatat(sd.fd, sl.c_str(), &src, AT_SYMLINK_NOFOLLOW) != 0) rc = TransErrno(errno, "fstatat");
  bool exists = rc == 0 && fstatat(td.fd, tl.c_str(), &tgt, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && tgt.st_ino == src.st_ino && tgt.st_dev == src.st_dev) {
    int reply = cb(n, REST_CB_BEFORE_WRITE, 0);
    return reply == RC_CONTINUE ? report(n, REST_CB_RESTORED, 0) : reply;
  }
  if (exists) {
    if (S_ISDIR(tgt.st_mode)) return report(n, REST_CB_FAILED, RC_FIO_EXISTS);
    if (n.spec->openMode == OPEN_CREATE) {
      if (n.spec->replace != REPLACE_PROMPT) {
        n.obj->cbData->replaceState = n.spec->replace;
        return report(n, REST_CB_EXISTS, RC_FIO_EXISTS) == RC_ABORT_BY_USER ? int{RC_ABORT_BY_USER} : 0;
      }
      int reply = cb(n, REST_CB_EXISTS, RC_FIO_EXISTS);
      switch (reply) {
        case RC_REPLACE: break;
        case RC_REPLACE_ALL:
          n.spec->replace = REPLACE_YES;
          n.spec->openMode = OPEN_REPLACE;
          n.obj->cbData->replaceState = REPLACE_YES;
          break;
        case RC_SKIP_ALL:
          n.spec->replace = REPLACE_NO;
          n.spec->openMode = OPEN_CREATE;
          n.obj->cbData->replaceState = 0;
          return 0;
        case RC_SKIP: return 0;
        default: return reply;
      }
    }
  }
  sd.reset();
  td.reset();
  if (rc == 0) rc = rpLinkTarget(n.spec, n.linkSource, rd->dest, exists);
  if (rc == 0 && exists) rlNoteReplaced(n.obj, tgt, rd->attrib, rd->dest->fsID, rd->dest);
  if (rc != 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_ERROR, 22223, rc, fmGetFullName(n.linkSource), fmGetFullName(rd->dest));
    return report(n, REST_CB_FAILED, rc);
  }
  int reply = cb(n, REST_CB_BEFORE_WRITE, 0);
  return reply == RC_CONTINUE ? report(n, REST_CB_RESTORED, 0) : reply;
}

int noDataFailed(Nqr& n) {
  RestData* rd = n.rd;
  trNlsLogPrintf(trSrcFile, __LINE__, TR_GENERAL, 14053, strCheckRoot(rd->dest->fs, rd->dest->hl), rd->dest->hl, rd->dest->ll);
  ++n.obj->noDataObjects;
  return report(n, REST_CB_FAILED, RC_NO_DATA);
}

std::string fullName(const fileSpec_t* f) { return rtJoin(f->fs, f->hl, f->ll); }

bool isOrphan(const Nqr& n, const fileSpec_t* target) {
  const std::string name = fullName(target);
  for (const Orphan& o : n.orphans)
    if (fullName(o.dest.get()) == name) return true;
  return false;
}

// The object at its end is kept for linking after the stream; the writer's
// record lets go of its target.
void deferOrphan(Nqr& n) {
  RestData* rd = n.rd;
  TRACE(TR_GENERAL, "%s came without data and without its first name: linked at the end\n", rd->fullName);
  n.orphans.push_back(Orphan{rd->fsID, rd->hl, rd->ll, rd->attrib, SpecPtr(rd->dest)});
  rd->dest = nullptr;
}

struct StoredName {
  std::string hl, ll;
};

// Adds the answers of one query that name another name of an orphan's
// file (the same stored file and file space) and are no orphans
// themselves. 0, or the code that ended the answers (2 none matched).
int queryOtherNames(Nqr& n, const fileSpec_t* q, std::vector<std::vector<StoredName>>& names) {
  Sess_o* s = n.obj->session;
  RestSpec* spec = n.spec;
  const char* node = spec->node[0] ? spec->node : s->sessGetString(s, sfQueryNode);
  int rc = cuBeginTxn(s);
  if (rc == 0)
    rc = cuBackQry(s, node, q, CU_OBJ_FILE, 0, 0, spec->owner, static_cast<uint8_t>(n.obj->versionState), 1,
                   spec->pitSet ? &spec->pitDate : nullptr);
  auto hl = std::make_unique<char[]>(sizeof n.rd->hl);
  char ll[sizeof n.rd->ll];
  while (rc == 0) {
    uint32_t fsID = 0;
    Attrib a{};
    rc = cuGetBackQryResp(s, &fsID, hl.get(), sizeof n.rd->hl, ll, sizeof ll, &a, nullptr);
    if (rc == RC_PROTOCOL_ERROR) {
      rc = 0;  // that answer alone is passed over
      continue;
    }
    if (rc != 0) break;
    if (!(a.typeFlags & ATTR_TYPE_HARDLINKED)) continue;
    bool orphan = false;
    for (const Orphan& o : n.orphans) orphan = orphan || (o.hl == hl.get() && o.ll == ll);
    if (orphan) continue;
    for (size_t i = 0; i < n.orphans.size(); ++i)
      if (rpSameFile(&n.orphans[i].attrib, n.orphans[i].fsID, &a, fsID)) names[i].push_back({hl.get(), ll});
    SwitchProcess(0);
  }
  return rc == RC_FINISHED ? 0 : rc;
}

// The server's other names of each orphan's file, asked for over the
// operand (and everything below it with subdirectories) once the stream
// is over.
void askOtherNames(Nqr& n, std::vector<std::vector<StoredName>>& names) {
  const fileSpec_t* src = n.spec->source;
  int rc = queryOtherNames(n, src, names);
  if ((rc == 0 || rc == kRcNothing) && n.spec->subdirs) {
    std::string below = std::string(src->hl) + delimOf(src) + "*";
    SpecPtr q(fmFileSpecDup(src));
    rc = q && fmSetPathName(q.get(), below.c_str()) == 0 ? queryOtherNames(n, q.get(), names) : int{RC_NO_MEMORY};
  }
  if (rc != 0 && rc != kRcNothing) TRACE(TR_GENERAL, "The query for the other names gave %d\n", rc);
}

// The target of one of the server's other names of o's file (whose own
// target the writer's record holds now), when it lies in the same file
// space, is a regular file reached without following links, and is the
// file as the server holds it: that name was restored before. Null
// otherwise.
fileSpec_t* restoredName(Nqr& n, const Orphan& o, const StoredName& name) {
  RestSpec* spec = n.spec;
  if (rtCheckServerName(delimOf(spec->source), name.hl.c_str(), name.ll.c_str()) ||
      !rtUnderQuery(spec->source, name.hl.c_str(), name.ll.c_str()))
    return nullptr;
  SpecPtr t(SetDestination(spec, name.hl.c_str(), name.ll.c_str(), &o.attrib));
  if (!t || std::strcmp(t->fs, n.rd->dest->fs) != 0) return nullptr;
  struct stat st {};
  if (!rpTargetStat(spec, t.get(), &st) || !S_ISREG(st.st_mode)) return nullptr;
  const AttribDep& d = o.attrib.dep;
  bool same = static_cast<uint64_t>(st.st_size) == u64(o.attrib.size) && (st.st_mode & 0777) == (d.mode & 0777) &&
              (d.mtime == 0 || st.st_mtime == static_cast<time_t>(d.mtime)) &&
              (geteuid() != 0 || (st.st_uid == d.uid && st.st_gid == d.gid));
  return same ? t.release() : nullptr;
}

// Links each orphan to a name of its file that an earlier run restored,
// or reports it failed as a name without data. 0, or the code that ends
// the restore.
int linkOrphans(Nqr& n, bool streamEnded) {
  RestData* rd = n.rd;
  std::vector<std::vector<StoredName>> names(n.orphans.size());
  if (streamEnded) askOtherNames(n, names);
  int rc = 0;
  for (size_t i = 0; i < n.orphans.size() && rc == 0; ++i) {
    Orphan& o = n.orphans[i];
    rd->fsID = o.fsID;
    copyText(rd->hl, sizeof rd->hl, o.hl.c_str());
    copyText(rd->ll, sizeof rd->ll, o.ll.c_str());
    rd->attrib = o.attrib;
    rd->dest = o.dest.release();
    for (const StoredName& name : names[i])
      if ((n.linkSource = restoredName(n, o, name)) != nullptr) break;
    int r = n.linkSource ? HandleHardLink(n) : noDataFailed(n);
    if (n.linkSource) fmDeleteFileSpec(n.linkSource);
    n.linkSource = nullptr;
    dropDest(rd);
    rc = HandleMapRestoreRC(n.obj, rd, r);
  }
  n.orphans.clear();
  return rc;
}

// One object begins.
int ProcessInsNormVerb(Nqr& n) {
  RestData* rd = n.rd;
  RestSpec* spec = n.spec;
  rcDeletePartialFile(rd);
  dropDest(rd);
  endObjectState(n);
  n.inObject = true;
  rd->receiving = 0;
  rd->firstData = 0;
  rd->skipped = 0;
  rd->writeFailed = 0;
  rd->compressed = 0;
  rd->attrib = Attrib{};
  rcSetOverWrite(spec);
  verbView_t view{};
  if (cuOpenVerb(rd->verb, rd->verbLen, kInFixedLen, &view) != 0) return RC_PROTOCOL_ERROR;
  rd->fsID = GetFour(rd->verb + kInFsid);
  const int type = rd->verb[kInType];
  rd->hl[0] = rd->ll[0] = rd->fullName[0] = 0;
  if (cuGetObjName(&view, kInHl, kInLl, type, rd->hl, sizeof rd->hl, rd->ll, sizeof rd->ll) != 0) {
    // An oversize or broken name is never cut into another one.
    rd->hl[0] = rd->ll[0] = 0;
    return refuse(n, "its name does not fit");
  }
  if (std::strlen(rd->hl) + std::strlen(rd->ll) >= sizeof rd->fullName) return refuse(n, "its name does not fit");
  std::strcpy(rd->fullName, rd->hl);
  std::strcat(rd->fullName, rd->ll);
  if (rd->findRestart && !IsThisTheRestartItem(rd)) return 0;
  copyText(rd->lastName, sizeof rd->lastName, rd->fullName);
  const unsigned char* rec = nullptr;
  uint32_t recLen = 0;
  if (cuGetField(&view, kInAttrs, &rec, &recLen) != 0) return RC_PROTOCOL_ERROR;
  int arc = NetToAttrib(&rd->attrib, rec, static_cast<int>(recLen));
  bindServerClass(n.obj->session, rd);
  if (const char* why = unsound(n)) return refuse(n, why);
  rd->dest = SetDestination(spec, rd->hl, rd->ll, &rd->attrib);
  if (!rd->dest) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_GENERAL, 14031, spec->source->fs, rd->hl, rd->ll);
    return report(n, REST_CB_FAILED, RC_PATH_TOO_LONG);
  }
  if (arc == RC_ATTR_UNKNOWN_FORM) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_GENERAL, 22204, static_cast<unsigned long>(rd->fsID), rd->hl, rd->ll);
    int reply = cb(n, REST_CB_BEFORE_WRITE, 0);
    return reply == RC_CONTINUE ? int{RC_ATTR_UNKNOWN_FORM} : reply;
  }
  if (arc != 0) return arc;
  fillRecord(n);
  if (rcIsTooLarge(&rd->attrib)) {
    // Left out before anything is made; its data is passed over.
    rd->receiving = 0;
    int reply = cb(n, REST_CB_TOO_LARGE, 0);
    return reply == RC_CONTINUE ? 0 : reply;
  }
  const int kind = kindOf(rd->attrib);
  const bool linked = (rd->attrib.typeFlags & ATTR_TYPE_HARDLINKED) != 0;
  if (isSymlink(rd->attrib)) {
    if (rcSetupParentFileSpec(rd) != 0) return RC_NO_MEMORY;
    return symLinkInsert(n);
  }
  rd->receiving = 1;
  if (kind == ATTR_KIND_FILE || kind == ATTR_KIND_SPECIAL || linked) {
    struct stat st;
    const bool exists = rpTargetStat(spec, rd->dest, &st) != 0;
    bool leave = false;
    if (exists && spec->ifNewer) {
      Attrib local{};
      leave = fioGetAttrib(rd->dest, &local, spec->function == REST_FUNC_RETRIEVE ? 1 : 0) == 0 &&
              fioCmpforNewer(&rd->attrib, &local) == 0;
    }
    if (!leave && exists && spec->replace == REPLACE_NO) leave = true;
    if (leave) {
      rd->receiving = 0;
      rd->skipped = 1;
      fillRecord(n);
      n.obj->cbData->replaceState = REPLACE_NO;
      return rmCallback(n.obj, REST_CB_EXISTS, RC_SKIP_DENIED) == RC_ABORT_BY_USER ? int{RC_ABORT_BY_USER} : 0;
    }
  } else if (kind == ATTR_KIND_DIR && !spec->dirsOnly &&
             !rcIsDirectoryNeeded(spec, spec->dest, rd->dest, rd->hl, rd->ll)) {
    rd->receiving = 0;
    return 0;
  }
  if (rcSetupParentFileSpec(rd) != 0) return RC_NO_MEMORY;
  if (linked && kind != ATTR_KIND_DIR) {
    int rc = hardLinkInsert(n);
    if (rc != 0) return rc;
    if (n.linkSource) return 0;
  }
  rd->firstData = 1;
  rd->receiving = 0;  // the writer opens the target at the first data
  return 0;
}

int dataVerb(Nqr& n) {
  RestData* rd = n.rd;
  if (!n.inObject) return RC_PROTOCOL_ERROR;
  n.anyData = true;
  if (n.symlink) {
    if (n.linkDone) return 0;
    const uint32_t len = rd->verbLen - rd->headerLen;
    // A link's data is its target text.
    std::string text(reinterpret_cast<const char*>(rd->verb + rd->headerLen), len);
    return makeSymLink(n, text);
  }
  if (!rd->firstData && !rd->receiving) return 0;
  return rcWriteFile(n.obj, n.spec, rd);
}

int ProcessEndObjDataVerb(Nqr& n) {
  RestData* rd = n.rd;
  if (!n.inObject) return RC_PROTOCOL_ERROR;
  if (rd->verbLen < kEndObjDataLen) return RC_PROTOCOL_ERROR;
  const uint8_t reason = rd->verb[kOdReason];
  int rc = 0;
  if (n.symlink) {
    if (reason != 0) TRACE(TR_GENERAL, "The link %s ended with reason %d\n", rd->fullName, reason);
    if (!n.linkDone && reason == 0) rc = makeSymLink(n, "");
    else if (reason != 0 && reason != RC_NO_DATA) rc = reason;
  } else if (n.linkSource) {
    if (reason != 0 && reason != RC_NO_DATA) rc = reason;
    else if (isOrphan(n, n.linkSource)) deferOrphan(n);  // its first name is linked at the end too
    else rc = HandleHardLink(n);
  } else if (rd->receiving || (rd->firstData && !n.anyData)) {
    if (rd->compressed && rd->receiving) {
      rd->flushExpander = 1;
      int w = rcWriteFile(n.obj, n.spec, rd);
      rd->flushExpander = 0;
      if (w != 0 && w != RC_FINISHED) TRACE(TR_GENERAL, "Flushing the expander gave %d\n", w);
    }
    if (reason == 0 && n.anyData) {
      if (rd->receiving) {
        rc = rcCloseFileHandle(rd);
        if (rc == RC_FIO_TOO_LARGE) rc = rcHandleDiskFullCallBack(n.obj, n.spec, rd);
        else if (rc != 0) rc = report(n, REST_CB_FAILED, rc);
        else rc = report(n, REST_CB_RESTORED, 0);
      }
    } else if (reason == 0 || reason == RC_NO_DATA) {
      rcDeletePartialFile(rd);
      if (u64(fioApproxSize(&rd->attrib)) != 0) {
        if ((rd->attrib.typeFlags & ATTR_TYPE_HARDLINKED) && kindOf(rd->attrib) == ATTR_KIND_FILE) deferOrphan(n);
        else rc = noDataFailed(n);
      } else {
        rc = rcCreateZeroLengthFile(n.obj, n.spec, rd);
        if (rc == 0 || rc == RC_CONTINUE) rc = report(n, REST_CB_RESTORED, 0);
        else if (rc == RC_SKIP_DENIED || rc == RC_OBJ_SKIPPED) rc = report(n, REST_CB_FAILED, rc);
        else if (rc != RC_ABORT_BY_USER) report(n, REST_CB_FAILED, rc);
      }
    } else {
      TRACE(TR_GENERAL, "%s ended with reason %d\n", rd->fullName, reason);
      rcDeletePartialFile(rd);
      rc = reason;
    }
  }
  rd->receiving = 0;
  rd->firstData = 0;
  rcDeletePartialFile(rd);
  dropDest(rd);
  endObjectState(n);
  return rc;
}

// A mount request before an object.
int HandleMediaWaitCallBack(Nqr& n) {
  RestData* rd = n.rd;
  RestoreObj_t* obj = n.obj;
  Sess_o* s = obj->session;
  verbView_t view{};
  if (cuOpenVerb(rd->verb, rd->verbLen, kMmFixedLen, &view) != 0) return RC_PROTOCOL_ERROR;
  char hl[1024], ll[257];
  if (cuGetObjName(&view, kMmHl, kMmLl, CU_OBJ_ANY, hl, sizeof hl, ll, sizeof ll) != 0 ||
      cuGetText(&view, kMmVolume, s->sessGetUint8(s, sfServerCodeSet), n.volume, sizeof n.volume, 0) != 0 ||
      cuGetText(&view, kMmDevice, s->sessGetUint8(s, sfServerCodeSet), n.device, sizeof n.device, 0) != 0)
    return RC_PROTOCOL_ERROR;
  const bool wait = s->sessGetBool(s, sfMediaWait) != 0;
  std::string full = std::string(hl) + ll;
  if (rd->findRestart && rd->lastName[0] && full != rd->lastName) {
    if (wait) return cuMediaMountResp(s, kMountSkip);
    return 0;
  }
  copyText(rd->lastName, sizeof rd->lastName, full.c_str());
  if (obj->mediaMode == MEDIA_MODE_SKIP_VOLUME &&
      (std::strcmp(obj->skipVolume, n.volume) != 0 || std::strcmp(obj->skipDevice, n.device) != 0))
    obj->mediaMode = MEDIA_MODE_ASK;
  int mode = obj->mediaMode;
  copyText(rd->hl, sizeof rd->hl, hl);
  copyText(rd->ll, sizeof rd->ll, ll);
  if ((mode == MEDIA_MODE_ASK || mode == MEDIA_MODE_SKIP_ASK) && wait) {
    mode = cb(n, REST_CB_MOUNT, RC_VOLUME_MOUNT);
    if (mode == MEDIA_MODE_SKIP_VOLUME) {
      copyText(obj->skipVolume, sizeof obj->skipVolume, n.volume);
      copyText(obj->skipDevice, sizeof obj->skipDevice, n.device);
    }
  }
  int rc = 0;
  switch (mode) {
    case RC_ABORT_BY_USER:
      if (wait) rc = cuMediaMountResp(s, kMountStop);
      rc = rc ? rc : int{RC_ABORT_BY_USER};
      break;
    case MEDIA_MODE_ASK:
      if (wait) rc = cuMediaMountResp(s, kMountGo);
      TRACE(TR_GENERAL, "Waiting for volume %s on %s\n", n.volume, n.device);
      if (rc == 0) rc = report(n, REST_CB_MOUNT_WAIT, RC_VOLUME_MOUNT);
      break;
    case MEDIA_MODE_WAIT:
      if (wait) rc = cuMediaMountResp(s, kMountNoMore);
      s->sessSetBool(s, sfMediaWait, 0);
      if (rc == 0) rc = report(n, REST_CB_MOUNT_WAIT, RC_VOLUME_MOUNT);
      break;
    case MEDIA_MODE_SKIP_ASK:
    case MEDIA_MODE_SKIP_VOLUME:
    case MEDIA_MODE_SKIP:
      if (wait) rc = cuMediaMountResp(s, kMountSkip);
      if (rc == 0) rc = report(n, REST_CB_FAILED, RC_OBJ_SKIPPED);
      break;
    default:
      mode = MEDIA_MODE_ASK;
      break;
  }
  obj->mediaMode = mode;
  n.volume[0] = n.device[0] = 0;
  return rc;
}

}  // namespace

extern "C" {

fileSpec_t* SetDestination(RestSpec* spec, const char* hl, const char* ll, const Attrib* attrib) {
  fileSpec_t* t = fmFileSpecDup(spec->dest ? spec->dest : spec->source);
  if (!t) return nullptr;
  if (MakePreservePath(spec, hl, ll, spec->source, spec->dest, t) != 0) {
    fmDeleteFileSpec(t);
    return nullptr;
  }
  fmSetRenameToNameSpace(t, fioGetNameSpace(attrib));
  return t;
}

int HandleMapRestoreRC(RestoreObj_t* obj, RestData* rd, int rc) {
  switch (rc) {
    case RC_SKIP_DENIED:
    case RC_OBJ_SKIPPED:
      if (rd->receiving && !rd->writeFailed) rd->receiving = 0;
      if (rd->file || rd->objFd >= 0) {
        rcDeletePartialFile(rd);
        rmCallback(obj, REST_CB_FAILED, rc);  // its reply is not used
      }
      return 0;
    default:
      return rcNqrObjectFailed(rc) || trTestVec[TT_CONTINUERESTORE].set ? 0 : rc;
  }
}

int RestoreFiles(RestoreObj_t* obj, RestSpec* spec, double startTime, char* restartName) {
  Sess_o* s = obj->session;
  RestData rd;
  rcSetupRestData(obj, spec, &rd);
  if (restartName && restartName[0]) {
    copyText(rd.lastName, sizeof rd.lastName, restartName);
    rd.findRestart = 1;
  }
  clientOptions* o = rmOptions(s);
  const uint16_t confirmNumber = o ? o->confirmBtwDataVerb : 0;
  Nqr n{obj, spec, &rd};
  int rc = 0;
  bool ended = false;
  while (rc == 0 && !ended) {
    rd.recvStart = now();
    rc = cuReceive(s, nullptr, 0, nullptr);
    rd.recvEnd = now();
    if (rc != 0) {
      TRACE(TR_GENERAL, "RestoreFiles: receive failed: %d\n", rc);
      break;
    }
    rd.verb = s->sessGetBufferP(s);
    if ((rc = rcTakeVerb(&rd)) != 0) break;
    switch (rd.verbCode) {
      case VB_Data:
      case VB_ExtendedData:
        rc = dataVerb(n);
        break;
      case VB_Confirm:
        rc = cuConfirmRespNum(s, rd.receiving ? kConfirmReceiving : kConfirmIdle, confirmNumber);
        break;
      case VB_BeginTxn:
        break;
      case VB_EndTxn:
        if (rd.verbLen >= kEndTxnLen && rd.verb[kEtVote] != TXN_VOTE_COMMIT)
          TRACE(TR_GENERAL, "The server's transaction ended with reason %d\n", rd.verb[kEtReason]);
        s->sessFlushEvent(s);
        rc = cuEndTxnResp(s, TXN_VOTE_COMMIT, 0);
        break;
      case VB_BackInsNorm:
        rc = ProcessInsNormVerb(n);
        break;
      case VB_EndObjData:
        rc = ProcessEndObjDataVerb(n);
        break;
      case VB_MediaMount:
        rc = HandleMediaWaitCallBack(n);
        break;
      case VB_EndNoQueryRestore:
        ended = true;
        rd.elapsed = now() - startTime;
        if (rd.verbLen < kEndNqrLen) {
          rc = RC_PROTOCOL_ERROR;
        } else if (rd.verb[kEndNqrReason] != 0) {
          TRACE(TR_GENERAL, "The server ended the restore with reason %d\n", rd.verb[kEndNqrReason]);
          rc = rd.verb[kEndNqrReason];
        }
        break;
      default:
        trNlsLogPrintf(trSrcFile, __LINE__, TR_TXN, 14057, static_cast<unsigned>(rd.verbCode));
        trLogVerb(trSrcFile, __LINE__, TR_TXN, rd.verb);
        rc = RC_UNEXPECTED;
        break;
    }
    if (rc != 0 && !ended) rc = HandleMapRestoreRC(obj, &rd, rc);
    SwitchProcess(0);
  }
  if (rc == 0 && rd.findRestart && rd.lastName[0]) {
    // The restart point never came: everything was passed over, so the
    // program is asked whether to start again rather than report success.
    TRACE(TR_GENERAL, "RestoreFiles: the restart point %s was not in the stream\n", rd.lastName);
    rc = RC_NQR_CANNOT_RESTART;
  }
  if (rc != 0 && restartName) copyText(restartName, 1284, rd.lastName);
  // A lost session has nothing left to drain.
  if (rc > 0 && !ended) cuFlushServer(s);
  rcDeletePartialFile(&rd);
  if (!n.orphans.empty()) {
    dropDest(&rd);
    int lrc = linkOrphans(n, ended && rc == 0);
    if (rc == 0) rc = lrc;
  }
  if (rc == RC_DATA_UNAVAILABLE) {
    // The report names the request; the last object's target may be gone.
    rCallBackData* cb = obj->cbData;
    cb->hl = spec->source->hl;
    cb->ll = spec->source->ll;
    cb->destFs = spec->dest ? spec->dest->fs : nullptr;
    cb->destHl = spec->dest ? spec->dest->hl : nullptr;
    cb->destLl = spec->dest ? spec->dest->ll : nullptr;
    rmCallback(obj, REST_CB_UNAVAILABLE, rc);
  }
  rcPutParentTimes(&rd);
  dropDest(&rd);
  endObjectState(n);
  rcFreeRestData(&rd);
  obj->cbData->destFs = obj->cbData->destHl = obj->cbData->destLl = nullptr;
  obj->cbData->destSpec = nullptr;
  return rc;
}

int InitOptionsInfo(RestoreObj_t* obj, RestSpec* spec, cuNqrParams_t* p) {
  clientOptions* o = rmOptions(obj->session);
  *p = cuNqrParams_t{};
  p->objType = obj->objTypeSel == REST_OBJSEL_ALL ? uint8_t{CU_NQR_OBJ_ANY} : static_cast<uint8_t>(obj->objTypeSel);
  p->inactive = spec->inactive ? 1 : 0;
  p->mountPrompt = static_cast<uint8_t>(spec->mountPrompt == 1 ? CU_MOUNT_PROMPT : CU_MOUNT_NO_PROMPT);
  p->txnByteLimit = o ? o->maxTxnByteLimit : 0;
  p->confirmFileSize = o && o->comfirmFileSize > 0 ? static_cast<uint32_t>(o->comfirmFileSize) : 0;
  return 0;
}

int buildOptionsInfo(RestoreObj_t* obj, RestSpec* spec, unsigned char* block, uint32_t* length) {
  (void)obj;
  std::string src = fmGetFullName(spec->source);
  std::string dst;
  if (spec->dest) {
    dst = fmGetFullName(spec->dest);
    char d = delimOf(spec->dest);
    const char* dl = spec->dest->ll;
    if ((!dl[0] || (dl[0] == d && !dl[1])) && spec->dest->hl[0] && (dst.empty() || dst.back() != d)) dst += d;
  }
  const uint32_t S = static_cast<uint32_t>(src.size() + 1), D = spec->dest ? static_cast<uint32_t>(dst.size() + 1) : 0;
  if (8 + S + D > NQR_OPTIONS_MAX) return RC_PATH_TOO_LONG;
  block[0] = static_cast<unsigned char>(spec->preservePath);
  block[1] = spec->replace;
  block[2] = spec->subdirs ? 1 : 0;
  SetTwo(block + 3, static_cast<uint16_t>(S));
  std::memcpy(block + 5, src.c_str(), S);
  SetTwo(block + 5 + S, static_cast<uint16_t>(D));
  if (D) std::memcpy(block + 7 + S, dst.c_str(), D);
  block[7 + S + D] = spec->ifNewer ? 1 : 0;
  *length = 8 + S + D;
  return 0;
}

int nqrNoQryRestore(RestoreObj_t* obj, RestSpec* spec) {
  Sess_o* s = obj->session;
  rtWalkScope walks;  // the directory of one object serves the next
  if (rmCallback(obj, REST_CB_START, 0) == RC_ABORT_BY_USER) return RC_ABORT_BY_USER;
  if (obj->objTypeSel == REST_OBJSEL_ALL) obj->objTypeSel = CU_NQR_OBJ_ANY;
  clientOptions* o = rmOptions(s);
  spec->mountPrompt = o && o->tapePrompt && !rmQuiet(s) ? 1 : 2;
  s->sessSetBool(s, sfMediaWait, spec->mountPrompt == 1);
  spec->noQuery = 1;
  cuNqrParams_t params;
  InitOptionsInfo(obj, spec, &params);
  // The operand: with subdirectories, everything below its path.
  fileSpec_t* op = fmFileSpecDup(spec->source);
  if (!op) return RC_NO_MEMORY;
  if (spec->subdirs) {
    std::string hl = std::string(op->hl) + delimOf(op) + "*";
    if (fmSetPathName(op, hl.c_str()) != 0) {
      fmDeleteFileSpec(op);
      return RC_NO_MEMORY;
    }
  }
  const double startTime = now();
  unsigned char block[NQR_OPTIONS_MAX];
  uint32_t blockLen = 0;
  char restartName[1284] = "";
  uint32_t passes = 1;
  int rc = 0;
  const char* node = spec->node[0] ? spec->node : s->sessGetString(s, sfQueryNode);
  const char* owner = spec->owner;
  for (;;) {
    if (rc == RC_RETRY) {
      s->sessSetBool(s, sfMediaWait, spec->mountPrompt == 1);
      spec->restartable = 1;
      ++passes;
      TRACE(TR_GENERAL, "nqrNoQryRestore: pass %u restarts at %s\n", passes, restartName);
    } else if (spec->restartable) {
      restartName[0] = 0;
      TRACE(TR_GENERAL, "nqrNoQryRestore: continuing a restartable restore\n");
    } else {
      restartName[0] = 0;
    }
    if ((rc = buildOptionsInfo(obj, spec, block, &blockLen)) != 0) break;
    rc = cuNoQryRestore(s, op, node, owner, &params, spec->restartable ? 1 : 0, block, blockLen,
                        spec->pitSet ? &spec->pitDate : nullptr);
    if (rc != 0) TRACE(TR_GENERAL, "nqrNoQryRestore: the request gave %d\n", rc);
    if (rc == 0) {
      if (rmCallback(obj, REST_CB_NQR_ACCEPTED, 0) == RC_ABORT_BY_USER) {
        cuFlushServer(s);
        rc = RC_ABORT_BY_USER;
        break;
      }
      rc = RestoreFiles(obj, spec, startTime, restartName);
    }
    if (rc == RC_NQR_CANNOT_RESTART) {
      int reply = rmCallback(obj, REST_CB_NQR_CANNOT_CONTINUE, rc);
      if (reply != RC_RETRY) {
        rc = reply == RC_CONTINUE ? int{RC_NQR_CANNOT_RESTART} : reply;
        break;
      }
      spec->restartable = 0;
      restartName[0] = 0;
      TRACE(TR_GENERAL, "nqrNoQryRestore: starting again as a new restore\n");
      rc = 0;
      continue;
    }
    // The object begun must be asked for again: a new pass restarts at it.
    if (rc == RC_RETRY && passes < kMaxPasses) continue;
    if (rc >= 0) break;
    // The session is lost: reopened, the restore goes on as a restart.
    int r = ReopenSess(s, rcHandleReopenCallBack, obj);
    if ((r == 0 || r == RC_RETRY) && passes < kMaxPasses) {
      rc = RC_RETRY;
      continue;
    }
    if (r != RC_NO_RECONNECT) rc = r;
    break;
  }
  fmDeleteFileSpec(op);
  rlEndRun(obj);
  rpAbort(obj, spec);
  // The record named objects of the stream, freed since.
  rCallBackData* r = obj->cbData;
  r->hl = r->ll = r->destFs = r->destHl = r->destLl = nullptr;
  r->destSpec = nullptr;
  r->attrib = nullptr;
  spec->restartable = 0;
  if (rc == RC_ABORT_BY_USER || rc == kRcNothing) return rc;
  if (obj->objTypeSel == REST_OBJSEL_DIRS) trNlsPrintf(trSrcFile, __LINE__, 1095);
  else rmCallback(obj, REST_CB_END, rc);
  if (rc != 0) trNlsLogPrintf(trSrcFile, __LINE__, TR_GENERAL, 22201, rc);
  return rc;
}

}  // extern "C"
