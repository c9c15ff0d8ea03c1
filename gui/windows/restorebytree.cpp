// The restore selection window.
#include "restorebytree.h"

#include <iterator>

#include "arrayview.h"
#include "basecontroller.h"
#include "datetime.h"
#include "guiutil.h"
#include "informcodes.h"
#include "listdrawingengines.h"
#include "memalloc.h"
#include "messagebox.h"
#include "motifapplication.h"
#include "motificonbutton.h"
#include "motiflabel.h"
#include "motiflineform.h"
#include "motifmenu.h"
#include "pitrestore.h"
#include "restoptions.h"
#include "restoreoptionsdialog.h"
#include "serverfilesystemtree.h"
#include "soup.h"
#include "statusbar.h"
#include "toolbar.h"
#include "windowmakers.h"

namespace {

enum : int {
  kMsgTitle = 15490,
  kMsgRestore = 15491,
  kMsgEstimate = 15492,
  kMsgPointInTime = 15497,
  kMsgWindowHelp = 15246,
  kMsgLayoutTitle = 15606,
  kMsgRebuild = 5156,
  kMsgName = 15101,
  kMsgSize = 15102,
  kMsgModified = 15103,
  kMsgClass = 15105,
  kMsgDirectory = 15106,
  kMsgBackedUp = 15107,
  kMsgAccessed = 15109,
};

// The third field is the id that MenuSelected gets. This class answers BBT_MENU_CLOSE and
// RBT_MENU_ACTIVE itself and leaves the rest to DBackupByTree. The constructor also picks the
// RBT_MENU_ACTIVE entry out of menuEntries, to keep its mark in step with showInactive.
constexpr DSelectionMenuItem kMenu[] = {
    {15200, 15201, BBT_MENU_FILE_0, nullptr},
    {0, 15202, BBT_MENU_FILE_1, nullptr},
    {0, 15203, BBT_MENU_FILE_2, nullptr},
    {0, 0, 0, nullptr},
    {0, 15210, BBT_MENU_FIND, "res1005"},
    {0, 0, 0, nullptr},
    {0, 15204, BBT_MENU_CLOSE, nullptr},
    {15237, 15211, BBT_MENU_INFORMATION, "res1022"},
    {0, 0, 0, nullptr},
    {0, 15238, BBT_MENU_SELECT, "res1039"},
    {0, 15239, BBT_MENU_DESELECT, "res1040"},
    {0, 0, 0, nullptr},
    {0, 15212, BBT_MENU_EXPAND, "res1023"},
    {0, 15213, BBT_MENU_EXPAND_ALL, "res1024"},
    {0, 15214, BBT_MENU_COLLAPSE, "res1025"},
    {0, 15215, BBT_MENU_COLLAPSE_ALL, "res1026"},
    {15205, 15206, BBT_MENU_SORT_NAME, "res1016"},
    {0, 15207, BBT_MENU_SORT_SIZE, "res1016"},
    {0, 15208, BBT_MENU_SORT_DATE, "res1016"},
    {0, 0, 0, nullptr},
    {0, 15209, RBT_MENU_ACTIVE, "res1020"},
    {0, 0, 0, nullptr},
    {0, 15236, BBT_MENU_LAYOUT, "res1053"},
};

constexpr DSelectionColumn kColumns[] = {
    {kMsgName, COL_NAME, "RestoreWindow.Fileview.Name.Width", 25, nullptr},
    {kMsgSize, COL_SIZE, "RestoreWindow.Fileview.Size.Width", 16, "RestoreWindow.Fileview.Size.Visible"},
    {kMsgModified, COL_MODIFIED, "RestoreWindow.Fileview.Modified.Width", 20, "RestoreWindow.Fileview.Modified.Visible"},
    {kMsgAccessed, COL_ACCESSED, "RestoreWindow.Fileview.Accessed.Width", 20, "RestoreWindow.Fileview.Accessed.Visible"},
    {kMsgBackedUp, COL_SERVER_DATE, "RestoreWindow.Fileview.Backedup.Width", 20,
     "RestoreWindow.Fileview.Backedup.Visible"},
    {kMsgClass, COL_MGMT_CLASS, "RestoreWindow.Fileview.Management.Width", 12,
     "RestoreWindow.Fileview.Management.Visible"},
};

// The action row is the window's own, so the profile names no action row.
constexpr DSelectionWindowProfile kRestoreProfile = {
    .windowName = "res21000",
    .windowKey = "RestoreWindow",
    .titleMsg = kMsgTitle,
    .shellIcon = "rest",
    .actionName = nullptr,
    .actionIcon = nullptr,
    .actionMsg = 0,
    .estimateMsg = 0,
    .optionsName = nullptr,
    .panesName = "res20002",
    .filterName = "res22004",
    .helpSection = "res30009",
    .helpMenuMsg = kMsgWindowHelp,
    .layoutTitleMsg = kMsgLayoutTitle,
    .runInform = INF_PERFORM,
    .closeInform = INF_CLOSE,
    .typeMenu = false,
    .editEntries = true,
    .ownRow = false,
    .menu = kMenu,
    .menuItems = static_cast<int>(std::size(kMenu)),
    .dirColumn = {kMsgDirectory, COL_NAME, "RestoreWindow.Dirview.Directory.Width", 50, nullptr},
    .columns = kColumns,
    .columnCount = static_cast<int>(std::size(kColumns)),
    .dividerKey = "RestoreWindow.Doubleview.Divider",
};

// Without a controller the inform is dropped, so the handlers need no check of their own. The
// controller's reply is not used.
void send(DcgBaseController* c, unsigned short code, void* data) {
  if (c) c->cgListenToInforms(code, data);
}

}  // namespace

