// The views' logic over a file tree.

#include "arrayviewmodel.h"

#include <cstring>
#include <string>
#include <vector>

#include "attrib.h"
#include "cellliststate.h"
#include "cursor.h"
#include "drawoptions.h"
#include "listdrawingenginebase.h"
#include "motifdrawingcontext.h"
#include "policybind.h"
#include "range.h"
#include "soup.h"

namespace {

// Batch mode for a run of insertions or removals, unless a caller holds it
// already: scroll bars and widths are recomputed once, at the end.
class Batch {
 public:
  // mine_ records whether this object opened the batch. When rows.adding is already set, neither
  // constructor nor destructor touches the list, so an inner Batch cannot end an outer one early.
  explicit Batch(MotifCellListState& rows) : rows_(rows), mine_(!rows.adding) {
    if (mine_) rows_.startAdding();
  }
  ~Batch() {
    if (mine_) rows_.endAdding();
  }
  // A copy would end the same batch a second time.
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

 private:
  MotifCellListState& rows_;
  bool mine_;
};

// Any state other than zqSelSelected turns into zqSelSelected, so one click on a partly selected
// node selects it fully and a second click clears it.
zqSelState_t toggled(zqSelState_t state) { return state == zqSelSelected ? zqSelNone : zqSelSelected; }
DArrayView_ModifiedItem kindOf(zqSelState_t state) { return state == zqSelNone ? VIEW_DESELECTED : VIEW_SELECTED; }

struct FieldRow {
  DSortNodeSortingItem field;
  const char* preference;  // null: never stored
  cgColItemType_t column;
};
// One row ties a sort field to its stored name and its column. The four lookups below read this
// table in both directions, so fields, names and columns must each stay unique here.
constexpr FieldRow kFields[] = {
    {SORT_BY_NAME, "SortName", COL_NAME},
    {SORT_BY_SIZE, "SortSize", COL_SIZE},
    {SORT_BY_CREATED, "SortCreatedDate", COL_CREATED},
    {SORT_BY_MODIFIED, "SortModifiedDate", COL_MODIFIED},
    {SORT_BY_ACCESSED, "SortAccessedDate", COL_ACCESSED},
    {SORT_BY_SERVER_DATE, "SortBackupDate", COL_SERVER_DATE},
    {SORT_BY_PATH, "SortPath", COL_PATH},
};

}  // namespace

// ---- tree lines

bool DTreeLineScan::laterVisible(void* handle) {
  // Answers are kept per node, since neighbouring rows share their ancestors and would walk the
  // same sibling chains again. They hold only while visibility and sibling order stay unchanged,
  // so a scan must not outlive a drawing pass.
  auto it = later_.find(handle);
  if (it != later_.end()) return it->second;
  bool found = false;
  for (void* s = tree_->cgGetSibling(handle); s && !found; s = tree_->cgGetSibling(s)) found = tree_->cgIsNodeVisible(s);
  later_.emplace(handle, found);
  return found;
}

void DTreeLineScan::fill(void* handle, int level, DDrawOptions* o, int index) {
  // The row below often answers both questions without a walk through the tree: a row with the
  // same parent and of the same kind is a later sibling, and a row whose parent is this node is
  // its child.
  void* below = rows_ ? rows_->dataAt(index + 1) : nullptr;
  bool belowVisible = below && tree_->cgIsNodeVisible(below);
  void* parent = tree_->cgGetParent(handle);
  void* n = handle;
  for (int l = level; l >= 1 && n; l--, n = tree_->cgGetParent(n)) {
    // Levels beyond the limit get no line, but the climb must go on to reach the ancestors that
    // do.
    if (l > DDrawOptions::kTreeLineLevels) continue;
    // Files and directories stand in separate lists of their parent.
    bool later = n == handle && belowVisible && below != handle && tree_->cgGetParent(below) == parent &&
                         (tree_->cgGetNodeType(below) == NODE_FILE) == (tree_->cgGetNodeType(handle) == NODE_FILE)
                     ? true
                     : laterVisible(n);
    if (later) o->setTreeLine(l);
  }
  // Only an expanded node draws the line down to its first child.
  if (!tree_->cgIsExpanded(handle)) return;
  // A file below does not count, because files hang in the pet list and this flag is about the
  // child list, which the loop further down searches.
  if (belowVisible && tree_->cgGetParent(below) == handle && tree_->cgGetNodeType(below) != NODE_FILE) {
    o->hasVisibleChild = bTrue;
    return;
  }
  for (void* c = tree_->cgGetChild(handle); c && !o->hasVisibleChild; c = tree_->cgGetSibling(c))
    o->hasVisibleChild = tree_->cgIsNodeVisible(c);
}

