// The directory tree.
#include "dirtree.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "attribcode.h"
#include "heap.h"
#include "pool.h"
#include "switchprocess.h"
#include "trace.h"

// Keeps directories and files as sorted sibling lists whose nodes come from memory pools and are
// not freed one by one. Inserts, look-ups and examinations reach their directory through findDir,
// which descends one component at a time with searchChild and can remember the last path; dtWalk
// and dtGetSubDir go through subtrees with explicit stacks instead of recursion. Directory nodes
// stay in the tree's own pool, while files may go to a second one chosen with dtChgMemPool, which
// has to be told before that pool is destroyed. The examination position, the dtGetSubDir position
// and the remembered path live in the tree, so two passes of the same kind over one tree disturb
// each other.
static const char trSrcFile[] = "dirtree.cpp";

// A directory. The hints of its child list live here, in the parent, so
// that inserting before the first child costs nothing extra.
struct dtDirNode {
  dtDirNode* next;            // next sibling, in sorted order
  dtDirNode* firstChild;
  // Only a hint for searchChild: null or any child is valid here, since the search checks the name
  // before it starts from it.
  dtDirNode* lastInsChild;    // the child inserted last
  dtDirNode* lastFoundChild;  // the child found last
  dtFileNode* firstFile;
  dtFileNode* lastFile;       // the file inserted last
  // Null for a directory that exists only because something below it was inserted, or that was
  // inserted without attributes. dtWalk does not report such a directory and dtFindMissingDir
  // counts it as missing.
  uint8_t* attrib;            // its own attributes in compact form, or none
  ServerAttrib* serverRecord;
  uint8_t flags;
  char name[1];               // the component as inserted
};

// A file: its link, its name (with the leading delimiter), and behind the
// name's terminator the attributes in compact form.
struct dtFileNode {
  dtFileNode* next;
  char name[1];
};

// A directory that got files in a pool other than the tree's; the record
// lives in that pool.
struct dtForeignDir {
  dtForeignDir* next;
  dtDirNode* dir;
};

// The position of dtGetSubDir. It is allocated once in the tree's pool and reused by each new
// pass, so a tree has one such pass at a time.
struct dtSubDirState {
  int active;
  int depth;           // the level whose next directory comes next
  int pending;         // a code to end with at the next call
  char delimiter;
  dtDirNode* next[DT_SUBDIR_STACK];   // per level: the next directory to yield
  size_t pathLen[DT_SUBDIR_STACK];    // per level: length of its parent path
  // Shared by all levels: each level's path is a prefix of the deeper one's, and pathLen says how
  // much of it belongs to which level. It is not kept terminated.
  char path[DT_SUBDIR_PATH_SIZE];     // the parent path of the deepest level
  Attrib attrib;                      // the yielded directory's attributes
};

namespace {

// Set while the directory is on the tree's foreign list, so that it is noted there once however
// many files it gets.
enum : uint8_t { DIR_FOREIGN_FILES = 0x01 };

// One mode for all trees. Lists are sorted by the mode in force at each insert and are not sorted
// again when it changes, so it has to be set before a tree is filled.
int compareMode = DT_CASE_SENSITIVE;

bool folding() { return compareMode == DT_CASE_INSENSITIVE; }

int cmpNames(const char* a, const char* b) { return folding() ? strcasecmp(a, b) : std::strcmp(a, b); }

// A node's name against a component that is not terminated: below 0 when
// the name sorts first.
int cmpComp(const char* name, std::string_view comp) {
  int c = folding() ? strncasecmp(name, comp.data(), comp.size()) : std::strncmp(name, comp.data(), comp.size());
  if (c != 0) return c;
  // The first comp.size() characters agree, so the name is at least that long and this index is
  // within it. A longer name sorts after: "abc" against "ab" finds 'c' here and gives 1.
  return name[comp.size()] == 0 ? 0 : 1;
}

bool samePrefix(const char* a, const char* b, size_t n) {
  return (folding() ? strncasecmp(a, b, n) : std::strncmp(a, b, n)) == 0;
}

// The form has no pointer of its own; it is found by measuring the name, so the name must already
// be in place and terminated.
uint8_t* formOf(const dtFileNode* f) {
  return reinterpret_cast<uint8_t*>(const_cast<char*>(f->name)) + std::strlen(f->name) + 1;
}

void decodeOrZero(const uint8_t* form, Attrib* out) {
  if (!out) return;
  if (form)
    acDecode(form, out);
  else
    std::memset(static_cast<void*>(out), 0, sizeof *out);
}

// mpAlloc takes an int, so a size that would not fit is refused here as if memory had run out.
void* poolGet(int pool, size_t size) {
  if (size > static_cast<size_t>(INT_MAX / 2)) return nullptr;
  return mpAlloc(pool, static_cast<int>(size));
}

dtDirNode* newDirNode(DirTree* t, std::string_view name) {
  auto* n = static_cast<dtDirNode*>(poolGet(t->treePool, offsetof(dtDirNode, name) + name.size() + 1));
  if (!n) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_MEMORY, 20480, std::string(name).c_str());
    return nullptr;
  }
  // Clears everything before the name: no links, no hints, no attributes and no flags, which is a
  // valid empty directory.
  std::memset(static_cast<void*>(n), 0, offsetof(dtDirNode, name));
  std::memcpy(n->name, name.data(), name.size());
  n->name[name.size()] = 0;
  // The root is made here too, so it is part of the count.
  t->dirCount++;
  return n;
}

