// The tree of the server's archive copies.

#include "serverrtrvfilesystemtree.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archiveverbs.h"
#include "attrib.h"
#include "browse.h"
#include "linkedlist.h"
#include "objectname.h"
#include "optfiles.h"
#include "pool.h"
#include "queryresp.h"
#include "sesscheck.h"
#include "session.h"
#include "strutil.h"
#include "txnverbs.h"

namespace {

// Shows archive copies grouped by description, in one of two ways. With descriptions supported,
// the machine opens into descriptions, these into file spaces, and directories are then either
// queried one by one or built in one go; without support, file spaces come first and the build
// puts descriptions below them. The build reads the whole file space into a list held in a
// temporary pool, then cgAddArchiveItemsToTree groups, sorts and inserts it. The query for one
// directory depends on description_, which cgGetFileEntries sets from the node just before.
constexpr uint32_t kDescriptionFlags = NODE_VISIBLE | NODE_COLLAPSABLE;  // 0x42
// Directories made by a build carry these flags because their contents came with the same answers
// and need no further read.
constexpr uint32_t kBuiltComplete = NODE_LOADED | NODE_DIRS_LOADED | NODE_FILES_LOADED;
constexpr int kPoolKB = 4;
// Includes the terminator. Taken from the attribute struct, so the buffers here and the length
// checks follow its size.
constexpr size_t kDescriptionRoom = sizeof(serverRtrvTreeQueryAttr_t::description);
// What the directory part of a node's path may hold: the names of the
// nodes below it are appended to it with this much to spare.
constexpr size_t kPathMargin = 4;
// kEveryType lets the single query of a build bring files and directories together.
constexpr uint8_t kFiles = 1, kDirectories = 2, kEveryType = 255;

bool ended(int rc) { return rc == 0 || rc == RC_FINISHED || rc == 2; }

// The second texts count only when the first are equal: "a" with "/z" comes before "b" with "/a".
// Null compares as an empty text.
int compareTexts(const char* a1, const char* a2, const char* b1, const char* b2) {
  if (int c = std::strcmp(a1 ? a1 : "", b1 ? b1 : "")) return c;
  return std::strcmp(a2 ? a2 : "", b2 ? b2 : "");
}

// Accepts the result of fmNewFileSpec untested and frees it on each return; null is left alone.
struct SpecGuard {
  fileSpec_t* spec;
  ~SpecGuard() {
    if (spec) fmDeleteFileSpec(spec);
  }
};

// A memory pool and an empty list, both freed with the guard.
struct PoolList {
  int pool = mpCreate(kPoolKB);
  // Reads pool, so pool must stay declared before it. If no pool could be made the list stays
  // null, and ok() covers both failures.
  LinkedList_t* list = pool >= 0 ? new_LinkedList(nullptr) : nullptr;
  ~PoolList() {
    if (list) delete_LinkedList(list);
    if (pool >= 0) mpDestroy(pool);
  }
  bool ok() const { return list != nullptr; }
};

// The match character as a terminated text, for the calls that take a string.
std::string anyMatch() { return std::string(1, gStrOSAnyMatch); }

// The texts of one build, each kept once in the build's pool.
class Interned {
 public:
  explicit Interned(int pool) : pool_(pool) {}
  // Equal texts give the same pointer, which is what lets the build group items by comparing
  // pointers. Null means the pool could not make the copy.
  char* get(const char* text) {
    auto it = texts_.find(std::string_view(text));
    if (it != texts_.end()) return const_cast<char*>(it->data());
    char* copy = mpStrDup(pool_, text);
    if (!copy) return nullptr;
    // The set must view the pool's copy: the caller's buffer is overwritten by the next answer.
    texts_.insert(std::string_view(copy));
    return copy;
  }

 private:
  int pool_;
  std::unordered_set<std::string_view> texts_;
};

// The directories below the nodes of one build by parent and name, so that
// adding a path costs a look-up per component whatever the parent holds.
class DirIndex {
 public:
  explicit DirIndex(DcgFileSystemTree* tree) : tree_(tree) {}
  // The first search below a parent takes in the children it already has; later searches rely on
  // made() alone. A node inserted without made() would stay unknown and its name could be added
  // twice.
  void* find(void* parent, std::string_view name) {
    if (!indexed_.count(parent)) {
      indexed_.insert(parent);
      for (void* c = tree_->cgGetChild(parent); c; c = tree_->cgGetSibling(c)) add(parent, c);
    }
    auto it = children_.find(Key{parent, name});
    return it == children_.end() ? nullptr : it->second;
  }
  // A node made by the build: nothing stands below it yet.
  void made(void* parent, void* node) {
    add(parent, node);
    // Marks the new node as known to be empty, which saves walking its children on the first
    // search.
    indexed_.insert(node);
  }

