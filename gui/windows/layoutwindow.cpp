// The column layout dialog.

#include "layoutwindow.h"

#include "arrayview.h"
#include "columnheader.h"
#include "help.h"
#include "motifapplication.h"
#include "motifborderlineform.h"
#include "motifbutton.h"
#include "motifdialogboxactionarea.h"
#include "motiflabel.h"
#include "motiflineform.h"
#include "motiftext.h"

namespace {

// Builds a dialog of column rows and carries values between its widgets and the column items. Both
// constructors go through addView, which records each row's item and widgets in frames;
// reloadWidgets later copies items to widgets, and handleOkButton copies widgets to items. Widths
// are pixels in the items and average characters in the fields, with charWidth converting between
// them. The items and column lists are held by plain pointer, so they must outlive the dialog's
// use of them.
constexpr int kMsgTitle = 15600, kMsgApply = 15601, kMsgClose = 15602, kMsgTreeFrame = 15603,
              kMsgListFrame = 15604, kMsgHelp = 15820;
constexpr int kWidthDigits = 5;

// The division drops the remainder: with charWidth 8 a column of 100 pixels shows as 12, and Apply
// then writes back 96. charWidth must be at least 1, which the constructors ensure.
int widthInCharacters(const DcgColHeadItem* item, int charWidth) {
  return static_cast<int>(item->width / static_cast<unsigned>(charWidth));
}

}  // namespace

DLayoutWindow::DLayoutWindow(MotifComponent* parent, MotifApplication* app, DHierArrayView* tree,
                             DListArrayView* list)
    : DBaseWindow(parent, app, "res3420"), application(app), treeView(tree), listView(list) {
  // Falls back to 1 without an application or with a width of zero or less, because charWidth is
  // used as a divisor.
  charWidth = app && app->getAverageCharWidth() > 0 ? app->getAverageCharWidth() : 1;
  addButtons("res3420");
  MotifLineForm* form = getForm();
  form->addCharSpace(0.5f);
  if (auto* label = new ("DLayoutWindow", "MotifLabel", "heading") MotifLabel(form, "heading", kMsgTitle, 'C'))
    *form += label;
  form->addCharSpace(0.5f);
  if (tree) addView(form, "res3421", kMsgTreeFrame, tree->ciGetColumnList(), true);
  if (list) addView(form, "res3422", kMsgListFrame, list->ciGetColumnList(), true);
  DUnxHelp::InstallHelpCallback(widget);
  form->Arrange(-2);
  setWMStyle(0, 0, 0, 0);
  setTitel(kMsgTitle);
}

// treeView and listView stay null here, so Apply redraws no view itself and the caller's function
// is the place to react to the new values.
DLayoutWindow::DLayoutWindow(MotifComponent* parent, MotifApplication* app, DcgColumnHeaderList* columns,
                             int titleMsg, int frameMsg, zqBool_t toggles, void (*fn)(void*), void* data,
                             const char* windowName, const char* frameName)
    : DBaseWindow(parent, app, windowName ? windowName : "res3420"),
      application(app),
      applied(fn),
      appliedData(data) {
  charWidth = app && app->getAverageCharWidth() > 0 ? app->getAverageCharWidth() : 1;
  addButtons(windowName ? windowName : "res3420");
  MotifLineForm* form = getForm();
  if (columns) addView(form, frameName ? frameName : "frame", frameMsg, columns, toggles != 0);
  DUnxHelp::InstallHelpCallback(widget);
  form->Arrange(-2);
  setWMStyle(0, 0, 0, 0);
  setTitel(titleMsg);
}

// helpName becomes the Help button's name; both constructors pass the name they gave the window.
void DLayoutWindow::addButtons(const char* helpName) {
  MotifDialogBoxActionArea* buttons = getActionArea();
  buttons->AddButton("res1032", kMsgApply, ok_cb, this, 0);
  buttons->AddButton("res1041", kMsgClose, close_cb, this, 1);
  buttons->AddButton(helpName, kMsgHelp, DUnxHelp::HelpButtonCb, this, 0);
  buttons->setDefaultButton(0);
  buttons->Arrange();
}