// Encodes on the stack first because the length is known only afterwards; the pool then gives
// exactly that many bytes.
uint8_t* newForm(int pool, const Attrib* attrib) {
  uint8_t form[256];
  size_t len = acEncode(attrib, form);
  auto* p = static_cast<uint8_t*>(poolGet(pool, len));
  if (p) std::memcpy(p, form, len);
  return p;
}

// The child of parent named comp, or null with *prev the child it would
// follow (null: it would come first). Starts from the list's hints when
// the name sorts after them.
dtDirNode* searchChild(dtDirNode* parent, std::string_view comp, dtDirNode** prev) {
  // Each hint is compared with the wanted name once. A result of 1 stands for "no use as a start",
  // whether the hint is absent, is the other hint again, or sorts after the name.
  dtDirNode* ins = parent->lastInsChild;
  dtDirNode* found = parent->lastFoundChild;
  int cIns = ins ? cmpComp(ins->name, comp) : 1;
  if (cIns == 0) return parent->lastFoundChild = ins;
  int cFound = found && found != ins ? cmpComp(found->name, comp) : 1;
  if (cFound == 0) return found;
  dtDirNode* start = nullptr;
  // When both hints sort before the name, the later one saves more steps. With children a, c, f
  // and hints c and f, a search for g starts behind f and ends at once with f as the predecessor.
  if (cIns < 0 && cFound < 0)
    start = cmpNames(ins->name, found->name) > 0 ? ins : found;
  else if (cIns < 0)
    start = ins;
  else if (cFound < 0)
    start = found;
  dtDirNode* before = start;
  // Without a usable hint the scan starts at the head, and a null predecessor then tells the
  // caller to insert in front of the first child.
  dtDirNode* cur = start ? start->next : parent->firstChild;
  int c = 1;
  while (cur && (c = cmpComp(cur->name, comp)) < 0) {
    before = cur;
    cur = cur->next;
  }
  if (cur && c == 0) return parent->lastFoundChild = cur;
  *prev = before;
  return nullptr;
}

// Splits a path into its components: the first character is the
// delimiter, empty components are passed over.
class Components {
 public:
  // Whatever character comes first is taken as the delimiter, and the scan starts behind it. The
  // views point into the caller's text, which must outlive this object.
  explicit Components(std::string_view path) : path_(path), delim_(path.empty() ? '/' : path[0]) {}
  char delimiter() const { return delim_; }
  // The next component, or false at the end; *end is where it ends.
  bool next(std::string_view* comp, size_t* end) {
    while (pos_ < path_.size() && path_[pos_] == delim_) ++pos_;
    if (pos_ >= path_.size()) return false;
    size_t stop = path_.find(delim_, pos_);
    if (stop == std::string_view::npos) stop = path_.size();
    *comp = path_.substr(pos_, stop - pos_);
    *end = stop;
    pos_ = stop;
    return true;
  }

 private:
  std::string_view path_;
  char delim_;
  size_t pos_ = 1;
};

// The path without its trailing delimiters, and the length of its parent
// part (up to the delimiter before its last component).
struct Shape {
  std::string_view path;
  size_t parentLen;
  bool root;
};

