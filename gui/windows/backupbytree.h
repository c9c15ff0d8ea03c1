// The backup selection window: the local file tree as a directory tree on
// the left and the opened directory's files on the right, marked for the
// backup by their selection symbols; above them the menu bar, the tool bar
// and the row of the backup, estimate and options buttons with the backup
// type menu; below them the object count, the status text and the filter
// indicator. The window never acts on the tree or the engine itself: what
// the user asks for goes to its controller as an inform, and the
// controller calls the window's ci operations back.
//
// The restore, archive, retrieve and archive-delete windows are built on
// the same anatomy: they derive from this class and change what their own
// windows change (names, texts, pictures, informs, columns, keys).
#pragma once

#include "arrayviewmodel.h"
#include "columnheader.h"
#include "backupselectionbase.h"
#include "sortnode.h"

class DcgBaseController;
class DcgClientFileSystemTree;
class DcgFileSystemTree;
class DcgFilterEngine;
class DHierArrayView;
class DLayoutWindow;
class DListArrayView;
class DToolBar;
class MotifIconButton;
class MotifIconTextButton;
class MotifLabel;
class MotifLineForm;
class MotifMenu;
class MotifMenuEntry;
class MotifOptionMenu;
class MotifPanedForm;

// Menu entry ids.
enum : int {
  BBT_MENU_FILE_0 = 0,
  BBT_MENU_FILE_1 = 1,
  BBT_MENU_FILE_2 = 2,
  BBT_MENU_FIND = 3,
  BBT_MENU_CLOSE = 4,
  BBT_MENU_SORT_NAME = 5,
  BBT_MENU_SORT_SIZE = 6,
  BBT_MENU_SORT_DATE = 7,
  BBT_MENU_INFORMATION = 10,
  BBT_MENU_EXPAND = 11,
  BBT_MENU_EXPAND_ALL = 12,
  BBT_MENU_COLLAPSE = 13,
  BBT_MENU_COLLAPSE_ALL = 14,
  BBT_MENU_LAYOUT = 17,
  BBT_MENU_SELECT = 18,
  BBT_MENU_DESELECT = 19,
};

// One entry of a selection window's menu bar: a new pull-down titled
// pulldown first when that is not 0; msgNo 0 is a separator.
struct DSelectionMenuItem {
  int pulldown;
  int msgNo;
  int id;
  const char* name;
};

// One column of the views with its width (in average characters) and, but
// for a column that is always shown, whether it is shown, kept in the
// preferences store under the keys given.
struct DSelectionColumn {
  int title;
  cgColItemType_t type;
  const char* widthKey;
  int defaultWidth;
  const char* shownKey;
};

// What the windows built on this one name and show differently.
struct DSelectionWindowProfile {
  const char* windowName;  // the base window's resource name
  const char* windowKey;   // geometry in the preferences
  int titleMsg;
  const char* shellIcon;
  // The action row of the backup's anatomy; a window that builds its own
  // row leaves these unused.
  const char* actionName;  // the operation button
  const char* actionIcon;
  int actionMsg;
  int estimateMsg;
  const char* optionsName;  // the options button, none when null
  const char* panesName;    // the paned form
  const char* filterName;   // the filter indicator
  const char* helpSection;  // the help menu's own section
  int helpMenuMsg;
  int layoutTitleMsg;
  unsigned short runInform, closeInform;
  bool typeMenu;     // the backup type menu in the action row
  bool editEntries;  // cut, copy and paste of the first menu work on the text fields
  bool ownRow;       // an empty row below the action row, for the window's own fields
  const DSelectionMenuItem* menu;
  int menuItems;
  DSelectionColumn dirColumn;       // the tree view's one column
  const DSelectionColumn* columns;  // the list view's, the name first
  int columnCount;
  const char* dividerKey;
};

enum { BBT_MAX_COLUMNS = 8, BBT_MENU_IDS = 32 };

// The backup window's menu bar, which the archive window shares.
extern const DSelectionMenuItem* const kBackupWindowMenu;
extern const int kBackupWindowMenuItems;
extern const DSelectionWindowProfile kBackupWindowProfile;

class DBackupByTree : public DBackupSelectionBase {
 public:
  // Builds the window on parent; not shown until its views are set up.
  DBackupByTree(MotifComponent* parent, MotifApplication* application);
  // Writes the column layout and the divider, stores the geometry.
  ~DBackupByTree() override;

