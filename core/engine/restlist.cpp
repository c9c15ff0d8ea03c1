// Building the restore list from the server's query answers.
#include "restlist.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "archiveverbs.h"
#include "backupverbs.h"
#include "date.h"
#include "dirtree.h"
#include "hashtable.h"
#include "heap.h"
#include "pool.h"
#include "restoreverbs.h"
#include "restpath.h"
#include "resttarget.h"
#include "session.h"
#include "switchprocess.h"
#include "trace.h"
#include "txnverbs.h"

// Asks the server which objects match an operand and turns the answers into the entries a restore,
// retrieve or archive delete works through. A build runs a main query, for subdirectories a second
// one, and for restores the queries for directories still lacking. Answers pass through one reused
// record and target: names are checked, the target is placed, filters apply, and what is left goes
// through rpAdd into the list. Entries live in the object's memory pool, made with the first
// entry, and nothing can be added once the object is running. MakePreservePath must run before
// rcIsDirectoryNeeded, which reads the flatten flag it sets.
static const char trSrcFile[] = "restlist.cpp";

// Traces every entry as it is added.
int RP_DEBUG = 0;

namespace {

// The name buffers of one answer, as the writer's record has them.
constexpr size_t kHlSize = 1024;
constexpr size_t kLlSize = 257;
constexpr size_t kDescSize = 255;
// Answers between two progress callbacks; takeAnswer reports at 1000, 2000 and so on, counted
// across all queries of one build.
constexpr uint64_t kCountEvery = 1000;
constexpr uint8_t kNameSpaceRoot = 7;
constexpr uint8_t kQueryPurpose = 1;

// One answer as read from the server. The name buffers start uninitialised, so whoever makes a
// record must fill hl and ll before anything reads them. A single record is reused for a whole
// query, so pointers into it go stale with the next answer.
struct Answer {
  uint32_t fsID = 0;
  char hl[kHlSize];
  char ll[kLlSize];
  char description[kDescSize];
  Attrib attrib;
  ServerAttrib sa;
};

// One build: the object, the restore request, and what the answers share.
// Made with the trace line that says what is asked for.
struct Build {
  Build(RestoreObj_t* o, RestSpec* s, const char* lead) : obj(o), spec(s) {
    const fileSpec_t* src = s->source;
    TRACE(TR_GENERAL, "%s for node:'%s' owner:'%s'\n\tfsID: %lu\n\tfs:'%s' hl:'%s' ll:'%s'\n", lead, s->node,
          s->owner, static_cast<unsigned long>(src->fsID), src->fs, src->hl, src->ll);
    // The copy starts from the destination if there is one, so the fields MakePreservePath does
    // not set already suit it. It is null when memory is short, which callers test before they use
    // the build.
    target = fmFileSpecDup(s->dest ? s->dest : src);
  }
  ~Build() {
    if (target) fmDeleteFileSpec(target);
  }
  Build(const Build&) = delete;
  Build& operator=(const Build&) = delete;
  RestoreObj_t* obj;
  RestSpec* spec;
  uint64_t answers = 0;  // answers read during the whole build
  fileSpec_t* target;    // reused for every answer's target
};

uint64_t u64(zqUint64_t v) { return (uint64_t{v.hi} << 32) | v.lo; }

// A record without a delimiter of its own counts as using '/'.
char delimOf(const fileSpec_t* f) { return f && f->dirDelimiter ? f->dirDelimiter : '/'; }

// An open upper end for a date range: the year bytes are 0xFF and the rest is zero.
nfDate plusInfinity() {
  nfDate d{};
  d.year[0] = d.year[1] = 0xFF;
  return d;
}

// Every function but the plain restore works on archive copies, so an archive delete counts here
// too.
bool isArchive(const RestSpec* spec) { return spec->function != REST_FUNC_RESTORE; }

int kindOf(const Attrib& a) { return a.typeFlags & ATTR_KIND_MASK; }

// Begins a transaction and asks for the objects of q.
int sendQuery(Build& b, const fileSpec_t* q, uint8_t objType, uint8_t archPurpose) {
  RestSpec* spec = b.spec;
  Sess_o* s = b.obj->session;
  int rc = cuBeginTxn(s);
  if (rc != 0) return rc;
  // The backup query carries the version state and a point in time but not the from and to dates;
  // outsideDates applies those to each answer instead.
  if (!isArchive(spec))
    return cuBackQry(s, spec->node, q, objType, 0, 0, spec->owner, static_cast<uint8_t>(b.obj->versionState),
                     kQueryPurpose, spec->pitSet ? &spec->pitDate : nullptr);
  nfDate plus = plusInfinity();
  // Here the server gets the date range itself, with an open end when no to date was given.
  return cuArchQry(s, spec->node, q, objType, 0, 0, spec->owner, archPurpose,
                   spec->fromDateSet ? &spec->fromDate : nullptr, spec->toDateSet ? &spec->toDate : &plus, nullptr,
                   &plus, spec->description);
}

// The description is filled for archive answers only, so it must not be read after a backup query.
int readAnswer(Build& b, Answer& a) {
  Sess_o* s = b.obj->session;
  if (!isArchive(b.spec))
    return cuGetBackQryResp(s, &a.fsID, a.hl, sizeof a.hl, a.ll, sizeof a.ll, &a.attrib, &a.sa);
  return cuGetArchQryResp(s, &a.fsID, a.hl, sizeof a.hl, a.ll, sizeof a.ll, &a.attrib, &a.sa, a.description,
                          sizeof a.description);
}

// Points the callback record at the caller's buffers without copying them, so it is good only
// while the answer and the target stay unchanged. A null target leaves the destination names null,
// which is how an object without a usable target is reported.
void fillRecord(RestoreObj_t* obj, uint32_t fsID, char* hl, char* ll, fileSpec_t* target, Attrib* attrib,
                bool destGiven) {
  rCallBackData* cb = obj->cbData;
  cb->fsID = fsID;
  cb->hl = hl;
  cb->ll = ll;
  cb->destFs = target ? target->fs : nullptr;
  cb->destHl = target ? target->hl : nullptr;
  cb->destLl = target ? target->ll : nullptr;
  cb->attrib = attrib;
  cb->destSpec = target;
  cb->destGiven = destGiven ? 1 : 0;
  cb->session = obj->session;
}

// An answer whose names cannot be used: reported, and the list goes on.
int refuse(Build& b, Answer& a, const char* why) {
  ++b.obj->refusedNames;
  // The program shows (and logs) the refusal with the names and the reason.
  if (Trace[TR_GENERAL])
    trNlsPrintf(trSrcFile, __LINE__, 14050, b.spec->source ? b.spec->source->fs : "", a.hl, a.ll, why);
  fillRecord(b.obj, a.fsID, a.hl, a.ll, nullptr, &a.attrib, b.spec->dest != nullptr);
  int reply = rmRefusedCallback(b.obj, why);
  // The reply is narrowed to two outcomes: a stop ends the build, and any other reply means the
  // answer is skipped and reading goes on.
  return reply == RC_ABORT_BY_USER ? RC_ABORT_BY_USER : 0;
}

// Gives the reason an answer cannot be used, or null when it may be. The form of the names is
// tested first, before they are compared with the query.
const char* unsound(const fileSpec_t* query, const Answer& a) {
  if (const char* why = rtCheckServerName(delimOf(query), a.hl, a.ll)) return why;
  // A query without a file space number accepts answers from any number; the comparison is made
  // only when the number is known.
  if (query->fsID && a.fsID != query->fsID) return "another file space";
  if (!rtUnderQuery(query, a.hl, a.ll)) return "outside what was asked";
  return nullptr;
}

// The IFNEWER and REPLACE-no filters: true when the object is left out.
// *stop is set when the callback said 101.
bool leftOutByReplace(Build& b, Answer& a, bool* stop) {
  RestSpec* spec = b.spec;
  fileSpec_t* t = b.target;
  int kind = kindOf(a.attrib);
  // Other kinds, such as directories, pass unfiltered here unless they carry the hard link flag.
  if (!(kind == ATTR_KIND_FILE || kind == ATTR_KIND_SPECIAL || (a.attrib.typeFlags & ATTR_TYPE_HARDLINKED)))
    return false;
  bool out = false;
  if (spec->ifNewer) {
    Attrib local{};
    // The object is left out only when the local attributes could be read and the comparison gives
    // 0. A target whose attributes cannot be read, such as a missing one, does not hold the object
    // back.
    if (fioGetAttrib(t, &local, isArchive(spec) ? 1 : 0) == 0 && fioCmpforNewer(&a.attrib, &local) == 0) out = true;
  }
  // Replace-no looks at regular files alone, so a special file is left out only through the newer
  // test above.
  if (!out && spec->replace == REPLACE_NO && kind == ATTR_KIND_FILE && fioCheckFileAccess(t, F_OK) == 0) out = true;
  if (!out) return false;
  // The callback hears about the object with its target, so the skip is reported rather than
  // silent. The record must be filled before the call.
  fillRecord(b.obj, a.fsID, a.hl, a.ll, t, &a.attrib, spec->dest != nullptr);
  b.obj->cbData->replaceState = REPLACE_NO;
  *stop = rmCallback(b.obj, REST_CB_EXISTS, 0) == RC_ABORT_BY_USER;
  return true;
}

// Both ends are inclusive: an object inserted exactly at the from date or the to date is kept.
bool outsideDates(const RestSpec* spec, const ServerAttrib& sa) {
  if (isArchive(spec)) return false;  // the server applies them to archive copies
  if (spec->fromDateSet && dateCmp(&sa.insDate, &spec->fromDate) < 0) return true;
  if (spec->toDateSet && dateCmp(&sa.insDate, &spec->toDate) > 0) return true;
  return false;
}

int insertPath(DirTree* tree, const Answer& a) {
  // 1 says the directory was known with attributes already: nothing to do.
  int rc = dtInsDir(tree, a.hl, nullptr, nullptr);
  // The parent goes in first, without attributes, then a directory's own path with them. For hl
  // "/a" and ll "/b", that is "/a" bare and "/a/b" with attributes. Paths left bare are what
  // AddRemainingDirs later asks the server about.
  if ((rc == 0 || rc == 1) && kindOf(a.attrib) == ATTR_KIND_DIR) {
    std::string own = std::string(a.hl) + a.ll;
    rc = dtInsDir(tree, own.c_str(), &a.attrib, &a.sa);
  }
  return rc == 1 ? 0 : rc;
}

// One answer of a restore or retrieve: target, filters, entry.
int takeAnswer(Build& b, const fileSpec_t* query, Answer& a, DirTree* tree) {
  RestoreObj_t* obj = b.obj;
  RestSpec* spec = b.spec;
  TRACE(TR_GENERAL, "Received query response for file '%s' '%s' '%s'\n", spec->source->fs, a.hl, a.ll);
  if (isArchive(spec)) TRACE(TR_GENERAL, "with description: '%s'\n", a.description);
  // The names must pass before a target is made from them.
  if (const char* why = unsound(query, a)) return refuse(b, a, why);
  int rc = MakePreservePath(spec, a.hl, a.ll, spec->source, spec->dest, b.target);
  // A target that is too long fails this object alone: the callback is told, and the list goes on
  // unless it answers with a stop. Other errors from the placing end the build.
  if (rc == RC_PATH_TOO_LONG) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_GENERAL, 14031, spec->source->fs, a.hl, a.ll);
    fillRecord(obj, a.fsID, a.hl, a.ll, nullptr, &a.attrib, spec->dest != nullptr);
    return rmCallback(obj, REST_CB_FAILED, RC_PATH_TOO_LONG) == RC_ABORT_BY_USER ? RC_ABORT_BY_USER : 0;
  }
  if (rc != 0) return rc;
  // Refused and too-long answers have left by now and are not counted, while those the filters
  // below leave out are.
  if (++b.answers % kCountEvery == 0) {
    obj->cbData->count = pkSet64(static_cast<uint32_t>(b.answers >> 32), static_cast<uint32_t>(b.answers));
    if (rmCallback(obj, REST_CB_QUERY_COUNT, 0, b.answers) == RC_ABORT_BY_USER) return RC_ABORT_BY_USER;
  }
  if (outsideDates(spec, a.sa)) return 0;
  // This must come before the directory test, which reads the target's name space.
  fmSetNameSpace(b.target, fioGetNameSpace(&a.attrib));
  bool stop = false;
  if (leftOutByReplace(b, a, &stop)) return stop ? RC_ABORT_BY_USER : 0;
  if (kindOf(a.attrib) == ATTR_KIND_DIR && !rcIsDirectoryNeeded(spec, spec->dest, b.target, a.hl, a.ll)) return 0;
  fileSpec_t* t = b.target;
  TRACE(TR_GENERAL, "Requesting restore/retrieve of fsID: %lu\n\t'%s' '%s' '%s' as '%s' '%s' '%s'\n",
        static_cast<unsigned long>(a.fsID), spec->source->fs, a.hl, a.ll, t->fs, t->hl, t->ll);
  rc = rpAdd(obj, spec, a.fsID, a.hl, a.ll, static_cast<uint32_t>(t->connection), static_cast<uint8_t>(spec->source->tsaType),
             static_cast<uint8_t>(spec->source->nameSpace), t->fs, t->hl, t->ll, &a.attrib, &a.sa);
  if (rc != 0) return rc;
  // The tree learns of a directory only once its entry is listed, so attributes in the tree mean
  // that no further query is needed. Objects flattened into a destination do not bring their
  // source directories along.
  if (tree && (!spec->dest || !spec->flatten) && (rc = insertPath(tree, a)) != 0) return rc;
  spec->found = 1;
  return 0;
}