// "/a/b/" becomes "/a/b" with parent length 2, and "/a" has parent length 0. Null, the empty
// string and a path of delimiters alone all mean the root.
Shape shapeOf(const char* text) {
  std::string_view p = text ? text : "";
  if (p.empty()) return {p, 0, true};
  char delim = p[0];
  while (p.size() > 1 && p.back() == delim) p.remove_suffix(1);
  if (p.size() <= 1) return {p.substr(0, 0), 0, true};
  size_t last = p.rfind(delim);
  return {p, last, false};
}

void rememberPath(DirTree* t, std::string_view path, size_t parentLen, dtDirNode* parent, dtDirNode* node) {
  if (!t->lastPath || t->lastPathRoom < path.size() + 1) {
    // The room doubles from 64, so a path of 100 characters gets 128 bytes. The smaller buffer
    // stays in the pool until the tree goes, and doubling keeps the number of such leftovers low.
    size_t room = t->lastPathRoom ? t->lastPathRoom : 64;
    while (room < path.size() + 1) room *= 2;
    auto* buf = static_cast<char*>(poolGet(t->treePool, room));
    if (!buf) {
      // Only the shortcut is lost.
      t->lastPath = nullptr;
      t->lastPathRoom = 0;
      t->lastParent = t->lastFound = nullptr;
      return;
    }
    t->lastPath = buf;
    t->lastPathRoom = room;
  }
  // The root is passed as an empty view whose data pointer may be null, which must not reach
  // memcpy.
  if (!path.empty()) std::memcpy(t->lastPath, path.data(), path.size());
  t->lastPath[path.size()] = 0;
  t->lastParentLen = parentLen;
  t->lastParent = parent;
  t->lastFound = node;
}

enum { FOUND = 0, NOT_FOUND = 1 };

// Finds (create false) or finds and makes (create true) the directory of
// path. FOUND, NOT_FOUND, or RC_NO_MEMORY. With useCache the search may
// start from the path searched before and is remembered for the next.
int findDir(DirTree* t, const char* text, bool create, bool useCache, dtDirNode** out) {
  Shape s = shapeOf(text);
  if (s.root) {
    if (useCache) rememberPath(t, {}, 0, nullptr, t->root);
    *out = t->root;
    return FOUND;
  }
  Components parts(s.path);
  // The first path other than the root settles the tree's delimiter, even when it is only looked
  // up; dtGetSubDir builds its paths with it.
  if (!t->delimiter) t->delimiter = parts.delimiter();
  dtDirNode* cur = t->root;
  dtDirNode* parent = nullptr;
  size_t skipTo = 0;
  // The remembered nodes cannot go stale, because directories are not removed and live as long as
  // the tree.
  if (useCache && t->lastPath && t->lastFound) {
    size_t lastLen = std::strlen(t->lastPath);
    if (lastLen == s.path.size() && samePrefix(t->lastPath, s.path.data(), lastLen)) {
      *out = t->lastFound;
      return FOUND;
    }
    // A sibling of the last path starts at their common parent. After "/a/b/c", the path "/a/b/d"
    // has parent length 4: the components ending at 2 and 4 are skipped and only "d" is searched
    // for.
    if (t->lastParent && t->lastParentLen == s.parentLen && samePrefix(t->lastPath, s.path.data(), s.parentLen)) {
      cur = t->lastParent;
      skipTo = s.parentLen;
    }
  }
  std::string_view comp;
  size_t end = 0;
  while (parts.next(&comp, &end)) {
    if (end <= skipTo) continue;
    dtDirNode* prev = nullptr;
    dtDirNode* child = searchChild(cur, comp, &prev);
    if (!child) {
      // The remembered path is left alone here, so a failed look-up does not cost the next one its
      // shortcut.
      if (!create) return NOT_FOUND;
      child = newDirNode(t, comp);
      // Components made before memory ran out stay in the tree as directories without attributes,
      // and a later insert of the path goes on from them.
      if (!child) return RC_NO_MEMORY;
      if (prev) {
        child->next = prev->next;
        prev->next = child;
      } else {
        child->next = cur->firstChild;
        cur->firstChild = child;
      }
      // Inserts in sorted order thus find their predecessor at once through the hint.
      cur->lastInsChild = child;
    }
    parent = cur;
    cur = child;
  }
  if (useCache) rememberPath(t, s.path, s.parentLen, parent, cur);
  *out = cur;
  return FOUND;
}

