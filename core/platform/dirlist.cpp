// Listing one directory into two sorted lists of entries with attributes.

#include "dirlist.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>

#include "fioseams.h"
#include "heap.h"
#include "linkedlist.h"
#include "nls.h"
#include "pool.h"
#include "switchprocess.h"
#include "trace.h"
#include "transerrno.h"

static const char trSrcFile[] = "dirlist.cpp";

namespace {

constexpr int kPathRoom = 1024 + DIRENT_MAX_NAME + 2;
constexpr int kWorkingEntry = static_cast<int>(offsetof(DirEntNode, name)) + DIRENT_MAX_NAME + 1;

int caseSensitive = 1;  // 1 sensitive, 2 insensitive

bool isPlainDir(const Attrib& a) {
  return (a.typeFlags & ATTR_KIND_MASK) == ATTR_KIND_DIR && (a.typeFlags & ATTR_SUB_MASK) == ATTR_SUB_PLAIN;
}
bool isMountPoint(const Attrib& a) {
  int sub = a.typeFlags & ATTR_SUB_MASK;
  return (a.typeFlags & ATTR_KIND_MASK) == ATTR_KIND_DIR && (sub == ATTR_SUB_LOCALROOT || sub == ATTR_SUB_REMOTEROOT);
}

}  // namespace

struct fioScan_t {
  char path[kPathRoom];
  int nameOffset;
  int selection;
  int listMode;
  int firstCall;
  int spare;
  int openFailed;   // the directory itself could not be opened
  DIR* dir;
  char* savedLL;    // the file name record's own low-level name, put back at the end
  fileSpec_t* spec;
  DirEntNode* work;
};

int fioScanBegin(fileSpec_t* spec, int listMode, char* path, int pathLength, int selection, int spare,
                 fioScan_t** scan) {
  *scan = nullptr;
  if (pathLength < 0 || pathLength >= kPathRoom - DIRENT_MAX_NAME - 2) return RC_PATH_TOO_LONG;
  auto* s = static_cast<fioScan_t*>(ZQV_CALLOC(1, sizeof(fioScan_t)));
  if (!s) return RC_NO_MEMORY;
  s->work = static_cast<DirEntNode*>(ZQV_CALLOC(1, kWorkingEntry));
  if (!s->work) {
    ZQV_FREE(s);
    return RC_NO_MEMORY;
  }
  std::memcpy(s->path, path, static_cast<std::size_t>(pathLength));
  s->path[pathLength] = '\0';
  char delim = spec->dirDelimiter ? spec->dirDelimiter : '/';
  s->nameOffset = (pathLength == 1 && path[0] == delim) ? 0 : pathLength;
  s->selection = selection;
  s->listMode = listMode;
  s->firstCall = 1;
  s->spare = spare;
  s->spec = spec;
  s->savedLL = ZQV_STRDUP(spec->ll ? spec->ll : "");
  *scan = s;
  return 0;
}

namespace {

// Reads the attributes with or without following a link; a link whose
// target is gone is reported as the link itself.
template <class Read>
int readAttrib(Attrib* a, int selection, Read read) {
  int follow = (selection & FIO_SEL_FOLLOW) ? 1 : 0;
  int rc = read(a, follow);
  if (rc == RC_NOT_FOUND && follow) rc = read(a, 0);
  return rc;
}

int readSpecAttrib(fileSpec_t* spec, Attrib* a, int selection) {
  return readAttrib(a, selection, [spec](Attrib* at, int follow) { return fioGetAttrib(spec, at, follow); });
}

bool wanted(const Attrib& a, int selection) {
  if (isPlainDir(a)) return (selection & FIO_SEL_DIRS) != 0;
  return (selection & FIO_SEL_OBJECTS) != 0;
}

}  // namespace