// An answer of an archive delete: its own names, no destination.
int takeDeleteAnswer(Build& b, const fileSpec_t* query, Answer& a) {
  if (const char* why = unsound(query, a)) return refuse(b, a, why);
  // With pick set, directories are passed over without being reported.
  if (b.spec->pick && kindOf(a.attrib) == ATTR_KIND_DIR) return 0;
  // The entry's own names also fill the destination fields, as a delete has no target.
  int rc = rpAdd(b.obj, b.spec, a.fsID, a.hl, a.ll, 0, static_cast<uint8_t>(query->tsaType),
                 static_cast<uint8_t>(query->nameSpace), query->fs, a.hl, a.ll, &a.attrib, &a.sa);
  if (rc == 0) b.spec->found = 1;
  return rc;
}

// Reads one query's answers to its end: 0 (the end, or 121), 2 when
// nothing matched, 101, or the error. A stop drains the rest.
int GetFiles2RestoreRetrieve(Build& b, const fileSpec_t* query, DirTree* tree) {
  Answer a;
  for (;;) {
    int rc = readAnswer(b, a);
    if (rc == RC_FINISHED) return 0;
    if (rc == RC_PROTOCOL_ERROR) {
      // A malformed answer or a name too long for its buffer: that object
      // alone is refused (never cut), and the stream goes on.
      std::strcpy(a.hl, "");
      std::strcpy(a.ll, "");
      // If the callback asks to stop, rc now holds the stop code and falls into the branch below,
      // which drains the stream.
      if ((rc = refuse(b, a, "malformed or oversize answer")) == 0) continue;
    }
    if (rc != 0) {
      // An error from the reading itself is returned without draining; only a stop leaves answers
      // to be read off.
      if (rc == RC_ABORT_BY_USER) cuFlushServerStream(b.obj->session);
      return rc;
    }
    rc = b.spec->function == REST_FUNC_ARCH_DELETE ? takeDeleteAnswer(b, query, a) : takeAnswer(b, query, a, tree);
    // Taking an answer failed while the server may still be sending, so the rest is flushed before
    // the session is used again.
    if (rc != 0) {
      cuFlushServerStream(b.obj->session);
      return rc;
    }
    SwitchProcess(0);
  }
}