// Files in the node pool, while that is another pool than the tree's,
// are noted on the directory, so that they can be forgotten before that
// pool goes.
int noteForeign(DirTree* t, dtDirNode* dir) {
  // Has to run before the file is linked: a directory with a file in the other pool but no note
  // would keep a dangling pointer when that pool goes. If the file itself then cannot be
  // allocated, the note does no harm.
  if (t->nodePool == t->treePool || (dir->flags & DIR_FOREIGN_FILES)) return 0;
  auto* r = static_cast<dtForeignDir*>(poolGet(t->nodePool, sizeof(dtForeignDir)));
  if (!r) return RC_NO_MEMORY;
  r->next = t->foreign;
  r->dir = dir;
  t->foreign = r;
  dir->flags |= DIR_FOREIGN_FILES;
  return 0;
}

// Reads records that live in the pool being left, so it must run while that pool still exists.
void forgetForeign(DirTree* t) {
  for (dtForeignDir* r = t->foreign; r; r = r->next) {
    // The whole list is dropped, including files from the tree's pool, because the links of both
    // kinds run through one another.
    r->dir->firstFile = r->dir->lastFile = nullptr;
    r->dir->flags &= static_cast<uint8_t>(~DIR_FOREIGN_FILES);
    // An examination under way in this directory would otherwise go on into the pool that is about
    // to go; it simply ends instead.
    if (t->examDir == r->dir) t->nextFile = nullptr;
  }
  t->foreign = nullptr;
}

dtFileNode* newFileNode(DirTree* t, const char* name, const uint8_t* form, size_t formLen) {
  size_t nameLen = std::strlen(name);
  auto* f = static_cast<dtFileNode*>(poolGet(t->nodePool, offsetof(dtFileNode, name) + nameLen + 1 + formLen));
  if (!f) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_MEMORY, 20480, name);
    return nullptr;
  }
  f->next = nullptr;
  std::memcpy(f->name, name, nameLen + 1);
  // Only now can formOf find the place, since it measures the name copied just above.
  std::memcpy(formOf(f), form, formLen);
  return f;
}

int addFile(DirTree* t, dtDirNode* dir, const char* name, const Attrib* attrib) {
  // A file without attributes stores the form of zeroed ones, so every file node has a form and
  // readers need no null check.
  Attrib zero{};
  uint8_t form[256];
  size_t formLen = acEncode(attrib ? attrib : &zero, form);

  dtFileNode* prev = nullptr;
  dtFileNode* cur = dir->firstFile;
  bool prevKnown = true;
  int c = 1;
  // The file inserted last serves as the starting point. Names arriving in sorted order are
  // appended behind it without a scan; a name that sorts before it starts from the head.
  if (dir->lastFile) {
    c = cmpNames(dir->lastFile->name, name);
    if (c == 0) {
      cur = dir->lastFile;
      // The list is singly linked, so a direct hit on the hint gives no predecessor. It is looked
      // up later, and only if the node has to be replaced.
      prevKnown = false;
    } else if (c < 0) {
      prev = dir->lastFile;
      cur = prev->next;
    }
  }
  if (c != 0) {
    c = 1;
    while (cur && (c = cmpNames(cur->name, name)) < 0) {
      prev = cur;
      cur = cur->next;
    }
  }
  if (cur && c == 0) {
    // The same name: the new attributes, in place when they fit.
    Attrib old;
    // What acDecode returns is taken as the length of the old form. The room is judged by the form
    // now stored, not by the first one: after 20 bytes were overwritten by 12, a form of 16 gets a
    // new node.
    if (formLen <= acDecode(formOf(cur), &old)) {
      std::memcpy(formOf(cur), form, formLen);
      dir->lastFile = cur;
      return 0;
    }
    if (!prevKnown) {
      prev = nullptr;
      for (dtFileNode* f = dir->firstFile; f != cur; f = f->next) prev = f;
    }
    if (noteForeign(t, dir) != 0) return RC_NO_MEMORY;
    dtFileNode* f = newFileNode(t, cur->name, form, formLen);  // the name as first inserted
    if (!f) return RC_NO_MEMORY;
    // The old node is only unlinked; its memory stays with its pool.
    f->next = cur->next;
    (prev ? prev->next : dir->firstFile) = f;
    // An examination about to yield the old node gets the replacement, and so the new attributes.
    if (t->nextFile == cur) t->nextFile = f;
    dir->lastFile = f;
    return 0;
  }
  if (noteForeign(t, dir) != 0) return RC_NO_MEMORY;
  dtFileNode* f = newFileNode(t, name, form, formLen);
  if (!f) return RC_NO_MEMORY;
  f->next = cur;
  (prev ? prev->next : dir->firstFile) = f;
  dir->lastFile = f;
  return 0;
}