// One row per column: a toggle (none for the first column, which cannot be
// hidden), the title taking the spare width so that the fields line up,
// and the width field.
void DLayoutWindow::addView(MotifLineForm* form, const char* name, int titleMsg, DcgColumnHeaderList* columns,
                            bool toggles) {
  // The frame's constructor fills this in with the form that takes the rows.
  MotifLineForm* inner = nullptr;
  auto* frame = new ("DLayoutWindow", "MotifBorderLineForm", "frame") MotifBorderLineForm(form, name, 'C', titleMsg, inner);
  if (!frame || !inner) return;
  *form += frame;
  Frame f;
  f.columns = columns;
  bool first = true;
  // The iterator is part of the column list itself, so it is rewound before the walk and again
  // after it, leaving the next user at the first column.
  columns->cgPrimeIterator();
  while (DcgColHeadItem* item = columns->cgGetNextColumn()) {
    MotifLineForm* row = nullptr;
    inner->addRowForm(row, "row");
    // Rows finished so far are kept, and the frame is still arranged and recorded.
    if (!row) break;
    Row r{item, nullptr, nullptr};
    if (toggles && !first) {
      // The toggle has no callback: its state is read only on Apply.
      r.toggle = new ("DLayoutWindow", "MotifToggleButton", "shown")
          MotifToggleButton(row, "shown", "", item->visible ? 1 : 0, nullptr, nullptr, 'L');
      if (r.toggle) *row += r.toggle;
    } else if (auto* blank = new ("DLayoutWindow", "MotifLabel", "blank") MotifLabel(row, "blank", " ", 'L')) {
      *row += blank;
    }
    row->addCharSpace(1);
    if (auto* title = new ("DLayoutWindow", "MotifLabel", "title") MotifLabel(row, "title", item->title, 'L'))
      *row += title;
    r.width = new ("DLayoutWindow", "MotifArrowedInt", "width")
        MotifArrowedInt(row, "width", kWidthDigits, widthInCharacters(item, charWidth), nullptr, nullptr);
    if (r.width) {
      r.width->setMinimum(COL_WIDTH_MIN);
      r.width->setMaximum(COL_WIDTH_MAX);
      r.width->setRangeCheck(1);
      *row += r.width;
    }
    row->Arrange(2);
    // Stored even when a widget is null; the code that reads rows tests toggle and width
    // separately.
    f.rows.push_back(r);
    first = false;
  }
  columns->cgPrimeIterator();
  inner->Arrange(-2);
  frame->Arrange(-2);
  frames.push_back(std::move(f));
}

void DLayoutWindow::reloadWidgets() {
  for (Frame& f : frames)
    for (Row& r : f.rows) {
      if (r.toggle) r.toggle->setState(r.item->visible ? 1 : 0);
      if (r.width) r.width->setInt(widthInCharacters(r.item, charWidth));
    }
}

// Reloading on each opening discards edits that were closed without Apply, since closing only
// hides the dialog and leaves the widgets as they were.
void DLayoutWindow::Popup() {
  manage();
  reloadWidgets();
}

void DLayoutWindow::handleOkButton() {
  for (Frame& f : frames)
    for (Row& r : f.rows) {
      if (r.width) {
        int chars = r.width->getInt();
        // Clamps the typed number before it is used: 0 becomes 1 and 150 becomes 99, whatever
        // range check the field does.
        chars = chars < COL_WIDTH_MIN ? COL_WIDTH_MIN : chars > COL_WIDTH_MAX ? COL_WIDTH_MAX : chars;
        // The width is set through the column list by item type, while visibility is written
        // straight into the item.
        f.columns->cgSetColumnWidth(r.item->itemType, static_cast<unsigned>(chars * charWidth));
      }
      if (r.toggle) r.item->visible = r.toggle->getState() ? 1 : 0;
    }
  // Both views are handled as DArrayView for the redraw, but the size calculation is called
  // through the concrete types. It comes first, so that the redraw uses the new column widths.
  for (DArrayView* v : {static_cast<DArrayView*>(treeView), static_cast<DArrayView*>(listView)}) {
    if (!v) continue;
    if (v == treeView)
      treeView->ciForceSizeRecalc();
    else
      listView->ciForceSizeRecalc();
    v->Refresh();
    v->RefreshColumn();
  }
  // Runs last, so the function already finds the new widths and visibility in the items.
  if (applied) applied(appliedData);
}

void DLayoutWindow::handleCloseButton() { unmanage(); }

void DLayoutWindow::ok_cb(Widget, void* self, void*) { static_cast<DLayoutWindow*>(self)->handleOkButton(); }
void DLayoutWindow::close_cb(Widget, void* self, void*) { static_cast<DLayoutWindow*>(self)->handleCloseButton(); }
