// The find results window.

#include "findresults.h"

#include <cstdio>

#include "arrayview.h"
#include "columnheader.h"
#include "filesystemtree.h"
#include "filterengine.h"
#include "finddialog.h"
#include "guiutil.h"
#include "help.h"
#include "informcodes.h"
#include "layoutwindow.h"
#include "motifapplication.h"
#include "motifdialogboxactionarea.h"
#include "motiflabel.h"
#include "motiflineform.h"
#include "motifmenu.h"
#include "nls.h"
#include "objinformation.h"
#include "soup.h"
#include "toolbar.h"

namespace {

// Message numbers for the texts of this window. The titles, the column heads and the three file
// entries that stay disabled carry their numbers where they are used.
enum : int {
  kMsgClose = 15377,
  kMsgFileMenu = 15200,
  kMsgSelectedMenu = 15237,
  kMsgViewMenu = 15205,
  kMsgFind = 15210,
  kMsgCloseEntry = 15204,
  kMsgInformation = 15211,
  kMsgSelect = 15238,
  kMsgDeselect = 15239,
  kMsgSortName = 15206,
  kMsgSortSize = 15207,
  kMsgSortDate = 15208,
  kMsgLayout = 15236,
  kMsgWindowHelp = 15241,
  kMsgOneFound = 15804,
  kMsgFound = 15805,
  kMsgLayoutFrame = 15808,
  kMsgLayoutTitle = 15809,
};

constexpr char kWindowKey[] = "FindResults";
// Help on this window: its own section.
constexpr char kOwnSection[] = "res3200";

struct Column {
  int msgNo;
  cgColItemType_t type;
  int chars;
};

// Backup and any operation without a case of its own share title 15800. ciSetFilterEngine also
// passes cliBackup when it has no tree, so a window without an engine still gets a title.
int titleOf(int operation) {
  switch (operation) {
    case cliArchive: return 15802;
    case cliArchiveDelete: return 15810;
    case cliRestore: return 15801;
    case cliRetrieve: return 15803;
    default: return 15800;
  }
}

}  // namespace

// The constructor builds an empty window: it takes only the operation from the engine, while tree
// and startNode stay null until ciSetFilterEngine brings the matches.
DFindResults::DFindResults(MotifComponent* parent, MotifApplication* app, DcgFilterEngine* e)
    : DBaseWindow(parent, app, "res3200"), engine(e) {
  sorter.compareByHandle = 1;
  MotifDialogBoxActionArea* buttons = getActionArea();
  buttons->AddButton("res1041", kMsgClose, close_cb, this, 1);
  buttons->setDefaultButton(0);
  buttons->Arrange();

  MotifLineForm* form = getForm();
  // The menu has to exist before the UpdateSortMenu call at the end, which sets the indicators
  // through the sortEntries that createMenu stores.
  createMenu(form);
  toolBar = new ("DFindResults", "DToolBar", "tools") DToolBar(form, this);
  if (toolBar) {
    toolBar->AddButton("tbinfo", "res2700", info_cb, this);
    toolBar->AddButton("tbmagnif", "res2900", find_cb, this);
    toolBar->AddButton("tbsel", "", select_cb, this);
    toolBar->AddButton("tbdesel", "", deselect_cb, this);
    toolBar->Arrange();
  }
  MotifLineForm* statusRow = nullptr;
  form->addRowForm(statusRow, "status");
  if (statusRow) {
    statusRow->addCharSpace(1);
    // The row of m's is only the label's first text; FillListbox replaces it with the number of
    // matches and the start directory.
    status = new ("DFindResults", "MotifLabel", "status") MotifLabel(statusRow, "res2900", "mmmmmmmmmmmmm", 'L');
    if (status) *statusRow += status;
    statusRow->addCharSpace(1);
    statusRow->Arrange(status);
  }
  form->addSeparator('S');
  listView = new ("DFindResults", "DListArrayView", "list") DListArrayView(form, "res3200", app);
  if (listView) {
    *form += listView;
    listView->ciInitialize(this);
    listView->setDrawFunction(DListArrayView::draw_path_cell_cb, listView);
    listView->setClickFunction(DListArrayView::click_cell_cb, listView);
    // The columns are chosen here, once, from the operation of the engine given at creation. A
    // later ciSetFilterEngine changes the title but not the columns, so the window should be
    // reused only for the same operation.
    DcgFileSystemTree* t = e ? e->cgGetBaseTree() : nullptr;
    addColumns(t ? t->cgGetOperationType() : cliBackup);
    listView->ciForceSizeRecalc();
    listView->ciSetModifiedCallback(fileview_modified_cb, this);
  }
  form->Arrange(listView);

  DUnxHelp::InstallHelpCallback(widget);
  // Closing by the window frame takes the same way as the Close button, so the marks are cleared
  // and the window is hidden in both cases.
  setShellDeleteFunction(close_cb, this);
  setShellIcon("magnif");
  // The layout window works on the list's own column list, so it can be made only after addColumns
  // has filled that list. RefreshLayoutCb brings its changes back to the list.
  if (listView)
    layout = new ("DFindResults", "DLayoutWindow", "layout")
        DLayoutWindow(this, app, listView->ciGetColumnList(), kMsgLayoutTitle, kMsgLayoutFrame, bFalse, RefreshLayoutCb,
                      this, "res3440", "res3441");
  UpdateSortMenu();
}

