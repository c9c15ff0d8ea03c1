// The backup selection window.
#include "backupbytree.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "arrayview.h"
#include "backupoptionsdialog.h"
#include "basecontroller.h"
#include "basedataserver.h"
#include "clientfilesystemtree.h"
#include "columnheader.h"
#include "filterengine.h"
#include "help.h"
#include "informcodes.h"
#include "layoutwindow.h"
#include "listdrawingengines.h"
#include "memalloc.h"
#include "motifapplication.h"
#include "motificonbutton.h"
#include "motiflabel.h"
#include "motiflineform.h"
#include "motifmenu.h"
#include "motifoptionmenu.h"
#include "motifpanedform.h"
#include "nls.h"
#include "soup.h"
#include "statusbar.h"
#include "toolbar.h"
#include "windowmakers.h"

namespace {

// Builds and drives a selection window with a directory tree beside a file list, framed by a menu,
// a tool bar, action buttons and a status row. A profile supplies the names, messages, columns and
// inform codes, so the same code can serve differently equipped windows. Menu, action row and
// views are built first; SetUpViews later attaches a file tree, fills the views and restores the
// stored column layout, which the destructor saves. User actions reach handlers through static
// callbacks and either work on the views or go to the controller as informs. Changes in the views
// come back through FileViewModified, which updates sort marks, object count and buttons.
constexpr char kPulldownName[] = "res30503";

enum : int {
  kMsgObjects = 15786,
  kMsgName = 15101,
  kMsgSize = 15102,
  kMsgModified = 15103,
  kMsgClass = 15105,
  kMsgDirectory = 15106,
  kMsgAccessed = 15109,
};

// CreateMenu reads a row as pulldown title, entry text, id and name. A nonzero first number opens
// a new pulldown, and the row's own entry becomes its first: 15200 opens one that begins with
// 15201. A row without an entry text becomes a separator.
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
    {0, 15236, BBT_MENU_LAYOUT, "res1053"},
};
constexpr int kHelpedMenuWidgets = 20;

// The layout in the preferences store, in average characters. The keys
// "Created" and "Modified" hold the modified and accessed dates.
constexpr DSelectionColumn kColumns[] = {
    {kMsgName, COL_NAME, "BackupWindow.Fileview.Name.Width", 25, nullptr},
    {kMsgSize, COL_SIZE, "BackupWindow.Fileview.Size.Width", 16, "BackupWindow.Fileview.Size.Visible"},
    {kMsgModified, COL_MODIFIED, "BackupWindow.Fileview.Created.Width", 20, "BackupWindow.Fileview.Created.Visible"},
    {kMsgAccessed, COL_ACCESSED, "BackupWindow.Fileview.Modified.Width", 20, "BackupWindow.Fileview.Modified.Visible"},
    {kMsgClass, COL_MGMT_CLASS, "BackupWindow.Fileview.Management.Width", 12,
     "BackupWindow.Fileview.Management.Visible"},
};

// Limits for values read from the preferences store. Column widths are in average characters, not
// pixels; the divider is the scale value of the paned form.
constexpr int kWidthMin = 1, kWidthMax = 99, kDividerDefault = 50, kDividerMin = 0, kDividerMax = 100;

// The result is at least 1, which matters because the destructor divides pixel widths by it.
int charWidthOf(MotifApplication* app) {
  return app && app->getAverageCharWidth() > 0 ? app->getAverageCharWidth() : 1;
}

DcgBaseDataServer* storeOf(MotifApplication* app) {
  return app ? static_cast<DcgBaseDataServer*>(app->getBaseDataServer()) : nullptr;
}

// Accepts null, so callers need not check whether a button could be created.
void sensitivity(MotifComponent* c, bool on) {
  if (!c) return;
  if (on) c->sensitive();
  else c->insensitive();
}

}  // namespace