DRestoreByTree::DRestoreByTree(MotifComponent* parent, MotifApplication* app)
    : DBackupByTree(parent, app, kRestoreProfile) {
  if (toolBar) activeButton = toolBar->AddButton("tbactiv", "", active_button_cb, this);
  MotifLineForm* actions = nullptr;
  getForm()->addRowForm(actions, "actions");
  if (actions) {
    actions->addCharSpace(0.5f);
    restoreButton = new ("DRestoreByTree", "MotifIconTextButton", "restore") MotifIconTextButton(
        actions, "res21002", "rest24", DGuiUtil::ciGetNLSMessage(kMsgRestore), app, restore_button_cb, this);
    if (restoreButton) *actions += restoreButton;
    // The base window's sensitivity rule follows its action button.
    backupButton = restoreButton;
    actions->addCharSpace(0.5f);
    estimateButton = new ("DRestoreByTree", "MotifIconTextButton", "estimate") MotifIconTextButton(
        actions, "res20006", "est24", DGuiUtil::ciGetNLSMessage(kMsgEstimate), app, estimate_button_cb, this);
    if (estimateButton) *actions += estimateButton;
    actions->addCharSpace(0.5f);
    if (auto* options = new ("DRestoreByTree", "MotifIconButton", "options")
            MotifIconButton(actions, "res21001", "option24", app, options_button_cb, this))
      *actions += options;
    actions->addCharSpace(0.5f);
    pitButton = new ("DRestoreByTree", "MotifIconTextButton", "point in time") MotifIconTextButton(
        actions, "res21001", "point24", DGuiUtil::ciGetNLSMessage(kMsgPointInTime), app, pit_button_cb, this);
    if (pitButton) *actions += pitButton;
    // The text is a sample that ciSetPitFields replaces with the date in force or a blank.
    pitLabel = new ("DRestoreByTree", "MotifLabel", "point in time") MotifLabel(actions, "pit", "12/12/1997 01:01", 'L');
    if (pitLabel) *actions += pitLabel;
    actions->Arrange(-2);
  }
  activeEntry = menuEntries[RBT_MENU_ACTIVE];
  BuildViews();
}

// Falls back to the application object when app is null, and returns null when there is none. The
// cast is unchecked, so a component passed as app has to be a MotifApplication. The second
// component is ignored.
DRestoreByTree* DRestoreByTree::ciCreateRestoreByTree(MotifComponent* app, MotifComponent*) {
  if (!app) app = ciSoupApplication();
  if (!app) return nullptr;
  auto* w = new ("DRestoreByTree", "DRestoreByTree", "window") DRestoreByTree(app, static_cast<MotifApplication*>(app));
  if (w) w->applicationComponent = app;
  return w;
}

int DRestoreByTree::ciDestroyRestoreByTree(DRestoreByTree* window) {
  delete window;
  return 1;
}

// Keeps the two pointers, not copies: the date and the flag must outlive their use here, since
// ciSetPitFields and HandlePitRestoreButton read them again later. Either may be null, which shows
// a blank label and makes the button's handler do nothing.
void DRestoreByTree::ciInitializeWindowItems(DcgDateTime* date, zqBool_t* pointInTime, zqBool_t allowed) {
  pitDate = date;
  pitInForce = pointInTime;
  pitAllowed = allowed;
  ciSetPitFields();
}

void DRestoreByTree::ciSetPitFields() {
  const char* text = pitInForce && *pitInForce == 1 && pitDate ? pitDate->cgGetDateTimeString() : nullptr;
  if (pitLabel) pitLabel->setLabel(text ? text : " ");
  if (!pitAllowed) DGuiUtil::ciDisEnableButton(pitButton, 0);
}

