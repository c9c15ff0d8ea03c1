// The tree of the local machine.

#include "clientfilesystemtree.h"

#include <cstring>
#include <string>

#include "appstate.h"
#include "dirlist.h"
#include "guiutil.h"
#include "messagebox.h"
#include "objectname.h"
#include "pool.h"
#include "session.h"
#include "soup.h"
#include "statusbar.h"
#include "treeseams.h"

namespace {

constexpr int kMsgLocalGroup = 15127;
constexpr int kMsgRemovableGroup = 15128;
constexpr int kMsgNetworkGroup = 15129;
constexpr int kMsgUnnamedFs = 11308;
constexpr int kMsgDuplicateFs = 5164;
constexpr int kMsgUnnamedFsNotRead = 5165;
constexpr int kMsgReadingDir = 15784;
constexpr int kDirPoolKB = 4;
constexpr int kVolFlags = NODE_VISIBLE | NODE_COLLAPSABLE;  // 0x42
// The value a load callback returns to stop a read; the read then returns the same value as its
// own result.
constexpr int kStopped = RC_ABORT_BY_USER;

int kindOfGroup(uint8_t type) {
  switch (type) {
    case NODE_NETWORK_GROUP: return CT_KIND_REMOTE;
    case NODE_REMOVABLE_GROUP: return CT_KIND_REMOVABLE;
    default: return CT_KIND_LOCAL;
  }
}

// The two entry pools of one directory read, destroyed on every way out.
struct ReadPools {
  // -1 marks a pool that was not created, so a read of directories only destroys just the one it
  // made.
  int dirs = -1;
  int files = -1;
  ~ReadPools() {
    if (dirs >= 0) mpDestroy(dirs);
    if (files >= 0) mpDestroy(files);
  }
};

// Frees the file spec on each return of cgGetFileEntries, including a stop by the user halfway
// through the inserts.
struct SpecGuard {
  fileSpec_t* spec;
  ~SpecGuard() {
    if (spec) fmDeleteFileSpec(spec);
  }
};

}  // namespace

DcgClientFileSystemTree::DcgClientFileSystemTree(cliFuncState_t operation)
    : DcgFileSystemTree(operation), table_(new_CorrCTable()) {}

// The file-space records keep pointers to the table's entries but never
// read them once the tree is being taken down.
DcgClientFileSystemTree::~DcgClientFileSystemTree() { delete_CorrCTable(table_); }

DcgBaseNode* DcgClientFileSystemTree::cgCreateVolNode(_CorrCInfo* entry, zqSelState_t state) {
  if (!entry || !entry->fsName) return nullptr;
  auto* r = newRecord<DcgFileSpaceNode>(NODE_FILESPACE, entry->fsName, kVolFlags, state, nullptr, nullptr);
  // The record borrows the entry and does not copy it, so the table must live as long as anything
  // reads the entry through the node.
  if (r) r->entry = entry;
  return r;
}

int DcgClientFileSystemTree::cgAppendVol(void* node, char* fs, void** entry) {
  auto* e = static_cast<_CorrCInfo*>(entryOf(record(node)));
  if (!e) return DcgFileSystemTree::cgAppendVol(node, fs, entry);
  const char* access = e->accessName ? e->accessName : "";
  // Tested before the copy, since strcpy has no limit of its own. On this return neither fs nor
  // entry has been written.
  if (std::strlen(access) > CG_FS_ROOM - 1) return RC_PATH_TOO_LONG;
  std::strcpy(fs, access);
  if (entry) *entry = e;
  return 0;
}

int DcgClientFileSystemTree::machineEntries(void* machine) {
  zqSelState_t state = cgGetSelectionState(machine);
  struct Group {
    int msgNo;
    DcgBaseNode* (DcgFileSystemTree::*make)(char*, zqSelState_t);
  };
  // Each goes to the head of the list: they stand network, removable, local.
  const Group groups[] = {{kMsgLocalGroup, &DcgFileSystemTree::cgCreateLocalNode},
                          {kMsgRemovableGroup, &DcgFileSystemTree::cgCreateRemovableNode},
                          {kMsgNetworkGroup, &DcgFileSystemTree::cgCreateNetworkNode}};
  for (const Group& g : groups) {
    std::string name = DGuiUtil::ciGetNLSMessage(g.msgNo);
    DcgBaseNode* r = (this->*g.make)(name.data(), state);
    // A null handle leaves the record with the caller, hence the delete. A group that cannot be
    // made or inserted is skipped and the others still appear.
    if (r && !cgInsChild(machine, r)) delete r;
  }
  return 0;
}

