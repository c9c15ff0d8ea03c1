// What the incremental and the selective drivers share: the match pattern
// of the operand, the report of examined objects, the merge of one sorted
// local list with the server's side, the file-space root and the directory
// an operand's "*" names, and the reconnection around a load of server
// versions. Internal to the engine's backup drivers.
#pragma once

#include <cstdint>

#include "backupobj.h"
#include "date.h"
#include "dirlist.h"
#include "sesscheck.h"

struct PolicyObject;

namespace bawalk {

// How a merge decides (ProcList's mode; ProcRoot's and ProcBase's kind).
enum Mode {
  MODE_INCREMENTAL = 0,
  MODE_BY_DATE = 1,
  MODE_SELECTIVE = 2,
  MODE_ARCHIVE = 3,
};

// Which side of the merge a decision moves on.
enum Advance { ADVANCE_SERVER = 0, ADVANCE_BOTH = 1, ADVANCE_LOCAL = 2 };

constexpr int kWalkPoolSize = 32;      // kilobytes, the pools of one directory
constexpr size_t kWalkPathMax = 1024;  // a directory's path and name must stay below
constexpr int kCaseSensitive = 1;
constexpr uint8_t kPurposeCompare = 2;     // the backup query's purpose switch for a comparison
constexpr int ATTR_SUB_MOUNTPOINT = 0x28;  // a distributed file system's mount point

PolicyObject* policyOf(BAObj* obj);

// A pool destroyed with the scope unless released (pool set to -1).
struct PoolGuard {
  int pool;
  ~PoolGuard();
};

// The end of an operand's walk: on a code the group is abandoned and the
// code returned; otherwise the last group is sent, and when that went well
// but objects failed on the way, RC_SOME_FAILED.
int finishOperand(BAObj* obj, int rc);

// The pattern of the operand: a heap copy of text with its wildcards
// encoded. 0 or 102.
int setPattern(BAObj* obj, const char* text);
// Whether name (with its leading delimiter) matches the pattern;
// caseSensitive 0 compares it upper-cased.
bool IsMatch(BAObj* obj, const char* name, int caseSensitive);

// Callback 68 for the object the names give (its low-level name set to name
// when given) with attrib, and the examined counter: RC_CONTINUE, the
// answer, or a failed ping's code.
int reportExamined(BAObj* obj, fileSpec_t* spec, const char* name, const Attrib* attrib);

// Reports an object that fails before it is queued (it cannot be read, or
// its path is too long): callback 66 with state, counted among the
// operand's failures. spec names it; attrib may be null. 0, or
// RC_ABORT_BY_USER when the program stops the operation.
int reportFailed(BAObj* obj, fileSpec_t* spec, const Attrib* attrib, int type, int state);

// The same for the directory whose path dir names (its name is set to the
// last component of that path, the path to the rest), which could not be
// read with state; dir is changed.
int reportUnreadableDir(BAObj* obj, fileSpec_t* dir, int state);

// Whether the path of name (with its leading delimiter) in the directory
// whose path is dirPath reaches the walk's limit.
bool pathTooLong(const char* dirPath, const char* name);

// A local object about to be queued whose path is too long: true when it
// is to be left out. Anything but a directory that the walk descends into
// is reported now; such a directory is reported by the walk instead, once.
bool leftOutForLength(BAObj* obj, BackupSpec* spec, const Attrib& attrib, int* rc);

// The reason an entry its listing flagged as unreadable cannot be read,
// asked again (the listing keeps none): RC_NOT_FOUND when it is not there
// (it went away, or a lookup of the operand's name did not find it).
// Its low-level name is set to it.
int whyUnreadable(fileSpec_t* spec, const char* name);

// The merge of one sorted local list of objType (DT_KIND_DIR or
// DT_KIND_FILE) with the tree's entries of the directory the tree is
// positioned at (mode MODE_INCREMENTAL) or with nothing (the other modes).
// spec->fileSpec names the directory; its low-level name is set to each
// name decided. 0 or the code that ended it.
int ProcList(BAObj* obj, BackupSpec* spec, int objType, DirEntNode* localList, const nfDate* date, int mode);

// The file-space root directory of the names (kind: Mode). *processed is set
// to 1 when the step ends with 0. 0 or a code.
int ProcRoot(BAObj* obj, BackupSpec* spec, int32_t* processed, const nfDate* date, int kind, const char* description);

// The directory whose contents the operand names (its last path
// component). *out is 1 when a selective backup or archive could not read
// it. 0, 105 when it is not a directory, or a code.
int ProcBase(BAObj* obj, BackupSpec* spec, const nfDate* date, int* out);

// Runs load, reopening a lost session while that works: the load's
// result, a positive code of the reconnection, or the load's first
// (negative) result when reconnection is not possible.
template <class Load>
int withReconnect(BAObj* obj, Load load);
int reopen(BAObj* obj);

template <class Load>
int withReconnect(BAObj* obj, Load load) {
  const int first = load();
  int rc = first;
  while (rc < 0) {
    int r = reopen(obj);
    if (r == RC_NO_RECONNECT) return first;
    if (r > 0) return r;
    if (r == 0) rc = load();
  }
  return rc;
}

// The decisions, one per mode. name and attrib are the local side (null
// when there is none, attrib null when the entry cannot be read);
// serverName and serverAttrib the server's. *out: Advance.
int CompareIncr(BAObj* obj, BackupSpec* spec, const char* localName, const Attrib* localAttrib, const char* serverName,
                const Attrib* serverAttrib, int caseSensitive, int objType, int* out);
int ComparePartIncr(BAObj* obj, BackupSpec* spec, const char* name, const Attrib* attrib, const nfDate* date, int* out);
int CompareSel(BAObj* obj, BackupSpec* spec, const char* name, const Attrib* attrib, int* out);

// Queues a backup of the local object by its type flags; an object of a
// kind that cannot be backed up is traced and passed over. 0 or the list's
// code.
int BackupObjToServer(BAObj* obj, BackupSpec* spec, const Attrib* serverAttrib, const Attrib* localAttrib);

// One active file of a directory as GetServerDirList reads it.
struct ServerFile {
  ServerFile* next;
  Attrib attrib;
  char name[1];  // with its leading delimiter, allocated to its length
};

// Loads the server's active versions of objType (DT_KIND_FILE or
// DT_KIND_DIR) that the names give into obj's tree: the whole file space at
// once when it can, else under spec->fileSpec's path (listMode becomes
// LIST_MODE_PER_DIR then). 0, 102 (the rest of the answers drained), the
// answer to callback 67 that stopped it, or the query's code.
int FillDirTree2(BAObj* obj, int objType, BackupSpec* spec);
// Whether FillDirTree2 can ask for the whole file space's versions of
// objType in one query: no owner to ask for, a whole file space, and
// directories or LIST_MODE_ALL.
bool AsksWholeFs(BAObj* obj, const BackupSpec* spec, int objType);
// The active files of the directory dir's path names, pushed on the
// front of *list in pool. 0, 102 or a code as FillDirTree2.
int GetServerDirList(BAObj* obj, int pool, fileSpec_t* dir, ServerFile** list);

}  // namespace bawalk