int fioScanDirEntry(fileSpec_t* spec, DirEntNode** entry, int* entryLength, fioScan_t* s) {
  DirEntNode* w = s->work;
  const char delim = spec->dirDelimiter ? spec->dirDelimiter : '/';
  *entry = w;
  if (!s->listMode) {
    if (!s->firstCall) return RC_FINISHED;
    s->firstCall = 0;
    int rc = readSpecAttrib(spec, &w->attributes, s->selection);
    if (rc == 0 && isPlainDir(w->attributes) && s->selection == 0) return RC_FINISHED;
    const char* ll = spec->ll ? spec->ll : "";
    if (*ll == delim) ++ll;
    std::size_t n = std::strlen(ll);
    if (n > DIRENT_MAX_NAME) return RC_PATH_TOO_LONG;
    w->flags = 0;
    w->delimiter = delim;
    std::memcpy(w->name, ll, n + 1);
    *entryLength = static_cast<int>(offsetof(DirEntNode, name) + n + 1);
    return rc;
  }
  if (s->firstCall) {
    s->firstCall = 0;
    const char* dirName = s->path[0] ? s->path : "/";
    s->dir = opendir(dirName);
    if (!s->dir) {
      int e = errno;
      s->openFailed = 1;
      if (e == ENOENT) return RC_FIO_NO_DIR;
      return TransErrno(e, "opendir");
    }
  }
  for (;;) {
    errno = 0;
    struct dirent* d = readdir(s->dir);
    if (!d) return errno ? TransErrno(errno, "readdir") : RC_FINISHED;
    const char* name = d->d_name;
    if (!*name || !std::strcmp(name, ".") || !std::strcmp(name, "..")) continue;
    std::size_t n = std::strlen(name);
    if (n > DIRENT_MAX_NAME || s->nameOffset + 1 + static_cast<int>(n) >= kPathRoom) return RC_PATH_TOO_LONG;
    char ll[DIRENT_MAX_NAME + 2];
    ll[0] = delim;
    std::memcpy(ll + 1, name, n + 1);
    int rc = fmSetFileName(spec, ll);
    if (rc != 0) return rc;
    s->path[s->nameOffset] = delim;
    std::memcpy(s->path + s->nameOffset + 1, name, n + 1);
    // Relative to the open directory: the kernel need not walk the whole
    // path again for every entry.
    const int dirFd = dirfd(s->dir);
    rc = readAttrib(&w->attributes, s->selection, [&](Attrib* at, int follow) {
      return fioGetAttribAt(spec, dirFd, name, s->path, at, follow);
    });
    // A status time-out is not a success: the entry must stay in the
    // listing, flagged, or an incremental backup would expire it.
    if (rc == 0 && !wanted(w->attributes, s->selection)) continue;
    w->next = nullptr;
    w->flags = 0;
    w->delimiter = delim;
    std::memcpy(w->name, name, n + 1);
    *entryLength = static_cast<int>(offsetof(DirEntNode, name) + n + 1);
    return rc;
  }
}

int fioScanEnd(fioScan_t* s) {
  if (!s) return 0;
  if (s->dir) closedir(s->dir);
  if (s->savedLL) {
    fmSetFileName(s->spec, s->savedLL);
    ZQV_FREE(s->savedLL);
  }
  if (s->work) ZQV_FREE(s->work);
  ZQV_FREE(s);
  return 0;
}

namespace {

struct ListTail {
  DirEntNode** head;
  DirEntNode* tail;
};

void append(ListTail& list, DirEntNode* e) {
  e->next = nullptr;
  if (list.tail) list.tail->next = e;
  else *list.head = e;
  list.tail = e;
}

// Space for the entries of one list in the caller's pool. The pool looks
// for the fullest block that still has room and re-sorts its blocks after
// each piece, a walk that grows with the pool once pieces of many sizes
// leave gaps; so a list that has grown large takes its entries from pieces
// of its own, each a block of the pool by itself, and carves them there.
class EntrySpace {
 public:
  explicit EntrySpace(int pool) : pool_(pool) {}
  void* take(std::size_t size) {
    size = (size + 7) & ~std::size_t{7};  // entries hold pointers
    if (given_ < kDirectBytes) {
      void* p = mpAlloc(pool_, static_cast<int>(size));
      if (p) given_ += size;
      return p;
    }
    if (static_cast<std::size_t>(end_ - next_) < size) {
      next_ = static_cast<char*>(mpAlloc(pool_, static_cast<int>(kPieceBytes)));
      if (!next_) return nullptr;
      end_ = next_ + kPieceBytes;
    }
    void* p = next_;
    next_ += size;
    return p;
  }

