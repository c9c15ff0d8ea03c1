// The generic selection tree.

#include "basetree.h"

#include <cassert>

#include "listdrawingenginebase.h"

// Holds a tree of links, each pointing at a data record, and keeps selection, expansion and
// loading state in those records. Callers see nodes as untyped handles, which are the links. Each
// parent link also counts its direct children and pets by selection state, so a record's state
// must change through the methods here, which take it out of the count, change it and count it
// again. Loading a node and spreading a selection are left to derived classes; the versions here
// only assert.
DcgBaseTree::DcgBaseTree(cliFuncState_t operation) : links_(new DcgHierTreeLinks), operation_(operation) {}

DcgBaseTree::~DcgBaseTree() {
  // The records are reached through the links, so they must go before links_ does.
  cgFreeAllData();
  delete links_;
  for (auto*& e : engines_) {
    delete e;
    e = nullptr;
  }
}

DListDrawingEngineBase* DcgBaseTree::cgGetDrawingEngine(DcgBaseNode* r) {
  return r ? cgGetDrawingEngineForType(r->type) : nullptr;
}

DListDrawingEngineBase* DcgBaseTree::cgGetDrawingEngineForType(unsigned char type) {
  return type < MAX_DRAWING_ENGINES ? engines_[type] : nullptr;
}

DcgFilterEngine* DcgBaseTree::cgGetFilterEngine() { return filterEngine_; }

void DcgBaseTree::cgAddDrawingEngine(unsigned char nodeType, DListDrawingEngineBase* engine) {
  // A build without asserts just returns, and the engine then stays with the caller. An accepted
  // engine belongs to the tree, and should be registered for one type only, because the destructor
  // deletes every slot.
  assert(nodeType < MAX_DRAWING_ENGINES);
  if (nodeType >= MAX_DRAWING_ENGINES) return;
  // A second engine for one type replaces the first, which the tree owned.
  if (engines_[nodeType] != engine) delete engines_[nodeType];
  engines_[nodeType] = engine;
}

// Adds delta to the parent's counter for the record's present state. Roots and links without a
// record are not counted. The mask keeps the index within 0 to 3, and the signed sum lets -1 turn
// a count of 5 into 4.
void DcgBaseTree::countRecord(S_TreeLink* l, int delta) {
  if (!l || !l->parent || !l->data) return;
  unsigned s = static_cast<unsigned>(l->data->selection) & 3u;
  uint32_t* counts = l->inPets ? l->parent->petStates : l->parent->childStates;
  counts[s] = static_cast<uint32_t>(static_cast<int64_t>(counts[s]) + delta);
}

// Common end of the three insertions. A failed insertion arrives as null, is neither counted nor
// logged, and is returned as null.
void* DcgBaseTree::inserted(S_TreeLink* l) {
  countRecord(l, 1);
  if (l && insertLog_) insertLog_->push_back(l);
  return l;
}

void* DcgBaseTree::cgInsChild(void* parent, DcgBaseNode* r) {
  S_TreeLink* l = links_->cgInsChild(link(parent), r);
  return inserted(l);
}

void* DcgBaseTree::cgInsSibling(void* after, DcgBaseNode* r) {
  S_TreeLink* l = links_->cgInsSibling(link(after), r);
  return inserted(l);
}

void* DcgBaseTree::cgInsPet(void* parent, DcgBaseNode* r) {
  S_TreeLink* l = links_->cgInsPet(link(parent), r);
  return inserted(l);
}

DcgBaseNode* DcgBaseTree::cgGetDataItem(void* node) { return record(node); }

void DcgBaseTree::cgSetDataItem(void* node, DcgBaseNode* r) {
  if (!node) return;
  // The old record leaves the count while it is still attached, and the new one enters under its
  // own state. Replacing a record in state 0 by one in state 2 lowers counts[0] and raises
  // counts[2].
  countRecord(link(node), -1);
  links_->cgSetDataItem(link(node), r);
  countRecord(link(node), 1);
}

void* DcgBaseTree::cgGetRoot() { return links_->cgGetRoot(); }
void* DcgBaseTree::cgGetChild(void* node) { return links_->cgGetChild(link(node)); }
void* DcgBaseTree::cgGetSibling(void* node) { return links_->cgGetSibling(link(node)); }
void* DcgBaseTree::cgGetParent(void* node) { return links_->cgGetParent(link(node)); }
void* DcgBaseTree::cgGetPet(void* node) { return links_->cgGetPet(link(node)); }
int DcgBaseTree::cgGetNestingLevel(void* node) { return links_->cgGetNestingLevel(link(node)); }