 private:
  struct Key {
    void* parent;
    // Points into the node's own name, so nodes must stay in place while the index is used.
    std::string_view name;
    bool operator==(const Key& o) const { return parent == o.parent && name == o.name; }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<std::string_view>()(k.name) ^ (std::hash<void*>()(k.parent) * 31);
    }
  };
  void add(void* parent, void* node) {
    const char* name = tree_->cgGetNodeName(node);
    if (name) children_.emplace(Key{parent, std::string_view(name)}, node);
  }
  DcgFileSystemTree* tree_;
  std::unordered_map<Key, void*, KeyHash> children_;
  std::unordered_set<void*> indexed_;
};

// A directory path as the server names it: empty, or components each of
// the delimiter and a plain name, short enough for the nodes below it.
bool wellFormedPath(const char* hl, bool (*plain)(const char*)) {
  // plain is asked about each component without its delimiter. "/a/b" is tested as "a" and "b";
  // with plainName, "/a//b" and "/a/" fail because a component is empty.
  size_t len = std::strlen(hl);
  if (len == 0) return true;
  if (hl[0] != '/' || len > CG_HL_ROOM - 1 - kPathMargin) return false;
  std::string component;
  for (const char* p = hl + 1;; ++p) {
    // The terminator closes a component just as a delimiter does, so the last one is tested too.
    if (*p == '/' || *p == '\0') {
      if (!plain(component.c_str())) return false;
      component.clear();
      if (*p == '\0') return true;
    } else {
      component += *p;
    }
  }
}

}  // namespace

DcgServerRtrvFileSystemTree::DcgServerRtrvFileSystemTree(Sess_o* session, cliFuncState_t operation)
    : DcgServerFileSystemTree(session, operation) {
  // Until attributes are set, the four bounds and the description exclude nothing.
  dateSetMinusInfinite(&firstLow_);
  dateSetPlusInfinite(&firstHigh_);
  dateSetMinusInfinite(&secondLow_);
  dateSetPlusInfinite(&secondHigh_);
  std::snprintf(description_, sizeof description_, "%s", anyMatch().c_str());
  // Decided once here; it fixes the order of levels in the tree for its whole life.
  descriptionsSupported_ = session && session->sessTestFuncMap(session, 6) ? 1 : 0;
}

void DcgServerRtrvFileSystemTree::cgSetQueryRtrvAttributes(serverRtrvTreeQueryAttr_t attr) {
  firstLow_ = attr.firstLow;
  firstHigh_ = attr.firstHigh;
  secondLow_ = attr.secondLow;
  secondHigh_ = attr.secondHigh;
  // The precision keeps the read inside attr.description even when that field is filled without a
  // terminator.
  std::snprintf(description_, sizeof description_, "%.*s", static_cast<int>(sizeof attr.description - 1),
                attr.description);
}

// 1 means a file space is read whole by the build. A user other than root gets that without
// description support; anybody gets it when the queried node or owner is not the session's own.
int DcgServerRtrvFileSystemTree::UseV2Query() {
  if (!descriptionsSupported_ && geteuid() != 0) return 1;
  return actingForOther() ? 1 : 0;
}

// Looks at the first two pointers of an item's memory without knowing its type, so moving those
// members in either struct would break the sort.
int DcgServerRtrvFileSystemTree::cgArchiveItemCmp(const void* a, const void* b, void*) {
  // List items; both item kinds begin with their two texts.
  auto* x = static_cast<char* const*>(static_cast<const llNode_t*>(a)->data);
  auto* y = static_cast<char* const*>(static_cast<const llNode_t*>(b)->data);
  return compareTexts(x[0], x[1], y[0], y[1]);
}