 private:
  // Up to a megabyte the walk is short; a piece of 64 KB wastes at most its
  // unused end.
  static constexpr std::size_t kDirectBytes = 1 << 20;
  static constexpr std::size_t kPieceBytes = 64 << 10;
  int pool_;
  std::size_t given_ = 0;
  char* next_ = nullptr;
  char* end_ = nullptr;
};

DirEntNode* copyEntry(EntrySpace& space, const DirEntNode* w) {
  std::size_t n = std::strlen(w->name);
  auto* e = static_cast<DirEntNode*>(space.take(offsetof(DirEntNode, name) + n + 1));
  if (!e) return nullptr;
  std::memcpy(e, w, offsetof(DirEntNode, name) + n + 1);
  e->next = nullptr;
  return e;
}

// Sorting a listing in CmpDirEntNode's order. A merge sort that follows the
// links walks every entry of a large list once per pass, each time from
// another place in memory; instead the entries are sorted as an array of
// eight name bytes and a pointer, and only entries whose eight bytes are
// the same are looked at again, for their next eight.
struct SortKey {
  uint64_t bytes;  // the name's bytes at the current offset, big-endian, 0 past its end
  DirEntNode* entry;
};

// strcasecmp compares the bytes as tolower gives them.
unsigned char sortByte(char c, bool fold) {
  auto u = static_cast<unsigned char>(c);
  return fold ? static_cast<unsigned char>(std::tolower(u)) : u;
}

// Every name of the list is at least offset bytes long.
uint64_t keyAt(const char* name, std::size_t offset, bool fold) {
  uint64_t k = 0;
  const char* p = name + offset;
  for (int i = 0; i < 8 && p[i]; ++i) k |= uint64_t{sortByte(p[i], fold)} << (56 - 8 * i);
  return k;
}

void sortKeys(SortKey* v, std::size_t n, std::size_t offset, bool fold) {
  std::sort(v, v + n, [](const SortKey& a, const SortKey& b) { return a.bytes < b.bytes; });
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    while (j < n && v[j].bytes == v[i].bytes) ++j;
    // A last byte of 0 means the names end inside these eight: they are equal.
    if (j - i > 1 && (v[i].bytes & 0xFF) != 0) {
      for (std::size_t k = i; k < j; ++k) v[k].bytes = keyAt(v[k].entry->name, offset + 8, fold);
      sortKeys(v + i, j - i, offset + 8, fold);
    }
    i = j;
  }
}

DirEntNode* sortEntries(DirEntNode* head) {
  const bool fold = caseSensitive == 2;
  // The bytes every name begins with decide nothing: the keys start after them.
  std::size_t n = 0, common = std::strlen(head->name);
  for (const DirEntNode* e = head; e; e = e->next, ++n) {
    std::size_t i = 0;
    while (i < common && sortByte(e->name[i], fold) == sortByte(head->name[i], fold)) ++i;
    common = i;
  }
  if (n < 2) return head;
  SortKey* keys = nullptr;
  if (n <= INT_MAX / sizeof(SortKey))
    keys = static_cast<SortKey*>(ZQV_MALLOC(static_cast<int>(n * sizeof(SortKey))));
  // Without room for the keys the list is sorted where it lies.
  if (!keys) return static_cast<DirEntNode*>(sortBinMerge(head, CmpDirEntNode, nullptr));
  std::size_t i = 0;
  for (DirEntNode* e = head; e; e = e->next) {
    SwitchProcess(0);
    keys[i++] = {keyAt(e->name, common, fold), e};
  }
  sortKeys(keys, n, common, fold);
  for (i = 0; i + 1 < n; ++i) {
    SwitchProcess(0);
    keys[i].entry->next = keys[i + 1].entry;
  }
  keys[n - 1].entry->next = nullptr;
  head = keys[0].entry;
  ZQV_FREE(keys);
  return head;
}

}  // namespace