int queryAndTake(Build& b, const fileSpec_t* q, uint8_t objType, uint8_t purpose, DirTree* tree) {
  int rc = sendQuery(b, q, objType, purpose);
  if (rc != 0) return rc;
  return GetFiles2RestoreRetrieve(b, q, tree);
}

// A new file name record of one directory object: path hl, name ll.
fileSpec_t* dirSpec(const fileSpec_t* like, const char* hl, const char* ll) {
  fileSpec_t* f = fmFileSpecDup(like);
  if (!f) return nullptr;
  // A copy that got only part of its names is deleted here, so the caller sees either a complete
  // record it owns or null.
  if (fmSetPathName(f, hl) != 0 || fmSetFileName(f, ll) != 0) {
    fmDeleteFileSpec(f);
    return nullptr;
  }
  return f;
}

struct SpecGuard {
  fileSpec_t* f;
  ~SpecGuard() {
    if (f) fmDeleteFileSpec(f);
  }
};

// False also when the name exists but is no directory. stat follows links, so a link to a
// directory counts as one.
bool localDirExists(const fileSpec_t* t) {
  struct stat st;
  std::string path = rtJoin(t->fs, t->hl, t->ll);
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Queries one directory object when its target needs it and lacks it.
// *needed is cleared when it is not needed at all.
int queryDir(Build& b, const fileSpec_t* dir, bool* needed) {
  RestSpec* spec = b.spec;
  if (MakePreservePath(spec, dir->hl, dir->ll, spec->source, spec->dest, b.target) != 0) return 0;
  // Tells the climb in GetTopLevelDirs to stop, unlike the returns that leave the flag as it was.
  if (!rcIsDirectoryNeeded(spec, spec->dest, b.target, dir->hl, dir->ll)) {
    if (needed) *needed = false;
    return 0;
  }
  // A directory already there is not fetched, but the flag stays set, so the climb still looks at
  // the directories above it.
  if (localDirExists(b.target)) return 0;
  // No tree is passed, so the answers do not change the tree while AddRemainingDirs is walking it.
  int rc = queryAndTake(b, dir, REST_OBJSEL_DIRS, ARCH_QRY_RETRIEVE, nullptr);
  return rc == 2 ? 0 : rc;
}

int AddRemainingDirs(Build& b, DirTree* tree) {
  if (b.spec->filesOnly || b.spec->function == REST_FUNC_ARCH_DELETE) return 0;
  char path[DT_SUBDIR_PATH_SIZE];
  const char* name = nullptr;
  const Attrib* attrib = nullptr;
  // A first argument of 1 starts the walk at the root, and the calls with 0 step on from there.
  // The root itself is not asked for here.
  int rc = dtGetSubDir(tree, 1, path, &name, &attrib, nullptr, nullptr, nullptr);  // the root
  const char d = delimOf(b.spec->source);
  while (rc == 0) {
    rc = dtGetSubDir(tree, 0, path, &name, &attrib, nullptr, nullptr, nullptr);
    if (rc != 0) break;
    // Attributes show that a directory answer has already listed this one.
    if (attrib) continue;
    std::string ll = std::string(1, d) + name;
    SpecGuard g{dirSpec(b.spec->source, path, ll.c_str())};
    if (!g.f) return RC_NO_MEMORY;
    int q = queryDir(b, g.f, nullptr);
    if (q != 0) {
      dtGetSubDir(tree, 1, path, &name, &attrib, nullptr, nullptr, nullptr);  // ends the traversal's state
      return q;
    }
  }
  // Running out of directories is the normal end of the walk.
  return rc == RC_FINISHED ? 0 : rc;
}

// The operand's ancestors, from its own directory up, while they are needed.
int GetTopLevelDirs(Build& b) {
  RestSpec* spec = b.spec;
  if (spec->filesOnly || !spec->source->hl[0]) return 0;
  const char d = delimOf(spec->source);
  std::string path = spec->source->hl;
  while (!path.empty()) {
    // Each round splits off the last component. From "/a/b/c" the queries are "/a/b" with "/c",
    // then "/a" with "/b", then an empty path with "/a", after which the path is empty and the
    // loop ends.
    size_t cut = path.rfind(d);
    if (cut == std::string::npos) break;
    std::string ll = path.substr(cut);
    path.resize(cut);
    SpecGuard g{dirSpec(spec->source, path.c_str(), ll.c_str())};
    if (!g.f) return RC_NO_MEMORY;
    bool needed = true;
    int rc = queryDir(b, g.f, &needed);
    if (rc != 0 && rc != RC_FINISHED) return rc;
    // The first directory that is not needed ends the climb, and those above it are not tried.
    if (!needed) break;
  }
  return 0;
}

int GetVolInfo(Build& b) {
  RestSpec* spec = b.spec;
  if (spec->filesOnly) return 0;
  char root[2] = {delimOf(spec->source), 0};
  // The file space's root is named by an empty path and the delimiter alone.
  SpecGuard g{dirSpec(spec->source, "", root)};
  if (!g.f) return RC_NO_MEMORY;
  fmSetNameSpace(g.f, kNameSpaceRoot);
  // preservePath is changed for this one query, because the answers are placed through the shared
  // request. It is put back before the result is looked at, so an error cannot leave the changed
  // value behind.
  int saved = spec->preservePath;
  spec->preservePath = PRESERVE_NOBASE;
  int rc = queryAndTake(b, g.f, REST_OBJSEL_DIRS, ARCH_QRY_RETRIEVE, nullptr);
  spec->preservePath = saved;
  return rc == 2 ? 0 : rc;
}

}  // namespace