// ---- common

void DArrayViewModel::busy(bool on) {
  // The cursor is optional: with an empty soup slot nothing happens.
  if (auto* cursor = static_cast<DCursor*>(gSoup[SOUP_CURSOR])) cursor->ciSpinCursor(on ? bTrue : bFalse);
}

void DArrayViewModel::redrawConnected() {
  for (DArrayViewModel* v : connected)
    if (v) v->port.portRefresh();
}

void* DArrayViewModel::rowHandle(int index) const { return rows.dataAt(index); }

void* DArrayViewModel::highlightedItem() {
  void* data = nullptr;
  return rows.nextHighlight(0, &data) >= 0 ? data : nullptr;
}

DcgBaseNode* DArrayViewModel::highlightedData() {
  void* h = highlightedItem();
  return h && tree ? tree->cgGetDataItem(h) : nullptr;
}

// Does not call the partner back, so setToHighlight can clear the other view without the two
// calling each other endlessly. With nothing highlighted the redraw is saved.
void DArrayViewModel::clearHighlight() {
  if (rows.nextHighlight(0, nullptr) < 0) return;
  rows.clearAllHighlight();
  port.portRefresh();
}

// An unknown row or an unchanged value ends here, so repeated motion events over one row cause no
// redraw. A real change clears the partner's highlight, which keeps the highlight in one of the
// two views at a time.
void DArrayViewModel::setToHighlight(int index, int value) {
  if (!rows.valid(index) || rows.getHighlight(index) == value) return;
  rows.setHighlight(index, static_cast<char>(value));
  port.portRefreshRow(index);
  if (DArrayViewModel* other = partner()) other->clearHighlight();
  port.portHighlightChanged();
}

void DArrayViewModel::forceSizeRecalc() { port.portSetCellWidth(static_cast<int>(columns.cgGetVisibleWidth())); }

void DArrayViewModel::highlightPress(int index) {
  if (port.portShiftPressed()) {
    port.portMotionScroll(1);
    highlightDrag = true;
    // The first row decides the value for the whole drag. Later rows receive that value instead of
    // being toggled one by one, so passing over a row twice does not flip it back.
    highlightDragValue = rows.getHighlight(index) ? 0 : 1;
    setToHighlight(index, highlightDragValue);
    return;
  }
  // Read before the loop, which clears this row too. Without the saved value, a click on the
  // highlighted row would highlight it again instead of leaving it cleared.
  int had = rows.getHighlight(index);
  port.portMotionScroll(0);
  for (int i = rows.nextHighlight(0, nullptr); i >= 0; i = rows.nextHighlight(i + 1, nullptr)) {
    rows.setHighlight(i, 0);
    port.portRefreshRow(i);
  }
  setToHighlight(index, had ? 0 : 1);
}

// Returns whether any row was highlighted, so that callers redraw and notify only after a change
// was applied. The tree must be installed once rows are highlighted.
bool DArrayViewModel::setHighlightedState(zqSelState_t state, bool refreshRows) {
  bool any = false;
  void* h = nullptr;
  for (int i = rows.nextHighlight(0, &h); i >= 0; i = rows.nextHighlight(i + 1, &h)) {
    any = true;
    tree->cgSetSelectionState(h, state, bTrue);
    if (refreshRows) port.portRefreshRow(i);
  }
  return any;
}

// ---- tree view

DArrayViewModel* DHierViewModel::partner() { return fileList; }

