// The generic part of every selection tree: node records, their flags and
// tri-state selection, and the tree object that addresses a node by an
// opaque handle (its S_TreeLink) for views, controllers and the filter.
#pragma once

#include <cstdint>
#include <vector>

#include "date.h"
#include "treelinks.h"
#include "zqtypes.h"

struct Attrib;
struct ServerAttrib;
struct mountEntry_t;
class DListDrawingEngineBase;
class DcgFilterEngine;

// Selection state of a node. Only none and selected are set from outside
// and travel down; partial and contents come from the upward recomputation.
enum zqSelState_t {
  zqSelNone = 0,
  zqSelPartial = 1,   // some descendants are selected
  zqSelContents = 2,  // everything below is selected, the node itself was not chosen
  zqSelSelected = 3,  // chosen by the user or inherited from a selected parent
};

// The operation a tree serves; the numbering is the directory read's
// transaction type.
enum cliFuncState_t {
  cliBackup = 0,
  cliIncrByDate = 1,
  cliSelective = 2,
  cliArchive = 3,
  cliArchiveDelete = 4,
  cliRestore = 5,
  cliRetrieve = 6,
  cliFilespaceDelete = 9,
};

// Node types.
enum : uint8_t {
  NODE_FILESPACE = 1,
  NODE_DIRECTORY = 2,
  NODE_FILE = 3,
  NODE_LOCAL_GROUP = 4,
  NODE_REMOVABLE_GROUP = 5,
  NODE_NETWORK_GROUP = 6,
  NODE_MACHINE = 7,
  NODE_DESCRIPTION = 8,
};

// Flag bits of a record.
enum : uint32_t {
  NODE_EXPANDED_BEFORE = 0x01,  // never cleared
  NODE_COLLAPSABLE = 0x02,      // shows an expand symbol
  NODE_EXPANDED = 0x04,
  NODE_LOADED = 0x08,           // both lists read
  NODE_DIRS_LOADED = 0x10,
  NODE_FILES_LOADED = 0x20,
  NODE_VISIBLE = 0x40,          // filter result
  NODE_MATCH = 0x80,            // search result
};

enum { MAX_DRAWING_ENGINES = 10 };

// Style flags of a tree.
enum : unsigned {
  TREE_STYLE_SUBDIR_TEST = 1,  // handed to the sub-directory test
  TREE_STYLE_NO_SUBDIR_TEST = 2,
};

// A node record, owned by its tree (heap); its name and attribute copies
// live in the tree's name pool. The selection is written only through the
// tree, which keeps its parent's counts with it.
struct DcgBaseNode {
  virtual ~DcgBaseNode() = default;
  uint8_t type = 0;
  char* name = nullptr;
  uint32_t flags = 0;
  zqSelState_t selection = zqSelNone;
  Attrib* attrib = nullptr;
  ServerAttrib* serverAttrib = nullptr;
};

// A file space: the file-system entry it stands for (client tree: the
// _CorrCInfo; server trees: the entry of the server file-space table).
struct DcgFileSpaceNode : DcgBaseNode {
  void* entry = nullptr;
};

// The machine at the root: the mount entries of the local file systems.
struct DcgMachineNode : DcgBaseNode {
  mountEntry_t* mountList = nullptr;
};

// An archive description: its flag from the server and its date (all zero
// when none).
struct DcgDescriptionNode : DcgBaseNode {
  uint8_t descriptionFlag = 0;
  nfDate date{};
};

class DcgBaseTree {
 public:
  explicit DcgBaseTree(cliFuncState_t operation);
  virtual ~DcgBaseTree();
  DcgBaseTree(const DcgBaseTree&) = delete;
  DcgBaseTree& operator=(const DcgBaseTree&) = delete;

