// The common base of the file trees.

#include "filesystemtree.h"

#include <cassert>
#include <cstring>
#include <string>
#include <unordered_set>

#include "attrib.h"
#include "filterengine.h"
#include "fsinfo.h"
#include "objectname.h"
#include "operandtext.h"
#include "pool.h"
#include "queryresp.h"
#include "strutil.h"
#include "treeseams.h"

namespace {

constexpr int kNamePoolKB = 8;
// Kept free at the end of the buffer when cgAppendDir and cgGetQualifiedName join names. A
// directory path can therefore reach 1020 characters in its room of 1025, terminator included.
constexpr size_t kPathMargin = 4;
constexpr int kMsgNothingSelected = 15124;
constexpr int kMsgFiltering = 15785;
constexpr int kStatusIdle = 0;
constexpr int kStatusFiltering = 3;
constexpr int kBoxStyleInfo = 1;

// Group nodes sit between the root and the file spaces. cgGetNodeFromDir asks this to know whether
// it must search one level further down.
bool isGroup(uint8_t type) {
  return type == NODE_LOCAL_GROUP || type == NODE_REMOVABLE_GROUP || type == NODE_NETWORK_GROUP;
}

// The display form of a node's path: the directory part alone below a file
// space named "/", else both parts.
std::string displayPath(const char* fs, const char* hl) {
  // With fs "/" and hl "/etc" this gives "/etc" and not "//etc"; with "/home" and "/anna" it gives
  // "/home/anna".
  if (!std::strcmp(fs, "/")) return hl;
  return std::string(fs) + hl;
}

}  // namespace

// A negative namePool_ means there is no pool. The tree still exists then, but newRecord refuses
// to make records.
DcgFileSystemTree::DcgFileSystemTree(cliFuncState_t operation)
    : DcgBaseTree(operation), fsOperation_(operation), namePool_(mpCreate(kNamePoolKB)) {
  filterEngine_ = new DcgFilterEngine(this);
}

DcgFileSystemTree::~DcgFileSystemTree() {
  delete filterEngine_;
  filterEngine_ = nullptr;
  // The records point into the pool but are only deleted, never read, from here on.
  if (namePool_ >= 0) mpDestroy(namePool_);
  namePool_ = -1;
}

// ---- factories

void* DcgFileSystemTree::entryOf(DcgBaseNode* r) {
  // The type byte is the sole guard of this cast, so a record marked NODE_FILESPACE must really be
  // a DcgFileSpaceNode.
  return r && r->type == NODE_FILESPACE ? static_cast<DcgFileSpaceNode*>(r)->entry : nullptr;
}

// Builds a record whose name and attributes are copies in the name pool, so the caller may reuse
// its buffers at once. The record itself comes from the heap and belongs to the caller until it is
// inserted in the tree.
template <class R>
R* DcgFileSystemTree::newRecord(uint8_t type, const char* name, uint32_t flags, zqSelState_t state,
                                const Attrib* attrib, const ServerAttrib* serverAttrib) {
  if (!name || namePool_ < 0) return nullptr;
  auto* r = new (std::nothrow) R;
  if (!r) return nullptr;
  r->type = type;
  r->flags = flags;
  // Partial and contents states only ever come from the upward rule.
  r->selection = (state == zqSelSelected) ? zqSelSelected : zqSelNone;
  r->name = mpStrDup(namePool_, name);
  bool ok = r->name != nullptr;
  if (ok && attrib) {
    r->attrib = static_cast<Attrib*>(mpAlloc(namePool_, sizeof(Attrib)));
    if ((ok = r->attrib != nullptr)) std::memcpy(r->attrib, attrib, sizeof(Attrib));
  }
  if (ok && serverAttrib) {
    r->serverAttrib = static_cast<ServerAttrib*>(mpAlloc(namePool_, sizeof(ServerAttrib)));
    if ((ok = r->serverAttrib != nullptr)) std::memcpy(r->serverAttrib, serverAttrib, sizeof(ServerAttrib));
  }
  // One failed copy discards the whole record. Pool memory already taken for it is not given back
  // here; it goes when the destructor destroys the pool.
  if (!ok) {
    delete r;
    return nullptr;
  }
  return r;
}