bool DHierViewModel::insertRow(int position, void* handle) { return rows.insert(position, handle, nullptr); }

void DHierViewModel::sortChildren(void* handle) {
  void* first = tree->cgGetChild(handle);
  // With no child or a single one there is nothing to order.
  if (!first || !tree->cgGetSibling(first)) return;
  // Directories use the mode's default settings and do not follow the field chosen for the file
  // list.
  SortBaseMode byName;
  DSortNodeClass sorter;
  sorter.Sort(tree, &byName, first, bFalse);
}

void DHierViewModel::fillFromTree() {
  void* root = tree ? tree->cgGetRoot() : nullptr;
  if (!root) return;
  Batch batch(rows);
  if (!insertRow(0, root)) return;
  // The root takes row 0, so its children start at row 1.
  int position = 1;
  if (tree->cgIsExpanded(root)) addChildren(root, &position);
}

// Inserts depth first; position is the next free row on entry and on return. Starting at 5 with an
// expanded child A holding A1, then a child B, the rows are A at 5, A1 at 6 and B at 7, and
// position ends at 8.
void DHierViewModel::addChildren(void* handle, int* position) {
  sortChildren(handle);
  // The first child is fetched after the sort, because sorting can put another node in front.
  for (void* c = tree->cgGetChild(handle); c; c = tree->cgGetSibling(c)) {
    // An invisible child hides its whole subtree, even when it is expanded.
    if (!tree->cgIsNodeVisible(c)) continue;
    if (insertRow(*position, c)) ++*position;
    if (tree->cgIsExpanded(c)) addChildren(c, position);
  }
  // With a connected file list the files are shown there; otherwise they follow the
  // subdirectories.
  if (fileList) return;
  for (void* f = tree->cgGetPet(handle); f; f = tree->cgGetSibling(f))
    if (tree->cgIsNodeVisible(f) && insertRow(*position, f)) ++*position;
}

// Position stays put, since each removal moves the next row up to the same index: three rows at 5,
// 6 and 7 go by removing row 5 three times. The walk must count exactly the rows that addChildren
// inserted, so visibility and expand flags of the descendants may not change before it has run.
void DHierViewModel::removeChildren(void* handle, int* position) {
  for (void* c = tree->cgGetChild(handle); c; c = tree->cgGetSibling(c)) {
    if (!tree->cgIsNodeVisible(c)) continue;
    rows.remove(*position);
    if (tree->cgIsExpanded(c)) removeChildren(c, position);
  }
  if (fileList) return;
  for (void* f = tree->cgGetPet(handle); f; f = tree->cgGetSibling(f))
    if (tree->cgIsNodeVisible(f)) rows.remove(*position);
}

void DHierViewModel::expandNode(int index, void* handle) {
  // The node must be collapsed on entry, or its children would be listed twice.
  tree->cgSetExpand(handle, bTrue);
  int position = index + 1;
  Batch batch(rows);
  addChildren(handle, &position);
}

void DHierViewModel::collapseNode(int index, void* handle) {
  // Only this node's flag is cleared. Expanded descendants keep theirs, so reopening the node
  // brings back the same shape.
  tree->cgSetExpand(handle, bFalse);
  int position = index + 1;
  Batch batch(rows);
  removeChildren(handle, &position);
}

// Opens the whole subtree and inserts its directories from position on. Rows already shown for the
// subtree must be gone beforehand; nodes that are not collapsable end the recursion.
void DHierViewModel::expandNodeRecursive(int* position, void* handle) {
  if (!tree->cgIsCollapsable(handle)) return;
  // Children of an unloaded node have to be fetched before the loop can list them.
  if (!tree->cgIsNodeLoaded(handle)) tree->cgLoadNode(handle, bTrue, bFalse);
  if (!tree->cgIsExpanded(handle)) tree->cgSetExpand(handle, bTrue);
  sortChildren(handle);
  for (void* c = tree->cgGetChild(handle); c; c = tree->cgGetSibling(c)) {
    if (!tree->cgIsNodeVisible(c)) continue;
    if (insertRow(*position, c)) ++*position;
    expandNodeRecursive(position, c);
  }
}