DcgBaseNode* DcgServerRtrvFileSystemTree::cgCreateDescriptionNode(char* name, zqSelState_t state, unsigned char flag,
                                                                  nfDate* date) {
  auto* r = newRecord<DcgDescriptionNode>(NODE_DESCRIPTION, name, kDescriptionFlags, state, nullptr, nullptr);
  if (!r) return nullptr;
  // cgGetNodeEntries later reads this flag to choose between queries per directory and the build.
  r->descriptionFlag = flag;
  if (date) r->date = *date;
  return r;
}

// Searches from node itself upwards and takes the nearest description. Without one, buf holds the
// match-all text but flag is not written, so callers set it beforehand. buf must hold
// kDescriptionRoom bytes.
int DcgServerRtrvFileSystemTree::cgGetDescription(void* node, char* buf, unsigned char* flag) {
  if (buf) std::snprintf(buf, kDescriptionRoom, "%s", anyMatch().c_str());
  for (void* n = node; n; n = cgGetParent(n)) {
    DcgBaseNode* r = record(n);
    if (!r || r->type != NODE_DESCRIPTION) continue;
    if (buf) std::snprintf(buf, kDescriptionRoom, "%s", r->name);
    if (flag) *flag = static_cast<DcgDescriptionNode*>(r)->descriptionFlag;
    break;
  }
  return 0;
}

int DcgServerRtrvFileSystemTree::cgGetNodeEntries(void* node, unsigned char what) {
  if (int rc = CheckSession(session_, 0)) return rc;
  uint8_t type = cgGetNodeType(node);
  if (descriptionsSupported_) {
    switch (type) {
      case NODE_MACHINE: return cgGetDescriptionEntries(node);
      case NODE_DESCRIPTION: return cgGetDescrFilespaceEntries(node);
      case NODE_FILESPACE: {
        unsigned char flag = 0;
        cgGetDescription(node, nullptr, &flag);
        // A description with its flag set is read one directory at a time unless UseV2Query
        // objects; otherwise the whole file space is built now.
        if (flag && !UseV2Query()) return cgGetFileEntries(node, what);
        return cgBuildV2DescrTree(node, bTrue);
      }
      case NODE_DIRECTORY:
      case NODE_FILE: return cgGetFileEntries(node, what);
      default: return 0;
    }
  }
  switch (type) {
    case NODE_MACHINE: return cgGetFilespaceEntries(node);
    // No description stands above the file space here, so the build makes the descriptions below
    // it.
    case NODE_FILESPACE: return cgBuildV2DescrTree(node, bFalse);
    default: return 0;  // the build made the directories complete
  }
}

int DcgServerRtrvFileSystemTree::cgPrepareNodesForOperation() {
  // The base class goes first: it replaces a selected machine by its descriptions, which inherit
  // the selection and are then replaced by their file spaces in the loop below.
  if (int rc = DcgServerFileSystemTree::cgPrepareNodesForOperation()) return rc;
  void* root = cgGetRoot();
  if (!descriptionsSupported_ || !root || cgGetNodeType(root) != NODE_MACHINE) return 0;
  for (void* d = cgGetChild(root); d; d = cgGetSibling(d)) {
    if (cgGetNodeType(d) != NODE_DESCRIPTION || cgGetSelectionState(d) != zqSelSelected) continue;
    // Loaded while still selected, because the file spaces copy the state of their description.
    if (int rc = cgLoadNode(d, bFalse, bFalse)) return rc;
    cgSetSelectionState(d, zqSelContents, bFalse);
  }
  return 0;
}