int fioGetDirEntries2(void* policy, int dirPool, int objPool, fileSpec_t* dirSpec, DirEntNode** dirList,
                      DirEntNode** objList, int operation, int listMode, int sortObjects, int sortDirs, int spare) {
  assert(!dirList || dirPool != -1);
  assert(!objList || objPool != -1);
  const bool mixed = dirList && dirList == objList;
  if (dirList) *dirList = nullptr;
  if (objList) *objList = nullptr;
  int selection = (dirList ? FIO_SEL_DIRS : 0) | (objList ? FIO_SEL_OBJECTS : 0);
  if (operation == FIO_OP_ARCHIVE && fioOptArchSymlinkAsFile() == 1) selection |= FIO_SEL_FOLLOW;

  const char* full = fmGetFullPath(dirSpec);
  if (!full) return RC_NO_MEMORY;
  int pathLength = static_cast<int>(std::strlen(full));
  fioScan_t* scan = nullptr;
  int rc = fioScanBegin(dirSpec, listMode, const_cast<char*>(full), pathLength, selection, spare, &scan);
  if (rc != 0) return rc;

  EntrySpace dirSpace(dirPool), objSpace(objPool);
  ListTail dirs{dirList, nullptr};
  ListTail objs{mixed ? dirList : objList, nullptr};
  ListTail& dirsOut = mixed ? objs : dirs;

  DirEntNode* w = nullptr;
  int len = 0;
  rc = fioScanDirEntry(dirSpec, &w, &len, scan);
  if (rc != 0 && rc != RC_FINISHED && scan->openFailed) {
    if (Trace[TR_DIROPS] || Trace[TR_FILEOPS]) trNlsPrintf(trSrcFile, __LINE__, 20521, full, rc);
    fioScanEnd(scan);
    return rc;
  }
  while (rc == 0 || rc == RC_NOT_FOUND || rc == RC_ACCESS_DENIED || rc == RC_FIO_STAT_TIMEOUT ||
         rc == RC_FIO_TOO_MANY_LINKS || rc == RC_FIO_TOO_LARGE) {
    SwitchProcess(0);
    const char* entryPath = scan->path;
    if (rc == RC_FIO_TOO_LARGE) {
      nlfprintf(stderr, 1806, dirSpec->fs ? dirSpec->fs : "", dirSpec->hl ? dirSpec->hl : "",
                dirSpec->ll ? dirSpec->ll : "", ">2GB");
    } else if (rc != 0 && rc != RC_FIO_TOO_MANY_LINKS) {
      // The entry vanished, cannot be read or its status timed out: listed, flagged.
      w->flags |= DIRENT_FAILED;
      if (objList && operation != FIO_OP_ARCHIVE) {
        DirEntNode* e = copyEntry(objSpace, w);
        if (!e) { rc = RC_NO_MEMORY; break; }
        append(objs, e);
      }
      if (dirList && !mixed) {
        DirEntNode* e = copyEntry(dirSpace, w);
        if (!e) { rc = RC_NO_MEMORY; break; }
        append(dirs, e);
      }
    } else {
      if (rc == RC_FIO_TOO_MANY_LINKS) w->attributes.typeFlags |= ATTR_SUB_LISTED118;
      const Attrib& a = w->attributes;
      if (isPlainDir(a)) {
        bool excluded = operation != FIO_OP_ARCHIVE && fioCheckDirExclude(policy, entryPath, a.fsKind) == 0;
        if (!excluded && dirList) {
          int brc = fioHookDirBind(policy, w, entryPath, operation);
          if (brc != 0) { rc = brc; break; }
          DirEntNode* e = copyEntry(mixed ? objSpace : dirSpace, w);
          if (!e) { rc = RC_NO_MEMORY; break; }
          append(dirsOut, e);
        }
      } else if (!isMountPoint(a) && (a.typeFlags & ATTR_KIND_MASK) != ATTR_KIND_DIR && objList) {
        if (operation != FIO_OP_LIST_UNBOUND) {
          int brc = fioHookFileBind(policy, w, entryPath, operation);
          if (brc != 0) { rc = brc; break; }
        }
        DirEntNode* e = copyEntry(objSpace, w);
        if (!e) { rc = RC_NO_MEMORY; break; }
        append(objs, e);
      }
    }
    rc = fioScanDirEntry(dirSpec, &w, &len, scan);
  }
  fioScanEnd(scan);
  if (rc != 0 && rc != RC_FINISHED) return rc;
  if (objList && sortObjects == 1 && *objList)
    *objList = sortEntries(*objList);
  if (dirList && !mixed && sortDirs == 1 && *dirList)
    *dirList = sortEntries(*dirList);
  return 0;
}

int fioDoSubdirsExist(fileSpec_t* spec, int mode) {
  const char* full = fmGetFullPath(spec);
  if (!full) return 0;
  std::string_view base = *full ? full : "/";
  DIR* d = opendir(std::string(base).c_str());
  if (!d) return 0;
  int found = 0;
  while (struct dirent* e = readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    if (mode == 1) { found = 1; break; }
    std::string p(base);
    if (p.back() != '/') p += '/';
    p += e->d_name;
    struct stat st;
    if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) { found = 1; break; }
  }
  closedir(d);
  return found;
}

int fioCheckDirExclude(void* policy, const char* path, int fileSystemKind) {
  return fioHookCheckDirExclude(policy, path, fileSystemKind);
}

int CmpDirEntNode(const void* a, const void* b, void* user) {
  (void)user;
  const auto* x = static_cast<const DirEntNode*>(a);
  const auto* y = static_cast<const DirEntNode*>(b);
  return caseSensitive == 2 ? strcasecmp(x->name, y->name) : std::strcmp(x->name, y->name);
}

int fioSetCompare(int mode) {
  int old = caseSensitive;
  if (mode == 1 || mode == 2) caseSensitive = mode;
  return old;
}
int GetCaseSensitiveState(void) { return caseSensitive; }
void SetCaseSensitiveState(int state) { caseSensitive = state; }

int fioCmpObjectName(const char* a, const char* b, int cs) {
  if (!a || !b) return a ? -1 : (b ? 1 : 0);
  return cs == 1 ? std::strcmp(a, b) : strcasecmp(a, b);
}

int IsVirtual(const char* path) { return fioOptIsVirtualMountPoint(path) == 1 ? 1 : 0; }

DIR* fioOpenDir(const char* path) { return opendir(path); }
int fioReadDir(DIR* dir, char* name, int size) {
  struct dirent* e = readdir(dir);
  if (!e) return RC_FINISHED;
  std::snprintf(name, static_cast<std::size_t>(size), "%s", e->d_name);
  return 0;
}
int fioCloseDir(DIR* dir) { return closedir(dir); }