// Returns 0 when done, or the value from cgObtainMutex when the tree was not granted, in which
// case nothing has changed.
int DHierViewModel::expandCollapseEvent(int index, void* handle) {
  zqBool_t granted = tree->cgObtainMutex();
  if (granted != bTrue) return granted;
  if (!tree->cgIsExpanded(handle)) {
    busy(true);
    // Loading comes before expandNode, which inserts only the children already in the tree.
    tree->cgLoadNode(handle, bTrue, bFalse);
    busy(false);
    expandNode(index, handle);
  } else {
    collapseNode(index, handle);
  }
  updateStatus(nullptr);
  port.portRefresh();
  tree->cgReleaseMutex();
  return 0;
}

int DHierViewModel::expandHighlighted(zqBool_t all) {
  zqBool_t granted = tree->cgObtainMutex();
  if (granted != bTrue) return granted;
  busy(true);
  bool changed = false;
  void* h = nullptr;
  // The next highlight is searched for in the current list after every expansion, because inserted
  // rows move the later ones down and remembered indexes would be stale.
  for (int i = rows.nextHighlight(0, &h); i >= 0; i = rows.nextHighlight(i + 1, &h)) {
    if (!all) {
      // An expanded node already has its rows in the list.
      if (tree->cgIsExpanded(h)) continue;
      tree->cgLoadNode(h, bTrue, bFalse);
      expandNode(i, h);
      changed = true;
      continue;
    }
    // collapseNode must come before cgSetCollapseRecursiv: it needs the descendants' expand flags
    // to know how many rows to remove. Clearing the flags first would leave rows behind, and the
    // recursive expansion would then add them again.
    if (tree->cgIsExpanded(h)) collapseNode(i, h);
    tree->cgSetCollapseRecursiv(h);
    int position = i + 1;
    {
      Batch batch(rows);
      expandNodeRecursive(&position, h);
    }
    port.portStatus(nullptr);
    changed = true;
  }
  if (changed) port.portRefresh();
  updateStatus(nullptr);
  busy(false);
  tree->cgReleaseMutex();
  return 0;
}

int DHierViewModel::collapseHighlighted(zqBool_t all) {
  zqBool_t granted = tree->cgObtainMutex();
  if (granted != bTrue) return granted;
  busy(true);
  bool changed = false;
  void* h = nullptr;
  for (int i = rows.nextHighlight(0, &h); i >= 0; i = rows.nextHighlight(i + 1, &h)) {
    if (tree->cgIsExpanded(h)) {
      collapseNode(i, h);
      changed = true;
    }
    // Also clears the flags below a node that was already collapsed, so a later expansion shows
    // just its direct children.
    if (all) tree->cgSetCollapseRecursiv(h);
  }
  if (changed) port.portRefresh();
  busy(false);
  tree->cgReleaseMutex();
  return 0;
}

void DHierViewModel::propagateSelectionChangeDown(void*, void*, zqSelState_t) {
  if (fileList) fileList->port.portRefresh();
}

void DHierViewModel::handleSelectionEvent(void* handle, void* handle2) {
  zqSelState_t state = toggled(tree->cgGetSelectionState(handle));
  // Kept for the motion events that follow: dragging gives further rows this state rather than
  // toggling each of them.
  dragState = state;
  tree->cgSetSelectionState(handle, state, bTrue);
  if (fileList) propagateSelectionChangeDown(handle, handle2, state);
  port.portRefresh();
  redrawConnected();
  tell(kindOf(state));
}

void DHierViewModel::dragSelectionEvent(void* handle, void*) {
  // Rows that already have the drag's state cost no redraw and send no notification.
  if (tree->cgGetSelectionState(handle) == dragState) return;
  tree->cgSetSelectionState(handle, dragState, bTrue);
  port.portRefresh();
  if (fileList) fileList->port.portRefresh();
  tell(kindOf(dragState));
  redrawConnected();
}