// Builds the menu bar from a table read top down. A row with a pulldown number opens a new
// pull-down and then still adds its own entry to it; a row with message number 0 is a separator.
void DFindResults::createMenu(MotifLineForm* form) {
  menu = new ("DFindResults", "MotifMenu", "menu") MotifMenu(form, "menuBar");
  if (!menu) return;
  *form += menu;
  struct Entry {
    int pulldown;  // a new pull-down before the entry
    int msgNo;     // 0: a separator
    int id;
    const char* name;
  };
  static const Entry entries[] = {
      {kMsgFileMenu, 15201, 0, "res3200"},
      {0, 15202, 1, "res3200"},
      {0, 15203, 2, "res3200"},
      {0, 0, 0, nullptr},
      {0, kMsgFind, FINDRES_FIND, "res1005"},
      {0, 0, 0, nullptr},
      {0, kMsgCloseEntry, FINDRES_CLOSE, "res3200"},
      {kMsgSelectedMenu, kMsgInformation, FINDRES_INFO, "res1022"},
      {0, 0, 0, nullptr},
      {0, kMsgSelect, FINDRES_SELECT, "res1039"},
      {0, kMsgDeselect, FINDRES_DESELECT, "res1040"},
      {kMsgViewMenu, kMsgSortName, FINDRES_SORT_NAME, "res1016"},
      {0, kMsgSortSize, FINDRES_SORT_SIZE, "res1016"},
      {0, kMsgSortDate, FINDRES_SORT_DATE, "res1016"},
      {0, 0, 0, nullptr},
      {0, kMsgLayout, FINDRES_LAYOUT, "res1053"},
  };
  for (const Entry& e : entries) {
    if (e.pulldown) DUnxHelp::InstallDirectHelpCallback(menu->AddMenuPulldown(e.pulldown, kOwnSection));
    if (!e.msgNo) {
      menu->AddSeparator();
      continue;
    }
    MotifMenuEntry* entry = menu->AddMenuEntry(e.msgNo, e.id, nullptr, nullptr, e.name);
    if (!entry) continue;
    DUnxHelp::InstallDirectHelpCallback(entry->widget);
    // The file entries of the selection windows that mean nothing here.
    if (e.msgNo >= 15201 && e.msgNo <= 15203) entry->DisableItem();
    // The three sort ids follow each other in the order name, size, date, so the difference is the
    // index: FINDRES_SORT_DATE is 7, 7 - 5 gives sortEntries[2]. UpdateSortMenu relies on this
    // order.
    if (e.id >= FINDRES_SORT_NAME && e.id <= FINDRES_SORT_DATE) sortEntries[e.id - FINDRES_SORT_NAME] = entry;
  }
  DUnxHelp::CreateHelpMenu(menu, kMsgWindowHelp);
  menu->setCallback(menu_cb, this);
}