int DcgServerRtrvFileSystemTree::cgGetDescriptionEntries(void* machine) {
  zqSelState_t state = cgGetSelectionState(machine);
  PoolList pl;
  if (!pl.ok()) return RC_NO_MEMORY;
  // This read does not pass through beginRead, so it clears the count itself.
  rejected_ = 0;
  std::string any = anyMatch();
  int rc = hlQryUniqueArchDescr(session_, pl.list, pl.pool, any.c_str(), sessGetString(session_, sfQueryNode),
                                sessGetString(session_, sfQueryOwner), 1);
  if (rc) return rc;
  // Brings equal descriptions together; the duplicate test in the loop compares with the previous
  // one only.
  llSortList(pl.list, cgArchiveItemCmp, nullptr);
  const char* last = nullptr;
  for (llNode_t* i = llGetNextItem(pl.list, nullptr); i; i = llGetNextItem(pl.list, i)) {
    auto* item = static_cast<hlArchDescItem*>(llGetData(pl.list, i));
    // A server that answers once per file space names a description more
    // than once; the machine shows it once.
    if (last && !std::strcmp(last, item->description)) continue;
    // Equal length is already too long, since the terminator needs a byte.
    if (std::strlen(item->description) >= kDescriptionRoom) {
      ++rejected_;
      continue;
    }
    last = item->description;
    DcgBaseNode* r = cgCreateDescriptionNode(item->description, state, item->byte, &item->date);
    if (!r) {
      rc = RC_NO_MEMORY;
      // Leaves the loop rather than the method, so that descriptions refused so far are still
      // reported.
      break;
    }
    if (!cgInsChild(machine, r)) {
      delete r;
      rc = RC_NO_MEMORY;
      break;
    }
  }
  reportRejected();
  return rc;
}

int DcgServerRtrvFileSystemTree::cgGetDescrFilespaceEntries(void* description) {
  if (!table_) return RC_NO_MEMORY;
  zqSelState_t state = cgGetSelectionState(description);
  char text[kDescriptionRoom];
  cgGetDescription(description, text, nullptr);
  // The answers name file spaces by number, so the table must be filled before they can be looked
  // up. A filled table is used as it is.
  if (table_->ctGetNumEntries(table_) == 0) {
    if (int rc = table_->ctGetTable(table_)) return rc;
  }
  PoolList pl;
  if (!pl.ok()) return RC_NO_MEMORY;
  int rc = hlQryUniqueArchDescr(session_, pl.list, pl.pool, text, sessGetString(session_, sfQueryNode),
                                sessGetString(session_, sfQueryOwner), 1);
  if (rc) return rc;
  std::unordered_set<_CorrSInfo*> shown;
  for (llNode_t* i = llGetNextItem(pl.list, nullptr); i; i = llGetNextItem(pl.list, i)) {
    auto* item = static_cast<hlArchDescItem*>(llGetData(pl.list, i));
    // A number of 0, or one the table does not know, gives no entry and the answer is passed over.
    _CorrSInfo* entry = item->number ? table_->ctFindItem(table_, item->number, nullptr) : nullptr;
    // One node per file space, however many answers name it.
    if (!entry || !shown.insert(entry).second) continue;
    DcgBaseNode* r = cgCreateVolNode(entry, state);
    if (!r) return RC_NO_MEMORY;
    if (!cgInsChild(description, r)) {
      delete r;
      return RC_NO_MEMORY;
    }
  }
  return 0;
}

// Begins the transaction and sends the query. After a 0 the caller must read the answers to their
// end; after any other code there are none to read. The dates are two ranges, a to b and c to d.
int DcgServerRtrvFileSystemTree::query(fileSpec_t* spec, uint8_t objType, const char* owner, const nfDate* a,
                                       const nfDate* b, const nfDate* c, const nfDate* d, const char* description) {
  int rc = cuBeginTxn(session_);
  if (rc) return rc;
  return cuArchQry(session_, sessGetString(session_, sfQueryNode), spec, objType, 0, 0, owner, ARCH_QRY_RETRIEVE, a,
                   b, c, d, description);
}