void DHierViewModel::selectHighlighted(zqSelState_t state) {
  busy(true);
  if (setHighlightedState(state, false)) {
    if (fileList) fileList->port.portRefresh();
    port.portRefresh();
    redrawConnected();
    tell(kindOf(state));
  }
  busy(false);
}

// Shows the directory in the file list, loading it first when needed. The load's result is only
// passed on; the list is filled with whatever the tree then holds. Returns 0 at once when no file
// list is connected.
int DHierViewModel::filesForNode(void* handle, void* key) {
  if (!fileList) return 0;
  int rc = 0;
  if (!tree->cgIsNodeLoaded(handle)) rc = tree->cgLoadNode(handle, bTrue, bFalse);
  // The list already shows this key, so its rows and highlight stay as they are.
  if (fileList->cachedHandle == key) return rc;
  // Needed because adding appends to the rows present.
  fileList->removeAllItems();
  fileList->addItemsFromDir(handle, key);
  return rc;
}

void DHierViewModel::showContents(void* handle, void* key) {
  filesForNode(handle, key);
  port.portRefresh();
  updateStatus(handle);
}

void DHierViewModel::updateStatus(void* handle) {
  // Null repeats the status of the last node, as the expand and collapse paths use it.
  if (handle) lastNode = handle;
  port.portStatus(lastNode);
}

// A press decides what the gesture means and sets at most one drag flag; other events merely
// continue it. The hit areas are tested in the order expander, folder, selection symbol, and a
// press outside them all changes the highlight.
void DHierViewModel::click(void* handle, int index, int kind) {
  if (!tree || !handle) return;
  if (kind != MotifCellListState::kPress) {
    if (selectionDrag)
      dragSelectionEvent(handle, handle);
    else if (highlightDrag)
      setToHighlight(index, highlightDragValue);
    return;
  }
  selectionDrag = highlightDrag = false;
  DcgBaseNode* node = tree->cgGetDataItem(handle);
  DListDrawingEngineBase* engine = tree->cgGetDrawingEngine(node);
  Range cell, expander, folder, symbol;
  port.portCellRange(index, &cell);
  int x = -1, y = -1;
  bool at = port.portClickPosition(&x, &y);
  if (engine && at) {
    int level = tree->cgGetNestingLevel(handle);
    MotifDrawingContext* context = port.portContext();
    engine->ciGetTreeSymRect(node, &cell, &expander, context, level);
    engine->ciGetFolderSymRect(node, &cell, &folder, context, level);
    engine->ciGetSelSymRect(node, &cell, &symbol);
    if (expander.hasCoordinates(x, y)) {
      port.portMotionScroll(0);
      // A press on the expander area of a node that cannot expand is still used up and does not
      // change the highlight.
      if (tree->cgIsCollapsable(handle)) expandCollapseEvent(index, handle);
      return;
    }
    if (folder.hasCoordinates(x, y)) {
      port.portMotionScroll(0);
      filesForNode(handle, handle);
      // The open folder icon and the active mark move from the previous directory to this one, so
      // more than one row changes.
      port.portRefresh();
      updateStatus(handle);
      return;
    }
    if (symbol.hasCoordinates(x, y)) {
      selectionDrag = true;
      port.portMotionScroll(1);
      handleSelectionEvent(handle, handle);
      return;
    }
  }
  highlightPress(index);
}

// A filespace gets the network icon only directly below a network group. The active flag matters
// for directories alone.
unsigned char DHierViewModel::iconKindOf(DcgBaseTree* tree, void* handle, zqBool_t active) {
  switch (tree->cgGetNodeType(handle)) {
    case NODE_FILESPACE: {
      void* parent = tree->cgGetParent(handle);
      return parent && tree->cgGetNodeType(parent) == NODE_NETWORK_GROUP ? ICON_NETWORK : ICON_DRIVE;
    }
    case NODE_DIRECTORY: return active ? ICON_FOLDER_OPEN : ICON_FOLDER_CLOSED;
    case NODE_NETWORK_GROUP: return ICON_NETWORK;
    case NODE_MACHINE: return ICON_MACHINE;
    case NODE_DESCRIPTION: return ICON_DESCRIPTION;
    default: return ICON_DRIVE;  // the local and removable groups and anything else
  }
}