int DcgClientFileSystemTree::cgGetNodeEntries(void* node, unsigned char what) {
  switch (cgGetNodeType(node)) {
    case NODE_MACHINE: return machineEntries(node);
    case NODE_LOCAL_GROUP:
    case NODE_REMOVABLE_GROUP:
    case NODE_NETWORK_GROUP: return cgGetFilespaceEntries(node);
    case NODE_FILESPACE: {
      auto* e = static_cast<_CorrCInfo*>(entryOf(record(node)));
      if (e && e->fsName) {
        std::string placeholder = DGuiUtil::ciGetNLSMessage(kMsgUnnamedFs);
        // Such a file system cannot be told from others by name: reading it
        // would show, and back up, under the wrong name.
        if (placeholder == e->fsName) {
          // Returning 0 after the warning makes this a successful read with no entries: the file
          // system stays in the tree but shows nothing below it. The duplicate name case ends the
          // same way.
          cgHookMessageBox(kMsgUnnamedFsNotRead, MSG_STYLE_WARNING);
          return 0;
        }
        if (e->dupName) {
          cgHookMessageBox(kMsgDuplicateFs, MSG_STYLE_WARNING);
          return 0;
        }
      }
      return cgGetFileEntries(node, what);
    }
    case NODE_DIRECTORY:
    case NODE_FILE: return cgGetFileEntries(node, what);
    default: return 0;
  }
}

int DcgClientFileSystemTree::cgGetFilespaceEntries(void* group) {
  // The constructor does not check the table it creates; a failure there is reported here, at the
  // first attempt to list file systems.
  if (!table_) return RC_NO_MEMORY;
  int kind = kindOfGroup(cgGetNodeType(group));
  char* name = cgGetNodeName(group);
  if (loadCallback_) loadCallback_(name, 0, callbackData_);
  int rc = table_->ctGetTable(table_, kind);
  if (rc) return rc;
  zqSelState_t state = cgGetSelectionState(group);
  int count = 0;
  // Passing null starts the walk and passing the last entry continues it. Each node becomes the
  // group's first child, so entries A, B, C end up as C, B, A.
  for (_CorrCInfo* e = table_->ctGetNextItem(table_, nullptr, kind); e; e = table_->ctGetNextItem(table_, e, kind)) {
    DcgBaseNode* r = cgCreateVolNode(e, state);
    if (!r) continue;
    if (!cgInsChild(group, r)) {
      delete r;
      continue;
    }
    // A stop leaves the nodes inserted so far in place at this level; taking them back is the
    // business of the insert log kept by the base tree.
    if (loadCallback_ && loadCallback_(name, ++count, callbackData_) == kStopped) return kStopped;
  }
  return 0;
}

int DcgClientFileSystemTree::insertDirectories(void* node, fileSpec_t* spec, const char* hl, DirEntNode* dirs,
                                               zqSelState_t state, const char* text, int* count) {
  // The last node inserted. The first entry becomes a child and each later one follows its
  // predecessor, so the order of the read is kept, unlike that of the file systems. If an insert
  // fails, prev is unchanged and the next entry takes that place.
  void* prev = nullptr;
  for (DirEntNode* e = dirs; e; e = e->next) {
    std::string name = std::string("/") + e->name;
    std::string path = std::string(hl) + name;
    // Subdirectories are assumed unless the test runs and denies them, so a directory whose path
    // could not be set is still treated as having some.
    zqBool_t hasSubdirs = bTrue;
    if (!(styleFlags_ & TREE_STYLE_NO_SUBDIR_TEST)) {
      if (fmSetPathName(spec, path.c_str()) == 0)
        hasSubdirs = fioDoSubdirsExist(spec, (styleFlags_ & TREE_STYLE_SUBDIR_TEST) ? 1 : 0) ? bTrue : bFalse;
    }
    DcgBaseNode* r = cgCreateDirNode(name.data(), &e->attributes, nullptr, hasSubdirs, state);
    if (!r) continue;
    void* n = prev ? cgInsSibling(prev, r) : cgInsChild(node, r);
    if (!n) {
      delete r;
      continue;
    }
    prev = n;
    // The counter belongs to the caller and runs on into insertFiles: after three directories the
    // first file is reported as 4.
    if (loadCallback_ && loadCallback_(const_cast<char*>(text), ++*count, callbackData_) == kStopped)
      return kStopped;
  }
  return 0;
}

