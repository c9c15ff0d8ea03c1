// The logic of the two views over a file tree, free of widgets: which rows
// a tree view holds after expanding and collapsing (the visible nodes in
// display order), what a click on a row does (expander, folder, selection
// symbol, highlight, drags), which views are redrawn after a selection
// change and what the window is told, and how the file list is filled and
// sorted. The rows live in the cell list's model; everything that needs
// the widget (drawing, the pointer, the status line) goes through a port
// that the view implements and tests record.
//
// Rows hold tree handles; a node's record is fetched from the tree when a
// row is drawn or clicked. Nothing about the tree is kept in the models
// but the rows themselves, the last reported node and the list's cached
// directory.
#pragma once

#include <unordered_map>

#include "basetree.h"
#include "columnheader.h"
#include "sortnode.h"

class MotifCellListState;
class MotifDrawingContext;
class Range;
struct DDrawOptions;

// What a view tells its modified callback.
enum DArrayView_ModifiedItem : int {
  VIEW_SORT_CHANGED = 0,
  VIEW_SELECTED = 1,    // nodes set to state 3
  VIEW_DESELECTED = 2,  // nodes set to state 0
  VIEW_FILLED = 5,      // the list view was filled or reloaded
};
using DArrayViewModifiedCallback = void (*)(void* data, DArrayView_ModifiedItem kind);

// What the models need of their widget.
class DArrayViewPort {
 public:
  virtual ~DArrayViewPort() = default;
  virtual void portRefresh() = 0;
  virtual void portRefreshRow(int index) = 0;
  virtual void portRefreshHeader() = 0;
  virtual void portSetCellWidth(int width) = 0;
  // The row's rectangle in the cell area's coordinates.
  virtual void portCellRange(int index, Range* cell) = 0;
  // The last press in the cell area or the header; false when none.
  virtual bool portClickPosition(int* x, int* y) = 0;
  virtual bool portShiftPressed() = 0;
  virtual int portHeaderHeight() = 0;
  virtual void portMotionScroll(int on) = 0;
  virtual MotifDrawingContext* portContext() = 0;
  // The status line: the node opened (null: the idle text).
  virtual void portStatus(void* node) = 0;
  // Inform 3700 to the window: the highlighted row changed.
  virtual void portHighlightChanged() = 0;
};

// Which later siblings are visible, asked once per node while one range
// of rows is drawn, so that a row costs its own levels and not a scan of
// every ancestor's siblings. The row below answers for the row's own
// level at once when it is a visible sibling (or, for an expanded node, a
// visible child); only then is no sibling chain walked. Made for one
// drawing pass and dropped after it.
class DTreeLineScan {
 public:
  explicit DTreeLineScan(DcgBaseTree* tree, const MotifCellListState* rows = nullptr) : tree_(tree), rows_(rows) {}
  // The tree-line bits of the node at its level, and whether an expanded
  // node has a visible child; index is the node's row (-1: none).
  void fill(void* handle, int level, DDrawOptions* options, int index = -1);
  bool laterVisible(void* handle);

 private:
  DcgBaseTree* tree_;
  const MotifCellListState* rows_;
  std::unordered_map<void*, bool> later_;
};

class DListViewModel;
class DHierViewModel;

class DArrayViewModel {
 public:
  DArrayViewModel(MotifCellListState& rows, DArrayViewPort& port) : rows(rows), port(port) {}
  virtual ~DArrayViewModel() = default;
  DArrayViewModel(const DArrayViewModel&) = delete;
  DArrayViewModel& operator=(const DArrayViewModel&) = delete;

  void setConnected(DArrayViewModel* first, DArrayViewModel* second) {
    connected[0] = first;
    connected[1] = second;
  }
  void setModifiedCallback(DArrayViewModifiedCallback fn, void* data) {
    modified = fn;
    modifiedData = data;
  }
  void tell(DArrayView_ModifiedItem kind) {
    if (modified) modified(modifiedData, kind);
  }
  void redrawConnected();
  // The handle or node of the first highlighted row; null when none.
  void* highlightedItem();
  DcgBaseNode* highlightedData();
  // Clears every highlight and redraws, when any row was highlighted.
  void clearHighlight();
  // The row's highlight becomes value (redrawn, the other view's highlight
  // cleared, the window told) when it differs.
  void setToHighlight(int index, int value);
  // The fixed cell width: the visible columns' widths.
  void forceSizeRecalc();
  // The handle of row index, null outside.
  void* rowHandle(int index) const;