// The two counts are derived from the tables, so a row added to the menu or the columns is picked
// up without a change here. With editEntries false, CreateMenu disables the three cut, copy and
// paste entries.
const DSelectionWindowProfile kBackupWindowProfile = {
    .windowName = "res20000",
    .windowKey = "BackupWindow",
    .titleMsg = 15287,
    .shellIcon = "bkup",
    .actionName = "res20005",
    .actionIcon = "bkup24",
    .actionMsg = 15282,
    .estimateMsg = 15283,
    .optionsName = "res20004",
    .panesName = "panes",
    .filterName = "res20004",
    .helpSection = "res30007",
    .helpMenuMsg = 15244,
    .layoutTitleMsg = 15605,
    .runInform = INF_BACKUP_RUN,
    .closeInform = INF_BACKUP_CLOSE,
    .typeMenu = true,
    .editEntries = false,
    .ownRow = false,
    .menu = kMenu,
    .menuItems = static_cast<int>(std::size(kMenu)),
    .dirColumn = {kMsgDirectory, COL_NAME, "BackupWindow.Dirview.Directory.Width", 50, nullptr},
    .columns = kColumns,
    .columnCount = static_cast<int>(std::size(kColumns)),
    .dividerKey = "BackupWindow.Doubleview.Divider",
};
const DSelectionMenuItem* const kBackupWindowMenu = kMenu;
const int kBackupWindowMenuItems = static_cast<int>(std::size(kMenu));

// Delegates to the profile constructor, which stops after menu and tool bar, and then adds the
// other parts. The form takes rows in the order of the calls, so the action row has to be built
// before the views.
DBackupByTree::DBackupByTree(MotifComponent* parent, MotifApplication* app)
    : DBackupByTree(parent, app, kBackupWindowProfile) {
  BuildActionRow(app);
  BuildViews();
}

// Keeps the address of the profile, not a copy, and the destructor still reads it. A profile must
// therefore outlive its window, as one with static storage does.
DBackupByTree::DBackupByTree(MotifComponent* parent, MotifApplication* app, const DSelectionWindowProfile& p)
    : DBackupSelectionBase(parent, app, p.windowName), profile(&p), application(app) {
  MotifLineForm* form = getForm();
  CreateMenu(form);
  toolBar = new ("DBackupByTree", "DToolBar", "tool bar") DToolBar(form, this);
  if (toolBar) {
    toolBar->AddButton("tbinfo", "res2700", info_button_cb, this);
    toolBar->AddButton("tbmagnif", "res2900", find_button_cb, this);
    toolBar->AddButton("tbsel", "", select_button_cb, this);
    toolBar->AddButton("tbdesel", "", deselect_button_cb, this);
  }
}

void DBackupByTree::BuildActionRow(MotifApplication* app) {
  const DSelectionWindowProfile& p = *profile;
  MotifLineForm* form = getForm();
  MotifLineForm* actions = nullptr;
  form->addRowForm(actions, "actions");
  if (actions) {
    actions->addCharSpace(0.5f);
    backupButton = new ("DBackupByTree", "MotifIconTextButton", "action") MotifIconTextButton(
        actions, p.actionName, p.actionIcon, DGuiUtil::ciGetNLSMessage(p.actionMsg), app, backup_button_cb, this);
    if (backupButton) *actions += backupButton;
    actions->addCharSpace(0.5f);
    estimateButton = new ("DBackupByTree", "MotifIconTextButton", "estimate") MotifIconTextButton(
        actions, "res20006", "est24", DGuiUtil::ciGetNLSMessage(p.estimateMsg), app, estimate_button_cb, this);
    if (estimateButton) *actions += estimateButton;
    // A profile without an options name gets no options button.
    if (p.optionsName) {
      actions->addCharSpace(0.5f);
      if (auto* optionsButton = new ("DBackupByTree", "MotifIconButton", "options")
              MotifIconButton(actions, p.optionsName, "option24", app, option_button_cb, this))
        *actions += optionsButton;
    }
    if (p.typeMenu) {
      actions->addCharSpace(0.5f);
      typeMenu = new ("DBackupByTree", "MotifOptionMenu", "type") MotifOptionMenu(actions, "res20003", " ");
      if (typeMenu) {
        *actions += typeMenu;
        // The option is set before the callback, so this first setting cannot come back as a
        // choice of the user. The choices themselves are added later by ciInitializeOptions.
        typeMenu->setActualOption(options.backupTypeIndex & 0xff);
        typeMenu->setCallback(option_menu_cb, this);
      }
    }
    actions->addCharSpace(1);
    actions->Arrange(-2);
  }
  // The empty row is left in a member, to be filled by whoever asked for it in the profile.
  if (p.ownRow) form->addRowForm(ownRow, "own row");
}