  // The window with application as parent and application; the second
  // component is not used. Null when it cannot be made.
  static DBackupByTree* ciCreateBackupByTree(MotifComponent* application, MotifComponent*);

  void ciListenToInforms(unsigned short code, void* data) override;

  int ciDestroyBackupByTree(DBackupSelectionBase* window) override;
  void ciInitializeOptions(DcgBaOptions options) override;
  DcgBaOptions ciGetOptions() override { return options; }
  void ciInitializeListboxes(DcgClientFileSystemTree* tree) override;
  void ciInitializeWindowItems() override;
  void ciStatusMessage(char* text) override;
  void ciUpdateFilterStatusButton(int active) override;
  virtual void HandleBackupButton();
  virtual void HandleBackupOptionsButton();
  virtual void HandleInfoButton();
  virtual void HandleFindButton();
  virtual void HandleCancelButton();
  virtual void HandleEstimateButton();
  virtual void OptionMenuChanged();
  virtual void HandleFilterStatusButton();

  void CreateMenu(MotifLineForm* form);
  virtual void MenuSelected(int id);
  virtual void UpdateSortMenu();
  void UpdateObjectDisplay();
  void UpdateFilterButtonStatus();
  virtual void SetButtonSensitivity();
  void SortFiles(DSortNodeSortingItem field);
  void FileViewModified(DArrayView_ModifiedItem kind);

  static void backup_button_cb(Widget, void* self, void*);
  static void estimate_button_cb(Widget, void* self, void*);
  static void option_button_cb(Widget, void* self, void*);
  static void option_menu_cb(Widget, void* self, void*);
  static void info_button_cb(Widget, void* self, void*);
  static void find_button_cb(Widget, void* self, void*);
  static void select_button_cb(Widget, void* self, void*);
  static void deselect_button_cb(Widget, void* self, void*);
  static void filter_status_button_cb(Widget, void* self, void*);
  static void cancel_button_cb(Widget, void* self, void*);
  static void menu_cb(Widget, void* self, void* id);
  static void fileview_modified_cb(void* self, DArrayView_ModifiedItem kind);

  const DSelectionWindowProfile* profile;
  // The empty row of a profile that asks for one; the window built on this
  // one fills and arranges it.
  MotifLineForm* ownRow = nullptr;

  DcgFileSystemTree* tree = nullptr;
  DcgBaseController* controller = nullptr;
  DcgBaOptions options{};
  DcgFilterEngine* filterEngine = nullptr;
  MotifLabel* statusLabel = nullptr;
  MotifLabel* countLabel = nullptr;
  DHierArrayView* treeView = nullptr;
  DListArrayView* listView = nullptr;
  DBaseWindow* information = nullptr;
  DBaseWindow* findDialog = nullptr;
  DToolBar* toolBar = nullptr;
  MotifIconButton* filterButton = nullptr;
  MotifOptionMenu* typeMenu = nullptr;
  MotifIconTextButton* backupButton = nullptr;
  MotifIconTextButton* estimateButton = nullptr;
  MotifApplication* application = nullptr;
  MotifMenuEntry* sortEntries[3] = {};
  MotifPanedForm* panes = nullptr;
  MotifComponent* applicationComponent = nullptr;
  DLayoutWindow* layout = nullptr;
  int choicesAdded = 0;
  int filterActive = 0;
  MotifMenu* menu = nullptr;
  MotifMenuEntry* menuEntries[BBT_MENU_IDS] = {};

 protected:
  // The sibling windows: the menu bar and the tool bar's four buttons of
  // the profile; the window adds its own tool bar buttons and action row
  // (BuildActionRow gives the backup's, after the profile), then
  // BuildViews lays out the rest.
  DBackupByTree(MotifComponent* parent, MotifApplication* application, const DSelectionWindowProfile& profile);
  // The operation, estimate and options buttons, the type menu when the
  // profile asks for it, and the profile's own empty row.
  void BuildActionRow(MotifApplication* application);
  // The separator, both views in their panes, the status row, help, title
  // and icon, and the window manager's close.
  void BuildViews();
  // Gives the tree its engines, shows the window at its stored geometry,
  // reads the layout and sets both views up over the tree.
  void SetUpViews(DcgFileSystemTree* tree);
  virtual void AddDrawingEngines(DcgFileSystemTree* tree);
};