extern "C" {

// Works out where an object goes and writes it into target. It may also set spec->flatten, which
// is never cleared here, so it holds for the answers that follow. A name that is too long is
// refused before target is touched.
int MakePreservePath(RestSpec* spec, const char* hl, const char* ll, const fileSpec_t* source, const fileSpec_t* dest,
                     fileSpec_t* target) {
  const char d = delimOf(source);
  std::string path, name = ll;
  const fileSpec_t* from = dest ? dest : source;
  if (!dest) {
    path = hl;
    if (!spec->wildcards && !spec->subdirs) spec->flatten = 1;
  } else {
    path = dest->hl;
    std::string_view dl(dest->ll);
    // A destination "/out/x" has the low-level name "/x" and renames the object. "/out/" has only
    // "/", so the object keeps its name and goes into that directory.
    bool namesOne = !dl.empty() && !(dl.size() == 1 && dl[0] == d);
    std::string_view h(hl), sh(source->hl);
    if (namesOne) {
      name = dest->ll;
      if (dest->nameSpace != kNameSpaceRoot) spec->flatten = 1;
    } else if (spec->wildcards || spec->subdirs) {
      size_t last = sh.rfind(d);
      size_t tail = last == std::string_view::npos ? 0 : last;
      // Take the source path "/src/a", an object in "/src/a/b" and the destination path "/out".
      // PRESERVE_SUBTREE cuts at 4 and gives "/out/a/b", PRESERVE_COMPLETE gives "/out/src/a/b",
      // PRESERVE_NOBASE cuts at 6 and gives "/out/b", and the default leaves "/out".
      switch (spec->preservePath) {
        case PRESERVE_SUBTREE: path += h.substr(std::min(tail, h.size())); break;
        case PRESERVE_COMPLETE: path += h; break;
        // The cut is held to the object's length, since substr throws past the end. An ancestor
        // such as "/src" is shorter than "/src/a" and adds nothing.
        case PRESERVE_NOBASE: path += sh.empty() ? h : h.substr(std::min(sh.size(), h.size())); break;
        default: break;
      }
    } else if (spec->preservePath == PRESERVE_COMPLETE) {
      path += h;
    } else {
      spec->flatten = 1;
    }
  }
  // The limits count the closing NUL: a path of 1023 characters fits and one of 1024 does not.
  if (path.size() >= kHlSize || name.size() >= kLlSize) return RC_PATH_TOO_LONG;
  // The target is reused answer after answer: a name set again takes pool
  // room, so only what changed is set (the name reuses its buffer).
  if ((std::strcmp(target->fs, from->fs) != 0 && fmSetFileSpace(target, from->fs) != 0) ||
      (path != target->hl && fmSetPathName(target, path.c_str()) != 0) || fmSetFileName(target, name.c_str()) != 0)
    return RC_NO_MEMORY;
  fmSetfsID(target, dest ? dest->fsID : source->fsID);
  fmSetConnection(target, from->connection);
  return 0;
}

int rcIsDirectoryNeeded(RestSpec* spec, const fileSpec_t* dest, const fileSpec_t* target, const char* hl,
                        const char* ll) {
  if (target->nameSpace == kNameSpaceRoot) return 1;
  const fileSpec_t* op = spec->source;
  const size_t objLen = std::strlen(hl) + std::strlen(ll);
  const size_t opLen = std::strlen(op->hl);
  const size_t targetLen = rtJoin(target->fs, target->hl, target->ll).size();
  // Without a destination, a flattened restore still takes its directories. With one, and without
  // the complete path, only the directory whose names equal the operand's is taken.
  if (spec->flatten) {
    bool ownDir = std::strcmp(ll, op->ll) == 0 && std::strcmp(hl, op->hl) == 0;
    return dest && spec->preservePath != PRESERVE_COMPLETE && !ownDir ? 0 : 1;
  }
  if (spec->preservePath != PRESERVE_NONE) {
    // Depth is judged by length alone, which relies on the object lying on the operand's path. For
    // the operand path "/src/a" (6), "/src/a" with "/b" is 8 and lies below it, while "/src" with
    // "/a" is 6 and is the operand's own directory.
    if (opLen < objLen || spec->preservePath == PRESERVE_COMPLETE) return 1;
    if (dest) return spec->preservePath == PRESERVE_SUBTREE && objLen == opLen ? 1 : 0;
    // Without a destination, an ancestor is needed only if its full target name is longer than
    // spec->existLen.
    return targetLen > spec->existLen ? 1 : 0;
  }
  if (dest) return 0;
  return targetLen > spec->existLen ? 1 : 0;
}

int SameLink(const RestListEntry* e, const Attrib* a, uint32_t fsID) { return rpSameFile(&e->attrib, e->fsID, a, fsID); }

// Inode numbers repeat across file spaces and get reused, so the file space, owner, mode, time,
// size and ACL values must agree as well.
int rpSameFile(const Attrib* a, uint32_t fsA, const Attrib* b, uint32_t fsB) {
  const AttribDep &x = a->dep, &y = b->dep;
  return x.inode == y.inode && x.mode == y.mode && x.uid == y.uid && x.gid == y.gid && x.mtime == y.mtime &&
         x.aclSize == y.aclSize && x.aclChecksum == y.aclChecksum && u64(a->size) == u64(b->size) && fsA == fsB;
}

// Frees the array of pointers only; the entries belong to the memory pool.
void rpDestroyRestList(RestListEntry*** list, uint32_t* count) {
  if (*list) ZQV_FREE(*list);
  *list = nullptr;
  *count = 0;
}

}  // extern "C"

