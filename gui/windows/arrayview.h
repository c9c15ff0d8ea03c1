// The two owner-drawn views over a file tree in the selection windows: the
// directory tree on the left (DHierArrayView) and the file list of the
// opened directory on the right (DListArrayView). Both are cell lists whose
// rows hold tree handles; each row is drawn by the drawing engine that the
// tree holds for its node's type. A view never owns the tree. Their logic
// lives in the models of arrayviewmodel.h; the views give it the widget.
//
// Wiring, as a selection window does it:
//   tree->ciInitialize(window); list->ciInitialize(window);
//   tree->ciInstallDataStorage(fileTree); list->ciInstallDataStorage(fileTree);
//   tree->ciSetFileListView(list); list->ciSetDirTreeView(tree);
//   tree->setDrawFunction(DHierArrayView::draw_cell_cb, tree);
//   tree->setClickFunction(DHierArrayView::click_cell_cb, tree);
//   list->setDrawFunction(DListArrayView::draw_cell_cb, list);
//   list->setClickFunction(DListArrayView::click_cell_cb, list);
//   columns (ciAddColHeader), ciForceSizeRecalc(), tree->ciFillListFromTree()
#pragma once

#include <optional>

#include "arrayviewmodel.h"
#include "motifcelllist.h"

class DBaseWindow;
class DListArrayView;

class DArrayView : public MotifCellList, public DArrayViewPort {
 public:
  // The list's default size; managed at once.
  DArrayView(MotifComponent* parent, const char* name, MotifApplication* application);
  ~DArrayView() override = default;

  virtual void ciInstallDataStorage(DcgBaseTree* tree);
  // Views redrawn after a selection change here; either may be null.
  virtual void ciSetConnectedViews(DArrayView* first, DArrayView* second);
  // The window that hears the status line and highlight changes.
  virtual void ciInitialize(DBaseWindow* window);
  virtual void ciSetModifiedCallback(DArrayViewModifiedCallback fn, void* data);

  void InsertRows(int count, int position, void* handle, int, int);
  void RemoveRows(int count, int position, int);
  void DeleteAllItems();
  void GetCellData(int, void**) {}
  // The first highlighted row's handle, or null.
  void* ciGetHighlightedItem() { return logic().highlightedItem(); }
  DcgBaseTree* ciGetTree() { return logic().tree; }
  DcgColumnHeaderList* ciGetColumnList() { return &logic().columns; }

  virtual DArrayViewModel& logic() = 0;

  // The widget side of the models.
  void portRefresh() override { Refresh(); }
  void portRefreshRow(int index) override { refreshCell(index); }
  void portRefreshHeader() override { RefreshColumn(); }
  void portSetCellWidth(int width) override { setCellWidth(width); }
  void portCellRange(int index, Range* cell) override { getRangeForCellIndex(index, cell); }
  bool portClickPosition(int* x, int* y) override { return getClickedPosition(x, y) != 0; }
  bool portShiftPressed() override { return getShiftIsPressed() != 0; }
  int portHeaderHeight() override { return getColumnHeight(); }
  void portMotionScroll(int on) override { setDoMotionScroll(on); }
  MotifDrawingContext* portContext() override { return drawingContext; }
  void portStatus(void* node) override;
  void portHighlightChanged() override;

 protected:
  // Draws a row through its node's engine.
  void drawThroughEngine(void* handle, Range* cell, DDrawOptions* options);

  DBaseWindow* window = nullptr;
};

class DHierArrayView : public DArrayView {
 public:
  DHierArrayView(MotifComponent* parent, const char* name, MotifApplication* application);
  ~DHierArrayView() override = default;

  DArrayViewModel& logic() override { return model_; }
  DHierViewModel& hierLogic() { return model_; }

  // The file list that shows the directory opened here; without one this
  // view lists each expanded directory's files itself.
  void ciSetFileListView(DListArrayView* list);
  DListArrayView* ciGetFileListView() { return fileListView; }

  virtual void ciPropagateSelectionChangeDown(void* handle, void* handle2, zqSelState_t state);
  virtual void ciPropagateSelectionChangeUp(void*) {}
  virtual DcgBaseNode* ciGetHighlightedData() { return model_.highlightedData(); }
  // The list takes the item (deleted when it cannot be added).
  virtual void ciAddColHeader(DcgColHeadItem* item);
  virtual void ciForceSizeRecalc() { model_.forceSizeRecalc(); }
  virtual void ciFillListFromTree() { model_.fillFromTree(); }
  virtual void ClickCell(void* handle, int index, int kind) { model_.click(handle, index, kind); }
  virtual void ciHandleSelectionEvent(void* handle, void* handle2) { model_.handleSelectionEvent(handle, handle2); }
  virtual void ciDoSpecialSelectionEvent(void* handle, void* handle2) { model_.dragSelectionEvent(handle, handle2); }
  virtual void ciAddChildren(void* handle, int* position) { model_.addChildren(handle, position); }
  virtual void ciRemoveChildren(void* handle, int* position) { model_.removeChildren(handle, position); }
  virtual int ciGetFilesForNode(void* handle, void* key) { return model_.filesForNode(handle, key); }
  virtual void ciClearHighlight() { model_.clearHighlight(); }
  virtual void ciRemoveAllItems() { DeleteAllItems(); }
  virtual void DrawCell(void* handle, Range* cell, int index);
  virtual void DrawColumnHeader(Range* header);
  virtual int getCellWidth(void* handle) { return model_.cellWidth(handle); }