unsigned char DcgBaseTree::cgGetNodeType(void* node) {
  DcgBaseNode* r = record(node);
  // A node without a record also gives 0, which cannot be told apart from a real type 0.
  return r ? r->type : 0;
}

char* DcgBaseTree::cgGetNodeName(void* node) {
  // One shared buffer serves every nameless node, so callers must not write into the result.
  static char empty[] = "";
  DcgBaseNode* r = record(node);
  return r && r->name ? r->name : empty;
}

int DcgBaseTree::cgGetNodeRelevantPath(void*, char* buf) {
  if (buf) *buf = '\0';
  return 0;
}

// countRecord reads the state from the record, so the decrement has to come before the assignment
// and the increment after it.
void DcgBaseTree::setRecordState(S_TreeLink* l, zqSelState_t state) {
  if (!l || !l->data || l->data->selection == state) return;
  countRecord(l, -1);
  l->data->selection = state;
  countRecord(l, 1);
}

// With propagate set, the node's own state is not written here: the downward step receives the
// node itself and has to cover it. The upward step follows and starts at the parent, by which time
// the states below are settled. For a root it has no parent to work on.
void DcgBaseTree::cgSetSelectionState(void* node, zqSelState_t state, zqBool_t propagate) {
  if (!propagate) {
    setRecordState(link(node), state);
    return;
  }
  cgPropagateSelectionChangeDown(node, state);
  cgPropagateSelectionChangeUp(cgGetParent(node), state);
}

zqSelState_t DcgBaseTree::cgGetSelectionState(void* node) {
  DcgBaseNode* r = record(node);
  return r ? r->selection : zqSelNone;
}

// Reads the kept counters without a walk; only direct children or pets are included, not deeper
// levels.
unsigned DcgBaseTree::cgCountInState(void* node, zqBool_t pets, zqSelState_t state) {
  if (!node) return 0;
  const uint32_t* counts = pets ? link(node)->petStates : link(node)->childStates;
  return counts[static_cast<unsigned>(state) & 3u];
}

bool DcgBaseTree::testFlag(void* node, uint32_t bit) {
  DcgBaseNode* r = record(node);
  return r && (r->flags & bit);
}

void DcgBaseTree::putFlag(void* node, uint32_t bit, bool on) {
  DcgBaseNode* r = record(node);
  if (!r) return;
  r->flags = on ? (r->flags | bit) : (r->flags & ~bit);
}

zqBool_t DcgBaseTree::cgIsExpanded(void* node) { return testFlag(node, NODE_EXPANDED); }
zqBool_t DcgBaseTree::cgIsCollapsable(void* node) { return testFlag(node, NODE_COLLAPSABLE); }
zqBool_t DcgBaseTree::cgIsNodeLoaded(void* node) { return testFlag(node, NODE_LOADED); }
zqBool_t DcgBaseTree::cgIsNodeVisible(void* node) { return testFlag(node, NODE_VISIBLE); }
void DcgBaseTree::cgSetVisibility(void* node, zqBool_t on) { putFlag(node, NODE_VISIBLE, on); }
zqBool_t DcgBaseTree::cgIsMatch(void* node) { return testFlag(node, NODE_MATCH); }
void DcgBaseTree::cgSetMatch(void* node, zqBool_t on) { putFlag(node, NODE_MATCH, on); }
zqBool_t DcgBaseTree::cgWasExpandedPreviously(void* node) { return testFlag(node, NODE_EXPANDED_BEFORE); }

void DcgBaseTree::cgSetExpand(void* node, zqBool_t on) {
  putFlag(node, NODE_EXPANDED, on);
  // The second flag is not cleared on collapse, so it still tells that the node was open once.
  if (on) putFlag(node, NODE_EXPANDED_BEFORE, true);
}

void DcgBaseTree::cgSetCollapsable(void* node, zqBool_t on) { putFlag(node, NODE_COLLAPSABLE, on); }