namespace {

// The pool goes along with the error, so entries and names added earlier must not be used after
// this code comes back.
int outOfMemory(RestoreObj_t* obj) {
  trNlsLogPrintf(trSrcFile, __LINE__, TR_MEMORY, 1075);
  rmDestroyMemPool(obj);
  return RC_NO_MEMORY;
}

int firstObject(RestoreObj_t* obj) {
  // A pool number of zero or more means the setup is done. A list array that is still there is
  // kept and used again.
  if (obj->pool >= 0) return 0;
  obj->pool = mpCreate(REST_POOL_SIZE);
  if (obj->pool < 0) return RC_NO_MEMORY;
  if (!obj->list) {
    obj->list = static_cast<RestListEntry**>(ZQV_CALLOC(REST_LIST_STEP, sizeof(RestListEntry*)));
    obj->capacity = obj->list ? REST_LIST_STEP : 0;
  }
  obj->names = hsCreateHashTable(REST_NAME_BUCKETS);
  return obj->list && obj->names ? 0 : RC_NO_MEMORY;
}

// Returns the name table's copy of the text, so a path shared by many entries need not be stored
// for each. Null is taken as the empty string.
char* intern(RestoreObj_t* obj, const char* text) {
  int isNew = 0;
  return hsHashName(obj->names, obj->pool, text ? text : "", &isNew);
}

RestListEntry* makeEntry(RestoreObj_t* obj, RestSpec* spec, uint32_t fsID, const char* hl, const char* ll,
                         uint32_t connection, uint8_t tsaType, uint8_t nameSpace, const char* destFs,
                         const char* destHl, const char* destLl, const Attrib* attrib, const ServerAttrib* sa) {
  // Everything the entry points to comes from the pool too, so the failure return further down has
  // nothing to free.
  auto* e = static_cast<RestListEntry*>(mpAlloc(obj->pool, sizeof(RestListEntry)));
  if (!e) return nullptr;
  std::memset(e, 0, sizeof *e);
  if (sa) {
    e->objIdHi = sa->objId.hi;
    e->objIdLo = sa->objId.lo;
    e->active = sa->objState == 1;
    for (int i = 0; i < 5; ++i) e->restOrder[i] = sa->restoreOrder.word[i];
  }
  e->attrib = *attrib;
  e->mountWait = rmQuiet(obj->session) ? 1 : 0;
  e->fsID = fsID;
  e->hl = intern(obj, hl);
  e->ll = mpStrDup(obj->pool, ll);
  e->destFs = intern(obj, destFs);
  // Without destination names the entry shares its source strings, so neither may be changed in
  // place.
  e->destHl = destHl ? intern(obj, destHl) : e->hl;
  e->destLl = destLl ? mpStrDup(obj->pool, destLl) : e->ll;
  e->connection = connection;
  e->tsaType = tsaType;
  e->nameSpace = nameSpace;
  e->destGiven = spec->dest ? 1 : 0;
  if (!e->hl || !e->ll || !e->destFs || !e->destHl || !e->destLl) return nullptr;
  if (RP_DEBUG)
    trNlsPrintf(trSrcFile, __LINE__, 21752, e->ll, static_cast<unsigned long>(e->restOrder[0]),
                static_cast<unsigned long>(e->restOrder[1]), static_cast<unsigned long>(e->restOrder[2]),
                static_cast<unsigned long>(e->restOrder[3]), static_cast<unsigned long>(e->restOrder[4]),
                static_cast<unsigned long>(obj->count + obj->linkCount));
  return e;
}

bool grow(RestoreObj_t* obj) {
  // Chained links take no slot but are counted, so the array may grow early. What matters is that
  // slot obj->count is free when this returns true.
  if (obj->count + obj->linkCount < obj->capacity) return true;
  uint32_t want = obj->capacity + REST_LIST_STEP;
  auto* bigger = static_cast<RestListEntry**>(ZQV_REALLOC(obj->list, want * sizeof(RestListEntry*)));
  if (!bigger) return false;
  // realloc leaves the added part undefined, so the new slots are cleared. On failure the old
  // array stays in place with its old capacity.
  std::memset(bigger + obj->capacity, 0, REST_LIST_STEP * sizeof(RestListEntry*));
  obj->list = bigger;
  obj->capacity = want;
  return true;
}

// The group whose first entry is the same file, or null.
RestLinkGroup* findGroup(RestoreObj_t* obj, const Attrib* attrib, uint32_t fsID) {
  for (RestLinkGroup* g = obj->linkGroups; g; g = g->next)
    if (SameLink(obj->list[g->first], attrib, fsID)) return g;
  return nullptr;
}

bool newGroup(RestoreObj_t* obj, uint32_t first) {
  auto* g = static_cast<RestLinkGroup*>(mpAlloc(obj->pool, sizeof(RestLinkGroup)));
  if (!g) return false;
  g->next = nullptr;
  // The group keeps a list index, not a pointer, and gets it before the entry is stored there.
  g->first = first;
  RestLinkGroup** at = &obj->linkGroups;
  while (*at) at = &(*at)->next;
  *at = g;
  return true;
}

// Adds e, chaining it when it is a further name of a listed file; the
// group's first entry, or null when e took a slot of its own.
RestListEntry* place(RestoreObj_t* obj, RestListEntry* e, const Attrib* attrib, uint32_t fsID, bool* failed) {
  *failed = false;
  if (attrib->typeFlags & ATTR_TYPE_HARDLINKED) {
    if (RestLinkGroup* g = findGroup(obj, attrib, fsID)) {
      RestListEntry* first = obj->list[g->first];
      // A further name goes in right behind the first: after A, B and C the chain reads A, C, B.
      // The first entry keeps its slot and stands for the group.
      e->nextLink = first->nextLink;
      first->nextLink = e;
      ++obj->linkCount;
      return first;
    }
    // The group records obj->count, the slot this entry is about to take, so it must be made
    // before the count moves on.
    if (!newGroup(obj, obj->count)) {
      *failed = true;
      return nullptr;
    }
  }
  obj->list[obj->count++] = e;
  return nullptr;
}

int addEntry(RestoreObj_t* obj, RestSpec* spec, uint32_t fsID, const char* hl, const char* ll, uint32_t connection,
             uint8_t tsaType, uint8_t nameSpace, const char* destFs, const char* destHl, const char* destLl,
             const Attrib* attrib, const ServerAttrib* sa, RestListEntry** groupFirst) {
  // The list is fixed once the object is running.
  if (obj->running) return RC_UNEXPECTED;
  // The setup must come first, since grow relies on the list and capacity it makes.
  if (firstObject(obj) != 0 || !grow(obj)) return outOfMemory(obj);
  RestListEntry* e =
      makeEntry(obj, spec, fsID, hl, ll, connection, tsaType, nameSpace, destFs, destHl, destLl, attrib, sa);
  if (!e) return outOfMemory(obj);
  bool failed = false;
  RestListEntry* first = place(obj, e, attrib, fsID, &failed);
  if (failed) return outOfMemory(obj);
  if (groupFirst) *groupFirst = first;
  return 0;
}

}  // namespace