void DHierViewModel::rowOptions(void* handle, int index, DDrawOptions* o, DTreeLineScan* scan) {
  int level = tree->cgGetNestingLevel(handle);
  o->loaded = tree->cgIsNodeLoaded(handle);
  if (scan) {
    scan->fill(handle, level, o, index);
  } else {
    // Without a shared scan, a single row pays for its own sibling walks.
    DTreeLineScan own(tree, &rows);
    own.fill(handle, level, o, index);
  }
  // cachedIndex is the directory whose files are listed; cachedHandle is only the key it was
  // opened under.
  o->active = fileList && fileList->cachedIndex == handle ? bTrue : bFalse;
  o->nestingLevel = static_cast<uint16_t>(level);
  o->collapsable = tree->cgIsCollapsable(handle);
  o->expanded = tree->cgIsExpanded(handle);
  o->activeSymbolEnabled = activeSymbol;
  o->operation = tree->cgGetOperationType();
  o->highlighted = rows.getHighlight(index) ? bTrue : bFalse;
  o->iconKind = iconKindOf(tree, handle, o->active);
}

int DHierViewModel::cellWidth(void* handle) {
  // -1 stands for a width that cannot be determined, here and when the node has no engine.
  if (!tree || !handle) return -1;
  DcgBaseNode* node = tree->cgGetDataItem(handle);
  DListDrawingEngineBase* engine = tree->cgGetDrawingEngine(node);
  if (!engine) return -1;
  Range square;
  // The symbol area is a square as high as a row.
  square.setXYWH(0, 0, rows.cellHeight, rows.cellHeight);
  DDrawOptions o;
  o.nestingLevel = static_cast<uint16_t>(tree->cgGetNestingLevel(handle));
  return engine->ciGetCellWidth(node, square, &o, port.portContext());
}

// ---- list view

DListViewModel::DListViewModel(MotifCellListState& r, DArrayViewPort& p) : DArrayViewModel(r, p) {
  columns.setSortedMode(bTrue);
}

DArrayViewModel* DListViewModel::partner() { return dirTree; }

const char* DListViewModel::preferenceOf(DSortNodeSortingItem field) {
  for (const FieldRow& r : kFields)
    if (r.field == field) return r.preference;
  return nullptr;
}

bool DListViewModel::fieldOfPreference(const char* value, DSortNodeSortingItem* field) {
  if (!value) return false;
  for (const FieldRow& r : kFields)
    if (!std::strcmp(r.preference, value)) {
      *field = r.field;
      return true;
    }
  return false;
}

// 0 means that no column belongs to the field; setColumnSortMode then leaves the header mark
// alone.
cgColItemType_t DListViewModel::columnOf(DSortNodeSortingItem field) {
  for (const FieldRow& r : kFields)
    if (r.field == field) return r.column;
  return 0;
}

bool DListViewModel::fieldOfColumn(cgColItemType_t type, DSortNodeSortingItem* field) {
  for (const FieldRow& r : kFields)
    if (r.column == type) {
      *field = r.field;
      return true;
    }
  return false;
}

// Sorts the directory's files in the tree itself, then appends the visible ones after the existing
// rows. Callers that want a fresh list clear it first.
void DListViewModel::fill(void* directory) {
  void* first = tree->cgGetPet(directory);
  if (first && tree->cgGetSibling(first)) {
    DSortNodeClass sorter;
    sorter.Sort(tree, &sortMode, first, bFalse);
  }
  Batch batch(rows);
  int position = rows.count;
  for (void* f = tree->cgGetPet(directory); f; f = tree->cgGetSibling(f))
    if (tree->cgIsNodeVisible(f) && rows.insert(position, f, nullptr)) ++position;
}

