// The steps the incremental and the selective drivers share (backupwalk.h).
#include "backupwalk.h"

#include <cctype>
#include <cstring>
#include <string>

#include "backupverbs.h"
#include "browse.h"
#include "dirtree.h"
#include "heap.h"
#include "match.h"
#include "policybind.h"
#include "pool.h"
#include "session.h"
#include "switchprocess.h"
#include "trace.h"
#include "txnlist.h"
#include "verbstring.h"
#include "zqtypes.h"

// Carries an operand through the steps before and around the directory walk: the root directory,
// the base directory, then one sorted listing at a time. Each entry is reported as examined, then
// handed to a comparison routine, which decides what is sent and which list moves on. The steps
// share the backup object's tree, pattern, failure count and transaction list, and the name in
// spec->fileSpec, which reporting rewrites before the comparison runs. setPattern must come before
// IsMatch, and finishOperand comes last because it ends or aborts the open transaction.
static const char trSrcFile[] = "backupwalk.cpp";

namespace bawalk {

namespace {

constexpr int kNameSpaceRoot = 7;

// Points spec->fileSpec at a working copy and back.
struct SpecSwap {
  BackupSpec* spec;
  fileSpec_t* saved;
  SpecSwap(BackupSpec* s, fileSpec_t* copy) : spec(s), saved(s->fileSpec) { s->fileSpec = copy; }
  // Restores the operand on every return path. Declare the swap after the PoolGuard that owns the
  // copy: destruction runs in reverse, so the spec lets go of the copy before its pool is
  // destroyed.
  ~SpecSwap() { spec->fileSpec = saved; }
};

bool isDirectory(const Attrib& a) { return (a.typeFlags & ATTR_KIND_MASK) == ATTR_KIND_DIR; }

// A name with its leading delimiter, from a listing entry or a tree
// directory node (which keep the bare name).
void withDelimiter(std::string& out, char delimiter, const char* bare) {
  // A zero delimiter falls back to a slash, so the bare name docs becomes /docs. The assign
  // overwrites out first, so bare must not point into it.
  out.assign(1, delimiter ? delimiter : '/');
  out += bare;
}

}  // namespace

PolicyObject* policyOf(BAObj* obj) { return obj->session->sessGetPolicy(obj->session); }

PoolGuard::~PoolGuard() {
  if (pool != -1) mpDestroy(pool);
}

// A non-zero rc aborts the open transaction and is returned unchanged. Otherwise the code of tlEnd
// wins, and failed objects matter only when that is 0: three failures after a good end give
// RC_SOME_FAILED (4).
int finishOperand(BAObj* obj, int rc) {
  if (rc != 0) {
    tlAbort(obj->txnList);
    return rc;
  }
  rc = tlEnd(obj->txnList);
  return rc == 0 && obj->failed != 0 ? RC_SOME_FAILED : rc;
}

// The copy is made and encoded before the old pattern is freed, so a failed allocation leaves the
// old one in force. Null text is stored as an empty pattern, not as a null pointer.
int setPattern(BAObj* obj, const char* text) {
  const size_t n = std::strlen(text ? text : "");
  auto* copy = static_cast<char*>(ZQV_MALLOC(static_cast<int>(n + 1)));
  if (!copy) return RC_NO_MEMORY;
  std::memcpy(copy, text ? text : "", n + 1);
  EncodePattern(copy, static_cast<int>(n));
  if (obj->pattern) ZQV_FREE(obj->pattern);
  obj->pattern = copy;
  return 0;
}

// Without a pattern nothing matches. Ignoring case raises only the name to upper case; the pattern
// is used as stored, so its letters must already be upper case.
bool IsMatch(BAObj* obj, const char* name, int caseSensitive) {
  if (!obj->pattern || !name) return false;
  const char* pattern = obj->pattern;
  const int patternLen = static_cast<int>(std::strlen(pattern));
  if (caseSensitive) return Match(name, static_cast<int>(std::strlen(name)), pattern, patternLen) == 1;
  std::string upper(name);
  // The cast keeps bytes above 127 from reaching toupper as negative numbers, for which it is
  // undefined.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return Match(upper.c_str(), static_cast<int>(upper.size()), pattern, patternLen) == 1;
}

// A null name keeps the one spec already holds; any other is written into spec and stays there for
// the comparison that follows. Success is RC_CONTINUE, not 0. The record lives on the stack, so
// the callback must not keep its address.
int reportExamined(BAObj* obj, fileSpec_t* spec, const char* name, const Attrib* attrib) {
  if (name && fmSetFileName(spec, name) != 0) return RC_NO_MEMORY;
  TxnBlock record{};
  record.type = BA_OBJ_FILE;
  record.fileSpec = spec;
  if (attrib) record.attrib = *attrib;
  return baReportExamined(obj, &record);
}

// Counts the failure itself, because this record goes straight to the program and not through the
// list's callback. Only an abort answer stops the caller; every other answer becomes 0.
int reportFailed(BAObj* obj, fileSpec_t* spec, const Attrib* attrib, int type, int state) {
  TxnBlock failed{};
  failed.type = type;
  failed.fileSpec = spec;
  if (attrib) failed.attrib = *attrib;
  failed.state = state;
  obj->failed++;
  int answer = obj->callback ? obj->callback(BACK_CB_FAILED, &failed, obj->userData) : RC_CONTINUE;
  return answer == RC_ABORT_BY_USER ? int{RC_ABORT_BY_USER} : 0;
}

int reportUnreadableDir(BAObj* obj, fileSpec_t* dir, int state) {
  const char delim = dir->dirDelimiter ? dir->dirDelimiter : '/';
  std::string path = dir->hl, name;
  const size_t cut = path.rfind(delim);
  // Splits the directory's path into parent and name: /home/docs becomes /home and /docs, and
  // /docs an empty path and /docs. A path ending in its last delimiter is left whole with an empty
  // name.
  if (cut != std::string::npos && cut + 1 < path.size()) {
    name = path.substr(cut);
    path.resize(cut);
  }
  if (fmSetPathName(dir, path.c_str()) != 0 || fmSetFileName(dir, name.c_str()) != 0) return RC_NO_MEMORY;
  return reportFailed(obj, dir, nullptr, BA_OBJ_DIR, state);
}

bool pathTooLong(const char* dirPath, const char* name) {
  return std::strlen(dirPath) + std::strlen(name) >= kWalkPathMax;
}

// True means the entry is to be skipped; *rc is non-zero only if reporting it failed or the user
// aborted. A directory that would be descended into (subdirs 1) is skipped here without being
// counted as failed.
bool leftOutForLength(BAObj* obj, BackupSpec* spec, const Attrib& attrib, int* rc) {
  *rc = 0;
  fileSpec_t* f = spec->fileSpec;
  if (!pathTooLong(f->hl, f->ll)) return false;
  const bool dir = (attrib.typeFlags & ATTR_KIND_MASK) == ATTR_KIND_DIR;
  if (Trace[TR_INCR]) trPrintf(trSrcFile, __LINE__, "%s%s%s: the path is too long\n", f->fs, f->hl, f->ll);
  if (!(dir && spec->subdirs == 1)) *rc = reportFailed(obj, f, &attrib, dir ? BA_OBJ_DIR : BA_OBJ_FILE, RC_PATH_TOO_LONG);
  return true;
}

// The listing only flags a failed entry, so the attributes are read again to learn the reason. A
// second read that succeeds gives RC_UNEXPECTED, so the result is not mistaken for success. The
// entry's name stays in spec, where ProcList's failure report picks it up.
int whyUnreadable(fileSpec_t* spec, const char* name) {
  if (fmSetFileName(spec, name) != 0) return RC_NO_MEMORY;
  Attrib again{};
  int rc = fioGetAttrib(spec, &again, 0);
  if (Trace[TR_INCR]) trNlsPrintf(trSrcFile, __LINE__, 21811, spec->fs, spec->hl, name, rc);
  return rc == 0 ? RC_UNEXPECTED : rc;
}

// Merges two lists that must both be sorted as fioCmpObjectName orders names. With /a and /c local
// and /b and /c on the server, the rounds handle /a, then /b, then both /c together, provided the
// comparison steps the lists accordingly. An exhausted list shows as a null name, and a null
// server name has to sort after any local one.
int ProcList(BAObj* obj, BackupSpec* spec, int objType, DirEntNode* localList, const nfDate* date, int mode) {
  fileSpec_t* f = spec->fileSpec;
  const char delim = f->dirDelimiter ? f->dirDelimiter : '/';
  DirTree* tree = obj->dirTree;
  Attrib serverAttrib{};
  std::string serverName, localName;
  const char* server = nullptr;
  auto nextServer = [&] {
    // Only a full incremental reads the tree. In the other modes the server side stays null and
    // the loop ends with the local list.
    const char* n = mode == MODE_INCREMENTAL && tree ? dtGetNext(tree, objType, &serverAttrib) : nullptr;
    if (!n) {
      server = nullptr;
      return;
    }
    // Directory nodes keep bare names, files their leading delimiter.
    if (objType == DT_KIND_DIR)
      withDelimiter(serverName, delim, n);
    else
      serverName = n;
    server = serverName.c_str();
  };
  nextServer();
  DirEntNode* local = localList;
  int rc = 0;
  while (local || server) {
    const char* lname = nullptr;
    const Attrib* lattrib = nullptr;
    if (local) {
      withDelimiter(localName, local->delimiter, local->name);
      lname = localName.c_str();
      if (!(local->flags & DIRENT_FAILED)) lattrib = &local->attributes;
    }
    const int order = fioCmpObjectName(lname, server, kCaseSensitive);
    // When the server's name sorts first, the unreadable local entry waits for its turn in a later
    // round.
    if (local && !lattrib && order <= 0) {
      // An entry that is not there is left out, so that the server's
      // version of the name expires. One that is there but cannot be read
      // keeps it and is a failure; such an entry is in both lists (but for
      // an archive's listing) and counts in one.
      const bool counts = objType == DT_KIND_FILE || mode == MODE_ARCHIVE;
      const int why = whyUnreadable(f, lname);
      if (why == RC_NOT_FOUND) {
        // The operand named this one object: its absence is a failure.
        if (counts && spec->wildcards == 0 && spec->subdirs == 0 && mode != MODE_INCREMENTAL) obj->failed++;
        // The server's list is not moved, so a version of the same name is next compared without a
        // local partner.
        local = local->next;
        continue;
      }
      // After a report answered with 0 the entry still goes on to the comparison, with null
      // attributes.
      if (counts && (rc = reportFailed(obj, f, nullptr, BA_OBJ_FILE, why)) != 0) break;
    }
    // The entry reported is the one decided on: the local one when it
    // sorts first, else the server's.
    const bool localFirst = lname && order < 0;
    rc = localFirst ? reportExamined(obj, f, lname, lattrib) : reportExamined(obj, f, server, &serverAttrib);
    if (rc != RC_CONTINUE) break;
    int out = ADVANCE_LOCAL;
    switch (mode) {
      case MODE_INCREMENTAL:
        rc = CompareIncr(obj, spec, lname, lattrib, server, &serverAttrib, kCaseSensitive, objType, &out);
        break;
      case MODE_BY_DATE:
        rc = ComparePartIncr(obj, spec, lname, lattrib, date, &out);
        break;
      default:
        rc = CompareSel(obj, spec, lname, lattrib, &out);
        break;
    }
    SwitchProcess(0);
    // The comparisons may answer 0 or RC_CONTINUE to go on; anything else ends the walk.
    if (rc == RC_CONTINUE) rc = 0;
    if (rc != 0) break;
    // ADVANCE_LOCAL and ADVANCE_SERVER each hold the other list still; any other decision moves
    // both. An entry known only to the server has no local node to step past.
    if (out != ADVANCE_LOCAL) nextServer();
    if (out != ADVANCE_SERVER && local) local = local->next;
  }
  return rc == RC_CONTINUE ? 0 : rc;
}

// Sets *processed only after the root was handled with rc 0. A return of 0 with it untouched means
// the root was passed over, as when it is absent or access is denied.
int ProcRoot(BAObj* obj, BackupSpec* spec, int32_t* processed, const nfDate* date, int kind, const char* description) {
  fileSpec_t* f = spec->fileSpec;
  if (f->tsaType == 7 || f->tsaType == 8) return 0;
  PoolGuard pool{mpCreate(4)};
  if (pool.pool == -1) return RC_NO_MEMORY;
  fileSpec_t* root = fmMPCopyFileSpec(pool.pool, f);
  if (!root) return RC_NO_MEMORY;
  fmSetNameSpace(root, kNameSpaceRoot);
  // An empty path with the delimiter as the name makes the root itself the object.
  if (fmSetPathName(root, "") != 0 || fmSetFileName(root, root->dirDelimiterStr) != 0) return RC_NO_MEMORY;
  Attrib local{};
  int rc = fioGetAttrib(root, &local, 0);
  if (rc == RC_NOT_FOUND || rc == RC_ACCESS_DENIED) return 0;
  if (rc != 0) return rc;
  // Only archive is translated; the other modes are handed on as the bind kind by their number.
  pbDirBind(policyOf(obj), &local, kind == MODE_ARCHIVE ? PB_KIND_ARCHIVE : kind);
  rc = reportExamined(obj, root, nullptr, &local);
  if (rc != RC_CONTINUE) return rc;
  SpecSwap swap(spec, root);
  rc = 0;
  switch (kind) {
    case MODE_INCREMENTAL: {
      Attrib server{};
      // Without a tree, the server's attributes stay zero and the root is compared against those.
      if (obj->dirTree) {
        dtStrtExam(obj->dirTree, nullptr);
        dtGetNext(obj->dirTree, DT_KIND_DIR, &server);
      }
      if (fioCmpRoot(&server, &local, nullptr)) rc = BackupObjToServer(obj, spec, &server, &local);
      break;
    }
    case MODE_BY_DATE:
      if (fioCmpRoot(nullptr, &local, date)) rc = BackupObjToServer(obj, spec, nullptr, &local);
      break;
    case MODE_SELECTIVE:
      rc = BackupObjToServer(obj, spec, nullptr, &local);
      break;
    default: {
      Sess_o* s = obj->session;
      rc = hlQryOneObj(s, HL_ARCHIVE, root, 0, s->sessGetString(s, sfNodeName), "", kPurposeCompare, nullptr, nullptr,
                       description ? description : "");
      // Code 2 from the query leads to the archive send. A 0 sends nothing and still counts as
      // processed; other codes go back to the caller.
      if (rc == 2) rc = tlArchFile(obj->txnList, BA_OBJ_ARCH_DIR, root, &local, description);
      break;
    }
  }
  if (rc == 0) *processed = 1;
  return rc;
}

// Sets *out to 1 and returns 0 when a selective or archive operand's directory cannot be read,
// leaving the reaction to the caller. The incremental kinds go on instead and pass null local
// attributes to the comparison.
int ProcBase(BAObj* obj, BackupSpec* spec, const nfDate* date, int* out) {
  *out = 0;
  PoolGuard pool{mpCreate(4)};
  if (pool.pool == -1) return RC_NO_MEMORY;
  fileSpec_t* dir = fmMPCopyFileSpec(pool.pool, spec->fileSpec);
  // The operand names the directory's contents; the move turns the directory itself into the
  // object, with its parent as the path.
  if (!dir || fmMoveHLtoLL(dir) != 0) return RC_NO_MEMORY;
  const int kind = spec->backType;
  const bool incremental = kind == BACK_TYPE_INCREMENTAL || kind == BACK_TYPE_INCR_BY_DATE;
  Attrib local{};
  int rc = fioGetAttrib(dir, &local, 1);
  if (rc != 0 && !incremental) {
    *out = 1;
    return 0;
  }
  if (rc == 0 && !isDirectory(local)) return RC_FIO_NO_DIR;
  // A directory that cannot be read keeps the flags its read left
  // (unreadable), which no decision backs up.
  const bool readable = rc == 0;
  // Archive counts the directory without a code 68 report. The two calls signal success
  // differently: RC_CONTINUE for the report, 0 for the count.
  if (kind != BACK_TYPE_ARCHIVE) {
    rc = reportExamined(obj, dir, nullptr, &local);
    if (rc != RC_CONTINUE) return rc;
  } else if ((rc = baCountExamined(obj)) != 0) {
    return rc;
  }
  SpecSwap swap(spec, dir);
  std::string nameCopy = dir->ll;
  int decision = ADVANCE_BOTH;
  switch (kind) {
    case BACK_TYPE_INCREMENTAL: {
      pbDirBind(policyOf(obj), &local, PB_KIND_INCR_BY_DATE);
      Attrib server{};
      Sess_o* s = obj->session;
      int found = hlQryOneObj(s, HL_BACKUP, dir, BACK_STATE_ACTIVE, s->sessGetString(s, sfNodeName), "*",
                              kPurposeCompare, &server, nullptr, nullptr);
      std::string serverName;
      if (found == 0) {
        // The lookup may have set the names from the server's answer.
        std::string path = std::string(dir->hl) + dir->ll;
        // Results 0 and 1 are both accepted. The tree is used without a test, so an incremental
        // must have set obj->dirTree before this call.
        if (dtInsDir(obj->dirTree, path.c_str(), &server, nullptr) > 1) return RC_NO_MEMORY;
        serverName = dir->ll;
      }
      // Taken again after the query, so that the local and the server name agree even if the
      // answer changed the spelling in dir.
      nameCopy = dir->ll;
      rc = CompareIncr(obj, spec, nameCopy.c_str(), readable ? &local : nullptr,
                       found == 0 ? serverName.c_str() : nullptr, &server, kCaseSensitive, DT_KIND_DIR, &decision);
      break;
    }
    case BACK_TYPE_INCR_BY_DATE:
      pbDirBind(policyOf(obj), &local, PB_KIND_INCR_BY_DATE);
      rc = ComparePartIncr(obj, spec, nameCopy.c_str(), readable ? &local : nullptr, date, &decision);
      break;
    default:
      pbDirBind(policyOf(obj), &local, kind == BACK_TYPE_ARCHIVE ? PB_KIND_ARCHIVE : PB_KIND_INCREMENTAL);
      // The attributes are passed without a readable test, since these kinds returned earlier when
      // the read failed. The decision is ignored here, as there is no list to step.
      rc = CompareSel(obj, spec, nameCopy.c_str(), &local, &decision);
      break;
  }
  return rc == RC_CONTINUE ? 0 : rc;
}

// The list is the callback's data, so obj->txnList must exist when the session is reopened.
int reopen(BAObj* obj) { return ReopenSess(obj->session, tlHandleReopenCallBack, obj->txnList); }

}  // namespace bawalk