void DFindResults::addColumns(int operation) {
  // A missing application or an average width of zero counts as 1, so no column gets the width 0.
  // With an average of 7, the name column of 40 characters becomes 280 wide.
  const int charWidth = application && application->getAverageCharWidth() > 0 ? application->getAverageCharWidth() : 1;
  const Column columns[] = {
      {15101, COL_NAME, 40},     {15106, COL_PATH, 80},     {15102, COL_SIZE, 16},
      {15103, COL_MODIFIED, 20}, {15109, COL_ACCESSED, 20},
  };
  auto addColumn = [&](const Column& c) {
    listView->ciAddColHeader(new ("DFindResults", "DcgColHeadItem", "column") DcgColHeadItem(
        DGuiUtil::ciGetNLSMessage(c.msgNo), static_cast<unsigned>(c.chars * charWidth), SORT_ARROW_DOWN, c.type, 1));
  };
  for (const Column& c : columns) addColumn(c);
  // Only restore and retrieve show a server date. Both use the same column type and differ in the
  // heading, and the column goes before the management class, which is last for every operation.
  if (operation == cliRestore) addColumn({15107, COL_SERVER_DATE, 20});
  if (operation == cliRetrieve) addColumn({15108, COL_SERVER_DATE, 20});
  addColumn({15105, COL_MGMT_CLASS, 12});
}

// The views of the selection window are disconnected here because they outlive neither rule nor
// pointer by themselves: without this step they would keep pointing at the list of a window that
// is gone.
DFindResults::~DFindResults() {
  ciHideWindow();
  delete information;
  delete layout;
  disconnect();
  delete toolBar;
}

DFindResults* DFindResults::ciCreateFindResults(MotifComponent* parent, DBaseWindow* owner, DcgFilterEngine* e) {
  MotifApplication* app = ciSoupApplication();
  if (!parent) parent = app;
  // Without a parent the application object serves as one; with neither, or without an engine, no
  // window is made and the caller gets null.
  if (!parent || !e) return nullptr;
  auto* w = new ("DFindResults::ciCreateFindResults", "DFindResults", "window") DFindResults(parent, app, e);
  if (!w) return nullptr;
  w->ownerWindow = owner;
  w->manageAt(kWindowKey);
  return w;
}

// Undoes ciSetDirListbox on both sides, the tree view and its file list. Setting dirTreeView to
// null makes a second call do nothing.
void DFindResults::disconnect() {
  if (!dirTreeView) return;
  dirTreeView->ciSetConnectedViews(nullptr, nullptr);
  if (DListArrayView* files = dirTreeView->ciGetFileListView()) files->ciSetConnectedViews(nullptr, nullptr);
  dirTreeView = nullptr;
}

// The result list is the centre of the connection: the tree view and its file list each get this
// list, and this list gets both of them. A tree view without a file list is connected alone.
void DFindResults::ciSetDirListbox(DHierArrayView* treeView) {
  dirTreeView = treeView;
  if (!treeView || !listView) return;
  treeView->ciSetConnectedViews(listView, nullptr);
  if (DListArrayView* files = treeView->ciGetFileListView()) {
    files->ciSetConnectedViews(listView, nullptr);
    listView->ciSetConnectedViews(treeView, files);
  } else {
    listView->ciSetConnectedViews(treeView, nullptr);
  }
}

// Starts a new result. The tree and the start node are taken first and the tree is installed in
// the list before FillListbox inserts handles that belong to it. A null engine empties the list.
void DFindResults::ciSetFilterEngine(DcgFilterEngine* e) {
  engine = e;
  tree = e ? e->cgGetBaseTree() : nullptr;
  startNode = e ? e->cgGetStartNode() : nullptr;
  if (listView) listView->ciInstallDataStorage(tree);
  FillListbox();
  setTitel(titleOf(tree ? tree->cgGetOperationType() : cliBackup));
}

void DFindResults::ciListenToInforms(unsigned short code, void*) {
  // The information window is only refreshed while it is shown; a highlight alone neither opens it
  // nor brings it back.
  if (code == INF_ITEM_HIGHLIGHTED && information && information->isManaged()) HandleInfoButton();
}