void DListViewModel::addItemsFromDir(void* directory, void* key) {
  if (!tree || !directory) return;
  fill(directory);
  // Both are remembered: the directory for reloadFiles, the key for filesForNode to recognise a
  // repeated request.
  cachedIndex = directory;
  cachedHandle = key;
  port.portRefresh();
  tell(VIEW_FILLED);
}

void DListViewModel::reloadFiles() {
  // The header follows the sort mode even when no directory is open.
  setColumnSortMode();
  port.portRefreshHeader();
  if (!cachedIndex || !tree) return;
  // removeAllItems would also forget cachedIndex, which the next step needs.
  rows.removeAll();
  fill(cachedIndex);
  port.portRefresh();
}

void DListViewModel::reset() {
  reloadFiles();
  port.portRefresh();
  if (dirTree) dirTree->port.portRefresh();
  tell(VIEW_FILLED);
}

void DListViewModel::sortItems(DSortNodeSortingItem field) {
  // The direction is left as it was.
  sortMode.field = field;
  reloadFiles();
}

void DListViewModel::removeAllItems() {
  rows.removeAll();
  cachedHandle = cachedIndex = nullptr;
}

void DListViewModel::setColumnSortMode() {
  if (cgColItemType_t type = columnOf(sortMode.field)) columns.setSortedItem(type);
}

// Finds the column under the pointer, derives the direction and reloads. A press to the right of
// the last column changes no setting but still reloads and notifies.
void DListViewModel::clickColumn() {
  int x = -1, y = -1;
  port.portClickPosition(&x, &y);
  int height = port.portHeaderHeight();
  DSortNodeSortingItem previousField = sortMode.field;
  int previousDescending = sortMode.descending;
  DcgColHeadItem* clicked = nullptr;
  // The left edge of the current column. With widths 100 and 80, x = 120 misses 0 to 99 and hits
  // 100 to 179. Hidden columns take up no width.
  long start = 0;
  columns.cgPrimeIterator();
  while (DcgColHeadItem* c = columns.cgGetNextColumn()) {
    if (!c->visible) continue;
    if (x >= start && x < start + static_cast<long>(c->width)) {
      clicked = c;
      break;
    }
    start += c->width;
  }
  // The search may stop midway, so the shared iterator is set back to the start.
  columns.cgPrimeIterator();
  if (clicked) {
    zqSortType_t previousDirection = clicked->sortType;
    // The upper half of the header asks for the up arrow and descending = 1, the lower half for
    // the opposite. In a header 20 high, y = 9 is upper and y = 10 is lower.
    bool upper = y < height / 2;
    clicked->sortType = upper ? SORT_ARROW_UP : SORT_ARROW_DOWN;
    sortMode.descending = upper ? 1 : 0;
    DSortNodeSortingItem field;
    // A column without a sort field restores the direction and mode changed above, and the rows
    // stay untouched.
    if (!fieldOfColumn(clicked->itemType, &field)) {
      sortMode.field = previousField;
      clicked->sortType = previousDirection;
      sortMode.descending = previousDescending;
      return;
    }
    sortMode.field = field;
    // A second press on the current sort column reverses its arrow, whichever half was hit: up
    // becomes down and descending goes from 1 to 0. Only a column without an arrow keeps the
    // choice made by the half.
    if (field == previousField) {
      if (previousDirection == SORT_ARROW_UP) {
        clicked->sortType = SORT_ARROW_DOWN;
        sortMode.descending = 0;
      } else if (previousDirection == SORT_ARROW_DOWN) {
        clicked->sortType = SORT_ARROW_UP;
        sortMode.descending = 1;
      }
    }
  }
  reloadFiles();
  tell(VIEW_SORT_CHANGED);
}

void DListViewModel::handleSelectionEvent(void* handle, void*, int index) {
  zqSelState_t state = toggled(tree->cgGetSelectionState(handle));
  dragState = state;
  tree->cgSetSelectionState(handle, state, bTrue);
  // In this view just the pressed row changes, while the directory tree is redrawn as a whole.
  port.portRefreshRow(index);
  if (dirTree) dirTree->port.portRefresh();
  redrawConnected();
  tell(kindOf(state));
}