// The copies that the derived trees' factories call (see the header).
template DcgBaseNode* DcgFileSystemTree::newRecord<DcgBaseNode>(uint8_t, const char*, uint32_t, zqSelState_t,
                                                                const Attrib*, const ServerAttrib*);
template DcgFileSpaceNode* DcgFileSystemTree::newRecord<DcgFileSpaceNode>(uint8_t, const char*, uint32_t, zqSelState_t,
                                                                          const Attrib*, const ServerAttrib*);
template DcgMachineNode* DcgFileSystemTree::newRecord<DcgMachineNode>(uint8_t, const char*, uint32_t, zqSelState_t,
                                                                      const Attrib*, const ServerAttrib*);
template DcgDescriptionNode* DcgFileSystemTree::newRecord<DcgDescriptionNode>(uint8_t, const char*, uint32_t,
                                                                              zqSelState_t, const Attrib*,
                                                                              const ServerAttrib*);

DcgBaseNode* DcgFileSystemTree::cgCreateVolNode(char* name, zqSelState_t state) {
  return newRecord<DcgFileSpaceNode>(NODE_FILESPACE, name, NODE_VISIBLE | NODE_COLLAPSABLE, state, nullptr, nullptr);
}

DcgBaseNode* DcgFileSystemTree::cgCreateDirNode(char* name, Attrib* a, ServerAttrib* sa, zqBool_t collapsable,
                                                zqSelState_t state) {
  // A directory node named "/" is refused, because names are joined as they stand and it would put
  // a doubled delimiter in the path. Callers must expect null here even when memory is plentiful.
  if (name && !std::strcmp(name, "/")) return nullptr;
  uint32_t flags = NODE_VISIBLE | (collapsable ? uint32_t{NODE_COLLAPSABLE} : 0u);
  return newRecord<DcgBaseNode>(NODE_DIRECTORY, name, flags, state, a, sa);
}

DcgBaseNode* DcgFileSystemTree::cgCreateFileNode(char* name, Attrib* a, ServerAttrib* sa, zqSelState_t state) {
  return newRecord<DcgBaseNode>(NODE_FILE, name, NODE_VISIBLE, state, a, sa);
}

DcgBaseNode* DcgFileSystemTree::cgCreateLocalNode(char* name, zqSelState_t state) {
  return newRecord<DcgBaseNode>(NODE_LOCAL_GROUP, name, NODE_VISIBLE | NODE_COLLAPSABLE, state, nullptr, nullptr);
}

DcgBaseNode* DcgFileSystemTree::cgCreateRemovableNode(char* name, zqSelState_t state) {
  return newRecord<DcgBaseNode>(NODE_REMOVABLE_GROUP, name, NODE_VISIBLE | NODE_COLLAPSABLE, state, nullptr,
                                nullptr);
}

DcgBaseNode* DcgFileSystemTree::cgCreateNetworkNode(char* name, zqSelState_t state) {
  return newRecord<DcgBaseNode>(NODE_NETWORK_GROUP, name, NODE_VISIBLE | NODE_COLLAPSABLE, state, nullptr, nullptr);
}

DcgBaseNode* DcgFileSystemTree::cgCreateMachineNode(char* name, zqSelState_t state) {
  auto* m = newRecord<DcgMachineNode>(NODE_MACHINE, name, NODE_VISIBLE | NODE_COLLAPSABLE, state, nullptr, nullptr);
  // The mount list is built in the name pool, so it lives as long as the tree. A machine node
  // without its list is not handed out: the record is deleted and the caller gets null.
  if (m && cgSetMountListP(m, namePool_) != 0) {
    delete m;
    return nullptr;
  }
  return m;
}

int DcgFileSystemTree::cgSetMountListP(DcgMachineNode* machine, int pool) {
  if (!machine) return RC_BAD_ARG;
  return fsGetMountEntries(&machine->mountList, pool);
}

mountEntry_t* DcgFileSystemTree::cgGetMountListP() {
  // The list hangs on the root record, so a tree whose root is not a machine node, or that has no
  // root yet, answers null.
  DcgBaseNode* r = record(cgGetRoot());
  return r && r->type == NODE_MACHINE ? static_cast<DcgMachineNode*>(r)->mountList : nullptr;
}

// ---- loading

int DcgFileSystemTree::cgGetNodeEntries(void*, unsigned char) { return RC_UNEXPECTED; }