// Unlike the backup tree, this tests each name for duplicates, since several copies of a directory
// can match.
int DcgServerRtrvFileSystemTree::queryDirectories(void* node, fileSpec_t* spec, zqSelState_t state,
                                                  const std::string& text, int* count) {
  std::string any = anyMatch();
  int rc = query(spec, kDirectories, any.c_str(), &firstLow_, &firstHigh_, &secondLow_, &secondHigh_, description_);
  if (rc) return rc;
  std::vector<char> hlBuf(kNameRead), llBuf(kNameRead), descBuf(kNameRead);
  char *hl = hlBuf.data(), *ll = llBuf.data();
  Attrib attrib{};
  ServerAttrib sa{};
  // The children by name, so that a directory answered again is found at
  // once however many the node has.
  DirIndex children(this);
  void* prev = nullptr;
  int stop = 0;
  // The descriptions are not used here, but passing the buffer is what makes readAnswer read
  // archive answers.
  while ((rc = readAnswer(hl, ll, &attrib, &sa, descBuf.data())) == 0) {
    if (stop || checkName(spec->hl, hl, ll) != NameCheck::Take) continue;
    // Must come before made(): this first search takes in the children node already has.
    if (void* same = children.find(node, ll)) {
      mergeLater(record(same), attrib, sa);
      continue;
    }
    DcgBaseNode* r = cgCreateDirNode(ll, &attrib, &sa, bTrue, state);
    if (!r) continue;
    void* n = prev ? cgInsSibling(prev, r) : cgInsChild(node, r);
    if (!n) {
      delete r;
      continue;
    }
    // Without this a second answer for the same directory would not be found and would get its own
    // node.
    children.made(node, n);
    prev = n;
    // The stream is read to its end either way, so that the session stays
    // in step with the server.
    if (progress(text, count) == RC_ABORT_BY_USER) stop = RC_ABORT_BY_USER;
  }
  if (stop) return stop;
  return ended(rc) ? 0 : rc;
}

int DcgServerRtrvFileSystemTree::queryFiles(void* node, fileSpec_t* spec, zqSelState_t state,
                                            const std::string& text, int* count) {
  int rc = query(spec, kFiles, sessGetString(session_, sfQueryOwner), &firstLow_, &firstHigh_, &secondLow_,
                 &secondHigh_, description_);
  if (rc) return rc;
  std::vector<char> descBuf(kNameRead);
  // With stopAny false only RC_ABORT_BY_USER ends the insertions.
  return readFiles(node, spec->hl, state, text, count, descBuf.data(), false);
}

int DcgServerRtrvFileSystemTree::cgGetFileEntries(void* node, unsigned char what) {
  ReadStart start;
  if (int rc = beginRead(node, start)) return rc;
  const zqSelState_t state = start.state;
  const char *fs = start.fs, *hl = start.hl;
  const std::string& text = start.text;
  unsigned char flag = 0;
  // Both queries below read description_, so it is set first, replacing whatever was there. For a
  // node with no description above it, that is the match-all text.
  cgGetDescription(node, description_, &flag);
  int count = 0, rc = 0;
  // Every name below the directory.
  const char pattern[3] = {'/', gStrOSAnyMatch, '\0'};
  if (what & 1) {
    SpecGuard spec{fmNewFileSpec(fs, hl, pattern)};
    if (!spec.spec) return RC_NO_MEMORY;
    fmSetfsID(spec.spec, start.fsID);
    rc = queryDirectories(node, spec.spec, state, text, &count);
  }
  // Unlike in the backup tree, an abort during the directories also ends the read: its code is not
  // turned into 0, so the files are left out.
  if (!rc && (what & 2)) {
    SpecGuard spec{fmNewFileSpec(fs, hl, pattern)};
    if (!spec.spec) return RC_NO_MEMORY;
    fmSetfsID(spec.spec, start.fsID);
    rc = queryFiles(node, spec.spec, state, text, &count);
  }
  reportRejected();
  return rc;
}

// 1 takes the answer, 0 passes over it silently, -1 refuses and counts it. "/a/b" with "/c" gives
// 1, an empty path with "/" gives 0, "/a/" with "/c" gives -1. The second case must be tested
// first, as "/" has no name and would be refused.
int DcgServerRtrvFileSystemTree::checkBuildAnswer(const char* hl, const char* ll, const char* description) {
  // The file space's own directory stands for the file-space node.
  if (!*hl && !std::strcmp(ll, "/")) return 0;
  if (std::strlen(description) >= kDescriptionRoom || !wellFormedPath(hl, plainName) || ll[0] != '/' ||
      !plainName(ll + 1)) {
    ++rejected_;
    return -1;
  }
  return 1;
}