extern "C" {

int rpAdd(RestoreObj_t* obj, RestSpec* spec, uint32_t fsID, const char* hl, const char* ll, uint32_t connection,
          uint8_t tsaType, uint8_t nameSpace, const char* destFs, const char* destHl, const char* destLl,
          const Attrib* attrib, const ServerAttrib* serverAttrib) {
  return addEntry(obj, spec, fsID, hl, ll, connection, tsaType, nameSpace, destFs, destHl, destLl, attrib,
                  serverAttrib, nullptr);
}

int rpAddHL(RestoreObj_t* obj, RestSpec* spec, uint32_t fsID, const char* hl, const char* ll,
            const fileSpec_t* destSpec, const Attrib* attrib, const ServerAttrib* serverAttrib, int* isLink,
            fileSpec_t** linkTarget) {
  *isLink = 0;
  if (linkTarget) *linkTarget = nullptr;
  RestListEntry* first = nullptr;
  int rc = addEntry(obj, spec, fsID, hl, ll, static_cast<uint32_t>(destSpec->connection),
                    static_cast<uint8_t>(destSpec->tsaType), static_cast<uint8_t>(destSpec->nameSpace), destSpec->fs,
                    destSpec->hl, destSpec->ll, attrib, serverAttrib, &first);
  // A null first entry means the object took its own slot, so isLink stays 0.
  if (rc != 0 || !first) return rc;
  *isLink = 1;
  // The caller gets a record it must delete: a copy of destSpec with the three names of the
  // group's first entry, the target to link to.
  if (linkTarget) {
    *linkTarget = fmFileSpecDup(destSpec);
    if (!*linkTarget || fmSetFileSpace(*linkTarget, first->destFs) != 0 ||
        fmSetPathName(*linkTarget, first->destHl) != 0 || fmSetFileName(*linkTarget, first->destLl) != 0) {
      if (*linkTarget) fmDeleteFileSpec(*linkTarget);
      *linkTarget = nullptr;
      return RC_NO_MEMORY;
    }
  }
  return 0;
}

int rpBuildRestList(RestoreObj_t* obj, RestSpec* spec) {
  if (!spec->source) return RC_BAD_ARG;
  // The tree is used when subdirectories are wanted along with their directories, but the request
  // is not for a whole directory.
  if (!spec->wholeDir && !spec->filesOnly && spec->subdirs) spec->useDirTree = 1;
  fileSpec_t* src = spec->source;
  Build b(obj, spec, "Issuing query");
  if (!b.target) return RC_NO_MEMORY;
  DirTree* tree = spec->useDirTree ? obj->dirTree : nullptr;
  const uint8_t purpose = spec->function == REST_FUNC_ARCH_DELETE ? ARCH_QRY_LIST : ARCH_QRY_RETRIEVE;
  const auto sel = static_cast<uint8_t>(obj->objTypeSel);

  int rc = queryAndTake(b, src, sel, purpose, tree);
  // A 2 says only that this level matched nothing; deeper levels may still hold objects, so the
  // build goes on.
  bool nothing = rc == 2;
  if (rc != 0 && !nothing) return rc;
  bool second = spec->function == REST_FUNC_ARCH_DELETE ? spec->subdirs && !spec->dirsOnly : spec->subdirs;
  if (second) {
    std::string below = std::string(src->hl) + delimOf(src) + "*";
    SpecGuard g{dirSpec(src, below.c_str(), src->ll)};
    if (!g.f) return RC_NO_MEMORY;
    rc = queryAndTake(b, g.f, sel, purpose, tree);
    if (rc != 0 && rc != 2) return rc;
    if (rc == 2 && !nothing) rc = 0;
    nothing = nothing && rc == 2;
  }
  if (spec->function == REST_FUNC_ARCH_DELETE && spec->wholeDir && spec->subdirs) {
    // Deleting all of a directory also deletes its own archive copy.
    const char d = delimOf(src);
    std::string path = src->hl;
    size_t cut = path.rfind(d);
    if (cut == std::string::npos) return 0;
    // "/src/a" becomes the path "/src" and the name "/a", so the directory is asked for as an
    // object of its parent.
    SpecGuard g{dirSpec(src, path.substr(0, cut).c_str(), path.substr(cut).c_str())};
    if (!g.f) return RC_NO_MEMORY;
    rc = queryAndTake(b, g.f, REST_OBJSEL_DIRS, ARCH_QRY_RETRIEVE, nullptr);
    return rc == 2 || rc == RC_FINISHED ? 0 : rc;
  }
  // A whole-directory request at the file space's root, where the path is empty, skips this query.
  if (spec->function != REST_FUNC_ARCH_DELETE && spec->volInfo && !spec->filesOnly &&
      (!spec->wholeDir || src->hl[0])) {
    if ((rc = GetVolInfo(b)) != 0) return rc;
  }
  if (spec->function == REST_FUNC_ARCH_DELETE) return 0;
  if (spec->useDirTree) {
    // The operand's own directory goes in without attributes unless an answer has supplied them,
    // so the walk below will ask for it. A 1 means it was already known.
    if (spec->subdirs && !spec->filesOnly && src->hl[0] && (rc = dtInsDir(tree, src->hl, nullptr, nullptr)) != 0 &&
        rc != 1)
      return rc;
    return AddRemainingDirs(b, tree);
  }
  // Without a tree, the directories are found by climbing up from the operand's path.
  rc = GetTopLevelDirs(b);
  return rc == 2 ? 0 : rc;
}

int rpBuildOneFile(RestoreObj_t* obj, RestSpec* spec, const Attrib* attrib, const ServerAttrib* serverAttrib,
                   int archive) {
  // A request for directories only, or one without a source, adds nothing and is no error.
  if (spec->dirsOnly || !spec->source) return 0;
  fileSpec_t* src = spec->source;
  Build b(obj, spec, "Adding file");
  if (!b.target) return RC_NO_MEMORY;
  Answer a;
  a.fsID = src->fsID;
  // The lengths are tested first because the copies below have no bound of their own.
  if (std::strlen(src->hl) >= sizeof a.hl || std::strlen(src->ll) >= sizeof a.ll) return RC_PATH_TOO_LONG;
  std::strcpy(a.hl, src->hl);
  std::strcpy(a.ll, src->ll);
  a.attrib = *attrib;
  a.sa = serverAttrib ? *serverAttrib : ServerAttrib{};
  int rc = MakePreservePath(spec, a.hl, a.ll, src, spec->dest, b.target);
  if (rc != 0) return rc;
  // The caller's archive flag decides here; outsideDates also passes anything that is not a plain
  // restore.
  if (!archive && outsideDates(spec, a.sa)) return 0;
  bool stop = false;
  if (leftOutByReplace(b, a, &stop)) return stop ? RC_ABORT_BY_USER : 0;
  fileSpec_t* t = b.target;
  TRACE(TR_GENERAL, "Requesting restore/retrieve of fsID: %lu\n\t'%s' '%s' '%s' as '%s' '%s' '%s'\n",
        static_cast<unsigned long>(a.fsID), src->fs, a.hl, a.ll, t->fs, t->hl, t->ll);
  rc = rpAdd(obj, spec, a.fsID, a.hl, a.ll, static_cast<uint32_t>(t->connection), static_cast<uint8_t>(src->tsaType),
             static_cast<uint8_t>(src->nameSpace), t->fs, t->hl, t->ll, &a.attrib, &a.sa);
  if (rc != 0) return rc;
  spec->found = 1;
  if (spec->function == REST_FUNC_ARCH_DELETE) return 0;
  // The file needs no query of its own, but the directories above it may, so the server is asked
  // for those.
  rc = GetTopLevelDirs(b);
  return rc == 2 || rc == RC_FINISHED ? 0 : rc;
}

}  // extern "C"