// Matched files of the node, then of every marked directory below it, in
// tree order; the walk stays inside the start node's subtree.
void DFindResults::addItems(void* node) {
  // A directory's files hang on its pet chain and its subdirectories on its child chain. Only
  // files become rows. An unmarked directory is not entered, so a marked file below it would not
  // be listed: the search has to mark the whole path down to a match.
  for (void* pet = tree->cgGetPet(node); pet; pet = tree->cgGetSibling(pet))
    if (tree->cgIsMatch(pet)) sorter.cgAddNode(pet);
  for (void* child = tree->cgGetChild(node); child; child = tree->cgGetSibling(child))
    if (tree->cgIsMatch(child)) addItems(child);
}

void DFindResults::FillListbox() {
  if (!listView) return;
  listView->ciRemoveAllItems();
  rowCount = 0;
  if (tree && startNode) {
    // The sorter keeps its nodes between calls, so without clearing it a re-sort would list the
    // earlier matches again.
    sorter.clearList();
    addItems(startNode);
    sorter.cgSortCustomList(tree, &sortMode);
    listView->startAdding();
    // Rows are appended in sorted order, and rowCount serves both as the position of the next row
    // and, after the loop, as the total shown in the status line.
    for (void* h = sorter.cgGetNextNode(); h; h = sorter.cgGetNextNode()) listView->InsertRows(1, rowCount++, h, 0, 0);
    listView->endAdding();
  }
  char dir[CG_QUALIFIED_ROOM] = "";
  if (engine) engine->cgGetStartDir(dir, bFalse);
  char text[CG_QUALIFIED_ROOM + 256] = "";
  // The text for one match takes only the directory; the other takes the count and then the
  // directory, and also serves for 0 matches.
  if (rowCount == 1)
    nlsnprintf(text, sizeof text, kMsgOneFound, dir);
  else
    nlsnprintf(text, sizeof text, kMsgFound, static_cast<unsigned>(rowCount), dir);
  if (status) status->setLabel(text);
  listView->Refresh();
}

// The menu has one entry for all dates, so a list sorted by access or server date from its column
// head also marks it. Sorting by a column without a menu entry, such as the path, leaves shown at
// -1 and clears all three indicators.
void DFindResults::UpdateSortMenu() {
  int shown = -1;
  switch (sortMode.field) {
    case SORT_BY_NAME: shown = 0; break;
    case SORT_BY_SIZE: shown = 1; break;
    case SORT_BY_CREATED: case SORT_BY_MODIFIED: case SORT_BY_ACCESSED: case SORT_BY_SERVER_DATE: shown = 2; break;
    default: break;
  }
  for (int i = 0; i < 3; ++i)
    if (sortEntries[i]) sortEntries[i]->EnableIndicator(1, i == shown ? 1 : 0);
}

void DFindResults::sortFromMenu(DSortNodeSortingItem field) {
  if (!listView) return;
  // The menu chooses only the column; the direction is taken over from the list, so a descending
  // list stays descending under the new field.
  sortMode.descending = listView->listLogic().sortMode.descending;
  sortMode.field = field;
  // The list's header shows the same order.
  listView->listLogic().sortMode = sortMode;
  listView->setColumnSortMode();
  listView->RefreshColumn();
  UpdateSortMenu();
  FillListbox();
}

// The counterpart of sortFromMenu: here the user changed the order at the column head, so the sort
// mode is copied from the list to the window before the rows are built again.
void DFindResults::FileviewModified(DArrayView_ModifiedItem kind) {
  switch (kind) {
    case VIEW_SORT_CHANGED:
      if (!listView) return;
      sortMode = listView->listLogic().sortMode;
      UpdateSortMenu();
      FillListbox();
      return;
    case VIEW_SELECTED:
    case VIEW_DESELECTED:
      if (ownerWindow) ownerWindow->ciListenToInforms(INF_SELECTION_CHANGED, this);
      return;
    default: return;
  }
}