// The base has no preparation of its own and answers with a failure. A tree whose selection is to
// be worked on has to override this, since a caller such as cgPerformDelete stops on any code but
// 0.
int DcgFileSystemTree::cgPrepareNodesForOperation() { return -1; }

zqBool_t DcgFileSystemTree::cgNodeIsFiltered(void* node) {
  return filterEngine_ ? filterEngine_->cgNodeIsFiltered(node) : bFalse;
}

// Takes out the entries a failed read placed directly under node and keeps those that were there
// before. Deeper entries need no search of their own, as they go with the subtree of the fresh
// entry above them.
void DcgFileSystemTree::dropEntriesOfFailedRead(S_TreeLink* node, const std::vector<S_TreeLink*>& inserted) {
  std::unordered_set<S_TreeLink*> fresh;
  for (S_TreeLink* l : inserted)
    if (l->parent == node) fresh.insert(l);
  if (fresh.empty()) return;
  // The first pass rebuilds the child list (directories), the second the pet list (files).
  // Survivors are chained again in their old order.
  for (int pets = 0; pets < 2; ++pets) {
    S_TreeLink* head = nullptr;
    S_TreeLink* tail = nullptr;
    S_TreeLink* next = nullptr;
    for (S_TreeLink* l = pets ? node->pet : node->child; l; l = next) {
      // Fetched before the entry can be freed; afterwards its sibling link may no longer be read.
      next = l->sibling;
      if (fresh.count(l)) {
        cgFreeAllDataInSubtree(l);
        continue;
      }
      (tail ? tail->sibling : head) = l;
      tail = l;
    }
    // The last survivor may still point to a freed entry, so the list is cut here before its head
    // is handed back.
    if (tail) tail->sibling = nullptr;
    links_->cgSetListHead(node, head, pets ? bFalse : bTrue);
  }
}

// Reads what the node still lacks, then filters it. The caller, cgLoadNode, has already checked
// that the record exists and holds the loading_ lock.
int DcgFileSystemTree::readEntries(void* node, zqBool_t applyFilter, zqBool_t directoriesOnly) {
  DcgBaseNode* r = record(node);
  // The earlier cursor state is put back at the end rather than switched off, so a caller that was
  // already spinning the cursor keeps it spinning.
  int wasSpun = cgHookGetCursorState();
  cgHookSpinCursor(1);
  unsigned char request = 0;
  // Lists already present are not asked for again. A node with its directories loaded but not its
  // files gives request 2; a fresh node gives 3, or 1 when directoriesOnly is set.
  if (!(r->flags & NODE_DIRS_LOADED)) request |= 1;
  if (!(r->flags & NODE_FILES_LOADED) && !directoriesOnly) request |= 2;

  // A read that fails takes back what it inserted: a later read of the same
  // node must not list its entries twice.
  std::vector<S_TreeLink*> inserted;
  // While this pointer is set, insertions are recorded in the local vector. It must be cleared
  // right after the read, before the vector goes out of scope.
  insertLog_ = &inserted;
  int rc = cgGetNodeEntries(node, request);
  insertLog_ = nullptr;

  if (rc == 0) {
    if (applyFilter) {
      if (controller_) {
        char fs[CG_FS_ROOM] = "", hl[CG_HL_ROOM] = "";
        rc = cgGetFilespacePath(node, bTrue, fs, hl, nullptr, nullptr);
        std::string text = displayPath(fs, hl);
        cgHookStatusMessage(controller_, kStatusFiltering, kMsgFiltering, text.data());
      }
      if (rc == 0 && filterEngine_) rc = filterEngine_->cgDoFilter(node);
    }
    // This also runs when the filter returned an error: the read itself succeeded, so the entries
    // stay and are not fetched a second time, while the filter's code still goes back to the
    // caller.
    if (request) {
      r->flags |= NODE_DIRS_LOADED | NODE_FILES_LOADED;
      r->flags |= NODE_LOADED;
    }
  } else {
    dropEntriesOfFailedRead(link(node), inserted);
  }
  cgHookSetCursorState(wasSpun);
  return rc;
}

