// The list of the objects that failed so far in a run: one row per object
// with the reason and the object's name. The rows point at the statistics'
// FailedObjInfo records, which stay the statistics' own; the statistics
// append each new failure while the window is open.
#pragma once

#include <X11/Intrinsic.h>

#include "basewindow.h"
#include "listbox.h"

class DcgBaseController;
struct FailedObjInfo;
struct LinkedList_t;

// What a column of the reason list shows.
enum : int { REASON_COL_NAME = 1, REASON_COL_REASON = 8 };

class DReasonListBox : public DListBox {
 public:
  // Room of the copy a cell's text is drawn from, terminator included.
  static constexpr int kTextRoom = 1000;

  using DListBox::DListBox;
  ~DReasonListBox() override = default;

  // The row's width: the visible columns' widths, the name column first
  // widened to hold this row's name (it never narrows here).
  int GetCellWidth(void* item) override;
  void DrawCellContents(void* item, Range* cell, DDrawOptions options, MotifDrawingContext* context,
                        DcgColumnHeaderList* columns) override;

  // The text a column of the kind shows for the record, cut before its
  // first control character or byte above 127, in out (kTextRoom bytes).
  static const char* ciCellText(const FailedObjInfo* item, int kind, char* out);
};

class DFailedListView : public DBaseWindow {
 public:
  // The window on the application object, shown at its stored geometry;
  // the components are not used. Null without an application.
  static DFailedListView* ciCreateListView(MotifComponent*, MotifComponent*);

  DFailedListView(MotifComponent* parent, MotifApplication* application);
  ~DFailedListView() override;

  // Hides the window, tells the controller (INF_FAILED_LIST_GONE, once),
  // and deletes it. For the window's owner, never from the window's own
  // callbacks. 1.
  virtual int ciDestroyListView();
  // Appends every record of the list in list order, then sizes and redraws
  // the list; a null list changes nothing. 1.
  virtual int ciInitListView(LinkedList_t* failures);
  // Appends one record without redrawing. 1.
  virtual int ciInsertItemToListView(FailedObjInfo* failure);

  // Close: hides the window and tells the controller at once; the window
  // is deleted once this callback has returned.
  static void close_cb(Widget, void* self, void*);

  DcgBaseController* controller = nullptr;
  DReasonListBox* listBox = nullptr;

 private:
  void hideAndTell();
  static void deleteClosed(XtPointer self, XtIntervalId*);
  XtIntervalId deleteTimer = 0;
};