void DBackupByTree::BuildViews() {
  MotifApplication* app = application;
  MotifLineForm* form = getForm();
  if (toolBar) toolBar->Arrange();
  form->addSeparator('S');

  // Pane 0 takes the tree and pane 1 the file list. Each view is created inside its own pane's
  // form, so a pane that is missing leaves its view null.
  panes = new ("DBackupByTree", "MotifPanedForm", "panes") MotifPanedForm(form, profile->panesName, 'R');
  if (panes) {
    *form += panes;
    if (MotifLineForm* left = panes->getForm(0)) {
      treeView = new ("DBackupByTree", "DHierArrayView", "tree view") DHierArrayView(left, "res20001", app);
      if (treeView) *left += treeView;
      left->Arrange('R', -2);
    }
    if (MotifLineForm* right = panes->getForm(1)) {
      listView = new ("DBackupByTree", "DListArrayView", "list view") DListArrayView(right, "res20002", app);
      if (listView) *right += listView;
      right->Arrange('R', -2);
    }
    // The views need to know each other: a click in the tree fills the list, and a highlight in
    // one clears the highlight in the other. They can be linked only after both have been created.
    if (treeView) treeView->ciSetFileListView(listView);
    if (listView) listView->ciSetDirTreeView(treeView);
  }

  MotifLineForm* status = nullptr;
  form->addRowForm(status, "status");
  if (status) {
    status->addCharSpace(0.6f);
    // The blank is a placeholder until UpdateObjectDisplay sets the count; the status label beside
    // it is filled by ciStatusMessage.
    countLabel = new ("DBackupByTree", "MotifLabel", "count") MotifLabel(status, "count", " ", 'L');
    if (countLabel) *status += countLabel;
    status->addCharSpace(0.6f);
    status->addSeparator('S');
    status->addCharSpace(0.6f);
    statusLabel = new ("DBackupByTree", "MotifLabel", "status") MotifLabel(status, "status", " ", 'L');
    if (statusLabel) *status += statusLabel;
    status->addCharSpace(0.6f);
    status->addSeparator('S');
    filterButton = new ("DBackupByTree", "MotifIconButton", "filter")
        MotifIconButton(status, profile->filterName, "fltoff24", app, filter_status_button_cb, this);
    if (filterButton) *status += filterButton;
    status->Arrange(statusLabel);
  }
  form->Arrange(panes);

  DUnxHelp::InstallHelpCallback(widget);
  setTitel(profile->titleMsg);
  setShellIcon(profile->shellIcon);
  // Closing the window from its frame takes the same path as the menu's close entry.
  setShellDeleteFunction(cancel_button_cb, this);
}

DBackupByTree::~DBackupByTree() {
  DcgBaseDataServer* store = storeOf(application);
  const int charWidth = charWidthOf(application);
  // The layout must be read while the views still exist, so saving comes before everything that is
  // taken down. Without a store nothing is saved.
  if (store) {
    // Columns numbered from the tree view's: widths, then shown flags, then
    // the divider, in the profile's order.
    const DSelectionColumn* keys[BBT_MAX_COLUMNS + 1] = {&profile->dirColumn};
    // Slot 0 belongs to the tree view's column, so file column i has its keys in slot i + 1.
    for (int i = 0; i < profile->columnCount && i < BBT_MAX_COLUMNS; ++i) keys[i + 1] = &profile->columns[i];
    const int count = 1 + std::min(profile->columnCount, static_cast<int>(BBT_MAX_COLUMNS));
    int widths[BBT_MAX_COLUMNS + 1], shown[BBT_MAX_COLUMNS + 1];
    int index = 0;
    for (DArrayView* view : {static_cast<DArrayView*>(treeView), static_cast<DArrayView*>(listView)}) {
      if (!view) continue;
      DcgColumnHeaderList* columns = view->ciGetColumnList();
      columns->cgPrimeIterator();
      // The index runs on from the tree view into the list view. Stopping at count keeps the
      // writes inside the two arrays, which hold BBT_MAX_COLUMNS + 1 values.
      for (DcgColHeadItem* c = columns->cgGetNextColumn(); c && index < count; c = columns->cgGetNextColumn(), ++index) {
        // Back from pixels to characters, the unit SetUpViews reads. The division drops the
        // remainder: at 7 pixels per character, 140 and 143 are both stored as 20.
        widths[index] = static_cast<int>(c->width) / charWidth;
        shown[index] = c->visible ? 1 : 0;
      }
    }
    // Writes no more than the columns actually found, so the stored values of a view that was not
    // built are not replaced by unset ones.
    for (int i = 0; i < index; ++i) store->setInt(keys[i]->widthKey, widths[i]);
    for (int i = 0; i < index; ++i)
      if (keys[i]->shownKey) store->setInt(keys[i]->shownKey, shown[i]);
    if (panes) store->setInt(profile->dividerKey, panes->getScaleValue());
  }
  // The layout window was given the list view, so it goes while that view still exists.
  delete layout;
  layout = nullptr;
  unmanage();
  delete information;
  delete findDialog;
  delete toolBar;
}

