// The access rules window: this node's rules in five columns (type, node,
// user, path, file name), four fields and a backup/archive choice to add,
// change and delete them. The rules live in the window's
// DcgAuthorisationAccess: nothing reaches the server before Close, which
// sends the changes; Cancel drops them. Both send INF_ACCESS_RULES_CLOSE to
// the controller, which deletes the window afterwards.
//
// A reading that fails is shown (the rules read before it stay listed); a
// Close whose sending fails shows why and keeps the window open with the
// rules not yet sent, so that the next Close sends them.
#pragma once

#include <X11/Intrinsic.h>

#include "basewindow.h"

class DcgAuthorisationAccess;
class DcgAuthorisationAccessEntry;
class DcgBaseController;
class DcgColumnHeaderList;
class DLayoutWindow;
class MotifCellList;
class MotifRadioBox;
class MotifTextLine;
class Range;

class DAuthorisationAccessWindow : public DBaseWindow {
 public:
  // The window on the application object, rules read, shown at its
  // stored geometry; owner is kept.
  static DAuthorisationAccessWindow* ciCreateAuthorisationAccessWindow(MotifComponent* owner, MotifComponent*);
  static void ciDeleteAuthorisationAccessWindow(DAuthorisationAccessWindow* window);

  DAuthorisationAccessWindow(MotifComponent* owner, MotifApplication* application);
  ~DAuthorisationAccessWindow() override;

  virtual void ClickCell(void* rowData, int index, int kind);
  virtual void DrawCell(void* rowData, Range* area, int index);
  virtual void DrawColumnHeader(Range* area);

  void loadSelectionList();
  void loadValuesFromSelected(int index);
  void refreshAll();
  void handleAddButton();
  void handleChangeButton();
  void handleDeleteButton();
  void handleCloseButton();
  void handleCancelButton();

  static void close_cb(Widget, void* self, void*);
  static void cancel_cb(Widget, void* self, void*);
  static void add_cb(Widget, void* self, void*);
  static void change_cb(Widget, void* self, void*);
  static void delete_cb(Widget, void* self, void*);
  static void layout_cb(Widget, void* self, void*);
  static void draw_cell_cb(void* self, void* rowData, Range* area, int index);
  static void draw_column_header_cb(void* self, void* rowData, Range* area, int index);
  static void click_cell_cb(void* self, void* rowData, int index, int kind);
  static void refresh_cb(void* self);

  // The row highlighted, -1 for none.
  int highlightedRow() const;

  DcgBaseController* controller = nullptr;
  DcgAuthorisationAccess* access = nullptr;
  DcgColumnHeaderList* columns = nullptr;
  DLayoutWindow* layout = nullptr;
  MotifTextLine* nodeField = nullptr;
  MotifTextLine* userField = nullptr;
  MotifTextLine* pathField = nullptr;
  MotifTextLine* fileField = nullptr;
  MotifRadioBox* typeBox = nullptr;
  MotifCellList* rows = nullptr;
  MotifComponent* owner = nullptr;

 private:
  DcgAuthorisationAccessEntry* entryFromFields();
  int listWidth() const;
  // Shows the message of a return code of the session layer.
  static void showFailure(int rc);
  void informClosed();

  MotifApplication* app;
  int charWidth = 1;
  int readResult = 0;
};