// Reads a file space in one query and inserts nothing until the answers have ended normally, so a
// stopped or failed build leaves no partial tree.
int DcgServerRtrvFileSystemTree::cgBuildV2DescrTree(void* fsNode, zqBool_t underDescription) {
  ReadStart start;
  if (int rc = beginRead(fsNode, start)) return rc;
  const zqSelState_t state = start.state;
  const std::string& text = start.text;

  PoolList pl;
  if (!pl.ok()) return RC_NO_MEMORY;
  Interned texts(pl.pool);
  std::string any = anyMatch();
  // Both name parts match anything; the number set next selects the file space.
  SpecGuard spec{fmNewFileSpec("", any.c_str(), any.c_str())};
  if (!spec.spec) return RC_NO_MEMORY;
  fmSetfsID(spec.spec, start.fsID);
  char pattern[kDescriptionRoom];
  if (underDescription)
    cgGetDescription(fsNode, pattern, nullptr);
  else
    std::snprintf(pattern, sizeof pattern, "%s", any.c_str());

  nfDate minus{}, plus{};
  // The build passes unlimited bounds, so the date ranges set by cgSetQueryRtrvAttributes do not
  // narrow it.
  dateSetMinusInfinite(&minus);
  dateSetPlusInfinite(&plus);
  int rc = query(spec.spec, kEveryType, sessGetString(session_, sfQueryOwner), &minus, &plus, &minus, &plus, pattern);
  if (rc) return rc;
  std::vector<char> hlBuf(kNameRead), llBuf(kNameRead), descBuf(kNameRead);
  char *ahl = hlBuf.data(), *all = llBuf.data(), *desc = descBuf.data();
  Attrib attrib{};
  ServerAttrib sa{};
  int count = 0, stop = 0;
  // The stream is read to its end whatever happens on the way, so that the
  // session stays in step with the server.
  while ((rc = readAnswer(ahl, all, &attrib, &sa, desc)) == 0) {
    if (stop) continue;
    // Called before the checks, so the count shown covers skipped and refused answers as well.
    if (progress(text, &count) == RC_ABORT_BY_USER) {
      stop = RC_ABORT_BY_USER;
      continue;
    }
    if (checkBuildAnswer(ahl, all, desc) <= 0) continue;
    // What the file node keeps goes straight into the tree's pool.
    auto* item = static_cast<cgArchiveItem_t*>(mpAlloc(pl.pool, sizeof(cgArchiveItem_t)));
    // The node takes over these copies, so they must outlive pl, which is freed on return. The
    // item itself is needed only until the insertion and stays in pl's pool.
    auto* copies = static_cast<Attrib*>(mpAlloc(namePool_, sizeof(Attrib)));
    auto* sCopy = static_cast<ServerAttrib*>(mpAlloc(namePool_, sizeof(ServerAttrib)));
    if (!item || !copies || !sCopy) {
      // Sets stop instead of returning, because answers are still waiting on the session.
      stop = RC_NO_MEMORY;
      continue;
    }
    *copies = attrib;
    *sCopy = sa;
    item->attrib = copies;
    item->serverAttrib = sCopy;
    item->kind = static_cast<unsigned char>(attrib.typeFlags & ATTR_KIND_MASK);
    item->description = texts.get(desc);
    // Path and description only steer the insertion, so the temporary pool will do; the name goes
    // to namePool_ because the node keeps the pointer.
    item->path = texts.get(ahl);
    item->name = mpStrDup(namePool_, all);
    if (!item->description || !item->path || !item->name || !llInsertAtBottom(pl.list, item)) stop = RC_NO_MEMORY;
  }
  if (stop) {
    reportRejected();
    return stop;
  }
  // Any other code is a failed read: the list is dropped and the code returned.
  if (ended(rc)) rc = cgAddArchiveItemsToTree(fsNode, pl.list, state, underDescription);
  reportRejected();
  return rc;
}