DBackupByTree* DBackupByTree::ciCreateBackupByTree(MotifComponent* app, MotifComponent*) {
  // Falls back to the process's application object when no component is passed. A component that
  // is passed must really be a MotifApplication, as the cast below does not check it.
  if (!app) app = ciSoupApplication();
  if (!app) return nullptr;
  auto* application = static_cast<MotifApplication*>(app);
  auto* w = new ("DBackupByTree", "DBackupByTree", "window") DBackupByTree(app, application);
  if (w) w->applicationComponent = app;
  return w;
}

int DBackupByTree::ciDestroyBackupByTree(DBackupSelectionBase* window) {
  // The tree is only forgotten here, not deleted. When window is this very object, no member may
  // be touched after the delete, hence the constant result.
  tree = nullptr;
  delete window;
  return 1;
}

void DBackupByTree::ciListenToInforms(unsigned short code, void* data) {
  switch (code) {
    case INF_ITEM_HIGHLIGHTED:
      // HandleInfoButton would open the information window, so it is called only while that window
      // is up, to make it follow the highlight.
      if (information && information->isManaged()) HandleInfoButton();
      return;
    case INF_SELECTION_CHANGED: SetButtonSensitivity(); return;
    default:
      // Codes not handled above travel on to the controller unchanged; the two above end here.
      if (controller) controller->cgListenToInforms(code, data);
      return;
  }
}

void DBackupByTree::ciInitializeOptions(DcgBaOptions o) {
  options = o;
  // The options are taken over on each call, but the menu is filled once, as a second pass would
  // append the same choices again.
  if (choicesAdded || !typeMenu) return;
  for (int i = 0; i < BA_BACKUP_CHOICES; ++i) {
    const char* text = nlmessage(static_cast<unsigned>(options.backupChoices[i].msgNo));
    // The value i given here is what the menu reports back to OptionMenuChanged, so it must stay
    // the index into backupChoices.
    typeMenu->addOption(text ? text : "", i);
  }
  typeMenu->setActualOption(options.backupTypeIndex & 0xff);
  choicesAdded = 1;
}

void DBackupByTree::ciInitializeWindowItems() { DcgStatusBar::cgCustomMessage(this, STATUS_IDLE, nullptr); }

void DBackupByTree::ciStatusMessage(char* text) {
  if (statusLabel) statusLabel->setLabel(text ? text : "");
  if (application) application->Update(2);
}

void DBackupByTree::ciUpdateFilterStatusButton(int active) {
  // Sets just the icon and the flag; the filter itself is switched off in
  // HandleFilterStatusButton.
  filterActive = active;
  if (filterButton) filterButton->setNormalIcon(active ? "filton24" : "fltoff24");
}

void DBackupByTree::ciInitializeListboxes(DcgClientFileSystemTree* t) { SetUpViews(t); }

// Ties each node type to the object that draws its rows. File spaces are drawn like directories,
// while the machine and the groups use the base engine. Every type gets an engine object of its
// own, even where the class is the same, and one that could not be allocated is left out.
void DBackupByTree::AddDrawingEngines(DcgFileSystemTree* t) {
  struct Engine {
    unsigned char type;
    DListDrawingEngineBase* engine;
  } const engines[] = {
      {NODE_FILESPACE, new ("DBackupByTree", "DListDrawingDirectory", "engine") DListDrawingDirectory},
      {NODE_DIRECTORY, new ("DBackupByTree", "DListDrawingDirectory", "engine") DListDrawingDirectory},
      {NODE_FILE, new ("DBackupByTree", "DListDrawingFile", "engine") DListDrawingFile},
      {NODE_MACHINE, new ("DBackupByTree", "DListDrawingBaseNode", "engine") DListDrawingBaseNode},
      {NODE_LOCAL_GROUP, new ("DBackupByTree", "DListDrawingBaseNode", "engine") DListDrawingBaseNode},
      {NODE_REMOVABLE_GROUP, new ("DBackupByTree", "DListDrawingBaseNode", "engine") DListDrawingBaseNode},
      {NODE_NETWORK_GROUP, new ("DBackupByTree", "DListDrawingBaseNode", "engine") DListDrawingBaseNode},
  };
  for (const Engine& e : engines)
    if (e.engine) t->cgAddDrawingEngine(e.type, e.engine);
}