  // The other view whose highlight a highlight here clears.
  virtual DArrayViewModel* partner() = 0;

  MotifCellListState& rows;
  DArrayViewPort& port;
  DcgBaseTree* tree = nullptr;
  DArrayViewModel* connected[2] = {};
  DArrayViewModifiedCallback modified = nullptr;
  void* modifiedData = nullptr;
  DcgColumnHeaderList columns;
  zqSelState_t dragState = zqSelNone;
  zqBool_t activeSymbol = 0;
  bool selectionDrag = false;
  bool highlightDrag = false;
  int highlightDragValue = 0;

 protected:
  // The row press that is not on a symbol: highlight, with or without Shift.
  void highlightPress(int index);
  // Sets the state of every highlighted row's node; false when none is.
  bool setHighlightedState(zqSelState_t state, bool refreshRows);
  static void busy(bool on);
};

class DHierViewModel : public DArrayViewModel {
 public:
  using DArrayViewModel::DArrayViewModel;

  DArrayViewModel* partner() override;

  // Row 0 is the root; its subtree follows when it is expanded.
  void fillFromTree();
  // Inserts the visible children (sorted by name) and their expanded
  // subtrees at *position, then the visible files when there is no file
  // list; *position ends behind the last row inserted.
  void addChildren(void* handle, int* position);
  // Removes the rows addChildren would have inserted at *position.
  void removeChildren(void* handle, int* position);
  void expandNode(int index, void* handle);
  void collapseNode(int index, void* handle);
  // Loads and expands the collapsable node and every level below it,
  // directories only.
  void expandNodeRecursive(int* position, void* handle);
  // The expander box: the mutex's refusal, or 0.
  int expandCollapseEvent(int index, void* handle);
  int expandHighlighted(zqBool_t all);
  int collapseHighlighted(zqBool_t all);
  void selectHighlighted(zqSelState_t state);
  void handleSelectionEvent(void* handle, void* handle2);
  void dragSelectionEvent(void* handle, void* handle2);
  void propagateSelectionChangeDown(void* handle, void* handle2, zqSelState_t state);
  // Opens the directory in the file list: the load's result (0 without a
  // file list, or when it was loaded already).
  int filesForNode(void* handle, void* key);
  void showContents(void* handle, void* key);
  void updateStatus(void* handle);
  void click(void* handle, int index, int kind);
  // The row's options as the engines want them; scan may be null.
  void rowOptions(void* handle, int index, DDrawOptions* options, DTreeLineScan* scan);
  static unsigned char iconKindOf(DcgBaseTree* tree, void* handle, zqBool_t active);
  // The row width the node's engine reports (-1: the fixed width applies).
  int cellWidth(void* handle);

  DListViewModel* fileList = nullptr;
  void* lastNode = nullptr;

 private:
  // Inserts a row; false when the list could not take it.
  bool insertRow(int position, void* handle);
  void sortChildren(void* handle);
};

class DListViewModel : public DArrayViewModel {
 public:
  DListViewModel(MotifCellListState& rows, DArrayViewPort& port);

  DArrayViewModel* partner() override;

  // Sorts the directory's files and appends a row per visible one.
  void addItemsFromDir(void* directory, void* key);
  void reloadFiles();
  void reset();
  void sortItems(DSortNodeSortingItem field);
  void removeAllItems();
  // Marks the column of the sort field as the sorted one.
  void setColumnSortMode();
  void clickColumn();
  void click(void* handle, int index, int kind);
  void handleSelectionEvent(void* handle, void* handle2, int index);
  void dragSelectionEvent(void* handle, void* handle2, int index);
  void selectHighlighted(zqSelState_t state);
  void rowOptions(void* handle, int index, DDrawOptions* options);
  // The path a find-results row shows: the names of its file-space,
  // directory and file ancestors, "/" left out, at most 1023 characters.
  static void pathOf(DcgBaseTree* tree, void* handle, char* out, int room);

  // Sort field and preferences value, and the column type with the arrow.
  static const char* preferenceOf(DSortNodeSortingItem field);
  static bool fieldOfPreference(const char* value, DSortNodeSortingItem* field);
  static cgColItemType_t columnOf(DSortNodeSortingItem field);
  static bool fieldOfColumn(cgColItemType_t type, DSortNodeSortingItem* field);

  SortBaseMode sortMode;
  void* cachedHandle = nullptr;
  void* cachedIndex = nullptr;
  DHierViewModel* dirTree = nullptr;

 private:
  void fill(void* directory);
};