int DcgFileSystemTree::cgLoadNode(void* node, zqBool_t applyFilter, zqBool_t directoriesOnly) {
  // Turns away a load that starts while another one is running, for instance from code reached by
  // cgGetNodeEntries. Without it the inner read would redirect insertLog_ and clear it under the
  // outer one.
  if (loading_) return RC_TREE_LOADING;
  DcgBaseNode* r = record(node);
  if (!r) return 0;  // a freed node has nothing left to read
  loading_ = 1;
  int rc = 0;
  if (!(r->flags & NODE_LOADED)) rc = readEntries(node, applyFilter, directoriesOnly);
  loading_ = 0;
  // A loaded node that turns out empty loses its mark for opening. Trees with
  // TREE_STYLE_NO_SUBDIR_TEST keep the mark whatever the lists hold.
  if (!(styleFlags_ & TREE_STYLE_NO_SUBDIR_TEST) && !cgGetChild(node) && !cgGetPet(node))
    r->flags &= ~static_cast<uint32_t>(NODE_COLLAPSABLE);
  return rc;
}

// ---- selection

void DcgFileSystemTree::cgPropagateSelectionChangeDown(void* node, zqSelState_t state) {
  DcgBaseNode* r = record(node);
  if (!r || !(r->flags & (NODE_VISIBLE | NODE_MATCH))) return;
  // Stopping at an equal state relies on the upward rule: a node whose entries disagree with it
  // has become partial, so it differs from either state handed down and is walked again.
  if (r->selection == state || state == zqSelPartial || state == zqSelContents) return;
  setRecordState(link(node), state);
  if (r->type == NODE_FILE) return;
  for (S_TreeLink* c = link(node)->child; c; c = c->sibling)
    if (c->data && (c->data->flags & NODE_VISIBLE)) cgPropagateSelectionChangeDown(c, state);
  // Pets are files without contents, so their state is set directly. Those that match the filter
  // are included even if they are not visible.
  for (S_TreeLink* p = link(node)->pet; p; p = p->sibling)
    if (p->data && (p->data->flags & (NODE_VISIBLE | NODE_MATCH))) setRecordState(p, state);
}

// Recomputes the state from node up to the root after an entry below node has changed. That entry
// must already carry its new state, because the decision rests on the counts.
void DcgFileSystemTree::cgPropagateSelectionChangeUp(void* node, zqSelState_t state) {
  // The counts the tree keeps per list stand for the walk over all children
  // and pets, visible or not, that would find a disagreeing entry.
  for (S_TreeLink* n = link(node); n; n = n->parent) {
    const uint32_t* c = n->childStates;
    const uint32_t* p = n->petStates;
    bool disagrees;
    if (state == zqSelPartial)
      disagrees = true;
    else if (state == zqSelNone)
      disagrees = c[1] + c[2] + c[3] > 0 || p[2] + p[3] > 0;
    else
      disagrees = c[0] + c[1] > 0 || p[0] > 0;
    // If one of three selected children is cleared, state is none while two are still counted as
    // selected, so the directory becomes partial, and so does each ancestor. When all entries
    // agree on selected, the parent becomes zqSelContents, not zqSelSelected: only its contents
    // were chosen.
    zqSelState_t next = disagrees ? zqSelPartial : (state >= zqSelContents ? zqSelContents : zqSelNone);
    // Set before moving up, since the parent's counts include this node.
    setRecordState(n, next);
    state = next;
  }
}

int DcgFileSystemTree::cgFindSelectionInPets(void** node) {
  S_TreeLink* n = link(*node);
  // The count spares a walk over a long file list that has nothing selected.
  if (!n || n->petStates[zqSelSelected] == 0) return 0;
  for (S_TreeLink* p = n->pet; p; p = p->sibling)
    if (p->data && p->data->selection == zqSelSelected) {
      *node = p;
      return 1;
    }
  return 0;
}

// The rule of both walks for one selected or partly selected node: 1 and
// *n the answer, or 0.
int DcgFileSystemTree::examine(void** n, zqBool_t resolve) {
  zqSelState_t s = cgGetSelectionState(*n);
  if (s == zqSelNone) return 0;
  // With a filter that lets everything through, a selected directory can stand for its whole
  // subtree. Otherwise, or with resolve, it is replaced by its selected contents; a partial or
  // contents node is always searched below.
  if (s == zqSelSelected) {
    bool whole = filterEngine_ && filterEngine_->cgIsFullyWildcarded() && !resolve;
    if (whole || cgGetNodeType(*n) == NODE_FILE) return 1;
  }
  // The search runs on a copy, so *n still names the original node when nothing is found.
  void* found = *n;
  if (!cgFindSelectionInChildren(&found, bTrue, resolve)) return 0;
  *n = found;
  return 1;
}