// The directory's full path from its parent's.
void joinPath(std::string& path, size_t parentLen, char delim, const char* name) {
  // Cutting back to the parent drops what a deeper directory left behind: "/a/b/c" with parent
  // length 2 and the name "d" becomes "/a/d".
  path.resize(parentLen);
  path += delim;
  path += name;
}

}  // namespace

DirTree* dtCreate(uint32_t fsID, const char* fsName) {
  int pool = mpCreate(DT_POOL_SIZE);
  if (pool < 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_MEMORY, 20465);
    return nullptr;
  }
  // The tree's own record lies in its pool too, so destroying the pool frees everything at once,
  // and nothing of the tree may be touched after that.
  auto* t = static_cast<DirTree*>(mpAlloc(pool, sizeof(DirTree)));
  if (!t) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_MEMORY, 20466);
    mpDestroy(pool);
    return nullptr;
  }
  std::memset(static_cast<void*>(t), 0, sizeof *t);
  t->treePool = t->nodePool = pool;
  t->fsID = fsID;
  t->root = newDirNode(t, "");
  if (!t->root) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_MEMORY, 20467);
    mpDestroy(pool);
    return nullptr;
  }
  if (fsName) {
    t->fsName = mpStrDup(pool, fsName);
    // A name that cannot be copied is only logged: the caller gets a usable tree whose fsName is
    // null.
    if (!t->fsName) trNlsLogPrintf(trSrcFile, __LINE__, TR_MEMORY, 20468, fsName);
  }
  return t;
}

// Only the tree's own pool goes. A separate pool for files remains the caller's to destroy.
void dtDestroy(DirTree* tree) {
  if (tree) mpDestroy(tree->treePool);
}

// Returns 1 when the directory already had attributes and no server record came along. The
// attributes first stored are kept; a repeated insert can only add or renew the server record.
int dtInsDir(DirTree* tree, const char* path, const Attrib* attrib, const ServerAttrib* serverRecord) {
  dtDirNode* node = nullptr;
  int rc = findDir(tree, path, true, true, &node);
  if (rc != FOUND) return rc;
  if (node->attrib) {
    if (!serverRecord) return 1;
    if (!node->serverRecord) {
      auto* r = static_cast<ServerAttrib*>(poolGet(tree->treePool, sizeof(ServerAttrib)));
      if (!r) return RC_NO_MEMORY;
      *r = *serverRecord;
      node->serverRecord = r;
    } else if (std::memcmp(&serverRecord->insDate, &node->serverRecord->insDate, sizeof(nfDate)) > 0) {
      *node->serverRecord = *serverRecord;
    }
    return 0;
  }
  // Both pieces are had before either is linked.
  ServerAttrib* record = node->serverRecord;
  if (serverRecord && !record) {
    record = static_cast<ServerAttrib*>(poolGet(tree->treePool, sizeof(ServerAttrib)));
    if (!record) return RC_NO_MEMORY;
  }
  uint8_t* form = nullptr;
  if (attrib) {
    form = newForm(tree->treePool, attrib);
    if (!form) return RC_NO_MEMORY;
  }
  // As long as the directory has no attributes, a new record replaces the old one without
  // comparing their dates.
  if (serverRecord) {
    *record = *serverRecord;
    node->serverRecord = record;
  }
  // With no attributes given this stays null, so the directory still counts as missing and a later
  // insert can supply them.
  node->attrib = form;
  return 0;
}

