// The column layout dialog: per column a visibility toggle, the title and
// the width in average characters (1 to 99). Apply writes the values into
// the column items and redraws the views; Close hides the dialog. It edits
// the column lists of a selection window's tree and list views, or any one
// column list handed to it with a function to call after Apply.
#pragma once

#include <vector>

#include "basewindow.h"
#include "zqtypes.h"

class DcgColHeadItem;
class DcgColumnHeaderList;
class DHierArrayView;
class DListArrayView;
class MotifArrowedInt;
class MotifLineForm;
class MotifToggleButton;

class DLayoutWindow : public DBaseWindow {
 public:
  // The selection windows' dialog ("res3420"); either view may be null.
  DLayoutWindow(MotifComponent* parent, MotifApplication* application, DHierArrayView* tree, DListArrayView* list);
  // One column list; applied(data) runs after Apply when given.
  DLayoutWindow(MotifComponent* parent, MotifApplication* application, DcgColumnHeaderList* columns, int titleMsg,
                int frameMsg, zqBool_t toggles, void (*applied)(void*), void* data, const char* windowName,
                const char* frameName);
  ~DLayoutWindow() override = default;

  // Shows the dialog with the columns' current values.
  void Popup();
  void handleOkButton();
  void handleCloseButton();

  static void ok_cb(Widget, void* self, void*);
  static void close_cb(Widget, void* self, void*);

  struct Row {
    DcgColHeadItem* item;
    MotifToggleButton* toggle;  // null: the column cannot be hidden
    MotifArrowedInt* width;
  };
  struct Frame {
    DcgColumnHeaderList* columns = nullptr;
    std::vector<Row> rows;
  };
  const std::vector<Frame>& ciGetFrames() const { return frames; }

 private:
  void addButtons(const char* helpName);
  void addView(MotifLineForm* form, const char* name, int titleMsg, DcgColumnHeaderList* columns, bool toggles);
  void reloadWidgets();

  MotifApplication* application;
  int charWidth = 1;
  std::vector<Frame> frames;
  DHierArrayView* treeView = nullptr;
  DListArrayView* listView = nullptr;
  void (*applied)(void*) = nullptr;
  void* appliedData = nullptr;
};