void DBackupByTree::SetUpViews(DcgFileSystemTree* t) {
  tree = t;
  // Without a tree the window is not shown and the views stay unattached.
  if (!tree) return;
  // Adds one flag and keeps the others that the tree already had.
  tree->cgSetStyleFlags(tree->cgGetStyleFlags() | TREE_STYLE_SUBDIR_TEST);
  tree->cgRegisterCallback(DcgStatusBar::cgLoadTreeCallback, controller);
  // Must precede the filling of the views, because rows are drawn and measured through the engine
  // of their node.
  AddDrawingEngines(tree);
  manageAt(profile->windowKey);

  DcgBaseDataServer* store = storeOf(application);
  // The fallback holds when there is no store or the setting has no key. Otherwise the store gets
  // the fallback together with the permitted range.
  auto read = [store](const char* key, int fallback, int minimum, int maximum) {
    int value = fallback;
    if (store && key) store->getInt(key, &value, fallback, minimum, maximum);
    return value;
  };
  if (!treeView || !listView) return;
  treeView->ciInitialize(this);
  listView->ciInitialize(this);
  if (panes) panes->setScaleValue(read(profile->dividerKey, kDividerDefault, kDividerMin, kDividerMax));
  // Both views get the tree before any row is made, since the rows hold handles that mean
  // something only together with it.
  treeView->ciInstallDataStorage(tree);
  listView->ciInstallDataStorage(tree);
  treeView->ciFillListFromTree();
  treeView->setDrawFunction(DHierArrayView::draw_cell_cb, treeView);
  treeView->setClickFunction(DHierArrayView::click_cell_cb, treeView);
  listView->setDrawFunction(DListArrayView::draw_cell_cb, listView);
  listView->setClickFunction(DListArrayView::click_cell_cb, listView);

  const unsigned charWidth = static_cast<unsigned>(charWidthOf(application));
  // Turns a column description into a header item. The title is cut to the room of the item, and
  // the stored width is scaled to pixels: 25 characters at 7 pixels give 175. A column without a
  // visibility key keeps the setting it was created with.
  auto header = [&](const DSelectionColumn& c) -> DcgColHeadItem* {
    char title[DcgColHeadItem::kTitleRoom];
    std::snprintf(title, sizeof title, "%s", DGuiUtil::ciGetNLSMessage(c.title));
    int width = read(c.widthKey, c.defaultWidth, kWidthMin, kWidthMax);
    auto* item = new ("DBackupByTree", "DcgColHeadItem", "column")
        DcgColHeadItem(title, static_cast<unsigned>(width) * charWidth, SORT_ARROW_DOWN, c.type, 1);
    if (item && c.shownKey) item->visible = read(c.shownKey, 1, 0, 1) != 0 ? 1 : 0;
    return item;
  };
  // Added in the profile's order, on which the destructor relies when it matches columns to keys.
  // The fixed cell width is the sum of the visible columns, so it is computed after they are in.
  for (int i = 0; i < profile->columnCount; ++i)
    if (DcgColHeadItem* item = header(profile->columns[i])) listView->ciAddColHeader(item);
  listView->ciForceSizeRecalc();
  if (DcgColHeadItem* item = header(profile->dirColumn)) treeView->ciAddColHeader(item);
  treeView->ciForceSizeRecalc();

  filterActive = 0;
  // The callbacks that report view changes are installed further down, so the first state of menu,
  // count and filter icon has to be set by hand.
  UpdateSortMenu();
  UpdateObjectDisplay();
  UpdateFilterButtonStatus();
  listView->ciSetModifiedCallback(fileview_modified_cb, this);
  treeView->ciSetModifiedCallback(fileview_modified_cb, this);
  // A repeated call replaces the former layout window; on the first call the pointer is null and
  // the delete does nothing.
  delete layout;
  layout = new ("DBackupByTree", "DLayoutWindow", "layout") DLayoutWindow(this, application, nullptr, listView);
  if (layout) layout->setTitel(profile->layoutTitleMsg);
  SetButtonSensitivity();
}

