// The find results window: one row per file that a search of the find
// dialog marked in a tree, with its name, path, size, dates and management
// class, sorted by a column or from the menu. Files selected or deselected
// here are the tree's own, so the selection window that owns the find
// dialog is told (inform 4100) and its views redrawn with this list.
// Made by the find dialog after its first successful search and reused;
// Close clears the marks and hides it; it is deleted with the dialog.
#pragma once

#include "arrayviewmodel.h"
#include "basewindow.h"
#include "sortnode.h"

class DcgFileSystemTree;
class DcgFilterEngine;
class DFindDialog;
class DHierArrayView;
class DLayoutWindow;
class DListArrayView;
class DObjInformation;
class DToolBar;
class MotifLabel;
class MotifMenu;
class MotifMenuEntry;

// The commands of the menu, the tool bar and the buttons.
enum : int {
  FINDRES_FIND = 3,
  FINDRES_CLOSE = 4,
  FINDRES_SORT_NAME = 5,
  FINDRES_SORT_SIZE = 6,
  FINDRES_SORT_DATE = 7,
  FINDRES_INFO = 8,
  FINDRES_LAYOUT = 9,
  FINDRES_SELECT = 10,
  FINDRES_DESELECT = 11,
};

class DFindResults : public DBaseWindow {
 public:
  DFindResults(MotifComponent* parent, MotifApplication* application, DcgFilterEngine* engine);
  ~DFindResults() override;

  // Made on the application object for the owner window and shown where
  // the window was last ("FindResults").
  static DFindResults* ciCreateFindResults(MotifComponent* parent, DBaseWindow* owner, DcgFilterEngine* engine);
  // Connects the views so that a selection change in one redraws the others.
  void ciSetDirListbox(DHierArrayView* tree);
  // Takes the engine, its tree and start node, and lists the matches.
  void ciSetFilterEngine(DcgFilterEngine* engine);
  // 3700: the information window, when shown, follows the highlight.
  void ciListenToInforms(unsigned short code, void* data) override;

  void FillListbox();
  void MenuSelected(int command);
  void HandleInfoButton();
  // Clears the search's marks below the start node and hides the window.
  void HandleClose();
  void UpdateSortMenu();
  void FileviewModified(DArrayView_ModifiedItem kind);
  void RefreshAll();

  static void menu_cb(Widget, void* self, void* id);
  static void close_cb(Widget, void* self, void*);
  static void info_cb(Widget, void* self, void*);
  static void find_cb(Widget, void* self, void*);
  static void select_cb(Widget, void* self, void*);
  static void deselect_cb(Widget, void* self, void*);
  static void fileview_modified_cb(void* self, DArrayView_ModifiedItem kind);
  static void RefreshLayoutCb(void* self);

  DFindDialog* findDialog = nullptr;
  DBaseWindow* ownerWindow = nullptr;
  DcgFilterEngine* engine = nullptr;
  DcgFileSystemTree* tree = nullptr;
  void* startNode = nullptr;
  DHierArrayView* dirTreeView = nullptr;
  DListArrayView* listView = nullptr;
  DSortNodeClass sorter;
  SortBaseMode sortMode;
  int rowCount = 0;
  MotifLabel* status = nullptr;
  DLayoutWindow* layout = nullptr;
  DObjInformation* information = nullptr;
  DToolBar* toolBar = nullptr;
  MotifMenu* menu = nullptr;
  MotifMenuEntry* sortEntries[3] = {};

 private:
  void createMenu(class MotifLineForm* form);
  void addColumns(int operation);
  void addItems(void* node);
  void clearMarks(void* node);
  void sortFromMenu(DSortNodeSortingItem field);
  void disconnect();
};
