// The server's side of an incremental backup: the active versions of a
// file space, or of one directory, read into the directory tree or into a
// list (backupwalk.h).
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "backupverbs.h"
#include "backupwalk.h"
#include "dirtree.h"
#include "match.h"
#include "pool.h"
#include "queryresp.h"
#include "restoreverbs.h"
#include "session.h"
#include "switchprocess.h"
#include "trace.h"
#include "txnverbs.h"
#include "zqtypes.h"

static const char trSrcFile[] = "servertree.cpp";

namespace bawalk {

namespace {

// A name field of an answer never exceeds a verb's 16-bit length.
constexpr size_t kFieldRoom = 65536;
constexpr unsigned kStatsEvery = 100;
constexpr uint8_t kQryFile = 1, kQryDir = 2;

// The owner the queries ask for: the session's, or any.
const char* ownerFor(Sess_o* s, int objType) {
  const char* o = s->sessGetString(s, sfOwner);
  if (!o || !*o) return "*";
  if (objType == DT_KIND_DIR && s->sessTestFuncMap(s, FM_ENHANCED)) return "*";
  return o;
}

// Callback 67 with the count of answers read; RC_CONTINUE to go on.
int progress(BAObj* obj) {
  if (!obj->callback) return RC_CONTINUE;
  TimerBlock t{};
  t.code = TIMER_PROGRESS;
  return obj->callback(BACK_CB_STATS, baAsTxnBlock(&t), obj->userData);
}

// Reads the answers of the query sent, handing each to take(hl, ll,
// attrib), which gives 0 or 102. The end of the list (121, or 2 when
// nothing matched) gives 0. A stop or a failed take reads the rest away,
// so that the session stays in step.
template <class Take>
int readAnswers(BAObj* obj, bool reportFirst, Take take) {
  Sess_o* s = obj->session;
  std::vector<char> hl(kFieldRoom), ll(kFieldRoom);
  Attrib attrib{};
  unsigned n = 0;
  int rc;
  while ((rc = cuGetBackQryResp(s, nullptr, hl.data(), hl.size(), ll.data(), ll.size(), &attrib, nullptr)) == 0) {
    ++n;
    if ((reportFirst && n == 1) || n % kStatsEvery == (reportFirst ? 1u : 0u)) {
      int answer = progress(obj);
      if (answer != RC_CONTINUE) {
        cuFlushServerStream(s);
        return answer;
      }
    }
    int taken = take(hl.data(), ll.data(), attrib);
    SwitchProcess(0);
    if (taken != 0) {
      cuFlushServerStream(s);
      return taken;
    }
  }
  return rc == RC_FINISHED || rc == 2 ? 0 : rc;
}

int beginTxn(Sess_o* s) {
  int rc = cuBeginTxn(s);
  if (rc != 0) trNlsLogPrintf(trSrcFile, __LINE__, TR_INCR, 21803, rc);
  return rc;
}

int query(Sess_o* s, const fileSpec_t* q, int objType, const char* owner) {
  int rc = cuBackQry(s, s->sessGetString(s, sfNodeName), q, objType == DT_KIND_DIR ? kQryDir : kQryFile, 0, 0, owner,
                     BACK_STATE_ACTIVE, kPurposeCompare, nullptr);
  if (rc != 0) trNlsLogPrintf(trSrcFile, __LINE__, TR_INCR, 21804, rc, q->fs, q->hl, q->ll);
  return rc;
}

}  // namespace

bool AsksWholeFs(BAObj* obj, const BackupSpec* spec, int objType) {
  return std::strcmp(ownerFor(obj->session, objType), "*") == 0 && spec->wholeFs == 1 &&
         (objType == DT_KIND_DIR || spec->listMode == LIST_MODE_ALL);
}

int FillDirTree2(BAObj* obj, int objType, BackupSpec* spec) {
  Sess_o* s = obj->session;
  DirTree* tree = obj->dirTree;
  const char* owner = ownerFor(s, objType);
  int rc = beginTxn(s);
  if (rc != 0) return rc;
  PoolGuard pool{mpCreate(4)};
  if (pool.pool == -1) return RC_NO_MEMORY;
  fileSpec_t* q = fmMPCopyFileSpec(pool.pool, spec->fileSpec);
  if (!q) return RC_NO_MEMORY;
  const char delim = q->dirDelimiter ? q->dirDelimiter : '/';
  if (q->hl[0] == delim && q->hl[1] == '\0' && fmSetPathName(q, "") != 0) return RC_NO_MEMORY;
  const std::string path = q->hl;
  const std::string all = std::string(1, delim) + "*";

  auto insertDir = [tree, full = std::string()](const char* hl, const char* ll, const Attrib& a) mutable {
    full.assign(hl).append(ll);
    return dtInsDir(tree, full.c_str(), &a, nullptr) > 1 ? RC_NO_MEMORY : 0;
  };
  if (AsksWholeFs(obj, spec, objType)) {
    rc = cuBackActiveQry(s, q->fsID, objType == DT_KIND_DIR ? kQryDir : kQryFile);
    if (rc != 0) trNlsLogPrintf(trSrcFile, __LINE__, TR_INCR, 21804, rc, q->fs, q->hl, q->ll);
  } else {
    spec->listMode = LIST_MODE_PER_DIR;
    if (spec->wildcards == 1 && fmSetFileName(q, all.c_str()) != 0) return RC_NO_MEMORY;
    if (objType == DT_KIND_DIR && spec->subdirs == 1) {
      // The directories of the path itself, then everything below it.
      if ((rc = query(s, q, objType, owner)) != 0) return rc;
      if ((rc = readAnswers(obj, false, insertDir)) != 0) return rc;
      if ((rc = beginTxn(s)) != 0) return rc;
      std::string below = path + delim + "*";
      if (fmSetPathName(q, below.c_str()) != 0 || fmSetFileName(q, all.c_str()) != 0) return RC_NO_MEMORY;
    }
    rc = query(s, q, objType, owner);
  }
  if (rc != 0) return rc;
  if (objType == DT_KIND_DIR) return readAnswers(obj, false, insertDir);
  // A wildcard in the path also brings files of other directories.
  const bool onlyPath =
      spec->listMode == LIST_MODE_PER_DIR && clmAnyWildCards(path.c_str(), static_cast<int>(path.size()));
  return readAnswers(obj, false, [&](const char* hl, const char* ll, const Attrib& a) {
    if (onlyPath && path != hl) return 0;
    return dtInsFile(tree, hl, ll, &a) != 0 ? static_cast<int>(RC_NO_MEMORY) : 0;
  });
}

int GetServerDirList(BAObj* obj, int pool, fileSpec_t* dir, ServerFile** list) {
  Sess_o* s = obj->session;
  const char* owner = ownerFor(s, DT_KIND_FILE);
  int rc = beginTxn(s);
  if (rc != 0) return rc;
  if ((rc = query(s, dir, DT_KIND_FILE, owner)) != 0) return rc;
  return readAnswers(obj, true, [&](const char*, const char* ll, const Attrib& a) {
    const size_t n = std::strlen(ll);
    auto* f = static_cast<ServerFile*>(mpAlloc(pool, static_cast<int>(offsetof(ServerFile, name) + n + 1)));
    if (!f) return static_cast<int>(RC_NO_MEMORY);
    f->attrib = a;
    std::memcpy(f->name, ll, n + 1);
    f->next = *list;
    *list = f;
    return 0;
  });
}

}  // namespace bawalk
