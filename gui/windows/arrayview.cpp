// The tree and list views over a file tree.

#include "arrayview.h"

#include <cstdio>
#include <cstring>

#include "basedataserver.h"
#include "basewindow.h"
#include "drawoptions.h"
#include "filesystemtree.h"
#include "informcodes.h"
#include "listdrawingengines.h"
#include "motifapplication.h"
#include "range.h"
#include "statusbar.h"

// ---- common

DArrayView::DArrayView(MotifComponent* parent, const char* name, MotifApplication* application)
    : MotifCellList(parent, name, application, -1, -1) {
  manage();
}

// Stores only the pointer. Until a tree is installed, DrawCell in both views returns without
// painting.
void DArrayView::ciInstallDataStorage(DcgBaseTree* tree) { logic().tree = tree; }

// It is the models behind the views that get connected, not the views themselves. A null view
// means no connection on that side, and a connected view must stay alive as long as its model can
// be reached from here.
void DArrayView::ciSetConnectedViews(DArrayView* first, DArrayView* second) {
  logic().setConnected(first ? &first->logic() : nullptr, second ? &second->logic() : nullptr);
}

void DArrayView::ciInitialize(DBaseWindow* w) { window = w; }

void DArrayView::ciSetModifiedCallback(DArrayViewModifiedCallback fn, void* data) {
  logic().setModifiedCallback(fn, data);
}

// The model's row changes end here. Only the handle and the position are passed on, and the handle
// stored with the entry identifies the node when the cell is drawn.
void DArrayView::InsertRows(int, int position, void* handle, int, int) { addCellEntry(handle, nullptr, position); }
void DArrayView::RemoveRows(int, int position, int) { removeCellEntry(position); }
void DArrayView::DeleteAllItems() { removeAllCellEntries(); }

void DArrayView::portStatus(void* node) {
  if (!node) {
    DcgStatusBar::cgCustomMessage(window, STATUS_IDLE, nullptr);
    return;
  }
  // The after-open text goes to the window as inform 3603 (with 3610 first).
  if (window) DcgStatusBar::cgMessageAfterOpen(window, dynamic_cast<DcgFileSystemTree*>(logic().tree), node);
}

void DArrayView::portHighlightChanged() {
  if (window) window->ciListenToInforms(INF_ITEM_HIGHLIGHTED, nullptr);
}

// The tree picks the engine for the node, so the view needs no knowledge of node types. Without a
// tree or an engine the cell is filled with the background colour, which keeps the pixels of an
// earlier row from showing through.
void DArrayView::drawThroughEngine(void* handle, Range* cell, DDrawOptions* options) {
  DcgBaseTree* tree = logic().tree;
  DcgBaseNode* node = tree ? tree->cgGetDataItem(handle) : nullptr;
  DListDrawingEngineBase* engine = tree ? tree->cgGetDrawingEngine(node) : nullptr;
  if (!engine) {
    DListDrawingEngineBase::FillRect(cell, static_cast<unsigned>(DListDrawingEngineBase::backgroundPixel(drawingContext, 0)),
                                     drawingContext);
    return;
  }
  engine->ciDrawCellContents(node, *cell, options, drawingContext, &logic().columns);
}

// ---- tree view

DHierArrayView::DHierArrayView(MotifComponent* parent, const char* name, MotifApplication* app)
    : DArrayView(parent, name, app), model_(MotifCellList::model, *this), application(app) {
  // The toolkit takes plain functions with a data pointer, hence the static callbacks with this as
  // their data. The address is registered as a DHierArrayView pointer, and the callbacks must cast
  // it back to exactly that type.
  setColumnDrawFunction(draw_column_header_cb, this);
  setGetCellWidthFunction(cell_width_cb, this);
}

// Keeps the view pointer and the model's pointer in step; setting just one would leave view and
// model disagreeing about the list. The opposite link is made separately by the list's
// ciSetDirTreeView.
void DHierArrayView::ciSetFileListView(DListArrayView* list) {
  fileListView = list;
  model_.fileList = list ? &list->listLogic() : nullptr;
}

void DHierArrayView::ciPropagateSelectionChangeDown(void* handle, void* handle2, zqSelState_t state) {
  model_.propagateSelectionChangeDown(handle, handle2, state);
}

void DHierArrayView::ciAddColHeader(DcgColHeadItem* item) {
  // 0 means the columns accepted the item. A refused item is deleted here, so the caller gives it
  // up in either case and must not use it after a refusal.
  if (model_.columns.cgAddColumn(item) != 0) delete item;
}

// Brackets one drawing pass. The scan object exists only between the starting and the ending call,
// so nothing it holds outlasts the pass. A start without a tree also drops an old scan.
void DHierArrayView::drawingRows(bool starting) {
  if (starting && model_.tree)
    scan_.emplace(model_.tree, &this->MotifCellList::model);
  else
    scan_.reset();
}

void DHierArrayView::DrawCell(void* handle, Range* cell, int index) {
  if (!model_.tree || !handle) return;
  DDrawOptions options;
  // A cell drawn outside a pass has no scan, and rowOptions then gets null.
  model_.rowOptions(handle, index, &options, scan_ ? &*scan_ : nullptr);
  drawThroughEngine(handle, cell, &options);
}

void DHierArrayView::DrawColumnHeader(Range* header) {
  if (header) ciDrawColumnHeaderContents(nullptr, *header, 0, drawingContext, &model_.columns);
}