// Makes a fresh engine for each of four node types and registers it with the tree given, so a
// rebuilt tree needs this call again before its rows are drawn.
void DRestoreByTree::AddDrawingEngines(DcgFileSystemTree* t) {
  struct Engine {
    unsigned char type;
    DListDrawingEngineBase* engine;
  } const engines[] = {
      {NODE_FILESPACE, new ("DRestoreByTree", "DListDrawingVolume", "engine") DListDrawingVolume},
      {NODE_DIRECTORY, new ("DRestoreByTree", "DListDrawingDirectory", "engine") DListDrawingDirectory},
      {NODE_FILE, new ("DRestoreByTree", "DListDrawingFile", "engine") DListDrawingFile},
      {NODE_MACHINE, new ("DRestoreByTree", "DListDrawingBaseNode", "engine") DListDrawingBaseNode},
  };
  for (const Engine& e : engines)
    if (e.engine) t->cgAddDrawingEngine(e.type, e.engine);
}

// With reload not bTrue, SetUpViews attaches the tree and the method ends early. With bTrue the
// same views are emptied, pointed at the new tree and filled again.
void DRestoreByTree::ciInitializeListboxes(DcgServerFileSystemTree* t, zqBool_t reload) {
  serverTree = t;
  if (reload != bTrue) {
    SetUpViews(t);
    UpdateActiveMenu();
    if (listView) listView->ciEnableActiveSymbol(showInactive);
    if (treeView) treeView->ciEnableActiveSymbol(showInactive);
    ciSetPitFields();
    SetButtonSensitivity();
    return;
  }
  // A rebuilt tree: only the rows change; the columns, the layout dialog,
  // the sort and a filter's mark stay as they are.
  if (listView) listView->ciRemoveAllItems();
  if (treeView) treeView->ciRemoveAllItems();
  // Set even when t is null: the views then stay empty and this member no longer points to the
  // previous tree.
  tree = t;
  if (!t || !treeView || !listView) return;
  t->cgSetStyleFlags(t->cgGetStyleFlags() | TREE_STYLE_SUBDIR_TEST);
  t->cgRegisterCallback(DcgStatusBar::cgLoadTreeCallback, controller);
  AddDrawingEngines(t);
  // Order matters: a view is initialized, then given its storage, and only then is the tree view
  // asked to fill itself from it. The refreshes come after the active marks are set, so that they
  // show them.
  treeView->ciInitialize(this);
  treeView->ciInstallDataStorage(t);
  listView->ciInitialize(this);
  listView->ciInstallDataStorage(t);
  treeView->ciFillListFromTree();
  listView->ciEnableActiveSymbol(showInactive);
  treeView->ciEnableActiveSymbol(showInactive);
  listView->Refresh();
  treeView->Refresh();
  ciSetPitFields();
  if (void* root = t->cgGetRoot()) treeView->ciUpdateStatusBar(root);
  UpdateObjectDisplay();
  UpdateFilterButtonStatus();
  SetButtonSensitivity();
}

void DRestoreByTree::ciClearListboxes() {
  if (listView) listView->ciRemoveAllItems();
  if (treeView) treeView->ciRemoveAllItems();
  // Clears both pointers and then gives the views a null storage, so that they are detached from
  // the old tree before a new one comes through ciInitializeListboxes.
  tree = nullptr;
  serverTree = nullptr;
  if (treeView) {
    treeView->ciInitialize(this);
    treeView->ciInstallDataStorage(nullptr);
  }
  if (listView) {
    listView->ciInitialize(this);
    listView->ciInstallDataStorage(nullptr);
  }
}

// The menu mark and the tool button's icon show the same flag: showInactive 1 gives a set mark and
// tbinact, another value a clear mark and tbactiv. Call it after a change of the flag, as neither
// follows by itself.
void DRestoreByTree::UpdateActiveMenu() {
  if (activeEntry) {
    activeEntry->EnableIndicator(1, 1);
    activeEntry->setIndicatorState(showInactive == 1 ? 1 : 0);
  }
  if (activeButton) activeButton->setNormalIcon(showInactive == 1 ? "tbinact" : "tbactiv");
}