// Directories on the path that do not exist yet are made without attributes.
int dtInsFile(DirTree* tree, const char* path, const char* name, const Attrib* attrib) {
  dtDirNode* dir = nullptr;
  int rc = findDir(tree, path, true, true, &dir);
  if (rc != FOUND) return rc;
  return addFile(tree, dir, name ? name : "", attrib);
}

int dtStrtExam(DirTree* tree, const char* path) {
  tree->examDir = nullptr;
  if (!path) {
    // The root has no siblings, so dtGetNext yields it once, with an empty name, and then ends.
    tree->nextDir = tree->root;
    tree->nextFile = nullptr;
    return 1;
  }
  dtDirNode* dir = nullptr;
  if (findDir(tree, path, false, true, &dir) != FOUND) {
    tree->nextDir = nullptr;
    tree->nextFile = nullptr;
    return 0;
  }
  tree->nextDir = dir->firstChild;
  tree->nextFile = dir->firstFile;
  tree->examDir = dir;
  return 1;
}

// Directories and files have separate positions, so the two kinds may be asked for in any mixture
// after one dtStrtExam. The returned name points into the node and lasts only as long as its pool.
const char* dtGetNext(DirTree* tree, int kind, Attrib* attribOut) {
  if (kind == DT_KIND_DIR) {
    dtDirNode* d = tree->nextDir;
    if (!d) return nullptr;
    decodeOrZero(d->attrib, attribOut);
    tree->nextDir = d->next;
    return d->name;
  }
  if (kind == DT_KIND_FILE) {
    dtFileNode* f = tree->nextFile;
    if (!f) return nullptr;
    decodeOrZero(formOf(f), attribOut);
    tree->nextFile = f->next;
    return f->name;
  }
  trNlsLogPrintf(trSrcFile, __LINE__, TR_DIROPS, 20472, kind);
  return nullptr;
}

// Reports a directory's files first, then each subdirectory after everything below it; the
// starting directory itself is not reported. For /a with file x and subdirectory b holding y, the
// callback sees /a/x, /a/b/y, /a/b. A nonzero answer stops the walk and becomes the result.
int dtWalk(DirTree* tree, fileSpec_t* spec, dtWalkCallback_t callback, void* obj) {
  std::string start = spec->hl ? spec->hl : "";
  // Copies, because the walk overwrites both names in the caller's spec and puts them back at the
  // end.
  const std::string savedHl = start, savedLl = spec->ll ? spec->ll : "";
  start += savedLl;
  dtDirNode* top = nullptr;
  // Searched without the cache, so the path that dtDirPath reports is not changed by a walk.
  if (findDir(tree, start.c_str(), false, false, &top) != FOUND) return 0;
  const char delim = spec->dirDelimiter ? spec->dirDelimiter : '/';

  struct Frame {
    dtDirNode* node;
    dtDirNode* nextChild;
    size_t pathLen;  // length of the node's own path
  };
  std::string path(shapeOf(start.c_str()).path);
  std::vector<Frame> stack;
  Attrib a;
  auto files = [&](dtDirNode* d) {
    if (!d->firstFile) return 0;
    if (fmSetPathName(spec, path.c_str()) != 0) return static_cast<int>(RC_NO_MEMORY);
    for (dtFileNode* f = d->firstFile; f; f = f->next) {
      if (fmSetFileName(spec, f->name) != 0) return static_cast<int>(RC_NO_MEMORY);
      acDecode(formOf(f), &a);
      if (int rc = callback(obj, spec, &a)) return rc;
    }
    return 0;
  };
  int rc = files(top);
  if (rc == 0) stack.push_back({top, top->firstChild, path.size()});
  while (rc == 0 && !stack.empty()) {
    Frame& f = stack.back();
    if (dtDirNode* child = f.nextChild) {
      // The frame must be advanced before the push below: growing the vector may move the frames
      // and leave this reference dangling.
      f.nextChild = child->next;
      joinPath(path, f.pathLen, delim, child->name);
      stack.push_back({child, child->firstChild, path.size()});
      SwitchProcess(0);
      rc = files(child);
      continue;
    }
    dtDirNode* done = f.node;
    stack.pop_back();
    // An empty stack means the starting directory was just finished.
    if (stack.empty() || !done->attrib) continue;
    path.resize(stack.back().pathLen);
    std::string name(1, delim);
    name += done->name;
    if (fmSetPathName(spec, path.c_str()) != 0 || fmSetFileName(spec, name.c_str()) != 0) {
      rc = RC_NO_MEMORY;
      break;
    }
    acDecode(done->attrib, &a);
    rc = callback(obj, spec, &a);
  }
  // Reached after a failure or an early stop as well, so the caller gets its names back either
  // way.
  fmSetPathName(spec, savedHl.c_str());
  fmSetFileName(spec, savedLl.c_str());
  return rc;
}