  virtual DListDrawingEngineBase* cgGetDrawingEngine(DcgBaseNode* record);
  virtual DListDrawingEngineBase* cgGetDrawingEngineForType(unsigned char type);
  virtual DcgFilterEngine* cgGetFilterEngine();
  virtual void cgAddDrawingEngine(unsigned char type, DListDrawingEngineBase* engine);
  // New node handles; null when the link pool is exhausted (the record stays
  // the caller's then).
  virtual void* cgInsChild(void* parent, DcgBaseNode* record);
  virtual void* cgInsSibling(void* after, DcgBaseNode* record);
  virtual void* cgInsPet(void* parent, DcgBaseNode* record);
  virtual DcgBaseNode* cgGetDataItem(void* node);
  // Replaces a node's record; the old one stays the caller's.
  virtual void cgSetDataItem(void* node, DcgBaseNode* record);
  virtual void* cgGetRoot();
  virtual void* cgGetChild(void* node);
  virtual void* cgGetSibling(void* node);
  virtual void* cgGetParent(void* node);
  virtual void* cgGetPet(void* node);
  virtual int cgGetNestingLevel(void* node);
  virtual unsigned char cgGetNodeType(void* node);
  virtual char* cgGetNodeName(void* node);
  virtual int cgGetNodeRelevantPath(void* node, char* buf);
  virtual void cgSetSelectionState(void* node, zqSelState_t state, zqBool_t propagate);
  virtual zqSelState_t cgGetSelectionState(void* node);
  virtual zqBool_t cgIsExpanded(void* node);
  virtual zqBool_t cgIsCollapsable(void* node);
  virtual zqBool_t cgIsNodeLoaded(void* node);
  virtual zqBool_t cgIsNodeVisible(void* node);
  virtual void cgSetVisibility(void* node, zqBool_t on);
  virtual zqBool_t cgIsMatch(void* node);
  virtual void cgSetMatch(void* node, zqBool_t on);
  virtual zqBool_t cgWasExpandedPreviously(void* node);
  virtual void cgSetExpand(void* node, zqBool_t on);
  virtual void cgSetCollapsable(void* node, zqBool_t on);
  virtual int cgLoadNode(void* node, zqBool_t applyFilter, zqBool_t directoriesOnly);
  virtual int cgLoadNodesRecursiv(void* node, zqBool_t applyFilter);
  virtual int cgSetExpandRecursiv(void* node);
  virtual int cgSetCollapseRecursiv(void* node);
  virtual int cgGetQualifiedName(void* node, zqBool_t flag, char* buf) = 0;
  virtual int cgSortItemsFromList(void** items, unsigned count, zqBool_t children);
  virtual zqBool_t cgObtainMutex();
  virtual void cgReleaseMutex();
  virtual zqBool_t cgIsMutexLocked();
  virtual void cgPropagateSelectionChangeDown(void* node, zqSelState_t state);
  virtual void cgPropagateSelectionChangeUp(void* node, zqSelState_t state);
  virtual void cgFreeAllData();
  virtual void cgFreeAllDataInSubtree(void* node);

  void cgSetStyleFlags(unsigned flags) { styleFlags_ = flags; }
  unsigned cgGetStyleFlags() const { return styleFlags_; }
  void cgSetOperationType(cliFuncState_t operation) { operation_ = operation; }
  cliFuncState_t cgGetOperationType() const { return operation_; }

  // How many children (pets FALSE) or pets of a node have the given
  // selection, counted as the records change: the upward rule and the
  // selection walk read these instead of walking a whole list.
  unsigned cgCountInState(void* node, zqBool_t pets, zqSelState_t state);

 protected:
  // The one place a record's selection changes, so the parent's counts
  // follow it.
  void setRecordState(S_TreeLink* link, zqSelState_t state);
  // Deletes a node's record and clears the handle's data.
  void deleteRecord(S_TreeLink* link);
  static S_TreeLink* link(void* node) { return static_cast<S_TreeLink*>(node); }
  static DcgBaseNode* record(void* node) { return node ? link(node)->data : nullptr; }

  // While set, every link inserted is noted here (the entries of a read
  // in progress, taken back when the read fails).
  std::vector<S_TreeLink*>* insertLog_ = nullptr;
  DcgHierTreeLinks* links_;
  DcgFilterEngine* filterEngine_ = nullptr;
  DListDrawingEngineBase* engines_[MAX_DRAWING_ENGINES] = {};
  unsigned styleFlags_ = 0;
  cliFuncState_t operation_;
  int busy_ = 0;

 private:
  bool testFlag(void* node, uint32_t bit);
  void putFlag(void* node, uint32_t bit, bool on);
  void countRecord(S_TreeLink* link, int delta);
  void* inserted(S_TreeLink* link);
};