void DRestoreByTree::UpdateSortMenu() {
  if (!listView) return;
  DSortNodeSortingItem field = listView->ciGetSortState();
  // Three menu entries cover six sort fields, as four kinds of date share the last one. For
  // SORT_BY_ACCESSED, matches is false, false, true; a field outside the six clears all three
  // marks.
  const bool matches[3] = {field == SORT_BY_NAME, field == SORT_BY_SIZE,
                           field == SORT_BY_CREATED || field == SORT_BY_MODIFIED || field == SORT_BY_ACCESSED ||
                               field == SORT_BY_SERVER_DATE};
  for (int i = 0; i < 3; ++i)
    if (sortEntries[i]) sortEntries[i]->EnableIndicator(matches[i] ? 1 : 0, matches[i] ? 1 : 0);
}

// With toggle set the flag is flipped and value is ignored; otherwise value is taken over, and
// nothing is asked when it is already in force.
void DRestoreByTree::HandleActiveInactive(zqBool_t toggle, zqBool_t value) {
  const int before = showInactive;
  if (toggle) {
    showInactive = showInactive == 1 ? 0 : 1;
  } else {
    if (value == showInactive) return;
    showInactive = value;
  }
  // The flag is changed before the question, so the controller can read the new value when it gets
  // the inform with this window. An answer of 0 puts the old value back: from 0, a toggle gives 1,
  // and a refusal returns it to 0 with no inform sent.
  if (msgAlertBoxNLS(kMsgRebuild, MSG_STYLE_QUESTION, nullptr) != 0) send(controller, INF_ACTIVE_INACTIVE, this);
  else showInactive = before;
  UpdateActiveMenu();
}

void DRestoreByTree::HandlePitRestoreButton() {
  if (!pitDate || !pitInForce) return;
  // A reply other than 0 ends here, with the label unchanged and no inform sent. After 0 the label
  // is renewed first and then the controller is told.
  if (DPitRestore::ciDoPitRestore(pitDate, *pitInForce, this) != 0) return;
  ciSetPitFields();
  send(controller, INF_POINT_IN_TIME, nullptr);
}

void DRestoreByTree::HandleRestoreOptionsButton() {
  if (!restOptions) return;
  // The dialog edits a copy, which replaces the options only on a reply of 0, so a cancelled
  // dialog changes nothing.
  DcgRestOptions copy = *restOptions;
  if (DRestoreOptionsDialog::ciDoRestoreOptions(&copy, this) == 0) *restOptions = copy;
}

// These three handlers only send an inform with this window as its data; the work is left to the
// controller. Perform and close use the codes the profile also names.
void DRestoreByTree::HandleRestoreButton() { send(controller, INF_PERFORM, this); }
void DRestoreByTree::HandleRestoreEstimateButton() { send(controller, INF_ESTIMATE, this); }
void DRestoreByTree::HandleRestoreCancelButton() { send(controller, INF_CLOSE, this); }

void DRestoreByTree::HandleInfoButton() {
  DcgBaseNode* node = treeView ? treeView->ciGetHighlightedData() : nullptr;
  void* handle = treeView ? treeView->ciGetHighlightedItem() : nullptr;
  // The tree's highlight wins; the list is asked only when the tree has none. Node and handle are
  // replaced together, so both come from the same view.
  if (!node && listView) {
    node = listView->ciGetHighlightedData();
    handle = listView->ciGetHighlightedItem();
  }
  if (node) {
    // An information window that exists is shown again, otherwise one is made. The pointer can
    // still be null after that, hence the second test.
    if (information) information->manage();
    else information = cgWinObjInformation(this, this, tree);
    if (information) cgWinObjInformationSetData(information, node, handle, tree);
  } else if (information) {
    // With nothing highlighted, an existing information window is shown emptied, but none is made
    // just for that.
    information->manage();
    cgWinObjInformationSetData(information, nullptr, nullptr, nullptr);
  }
}

void DRestoreByTree::MenuSelected(int id) {
  switch (id) {
    case BBT_MENU_CLOSE: HandleRestoreCancelButton(); return;
    case RBT_MENU_ACTIVE: HandleActiveInactive(bTrue, bFalse); return;
    default: DBackupByTree::MenuSelected(id); return;
  }
}

void DRestoreByTree::restore_button_cb(Widget, void* self, void*) {
  static_cast<DRestoreByTree*>(self)->HandleRestoreButton();
}
void DRestoreByTree::options_button_cb(Widget, void* self, void*) {
  static_cast<DRestoreByTree*>(self)->HandleRestoreOptionsButton();
}
void DRestoreByTree::pit_button_cb(Widget, void* self, void*) {
  static_cast<DRestoreByTree*>(self)->HandlePitRestoreButton();
}
// The tool button takes the same path as the RBT_MENU_ACTIVE menu entry, question included.
void DRestoreByTree::active_button_cb(Widget, void* self, void*) {
  static_cast<DRestoreByTree*>(self)->HandleActiveInactive(bTrue, bFalse);
}