// Finds the topmost gap: for "/a/b/c" with b lacking attributes, out gets "/a/b". Inserting each
// answer and asking again therefore fills a path from the top down until the result is 0.
int dtFindMissingDir(DirTree* tree, const char* path, char* out, size_t outSize) {
  if (outSize == 0) return RC_PATH_TOO_LONG;
  out[0] = 0;
  Shape s = shapeOf(path);
  if (s.root) return 0;
  Components parts(s.path);
  dtDirNode* cur = tree->root;
  std::string_view comp;
  size_t end = 0;
  while (parts.next(&comp, &end)) {
    dtDirNode* prev = nullptr;
    dtDirNode* child = searchChild(cur, comp, &prev);
    if (!child || !child->attrib) {
      // The prefix needs its terminator too: "/a/b" ends at 4 and takes 5 bytes.
      if (end + 1 > outSize) return RC_PATH_TOO_LONG;
      std::memcpy(out, s.path.data(), end);
      out[end] = 0;
      return DT_MISSING;
    }
    cur = child;
  }
  return 0;
}

// Yields parents before their children, starting with the root at depth 0 under an empty name.
// With /a/b in the tree, the calls give path "" and name "a" at depth 1, then path "/a" and name
// "b" at depth 2. The attributes handed out lie in one buffer that the next call may overwrite.
int dtGetSubDir(DirTree* tree, int first, char* pathOut, const char** nameOut, const Attrib** attribOut,
                const ServerAttrib** recordOut, int* depthOut, int* lastOut) {
  dtSubDirState* st = tree->subDir;
  if (first) {
    if (!st) {
      st = static_cast<dtSubDirState*>(poolGet(tree->treePool, sizeof(dtSubDirState)));
      if (!st) {
        trNlsLogPrintf(trSrcFile, __LINE__, TR_MEMORY, 20475);
        return RC_NO_MEMORY;
      }
      tree->subDir = st;
    }
    st->active = 1;
    st->depth = 0;
    st->pending = 0;
    st->delimiter = tree->delimiter ? tree->delimiter : '/';
    st->next[0] = tree->root;
    st->pathLen[0] = 0;
    st->path[0] = 0;
  }
  if (!st || !st->active) return RC_FINISHED;
  // The directory whose path was too long to extend has been yielded already; the error follows
  // one call later and ends the pass.
  if (st->pending) {
    st->active = 0;
    return st->pending;
  }
  while (st->depth >= 0 && !st->next[st->depth]) st->depth--;
  if (st->depth < 0) {
    st->active = 0;
    return RC_FINISHED;
  }
  const int d = st->depth;
  dtDirNode* node = st->next[d];
  // Advanced before descending, so that this level resumes with the next sibling once the subtree
  // is done.
  st->next[d] = node->next;

  const size_t parentLen = st->pathLen[d];
  std::memcpy(pathOut, st->path, parentLen);
  pathOut[parentLen] = 0;
  if (nameOut) *nameOut = node->name;
  if (attribOut) {
    if (node->attrib) acDecode(node->attrib, &st->attrib);
    *attribOut = node->attrib ? &st->attrib : nullptr;
  }
  if (recordOut) *recordOut = node->serverRecord;
  if (depthOut) *depthOut = d;
  if (lastOut) *lastOut = node->next ? 0 : 1;

  // Its children come next, with its path as theirs; the root's children
  // have the empty path.
  if (node->firstChild && d + 1 < DT_SUBDIR_STACK) {
    size_t len = parentLen;
    if (d > 0) {
      size_t nameLen = std::strlen(node->name);
      // A path of the full buffer size is refused, which leaves the caller's buffer of that size
      // room for the terminator.
      if (parentLen + 1 + nameLen >= DT_SUBDIR_PATH_SIZE) {
        st->pending = RC_PATH_TOO_LONG;
        return 0;
      }
      st->path[parentLen] = st->delimiter;
      std::memcpy(st->path + parentLen + 1, node->name, nameLen);
      len = parentLen + 1 + nameLen;
    }
    st->next[d + 1] = node->firstChild;
    st->pathLen[d + 1] = len;
    st->depth = d + 1;
  }
  return 0;
}