int DcgClientFileSystemTree::insertFiles(void* node, DirEntNode* files, zqSelState_t state, const char* text,
                                         int* count) {
  void* prev = nullptr;
  for (DirEntNode* e = files; e; e = e->next) {
    std::string name = std::string("/") + e->name;
    DcgBaseNode* r = cgCreateFileNode(name.data(), &e->attributes, nullptr, state);
    if (!r) continue;
    // Files go into the node's pet list, apart from the directories in its child list.
    void* n = prev ? cgInsSibling(prev, r) : cgInsPet(node, r);
    if (!n) {
      delete r;
      continue;
    }
    prev = n;
    if (loadCallback_ && loadCallback_(const_cast<char*>(text), ++*count, callbackData_) == kStopped)
      return kStopped;
  }
  return 0;
}

int DcgClientFileSystemTree::cgGetFileEntries(void* node, unsigned char what) {
  DcgAppState* state = soupAppState();
  Sess_o* session = state ? state->cgGetCurrentSession() : nullptr;
  ReadPools pools;
  // Bit 1 of what asks for directories and bit 2 for files, so 3 reads both. A list not asked for
  // gets no pool and stays null, and its insert loop then does nothing.
  if ((what & 1) && (pools.dirs = mpCreate(kDirPoolKB)) < 0) return RC_NO_MEMORY;
  if ((what & 2) && (pools.files = mpCreate(kDirPoolKB)) < 0) return RC_NO_MEMORY;
  // New entries take over the node's selection, so opening a selected directory shows its contents
  // as selected.
  zqSelState_t inherit = cgGetSelectionState(node);

  char fs[CG_FS_ROOM] = "", hl[CG_HL_ROOM] = "";
  void* entry = nullptr;
  if (int rc = cgGetFilespacePath(node, bTrue, fs, hl, nullptr, &entry)) return rc;
  // The root file system would double the slash: "/" with "/docs" is shown as "/docs", while
  // "/home" with "/docs" gives "/home/docs".
  std::string text = std::strcmp(fs, "/") ? std::string(fs) + hl : std::string(hl);
  if (loadCallback_) loadCallback_(text.data(), 0, callbackData_);

  SpecGuard spec{fmNewFileSpec(fs, hl, "")};
  if (!spec.spec) return RC_NO_MEMORY;
  fmSetCorrEntry(spec.spec, entry);
  fmSetMountEntry(spec.spec, cgGetMountListP());
  if (controller_) cgHookStatusMessage(controller_, STATUS_READING_DIR, kMsgReadingDir, text.data());

  void* policy = session && session->sessGetPolicy ? session->sessGetPolicy(session) : nullptr;
  DirEntNode *dirs = nullptr, *files = nullptr;
  int rc = fioGetDirEntries2(policy, pools.dirs, pools.files, spec.spec, (what & 1) ? &dirs : nullptr,
                             (what & 2) ? &files : nullptr, fsOperation_, 1, 1, 1, 0);
  // A failed read returns before any node is inserted.
  if (rc) return rc;

  int count = 0;
  // The same spec now serves the subdirectory test: insertDirectories only replaces its path for
  // each entry, so the file space has to be set beforehand.
  fmSetFileSpace(spec.spec, fs);
  if ((rc = insertDirectories(node, spec.spec, hl, dirs, inherit, text.c_str(), &count))) return rc;
  return insertFiles(node, files, inherit, text.c_str(), &count);
}

int DcgClientFileSystemTree::cgPrepareNodesForOperation() {
  void* root = cgGetRoot();
  if (!root || cgGetNodeType(root) != NODE_MACHINE) return 0;
  // Loads first and changes the state afterwards, because entries read by the load inherit the
  // node's selection. With the order reversed they would inherit zqSelContents and not count as
  // chosen. The final bFalse keeps the new state from travelling down to them.
  auto resolve = [this](void* n) -> int {
    if (cgGetSelectionState(n) != zqSelSelected) return 0;
    if (int rc = cgLoadNode(n, bFalse, bFalse)) return rc;
    cgSetSelectionState(n, zqSelContents, bFalse);
    return 0;
  };
  if (int rc = resolve(root)) return rc;
  // Has to follow the root: resolving a selected machine leaves its groups selected, and this loop
  // then passes the selection on to their file systems. An error ends the loop with earlier groups
  // already converted.
  for (void* g = cgGetChild(root); g; g = cgGetSibling(g))
    if (int rc = resolve(g)) return rc;
  return 0;
}