// Without a highlighted item an existing information window is shown empty, but none is created
// for it. Otherwise the window is made on first use and later only shown again, and then gets the
// node.
void DFindResults::HandleInfoButton() {
  void* handle = listView ? listView->ciGetHighlightedItem() : nullptr;
  DcgBaseNode* node = handle && tree ? tree->cgGetDataItem(handle) : nullptr;
  if (!node) {
    if (information) {
      information->manage();
      information->ciSetData(nullptr, nullptr, nullptr);
    }
    return;
  }
  if (!information)
    information = DObjInformation::ciCreateObjInformation(this, this, nullptr);
  else
    information->manage();
  if (information) information->ciSetData(node, handle, tree);
}

// Follows the same marked path as addItems and clears files and directories on the way. The marks
// are the guide, so a directory must still carry its mark when its parent's loop reaches it.
void DFindResults::clearMarks(void* node) {
  for (void* pet = tree->cgGetPet(node); pet; pet = tree->cgGetSibling(pet)) tree->cgSetMatch(pet, bFalse);
  for (void* child = tree->cgGetChild(node); child; child = tree->cgGetSibling(child))
    if (tree->cgIsMatch(child)) {
      clearMarks(child);
      tree->cgSetMatch(child, bFalse);
    }
}

void DFindResults::HandleClose() {
  if (tree && startNode) {
    clearMarks(startNode);
    // clearMarks handles only what lies below the node it gets, so the start node's own mark is
    // cleared separately.
    tree->cgSetMatch(startNode, bFalse);
  }
  ciHideWindow();
}

void DFindResults::RefreshAll() {
  if (!listView) return;
  // The sizes are computed again before drawing, because a layout change may have altered the
  // columns that the rows are drawn in.
  listView->ciForceSizeRecalc();
  listView->Refresh();
  listView->RefreshColumn();
}

// Menu, tool bar and the static callbacks meet here. Ids without a case, such as those of the help
// menu, go on to DUnxHelp.
void DFindResults::MenuSelected(int command) {
  switch (command) {
    case FINDRES_FIND:
      if (findDialog) {
        // The dialog opens on the directory of the present result, not on the one last typed into
        // its field.
        findDialog->ciSetStartNode(startNode);
        findDialog->manage();
      }
      return;
    case FINDRES_CLOSE: HandleClose(); return;
    case FINDRES_SORT_NAME: sortFromMenu(SORT_BY_NAME); return;
    case FINDRES_SORT_SIZE: sortFromMenu(SORT_BY_SIZE); return;
    // Sorting by date from the menu means the modification date; the other dates can be chosen
    // only at their column heads.
    case FINDRES_SORT_DATE: sortFromMenu(SORT_BY_MODIFIED); return;
    case FINDRES_INFO: HandleInfoButton(); return;
    case FINDRES_LAYOUT:
      if (layout) layout->Popup();
      return;
    case FINDRES_SELECT:
      if (listView) listView->ciDoSelectFile();
      return;
    case FINDRES_DESELECT:
      if (listView) listView->ciDoDeselectFile();
      return;
    default: DUnxHelp::HandleMenuEntry(this, command, kOwnSection); return;
  }
}

void DFindResults::menu_cb(Widget, void* self, void* id) {
  // The menu passes the address of the entry's id, not the id itself; a null pointer is ignored.
  if (id) static_cast<DFindResults*>(self)->MenuSelected(*static_cast<int*>(id));
}
void DFindResults::close_cb(Widget, void* self, void*) { static_cast<DFindResults*>(self)->HandleClose(); }
void DFindResults::info_cb(Widget, void* self, void*) { static_cast<DFindResults*>(self)->MenuSelected(FINDRES_INFO); }
void DFindResults::find_cb(Widget, void* self, void*) { static_cast<DFindResults*>(self)->MenuSelected(FINDRES_FIND); }
void DFindResults::select_cb(Widget, void* self, void*) { static_cast<DFindResults*>(self)->MenuSelected(FINDRES_SELECT); }
void DFindResults::deselect_cb(Widget, void* self, void*) {
  static_cast<DFindResults*>(self)->MenuSelected(FINDRES_DESELECT);
}
void DFindResults::fileview_modified_cb(void* self, DArrayView_ModifiedItem kind) {
  static_cast<DFindResults*>(self)->FileviewModified(kind);
}
void DFindResults::RefreshLayoutCb(void* self) { static_cast<DFindResults*>(self)->RefreshAll(); }