int DcgServerRtrvFileSystemTree::cgAddArchiveItemsToTree(void* fsNode, LinkedList_t* list, zqSelState_t state,
                                                         zqBool_t underDescription) {
  // The items are grouped by description and path (interned texts: one
  // pointer pair per group) and only the groups are sorted, so that the
  // cost per item stays the same however many there are. Groups of equal
  // texts that came from separate copies sort next to each other and are
  // taken as one.
  struct Group {
    const char* description;
    const char* path;
    // first and last are positions in items, order is the group's place of arrival.
    uint32_t first, last, order;
  };
  struct PairHash {
    size_t operator()(const std::pair<const char*, const char*>& p) const {
      return std::hash<const void*>()(p.first) * 31 ^ std::hash<const void*>()(p.second);
    }
  };
  std::vector<cgArchiveItem_t*> items;
  // Chains the items of a group by position, with UINT32_MAX as the end. If items 0 and 2 share a
  // group and 1 has its own, next holds 2, end, end, and the shared group has first 0 and last 2.
  std::vector<uint32_t> next;
  std::vector<Group> groups;
  std::unordered_map<std::pair<const char*, const char*>, uint32_t, PairHash> groupOf;
  items.reserve(static_cast<size_t>(llGetNumItems(list)));
  for (llNode_t* i = llGetNextItem(list, nullptr); i; i = llGetNextItem(list, i)) {
    auto* item = static_cast<cgArchiveItem_t*>(llGetData(list, i));
    auto index = static_cast<uint32_t>(items.size());
    items.push_back(item);
    next.push_back(UINT32_MAX);
    // The size before the push is the position the new group will get. These positions hold only
    // until the sort, after which the map is not used.
    auto [it, fresh] = groupOf.emplace(std::make_pair(item->description, item->path),
                                       static_cast<uint32_t>(groups.size()));
    if (fresh) {
      groups.push_back({item->description, item->path, index, index, static_cast<uint32_t>(groups.size())});
    } else {
      Group& g = groups[it->second];
      // Link the old last item before moving last, or the chain would lose the new one.
      next[g.last] = index;
      g.last = index;
    }
  }
  std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    int c = compareTexts(a.description, a.path, b.description, b.path);
    // Arrival order breaks ties, since std::sort does not keep equal elements in place.
    return c ? c < 0 : a.order < b.order;
  });

  DirIndex index(this);
  void* parent = underDescription ? fsNode : nullptr;
  void* previousDescription = nullptr;
  const char* description = nullptr;
  const char* path = nullptr;
  void* dir = nullptr;
  for (const Group& g : groups) {
    if (!underDescription && (!description || std::strcmp(description, g.description))) {
      description = g.description;
      // Forgets the path, so that the same path under the next description is built again below
      // its own node.
      path = nullptr;
      DcgBaseNode* r = cgCreateDescriptionNode(const_cast<char*>(g.description), state, 0, nullptr);
      void* n = nullptr;
      // Later descriptions are attached to the previous one, the first to the file space.
      if (r) n = previousDescription ? cgInsSibling(previousDescription, r) : cgInsChild(fsNode, r);
      if (r && !n) delete r;
      if (n) previousDescription = n;
      parent = n;
    }
    if (!parent) continue;  // its description could not be made
    if (!path || std::strcmp(path, g.path)) {
      path = g.path;
      // Each component below the parent, found or made (complete as built).
      dir = parent;
      // Components keep their delimiter, as node names do: "/a/b" walks "/a", then "/b" below it.
      // An empty path runs no step, and its files go directly below the parent.
      for (const char* p = g.path; *p == '/';) {
        const char* end = std::strchr(p + 1, '/');
        std::string component(p, end ? static_cast<size_t>(end - p) : std::strlen(p));
        // Moves on before any continue, so each pass makes progress.
        p += component.size();
        // Paths that share a beginning share its nodes: after "/a/b", the path "/a/c" finds "/a"
        // and makes only "/c".
        if (void* c = index.find(dir, component)) {
          dir = c;
          continue;
        }
        DcgBaseNode* r = cgCreateDirNode(component.data(), nullptr, nullptr, bTrue, state);
        if (!r) continue;
        r->flags |= kBuiltComplete;
        void* n = cgInsChild(dir, r);
        if (!n) {
          delete r;
          continue;
        }
        // Registered at once, so the next path can find this directory.
        index.made(dir, n);
        dir = n;
      }
    }
    for (uint32_t i = g.first; i != UINT32_MAX; i = next[i]) {
      cgArchiveItem_t* item = items[i];
      // A directory copy only makes sure that its parent exists.
      if (item->kind == ATTR_KIND_DIR) continue;
      // The node is made without copies and takes over the item's.
      DcgBaseNode* r = cgCreateFileNode(const_cast<char*>(""), nullptr, nullptr, state);
      if (!r) continue;
      // Replaces the empty placeholder name with the item's, which lies in namePool_ and is not
      // copied again.
      r->name = item->name;
      r->attrib = item->attrib;
      r->serverAttrib = item->serverAttrib;
      if (!cgInsPet(dir ? dir : parent, r)) delete r;
    }
  }
  return 0;
}