int DcgFileSystemTree::cgFindSelectionInChildren(void** node, zqBool_t withPets, zqBool_t resolve) {
  // A selected directory's contents must exist and carry the filter result
  // before they can stand for it.
  if (!(filterEngine_ && filterEngine_->cgIsFullyWildcarded()) || resolve) cgLoadNode(*node, bTrue, bFalse);
  // Files are looked at before sub-directories, and examine calls back into this method for each
  // child, which makes the search depth first.
  if (withPets && cgFindSelectionInPets(node)) return 1;
  for (void* c = cgGetChild(*node); c; c = cgGetSibling(c)) {
    void* n = c;
    if (examine(&n, resolve)) {
      *node = n;
      return 1;
    }
  }
  return 0;
}

// Finds the next selected node after *cursor in tree order, using the node's links as the only
// memory of the walk. The cursor node must therefore still be in the tree at the next call; when 0
// is returned, *cursor is unchanged.
int DcgFileSystemTree::cgGetNextSelection(void** cursor, zqBool_t resolve) {
  // Starting at the sibling means a directory returned whole is not followed by its own contents.
  S_TreeLink* n = *cursor ? link(*cursor)->sibling : link(cgGetRoot());
  bool amongPets = *cursor && link(*cursor)->inPets;
  S_TreeLink* parent = *cursor ? link(*cursor)->parent : nullptr;
  for (;;) {
    for (; n; n = n->sibling) {
      void* found = n;
      if (examine(&found, resolve)) {
        *cursor = found;
        return 1;
      }
    }
    if (!parent) return 0;
    // Say A has selected files a1 and a2 and a sub-directory B with selected file b1. After a2 the
    // pet list is at its end, so A's children are searched without its pets, which yields b1 and
    // does not return a1 again.
    if (amongPets) {
      // Files come before the parent's sub-directories.
      void* found = parent;
      if (cgFindSelectionInChildren(&found, bFalse, resolve)) {
        *cursor = found;
        return 1;
      }
    }
    // This level is finished: go on beside the parent. The parent has contents, so it is a child
    // and not a pet, and its own parent's files have already been visited.
    n = parent->sibling;
    amongPets = false;
    parent = parent->parent;
  }
}

int DcgFileSystemTree::cgIsSelMatching() {
  // Without a controller the selection is not examined and counts as matching.
  if (!controller_) return 1;
  void* cursor = nullptr;
  if (cgGetNextSelection(&cursor, bFalse)) return 1;
  cgHookMessageBox(kMsgNothingSelected, kBoxStyleInfo);
  cgHookStatusMessage(controller_, kStatusIdle, 0, nullptr);
  return 0;
}

// ---- names

int DcgFileSystemTree::cgAppendVol(void* node, char* fs, void** entry) {
  DcgBaseNode* r = record(node);
  const char* name = r && r->name ? r->name : "";
  // The longest name accepted has 1023 characters, which leaves one byte for the terminator in a
  // buffer of CG_FS_ROOM. Nothing is written when it is longer.
  if (std::strlen(name) > CG_FS_ROOM - 1) return RC_PATH_TOO_LONG;
  std::strcpy(fs, name);
  if (entry) *entry = entryOf(r);
  return 0;
}

// No delimiter is inserted: directory names carry their leading one, as in "/anna". hl must
// already hold a terminated string, and stays as it was when the result would be too long.
int DcgFileSystemTree::cgAppendDir(void* node, char* hl) {
  DcgBaseNode* r = record(node);
  const char* name = r && r->name ? r->name : "";
  if (std::strlen(hl) + std::strlen(name) + kPathMargin > CG_HL_ROOM - 1) return RC_PATH_TOO_LONG;
  std::strcat(hl, name);
  return 0;
}