// The root counts as well, so a new tree gives 1.
int dtCountSubDirs(DirTree* tree) { return tree ? static_cast<int>(tree->dirCount) : 0; }

// Call it before destroying the pool in use, since the files there are forgotten by walking that
// pool's own records. Naming the same pool again forgets nothing. The previous pool is returned so
// that the caller can switch back.
int dtChgMemPool(DirTree* tree, int pool) {
  int before = tree->nodePool;
  if (before != tree->treePool && pool != before) forgetForeign(tree);
  tree->nodePool = pool;
  return before;
}

int dtSetCompare(int mode) {
  int before = compareMode;
  if (mode == DT_CASE_SENSITIVE || mode == DT_CASE_INSENSITIVE) {
    compareMode = mode;
    if (Trace[TR_DIROPS]) trNlsPrintf(trSrcFile, __LINE__, mode == DT_CASE_SENSITIVE ? 20476 : 20477);
  } else {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_DIROPS, 20478, mode);
  }
  return before;
}

// Points into the tree's buffer, which the next cached search overwrites; a caller that needs the
// path longer has to copy it.
int dtDirPath(DirTree* tree, const char** out) {
  *out = tree->lastPath ? tree->lastPath : "";
  return 0;
}

int dtSetUseAltName(DirTree* tree, int flag) {
  tree->useAltName = flag;
  return 0;
}

void dtPrintDirTree(DirTree* tree) {
  struct Item {
    const dtDirNode* node;
    size_t depth;
  };
  std::vector<Item> stack{{tree->root, 0}};
  char* line = nullptr;
  size_t room = 0;
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    // Three blanks per level, the name and its terminator. The line buffer grows only when a
    // longer line comes.
    size_t need = 3 * it.depth + std::strlen(it.node->name) + 1;
    if (need > room) {
      ZQV_FREE(line);
      line = need > static_cast<size_t>(INT_MAX) ? nullptr : static_cast<char*>(ZQV_MALLOC(static_cast<int>(need)));
      if (!line) return;
      room = need;
    }
    std::memset(line, ' ', 3 * it.depth);
    std::strcpy(line + 3 * it.depth, it.node->name);
    trPrintf(trSrcFile, __LINE__, "%s\n", line);
    // Children go on the stack last first, so that they come out in order.
    size_t mark = stack.size();
    for (const dtDirNode* c = it.node->firstChild; c; c = c->next) stack.push_back({c, it.depth + 1});
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
  }
  ZQV_FREE(line);
}

// Must also be called again once the pool of the file last found is gone, since dtFindFile reads
// the name in that node.
void dtInitFindFile(dtFindCursor* cursor) {
  cursor->dir = nullptr;
  cursor->file = nullptr;
}

int dtFindFile(DirTree* tree, const char* path, const char* name, Attrib* attribOut, int caseSensitive,
               dtFindCursor* cursor) {
  dtDirNode* dir = nullptr;
  if (findDir(tree, path, false, true, &dir) != FOUND) return 0;
  auto cmp = [caseSensitive](const char* a, const char* b) {
    return caseSensitive ? std::strcmp(a, b) : strcasecmp(a, b);
  };
  const dtFileNode* f = dir->firstFile;
  // The cursor helps only in the same directory and when its file does not sort after the wanted
  // name. Look-ups in ascending order thus pass through the list once, and a repeated name is
  // found again immediately.
  if (cursor && cursor->dir == dir && cursor->file && cmp(cursor->file->name, name) <= 0) f = cursor->file;
  int c = 1;
  while (f && (c = cmp(f->name, name)) < 0) f = f->next;
  // The scan ends at the first name that does not sort before the wanted one, so it relies on the
  // files being sorted by the comparison chosen here. A miss leaves the cursor where it was.
  if (!f || c != 0) return 0;
  if (cursor) {
    cursor->dir = dir;
    cursor->file = f;
  }
  decodeOrZero(formOf(f), attribOut);
  return 1;
}