// Must be overridden by a tree that loads on demand. Without asserts, the error code stops the
// recursive walks below.
int DcgBaseTree::cgLoadNode(void*, zqBool_t, zqBool_t) {
  assert(!"bFalse");
  return RC_UNEXPECTED;
}

int DcgBaseTree::cgLoadNodesRecursiv(void* node, zqBool_t applyFilter) {
  if (!node) return 0;
  // Loading comes before the children are read, because it may be what creates them. The first
  // non-zero code ends the whole walk, and nodes loaded up to then stay loaded.
  if (!cgIsNodeLoaded(node)) {
    int rc = cgLoadNode(node, applyFilter, bFalse);
    if (rc) return rc;
  }
  for (void* c = cgGetChild(node); c; c = cgGetSibling(c)) {
    int rc = cgLoadNodesRecursiv(c, applyFilter);
    if (rc) return rc;
  }
  return 0;
}

int DcgBaseTree::cgSetExpandRecursiv(void* node) {
  if (!node) return 0;
  if (!cgIsNodeLoaded(node)) {
    // Unlike cgLoadNodesRecursiv, which passes on its caller's choice, this asks for the filter
    // every time.
    int rc = cgLoadNode(node, bTrue, bFalse);
    if (rc) return rc;
  }
  if (!cgIsExpanded(node)) cgSetExpand(node, bTrue);
  for (void* c = cgGetChild(node); c; c = cgGetSibling(c)) {
    int rc = cgSetExpandRecursiv(c);
    if (rc) return rc;
  }
  return 0;
}

int DcgBaseTree::cgSetCollapseRecursiv(void* node) {
  // Nothing below a node that was never loaded can be expanded.
  if (!node || !cgIsNodeLoaded(node)) return 0;
  if (cgIsExpanded(node)) cgSetExpand(node, bFalse);
  // The result can be ignored, as this method has no path that returns anything but 0. Clearing
  // the lower levels too means that reopening the node later shows just its direct children.
  for (void* c = cgGetChild(node); c; c = cgGetSibling(c)) cgSetCollapseRecursiv(c);
  return 0;
}

int DcgBaseTree::cgSortItemsFromList(void** items, unsigned count, zqBool_t children) {
  // The cast holds only for handles that this tree gave out, since those are S_TreeLink pointers.
  return links_->cgSortItemsFromList(reinterpret_cast<S_TreeLink**>(items), count, children);
}

// A busy flag and not a waiting lock: a second request gets bFalse at once, even from the holder.
// Requests are not counted, so a single release frees it, and only a caller that got bTrue should
// release.
zqBool_t DcgBaseTree::cgObtainMutex() {
  if (busy_) return bFalse;
  busy_ = 1;
  return bTrue;
}
void DcgBaseTree::cgReleaseMutex() { busy_ = 0; }
zqBool_t DcgBaseTree::cgIsMutexLocked() { return busy_; }

// Without asserts these two do nothing, so a tree that does not override them keeps its states
// unchanged when cgSetSelectionState is called with propagate.
void DcgBaseTree::cgPropagateSelectionChangeDown(void*, zqSelState_t) { assert(!"bFalse"); }
void DcgBaseTree::cgPropagateSelectionChangeUp(void*, zqSelState_t) { assert(!"bFalse"); }

void DcgBaseTree::cgFreeAllData() {
  // Top-level nodes are siblings of the root. Moving on after freeing a subtree works because only
  // records are deleted and the links remain.
  for (void* n = cgGetRoot(); n; n = cgGetSibling(n)) cgFreeAllDataInSubtree(n);
}

void DcgBaseTree::deleteRecord(S_TreeLink* l) {
  if (!l || !l->data) return;
  // Must precede the delete, as the count needs the record's state.
  countRecord(l, -1);
  delete l->data;
  // The link outlives its record: it must not point at freed memory.
  l->data = nullptr;
}

// Frees the node's pets, then its children's subtrees, then its own record. The links keep their
// shape with null data, so a later cgGetNodeName on them yields "" and a second call finds nothing
// to delete.
void DcgBaseTree::cgFreeAllDataInSubtree(void* node) {
  if (!node) return;
  for (S_TreeLink* p = link(node)->pet; p; p = p->sibling) deleteRecord(p);
  for (S_TreeLink* c = link(node)->child; c; c = c->sibling) cgFreeAllDataInSubtree(c);
  deleteRecord(link(node));
}