int DcgFileSystemTree::cgAppendFile(void* node, char* ll) {
  DcgBaseNode* r = record(node);
  const char* name = r && r->name ? r->name : "";
  if (std::strlen(name) > CG_LL_ROOM - 1) return RC_PATH_TOO_LONG;
  std::strcpy(ll, name);
  return 0;
}

// Goes up to the root first and fills the parts on the way back, so names are joined from the top
// down. A file under file space "/home" and directories "/anna" and "/doc" gives fs "/home" and hl
// "/anna/doc", with the file's own name in ll.
int DcgFileSystemTree::cgGetFilespacePath(void* node, zqBool_t flag, char* fs, char* hl, char* ll, void** entry) {
  // Nothing is written for a null node, which is why the callers here start with empty buffers.
  if (!node) return 0;
  void* parent = cgGetParent(node);
  if (parent) {
    int rc = cgGetFilespacePath(parent, bFalse, fs, hl, ll, entry);
    if (rc) return rc;
  } else {
    *fs = '\0';
    *hl = '\0';
  }
  (void)flag;
  switch (cgGetNodeType(node)) {
    case NODE_FILESPACE: return cgAppendVol(node, fs, entry);
    case NODE_DIRECTORY: return cgAppendDir(node, hl);
    case NODE_FILE: return ll ? cgAppendFile(node, ll) : 0;
    default: return 0;
  }
}

// buf needs CG_RELEVANT_PATH_ROOM bytes. For a file node the result is the path of its directory,
// as no room for a file name is passed on.
int DcgFileSystemTree::cgGetNodeRelevantPath(void* node, char* buf) {
  char fs[CG_FS_ROOM] = "", hl[CG_HL_ROOM] = "";
  int rc = cgGetFilespacePath(node, bTrue, fs, hl, nullptr, nullptr);
  if (rc) {
    *buf = '\0';
    return rc;
  }
  std::strcpy(buf, fs);
  std::strcat(buf, hl);
  return 0;
}

int DcgFileSystemTree::cgGetAsFileSpec(void* node, fileSpec_t* spec, unsigned char* type, void** entry) {
  char fs[CG_FS_ROOM] = "", hl[CG_HL_ROOM] = "", ll[CG_LL_ROOM] = "";
  int rc = cgGetFilespacePath(node, bTrue, fs, hl, ll, entry);
  if (rc) return rc;
  if (spec) {
    // All three parts are set each time, the empty ones too, so a spec reused for several nodes
    // keeps nothing of the previous one. A failure part way leaves the earlier parts set.
    if ((rc = fmSetFileSpace(spec, fs)) || (rc = fmSetPathName(spec, hl)) || (rc = fmSetFileName(spec, ll)))
      return rc;
  }
  if (type) *type = cgGetNodeType(node);
  return 0;
}

// Searches the node itself and then its ancestors. A node outside any file space also gives 0, so
// callers must test *entry and not the return code.
int DcgFileSystemTree::cgGetVolIdentifier(void* node, void** entry) {
  for (void* n = node; n; n = cgGetParent(n))
    if (cgGetNodeType(n) == NODE_FILESPACE) {
      if (entry) *entry = entryOf(record(n));
      return 0;
    }
  if (entry) *entry = nullptr;
  return 0;
}

// Joins the names of all nodes from the root down, the root's included, unlike cgGetFilespacePath,
// which skips machine and group nodes. buf needs CG_QUALIFIED_ROOM bytes and holds only the
// leading names after RC_PATH_TOO_LONG.
int DcgFileSystemTree::cgGetQualifiedName(void* node, zqBool_t flag, char* buf) {
  if (!node) return 0;
  void* parent = cgGetParent(node);
  if (parent) {
    int rc = cgGetQualifiedName(parent, flag, buf);
    if (rc) return rc;
  } else {
    *buf = '\0';
  }
  const char* name = cgGetNodeName(node);
  if (std::strlen(buf) + std::strlen(name) + kPathMargin > CG_QUALIFIED_ROOM - 1) return RC_PATH_TOO_LONG;
  std::strcat(buf, name);
  return 0;
}

// ---- finding nodes

void* DcgFileSystemTree::cgIsDirUnique(void* node, char* name) {
  for (void* c = cgGetChild(node); c; c = cgGetSibling(c))
    if (!strStrCmpFS(cgGetNodeName(c), name)) return c;
  return nullptr;
}