void DBackupByTree::CreateMenu(MotifLineForm* form) {
  menu = new ("DBackupByTree::CreateMenu", "MotifMenu", "menu bar") MotifMenu(form, "menuBar");
  if (!menu) return;
  *form += menu;
  for (int i = 0; i < profile->menuItems; ++i) {
    const DSelectionMenuItem& item = profile->menu[i];
    // The pulldown is opened before the row's own entry is added, so that the entry lands in the
    // new menu and not in the one before.
    if (item.pulldown) DUnxHelp::InstallDirectHelpCallback(menu->AddMenuPulldown(item.pulldown, kPulldownName));
    if (!item.msgNo) {
      menu->AddSeparator();
      continue;
    }
    MotifMenuEntry* e = menu->AddMenuEntry(item.msgNo, item.id, nullptr, nullptr, item.name);
    if (!e) continue;
    // The ids come from a profile's table, so they are checked against the array before being used
    // as an index.
    if (item.id >= 0 && item.id < BBT_MENU_IDS) menuEntries[item.id] = e;
    // The edit entries carry the lowest ids, which is why one comparison covers the three of them.
    if (item.id <= BBT_MENU_FILE_2 && !profile->editEntries) e->DisableItem();
    // The three sort ids must stay consecutive and in the order name, size, date: their distance
    // from the first is the index that UpdateSortMenu uses.
    if (item.id >= BBT_MENU_SORT_NAME && item.id <= BBT_MENU_SORT_DATE) {
      e->EnableIndicator(1);
      sortEntries[item.id - BBT_MENU_SORT_NAME] = e;
    }
  }
  DUnxHelp::CreateHelpMenu(menu, profile->helpMenuMsg);
  menu->setCallback(menu_cb, this);
  // The number is an upper limit; positions without a widget return null and are passed over.
  for (int i = 0; i < kHelpedMenuWidgets; ++i)
    if (Widget w = menu->getWidget(i)) DUnxHelp::InstallDirectHelpCallback(w);
}

void DBackupByTree::MenuSelected(int id) {
  switch (id) {
    case BBT_MENU_FIND: HandleFindButton(); return;
    case BBT_MENU_CLOSE: HandleCancelButton(); return;
    case BBT_MENU_INFORMATION: HandleInfoButton(); return;
    case BBT_MENU_SORT_NAME: SortFiles(SORT_BY_NAME); return;
    case BBT_MENU_SORT_SIZE: SortFiles(SORT_BY_SIZE); return;
    case BBT_MENU_SORT_DATE: SortFiles(SORT_BY_MODIFIED); return;
    case BBT_MENU_EXPAND:
    case BBT_MENU_EXPAND_ALL:
      if (treeView) treeView->ciDoExpandHighlighted(id == BBT_MENU_EXPAND_ALL ? 1 : 0);
      return;
    case BBT_MENU_COLLAPSE:
    case BBT_MENU_COLLAPSE_ALL:
      if (treeView) treeView->ciDoCollapseHighlighted(id == BBT_MENU_COLLAPSE_ALL ? 1 : 0);
      return;
    case BBT_MENU_LAYOUT:
      if (layout) layout->Popup();
      return;
    // Reuses the tool bar's callback, which looks at neither the widget nor the last argument, so
    // null will do for both.
    case BBT_MENU_SELECT: select_button_cb(nullptr, this, nullptr); return;
    case BBT_MENU_DESELECT: deselect_button_cb(nullptr, this, nullptr); return;
    // Disabled unless the profile lets them work on the text fields.
    case BBT_MENU_FILE_0: DoCut(); return;
    case BBT_MENU_FILE_1: DoCopy(); return;
    case BBT_MENU_FILE_2: DoPaste(); return;
    // Ids not listed above are taken for entries of the help menu, which CreateHelpMenu added to
    // the same menu bar.
    default: DUnxHelp::HandleMenuEntry(this, id, profile->helpSection); return;
  }
}