  void ciExpandNode(int index, void* handle) { model_.expandNode(index, handle); }
  void ciCollapseNode(int index, void* handle) { model_.collapseNode(index, handle); }
  void ciExpandNodeRecursiv(int* position, void* handle, void* = nullptr) {
    model_.expandNodeRecursive(position, handle);
  }
  int ciHandleExpandCollapseEvent(int index, void* handle, void* = nullptr) {
    return model_.expandCollapseEvent(index, handle);
  }
  int ciDoExpandHighlighted(zqBool_t all) { return model_.expandHighlighted(all); }
  int ciDoCollapseHighlighted(zqBool_t all) { return model_.collapseHighlighted(all); }
  void ciDoSelectFile() { model_.selectHighlighted(zqSelSelected); }
  void ciDoDeselectFile() { model_.selectHighlighted(zqSelNone); }
  void ciShowContents(void* handle, void* key) { model_.showContents(handle, key); }
  void ciUpdateStatusBar(void* handle) { model_.updateStatus(handle); }
  void setToHighlight(int index, int value) { model_.setToHighlight(index, value); }
  void ciDoSpecialHighlightEvent(int index) { model_.setToHighlight(index, model_.highlightDragValue); }
  void ciSetCollapsedRecursiv(void* handle) {
    if (model_.tree) model_.tree->cgSetCollapseRecursiv(handle);
  }
  void ciEnableActiveSymbol(zqBool_t on) { model_.activeSymbol = on; }
  void* ciGetLastNode() { return model_.lastNode; }

  static void draw_cell_cb(void* view, void* handle, Range* cell, int index);
  static void draw_column_header_cb(void* view, void*, Range* header, int);
  static void click_cell_cb(void* view, void* handle, int index, int kind);
  static int cell_width_cb(void* view, void* handle);

 protected:
  void drawingRows(bool starting) override;

 private:
  DHierViewModel model_;
  DListArrayView* fileListView = nullptr;
  MotifApplication* application;
  // What the rows of one drawing pass share; empty between passes.
  std::optional<DTreeLineScan> scan_;
};

class DListArrayView : public DArrayView {
 public:
  static constexpr int kNameRoom = 32;  // 31 characters

  // Reads the sort field stored under the view's name.
  DListArrayView(MotifComponent* parent, const char* name, MotifApplication* application);
  // Writes the sort field back (not the path field).
  ~DListArrayView() override;

  DArrayViewModel& logic() override { return model_; }
  DListViewModel& listLogic() { return model_; }

  void ciSetDirTreeView(DHierArrayView* tree);
  DHierArrayView* ciGetDirTreeView() { return dirTreeView; }

  void ciInstallDataStorage(DcgBaseTree* tree) override { DArrayView::ciInstallDataStorage(tree); }
  virtual void ciAddColHeader(DcgColHeadItem* item);
  virtual void ciSortItems(DSortNodeSortingItem field) { model_.sortItems(field); }
  virtual DSortNodeSortingItem ciGetSortState() { return model_.sortMode.field; }
  virtual void ciAddItemsFromDir(void* directory, void* key) { model_.addItemsFromDir(directory, key); }
  virtual void ciRemoveAllItems() { model_.removeAllItems(); }
  virtual void* ciGetCachedTreeHandle() { return model_.cachedHandle; }
  virtual void* ciGetCachedTreeIndex() { return model_.cachedIndex; }
  virtual void ciForceSizeRecalc();
  virtual void ciClearHighlight() { model_.clearHighlight(); }
  virtual DcgBaseNode* ciGetHighlightedData() { return model_.highlightedData(); }
  virtual void ciDoSelectFile() { model_.selectHighlighted(zqSelSelected); }
  virtual void ciDoDeselectFile() { model_.selectHighlighted(zqSelNone); }
  virtual void ReloadFiles() { model_.reloadFiles(); }
  virtual void Reset() { model_.reset(); }
  virtual void DrawCell(void* handle, Range* cell, int index);
  virtual void DrawPathCell(void* handle, Range* cell, int index);
  virtual void DrawColumnHeader(Range* header);
  virtual void ClickCell(void* handle, int index, int kind) { model_.click(handle, index, kind); }
  virtual void ClickColumn(void*, int, int) { model_.clickColumn(); }
  virtual void ciDoSpecialSelectionEvent(void* handle, void* handle2, int index) {
    model_.dragSelectionEvent(handle, handle2, index);
  }
  virtual void ciHandleSelectionEvent(void* handle, void* handle2, int index) {
    model_.handleSelectionEvent(handle, handle2, index);
  }
  virtual void ciPropagateSelectionChangeDown(int, zqSelState_t) {}
  virtual void ciPropagateSelectionChangeUp(int) {}

  void setToHighlight(int index, int value) { model_.setToHighlight(index, value); }
  void ciDoSpecialHighlightEvent(int index) { model_.setToHighlight(index, model_.highlightDragValue); }
  void ciEnableActiveSymbol(zqBool_t on) { model_.activeSymbol = on; }
  void setColumnSortMode() { model_.setColumnSortMode(); }
  const char* ciGetName() const { return viewName; }

  static void draw_cell_cb(void* view, void* handle, Range* cell, int index);
  static void draw_path_cell_cb(void* view, void* handle, Range* cell, int index);
  static void draw_column_header_cb(void* view, void*, Range* header, int);
  static void click_cell_cb(void* view, void* handle, int index, int kind);
  static void click_column_cb(void* view, void* handle, int index, int kind);

 private:
  // The preferences key of the sort field.
  void sortKey(char* out, int room) const;

  DListViewModel model_;
  DHierArrayView* dirTreeView = nullptr;
  MotifApplication* application;
  char viewName[kNameRoom] = {};
};