int DcgFileSystemTree::cgIsNodeExcluded(void* node) {
  DcgBaseNode* r = record(node);
  // A record without attributes, such as a directory made by cgAddMissingDirs, has no bind result
  // and counts as not excluded.
  if (!r || (r->type != NODE_DIRECTORY && r->type != NODE_FILE) || !r->attrib) return 0;
  return attrGetBindResult(r->attrib) == BIND_EXCLUDED ? 1 : 0;
}

// Scans the file-space nodes of one container for dir: the exact match, or
// the longest file-space name that dir begins with at a component border.
void* DcgFileSystemTree::findInContainer(void* container, bool scanOwnList, char* dir, char* wanted, void** best,
                                         size_t* bestLen) {
  void* first = scanOwnList ? container : cgGetChild(container);
  for (void* n = first; n; n = cgGetSibling(n)) {
    const char* name = cgGetNodeName(n);
    if (*wanted && cgGetNodeType(n) == NODE_FILESPACE) {
      char fs[CG_FS_ROOM] = "";
      void* entry = nullptr;
      if (cgAppendVol(n, fs, &entry) == 0 && !strStrCmpFS(fs, wanted)) {
        // The braced file-space name stands for this node's own name; the
        // path goes on after the braces.
        const char* close = std::strstr(dir, "}:");
        const char* rest = close ? std::strchr(close, '/') : std::strchr(dir, '/');
        // For "{srv}:/docs" and a node "/mnt" whose file space is called srv, dir becomes
        // "/mnt/docs". The new text is built apart first because rest points into dir itself.
        std::string rewritten = std::string(name) + (rest ? rest : "");
        if (rewritten.size() < CG_RELEVANT_PATH_ROOM) std::strcpy(dir, rewritten.c_str());
        *wanted = '\0';
      }
    }
    if (!strStrCmpFS(dir, name)) return n;
    size_t len = std::strlen(name);
    // A match must end at a delimiter: "/home" fits "/home/x" but not "/homes/x". The name "/" is
    // exempt, as it is itself the delimiter. Of "/home" and "/home/anna" the longer wins for
    // "/home/anna/doc", also across containers, since bestLen is carried along.
    if (len > *bestLen && !strStrnCmpFS(dir, name, static_cast<int>(len)) &&
        (dir[len] == '/' || !std::strcmp(name, "/"))) {
      *best = n;
      *bestLen = len;
    }
  }
  return nullptr;
}