void DBackupByTree::SortFiles(DSortNodeSortingItem field) {
  if (!listView) return;
  listView->ciSortItems(field);
  // The marks are read back from the list view instead of being set from the field, so they follow
  // what the view really sorts by.
  UpdateSortMenu();
}

void DBackupByTree::UpdateSortMenu() {
  if (!listView) return;
  DSortNodeSortingItem field = listView->ciGetSortState();
  // The menu has a single date entry for three date fields: sorting by the accessed date gives
  // false, false, true and marks the third entry.
  const bool matches[3] = {field == SORT_BY_NAME, field == SORT_BY_SIZE,
                           field == SORT_BY_CREATED || field == SORT_BY_MODIFIED || field == SORT_BY_ACCESSED};
  for (int i = 0; i < 3; ++i)
    if (sortEntries[i]) sortEntries[i]->EnableIndicator(matches[i] ? 1 : 0, matches[i] ? 1 : 0);
}

void DBackupByTree::UpdateObjectDisplay() {
  if (!countLabel || !listView) return;
  char text[256];
  // Twelve rows give "12 " followed by the message text; a longer result is cut to 255 characters.
  std::snprintf(text, sizeof text, "%d %s", listView->getNumberOfCells(), DGuiUtil::ciGetNLSMessage(kMsgObjects));
  countLabel->setLabel(text);
}

void DBackupByTree::UpdateFilterButtonStatus() { ciUpdateFilterStatusButton(filterActive); }

void DBackupByTree::SetButtonSensitivity() {
  // The root's state stands for the whole tree, so the buttons depend on a mark further down
  // showing up there. Any state but zqSelNone enables them; without a tree or a root both are
  // disabled.
  bool marked = tree && tree->cgGetRoot() && tree->cgGetSelectionState(tree->cgGetRoot()) != zqSelNone;
  sensitivity(backupButton, marked);
  sensitivity(estimateButton, marked);
}

void DBackupByTree::FileViewModified(DArrayView_ModifiedItem kind) {
  switch (kind) {
    case VIEW_SORT_CHANGED: UpdateSortMenu(); return;
    case VIEW_SELECTED:
    // Taking one mark away may leave others, so a deselection checks the root again instead of
    // just disabling the buttons.
    case VIEW_DESELECTED: SetButtonSensitivity(); return;
    case VIEW_FILLED: UpdateObjectDisplay(); return;
    default: return;
  }
}

void DBackupByTree::HandleBackupButton() {
  if (controller) controller->cgListenToInforms(profile->runInform, this);
  // The controller closes this window only from a timer, never inside the
  // call above.
  if (tree) SetButtonSensitivity();
}

void DBackupByTree::HandleCancelButton() {
  // The window does not delete itself: it reports the wish to close, and the controller decides
  // what follows.
  if (controller) controller->cgListenToInforms(profile->closeInform, this);
}

void DBackupByTree::HandleEstimateButton() {
  if (controller) controller->cgListenToInforms(INF_ESTIMATE, this);
}

void DBackupByTree::HandleBackupOptionsButton() {
  // The dialog edits a copy. A nonzero result leaves the window's options as they were; otherwise
  // three values are copied back, while the lock mask only goes in.
  DciBackupOptionsDialogData data{options.lockMask, options.compression, options.compressAlways,
                                  options.memoryEfficient};
  if (DBackupOptionsDialog::ciDoBackupOptions(&data, this) != 0) return;
  options.compression = data.compression;
  options.compressAlways = data.compressAlways;
  options.memoryEfficient = data.memoryEfficient;
}

void DBackupByTree::OptionMenuChanged() {
  if (!typeMenu) return;
  char text[256];
  int value = 0;
  typeMenu->getActualOption(text, sizeof text, &value);
  // Replaces the low byte and keeps the bits above it: 0x0302 with a choice of 1 becomes 0x0301.
  options.backupTypeIndex = (options.backupTypeIndex & ~0xff) | (value & 0xff);
}