void DHierArrayView::draw_cell_cb(void* view, void* handle, Range* cell, int index) {
  static_cast<DHierArrayView*>(view)->DrawCell(handle, cell, index);
}
void DHierArrayView::draw_column_header_cb(void* view, void*, Range* header, int) {
  static_cast<DHierArrayView*>(view)->DrawColumnHeader(header);
}
void DHierArrayView::click_cell_cb(void* view, void* handle, int index, int kind) {
  static_cast<DHierArrayView*>(view)->ClickCell(handle, index, kind);
}
int DHierArrayView::cell_width_cb(void* view, void* handle) {
  return static_cast<DHierArrayView*>(view)->getCellWidth(handle);
}

// ---- list view

DListArrayView::DListArrayView(MotifComponent* parent, const char* name, MotifApplication* app)
    : DArrayView(parent, name, app), model_(MotifCellList::model, *this), application(app) {
  // The name is copied first because sortKey builds the preference key from it. A null name
  // becomes an empty string, and a long one is cut to fit.
  std::snprintf(viewName, sizeof viewName, "%s", name ? name : "");
  setColumnDrawFunction(draw_column_header_cb, this);
  setColumnClickFunction(click_column_cb, this);
  if (auto* store = static_cast<DcgBaseDataServer*>(app ? app->getBaseDataServer() : nullptr)) {
    char key[kNameRoom + 32], value[DcgBaseDataServer::kValueSize] = "";
    sortKey(key, sizeof key);
    DSortNodeSortingItem field;
    // A stored text that names no known field is ignored, and the model keeps the field it started
    // with.
    if (store->getString(key, value) && DListViewModel::fieldOfPreference(value, &field)) model_.sortMode.field = field;
  }
  // Called after the preference is read so that the columns get the restored field, and called as
  // well when there is no store.
  model_.setColumnSortMode();
}

// The sort field is saved when the view goes away, not at each change. The model is a member and
// still alive in this body, but the application and its data store must outlive the view.
DListArrayView::~DListArrayView() {
  auto* store = static_cast<DcgBaseDataServer*>(application ? application->getBaseDataServer() : nullptr);
  const char* value = DListViewModel::preferenceOf(model_.sortMode.field);
  // The path order belongs to the find results; it is never kept.
  if (store && value && model_.sortMode.field != SORT_BY_PATH) {
    char key[kNameRoom + 32];
    sortKey(key, sizeof key);
    store->setString(key, value);
  }
}

void DListArrayView::sortKey(char* out, int room) const {
  // A view named "files" uses the key "files.ListArrayView.SortField". The suffix takes 24
  // characters and the terminator one, which fits the 32 that the callers add to kNameRoom.
  std::snprintf(out, static_cast<size_t>(room), "%s.ListArrayView.SortField", viewName);
}

void DListArrayView::ciSetDirTreeView(DHierArrayView* tree) {
  dirTreeView = tree;
  model_.dirTree = tree ? &tree->hierLogic() : nullptr;
}

void DListArrayView::ciAddColHeader(DcgColHeadItem* item) {
  if (model_.columns.cgAddColumn(item) != 0) delete item;
}

void DListArrayView::ciForceSizeRecalc() {
  model_.forceSizeRecalc();
  // The column sort mode is set again after the sizes are recalculated, as it is at construction.
  model_.setColumnSortMode();
}

void DListArrayView::DrawCell(void* handle, Range* cell, int index) {
  if (!model_.tree || !handle) return;
  DDrawOptions options;
  model_.rowOptions(handle, index, &options);
  drawThroughEngine(handle, cell, &options);
}

// Draws a row as a full path. The options are filled in by hand instead of by the model's
// rowOptions, with flat set, and the highlight is asked for by row index.
void DListArrayView::DrawPathCell(void* handle, Range* cell, int index) {
  DcgBaseTree* tree = model_.tree;
  if (!tree || !handle) return;
  DDrawOptions options;
  options.operation = tree->cgGetOperationType();
  options.highlighted = getHighlight(index) ? bTrue : bFalse;
  options.flat = bTrue;
  char path[1024];
  DListViewModel::pathOf(tree, handle, path, sizeof path);
  // The file engine is used whatever type the node has.
  DListDrawingEngineBase* engine = tree->cgGetDrawingEngineForType(NODE_FILE);
  if (!engine) return;
  engine->ciDisplayPath(bTrue, path);
  engine->ciDrawCellContents(tree->cgGetDataItem(handle), *cell, &options, drawingContext, &model_.columns);
  // The engine belongs to the tree and also draws ordinary file cells, so path mode must be
  // switched off again, or those cells would show a path as well. path is a local buffer, another
  // reason not to leave the engine in this mode.
  engine->ciDisplayPath(bFalse, nullptr);
}

void DListArrayView::DrawColumnHeader(Range* header) {
  if (header) ciDrawColumnHeaderContents(nullptr, *header, 0, drawingContext, &model_.columns);
}

void DListArrayView::draw_cell_cb(void* view, void* handle, Range* cell, int index) {
  static_cast<DListArrayView*>(view)->DrawCell(handle, cell, index);
}
// Has the same signature as draw_cell_cb, so either can serve as the cell drawing function: this
// one for rows shown as paths, the other for ordinary rows.
void DListArrayView::draw_path_cell_cb(void* view, void* handle, Range* cell, int index) {
  static_cast<DListArrayView*>(view)->DrawPathCell(handle, cell, index);
}
void DListArrayView::draw_column_header_cb(void* view, void*, Range* header, int) {
  static_cast<DListArrayView*>(view)->DrawColumnHeader(header);
}
void DListArrayView::click_cell_cb(void* view, void* handle, int index, int kind) {
  static_cast<DListArrayView*>(view)->ClickCell(handle, index, kind);
}
void DListArrayView::click_column_cb(void* view, void* handle, int index, int kind) {
  static_cast<DListArrayView*>(view)->ClickColumn(handle, index, kind);
}