// Finds a node in two stages: first the file space whose name fits the start of the path best,
// then one directory per component below it. Levels are loaded as the search reaches them, so a
// call may read from disk or server.
void* DcgFileSystemTree::cgGetNodeFromDir(char* dirIn, void* start) {
  void* root = cgGetRoot();
  if (!root || !dirIn) return nullptr;
  if (!strStrCmpFS(dirIn, cgGetNodeName(root))) return root;
  // The search works on its own copy: a rewritten braced name may be longer
  // than the caller's text.
  const size_t room = std::strlen(dirIn);
  if (room >= CG_RELEVANT_PATH_ROOM) return nullptr;
  char dir[CG_RELEVANT_PATH_ROOM];
  // Callers see the rewritten path where it fits in their text.
  auto writeBack = [&] {
    if (std::strcmp(dir, dirIn) && std::strlen(dir) <= room) std::strcpy(dirIn, dir);
  };
  std::strcpy(dir, dirIn);
  char wanted[CG_FS_ROOM] = "";
  const char* close = std::strstr(dir, "}:");
  if (dir[0] == '{' && close) {
    // The length between the braces: in "{srv}:/docs" the closing brace is at index 4, which gives
    // 3.
    size_t n = static_cast<size_t>(close - dir - 1);
    if (n >= sizeof wanted) return nullptr;
    std::memcpy(wanted, dir + 1, n);
    wanted[n] = '\0';
  }
  cgLoadNode(root, bTrue, bFalse);
  void* first = cgGetChild(root);
  if (!first) return nullptr;

  void* containers[3] = {};
  int count = 0;
  bool scanOwn = false;
  uint8_t firstType = cgGetNodeType(first);
  if (isGroup(firstType)) {
    for (void* g = first; g && count < 3; g = cgGetSibling(g)) containers[count++] = g;
    // A network group that comes first changes places with the last group. Groups are loaded just
    // before they are searched, so an exact match in another group avoids reading the network one.
    if (firstType == NODE_NETWORK_GROUP) std::swap(containers[0], containers[count - 1]);
    for (int i = 0; i < count; ++i)
      if (!strStrCmpFS(dir, cgGetNodeName(containers[i]))) return containers[i];
  } else if (firstType == NODE_DESCRIPTION) {
    void* d = first;
    // The search stays within one description: the one that start lies in, or the first when start
    // is null or the root.
    if (start && start != root) {
      d = start;
      while (d && cgGetNodeType(d) != NODE_DESCRIPTION) d = cgGetParent(d);
      assert(d != nullptr && "node != NULL");
      if (!d) return nullptr;
    }
    if (!strStrCmpFS(dir, cgGetNodeName(d))) return d;
    containers[count++] = d;
  } else {
    // Here the file spaces hang directly below the root, so the first one stands for its whole
    // sibling list, which loading the root has already filled.
    containers[count++] = first;
    scanOwn = true;
  }

  void* best = nullptr;
  size_t bestLen = 0;
  for (int i = 0; i < count; ++i) {
    if (!scanOwn) cgLoadNode(containers[i], bTrue, bFalse);
    if (void* exact = findInContainer(containers[i], scanOwn, dir, wanted, &best, &bestLen)) {
      writeBack();
      return exact;
    }
  }
  writeBack();
  if (!best) return nullptr;

  // Below "/" the whole text is kept, because its first delimiter belongs to the first directory
  // name. Otherwise "/home/anna/doc" with best "/home" leaves "/anna/doc", taken in turn as
  // "/anna" and "/doc".
  const char* rest = !std::strcmp(cgGetNodeName(best), "/") ? dir : dir + bestLen;
  void* b = best;
  while (*rest == '/') {
    const char* end = std::strchr(rest + 1, '/');
    std::string component(rest, end ? static_cast<size_t>(end - rest) : std::strlen(rest));
    rest += component.size();
    if (component == "/") continue;  // a doubled or trailing delimiter names nothing more
    cgLoadNode(b, bTrue, bFalse);
    b = cgIsDirUnique(b, component.data());
    // A component without a matching directory ends the search with null; the deepest directory
    // reached is not returned instead.
    if (!b) return nullptr;
  }
  return b;
}

// Follows path below node and creates the directories that are not there, returning the last one.
// With "/a" present, "/a/b/c" adds "/b" and "/c", sets *created and returns the node for "/c". A
// path that does not start with "/" returns node unchanged.
void* DcgFileSystemTree::cgAddMissingDirs(void* node, char* path, zqBool_t* created, zqBool_t markLoaded) {
  *created = bFalse;
  if (!node || !path || *path != '/') return node;
  parsePathState_t walk;
  parsePath(&walk, path);
  // Checked before the walk, so an overlong path adds no nodes at all.
  if (walk.tooLong) return nullptr;
  void* at = node;
  bool matching = true;
  while (char* component = parsePath(&walk, nullptr)) {
    if (matching) {
      if (void* c = cgIsDirUnique(at, component)) {
        at = c;
        continue;
      }
      // Below a directory that has just been created nothing can exist yet, so the remaining
      // components are created without a search.
      matching = false;
    }
    DcgBaseNode* r = cgCreateDirNode(component, nullptr, nullptr, bTrue, zqSelNone);
    if (!r) continue;
    // Keeps a later cgLoadNode from reading entries for these directories.
    if (markLoaded) r->flags |= NODE_LOADED | NODE_DIRS_LOADED | NODE_FILES_LOADED;
    void* n = cgInsChild(at, r);
    // Insertion is the point where the tree takes over the record; after a failed one it is still
    // owned here and has to be deleted.
    if (!n) {
      delete r;
      continue;
    }
    at = n;
    *created = bTrue;
  }
  return at;
}

void DcgFileSystemTree::cgRegisterCallback(cgLoadCallback_t callback, void* data) {
  loadCallback_ = callback;
  callbackData_ = data;
}

// The tree keeps the pointer without owning it. Null is allowed and switches off the filter status
// message and the check in cgIsSelMatching.
void DcgFileSystemTree::cgSetController(DcgBaseController* controller) { controller_ = controller; }