void DBackupByTree::HandleInfoButton() {
  // The tree view is asked first, and the list view only when no tree row is highlighted. Node and
  // handle must come from the same view.
  DcgBaseNode* node = treeView ? treeView->ciGetHighlightedData() : nullptr;
  void* handle = treeView ? treeView->ciGetHighlightedItem() : nullptr;
  if (!node && listView) {
    node = listView->ciGetHighlightedData();
    handle = listView->ciGetHighlightedItem();
  }
  if (node) {
    // The information window is made on first use and then reused, so a later call just shows it
    // with new data.
    if (information) information->manage();
    else information = cgWinObjInformation(this, this, nullptr);
    if (information) cgWinObjInformationSetData(information, node, handle, tree);
  } else if (information) {
    // With nothing highlighted an existing window is shown emptied, so it does not go on
    // describing an earlier node. If there is none yet, none is made.
    information->manage();
    cgWinObjInformationSetData(information, nullptr, nullptr, nullptr);
  }
}

void DBackupByTree::HandleFindButton() {
  void* start = nullptr;
  int row = treeView ? treeView->getFirstHighlight(&start) : -1;
  // The engine is fetched from the tree on first need and kept. The find dialog receives it on
  // creation, so it has to be known before that.
  if (!filterEngine && tree) filterEngine = tree->cgGetFilterEngine();
  if (findDialog) findDialog->manage();
  else findDialog = cgWinFindDialog(this, this, filterEngine);
  if (!findDialog) return;
  // With no row highlighted the search starts from the tree view's last node and row 0. With row 4
  // highlighted it gets 4 and that row's own data, which getFirstHighlight stored in start.
  if (row < 0) start = treeView ? treeView->ciGetLastNode() : nullptr;
  cgWinFindDialogStart(findDialog, treeView, row < 0 ? 0u : static_cast<unsigned>(row), start);
}

void DBackupByTree::HandleFilterStatusButton() {
  // The button has two roles: without an active filter it opens the find dialog, with one it
  // switches the filter off.
  if (!filterActive) {
    HandleFindButton();
    return;
  }
  if (!filterEngine && tree) filterEngine = tree->cgGetFilterEngine();
  // The engine is reset before the list view, so that the view does not meet the old filter when
  // it is reset in turn.
  if (filterEngine) filterEngine->cgReset();
  if (listView) listView->Reset();
  filterActive = 0;
  ciUpdateFilterStatusButton(0);
}

void DBackupByTree::backup_button_cb(Widget, void* self, void*) { static_cast<DBackupByTree*>(self)->HandleBackupButton(); }
void DBackupByTree::estimate_button_cb(Widget, void* self, void*) {
  static_cast<DBackupByTree*>(self)->HandleEstimateButton();
}
void DBackupByTree::option_button_cb(Widget, void* self, void*) {
  static_cast<DBackupByTree*>(self)->HandleBackupOptionsButton();
}
void DBackupByTree::option_menu_cb(Widget, void* self, void*) { static_cast<DBackupByTree*>(self)->OptionMenuChanged(); }
void DBackupByTree::info_button_cb(Widget, void* self, void*) { static_cast<DBackupByTree*>(self)->HandleInfoButton(); }
void DBackupByTree::find_button_cb(Widget, void* self, void*) { static_cast<DBackupByTree*>(self)->HandleFindButton(); }
void DBackupByTree::select_button_cb(Widget, void* self, void*) {
  auto* w = static_cast<DBackupByTree*>(self);
  // Both views are asked because the highlighted rows may stand in either of them.
  if (w->treeView) w->treeView->ciDoSelectFile();
  if (w->listView) w->listView->ciDoSelectFile();
}
void DBackupByTree::deselect_button_cb(Widget, void* self, void*) {
  auto* w = static_cast<DBackupByTree*>(self);
  if (w->treeView) w->treeView->ciDoDeselectFile();
  if (w->listView) w->listView->ciDoDeselectFile();
}
void DBackupByTree::filter_status_button_cb(Widget, void* self, void*) {
  static_cast<DBackupByTree*>(self)->HandleFilterStatusButton();
}
void DBackupByTree::cancel_button_cb(Widget, void* self, void*) { static_cast<DBackupByTree*>(self)->HandleCancelButton(); }
void DBackupByTree::menu_cb(Widget, void* self, void* id) {
  // The menu hands over a pointer to the id, not the id itself, so null has to be ruled out before
  // it is read.
  if (id) static_cast<DBackupByTree*>(self)->MenuSelected(*static_cast<int*>(id));
}
void DBackupByTree::fileview_modified_cb(void* self, DArrayView_ModifiedItem kind) {
  static_cast<DBackupByTree*>(self)->FileViewModified(kind);
}