void DListViewModel::dragSelectionEvent(void* handle, void*, int index) {
  if (tree->cgGetSelectionState(handle) == dragState) return;
  tree->cgSetSelectionState(handle, dragState, bTrue);
  port.portRefreshRow(index);
  if (dirTree) dirTree->port.portRefresh();
  redrawConnected();
  tell(kindOf(dragState));
}

void DListViewModel::selectHighlighted(zqSelState_t state) {
  busy(true);
  if (setHighlightedState(state, true)) {
    // The highlighted rows were already redrawn one by one, so only the other views remain.
    if (dirTree) dirTree->port.portRefresh();
    redrawConnected();
    tell(kindOf(state));
  }
  busy(false);
}

// Works like the tree's click, with the selection symbol as the only hit area; a press elsewhere,
// or on a node without an engine, changes the highlight.
void DListViewModel::click(void* handle, int index, int kind) {
  if (!tree || !handle) return;
  if (kind != MotifCellListState::kPress) {
    if (selectionDrag)
      dragSelectionEvent(handle, handle, index);
    else if (highlightDrag)
      setToHighlight(index, highlightDragValue);
    return;
  }
  selectionDrag = highlightDrag = false;
  DcgBaseNode* node = tree->cgGetDataItem(handle);
  DListDrawingEngineBase* engine = tree->cgGetDrawingEngine(node);
  Range cell, symbol;
  port.portCellRange(index, &cell);
  int x = -1, y = -1;
  if (engine && port.portClickPosition(&x, &y)) {
    engine->ciGetSelSymRect(node, &cell, &symbol);
    if (symbol.hasCoordinates(x, y)) {
      selectionDrag = true;
      port.portMotionScroll(1);
      handleSelectionEvent(handle, handle, index);
      return;
    }
  }
  highlightPress(index);
}

void DListViewModel::rowOptions(void* handle, int index, DDrawOptions* o) {
  DcgBaseNode* node = tree->cgGetDataItem(handle);
  o->nestingLevel = static_cast<uint16_t>(tree->cgGetNestingLevel(handle));
  o->collapsable = tree->cgIsCollapsable(handle);
  o->expanded = tree->cgIsExpanded(handle);
  o->activeSymbolEnabled = activeSymbol;
  o->operation = tree->cgGetOperationType();
  o->highlighted = rows.getHighlight(index) ? bTrue : bFalse;
  o->flat = bTrue;
  // Only a result of exactly 1 marks the file as excluded; without attributes the check is
  // skipped.
  o->excluded = node && node->attrib && pbIsConsideredExcluded(node->attrib, o->operation) == 1 ? bTrue : bFalse;
}

// Builds the path of the directory that holds the node; the node's own name is not part of it. The
// output is always terminated, unless room is below 1, when nothing is written.
void DListViewModel::pathOf(DcgBaseTree* tree, void* handle, char* out, int room) {
  if (room < 1) return;
  out[0] = '\0';
  std::vector<const char*> parts;
  for (void* n = tree->cgGetParent(handle); n; n = tree->cgGetParent(n)) {
    unsigned char t = tree->cgGetNodeType(n);
    // Groups, machines and other levels above the filespace are no part of a path.
    if (t != NODE_FILESPACE && t != NODE_DIRECTORY && t != NODE_FILE) continue;
    const char* name = tree->cgGetNodeName(n);
    // Names are joined without a separator and bring their own slash: "/usr" and "/lib" give
    // "/usr/lib". A plain "/" is left out, as it would double the slash of the next name.
    if (name && std::strcmp(name, "/")) parts.push_back(name);
  }
  std::string path;
  // The climb collected the names from the innermost outwards, so they are joined in reverse.
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) path += *it;
  // One byte is reserved for the terminator. With room 8, "/usr/lib" has 8 characters and is cut
  // to the 7 of "/usr/li".
  std::size_t keep = path.size() < static_cast<std::size_t>(room - 1) ? path.size() : static_cast<std::size_t>(room - 1);
  std::memcpy(out, path.data(), keep);
  out[keep] = '\0';
}
