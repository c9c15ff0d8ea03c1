// The failed objects window and its reason list.

#include "failedlistview.h"

#include <cstring>

#include "basecontroller.h"
#include "columnheader.h"
#include "backupstats.h"
#include "guiutil.h"
#include "informcodes.h"
#include "linkedlist.h"
#include "listdrawingenginebase.h"
#include "motifapplication.h"
#include "motifdialogboxactionarea.h"
#include "motifdrawingcontext.h"
#include "motiflineform.h"
#include "motutil.h"
#include "range.h"
#include "soup.h"

namespace {

enum : int { kMsgTitle = 15900, kMsgClose = 15901, kMsgReason = 15902, kMsgObject = 15903 };

constexpr char kWindowKey[] = "FailedListView";
constexpr int kListWidthChars = 42;
constexpr int kReasonWidthChars = 40;
// Only a starting width: GetCellWidth widens the name column as rows with longer names are
// measured.
constexpr int kNameWidthChars = 2;
constexpr int kNamePad = 5;  // pixels after the longest name

// The name as shown: a name that begins with "//" (a file space named by
// its root) loses the first slash.
const char* shownName(const char* name) {
  // A null name is shown as empty, and "//fs/a" as "/fs/a".
  if (!name) return "";
  return name[0] == '/' && name[1] == '/' ? name + 1 : name;
}

}  // namespace

// ---------------------------------------------------------------------------
// The reason list

const char* DReasonListBox::ciCellText(const FailedObjInfo* item, int kind, char* out) {
  // A null record, another column kind or a record without a reason text leaves the text empty, so
  // out always receives a terminated string.
  const char* text = "";
  if (item && kind == REASON_COL_NAME) text = shownName(item->name);
  if (item && kind == REASON_COL_REASON && item->text) text = item->text;
  // Single-byte text: a control character, or any byte of 128 and more,
  // ends what is shown.
  int n = 0;
  // The signed cast makes bytes from 128 up negative, so they fail the test just as the
  // terminating zero does. "disk", a tab and "full" gives "disk", and at most 999 characters are
  // copied, which leaves room for the terminator.
  while (n < kTextRoom - 1 && static_cast<signed char>(text[n]) >= 32) {
    out[n] = text[n];
    ++n;
  }
  out[n] = '\0';
  return out;
}

// Measuring a row can change the shared column record, so a long name widens the column for all
// rows. The reason column keeps its width, and a reason that is too long is clipped when drawn.
int DReasonListBox::GetCellWidth(void* item) {
  auto* failure = static_cast<FailedObjInfo*>(item);
  int width = 0;
  columns->cgPrimeIterator();
  while (DcgColHeadItem* col = columns->cgGetNextColumn()) {
    if (!col->visible) continue;
    if (col->itemType == REASON_COL_NAME) {
      char text[kTextRoom];
      // A name 80 pixels wide asks for 85. A column of 14 pixels grows to that, while one of 120
      // stays.
      int wanted = MotUtilTextWidth(drawingContext, ciCellText(failure, REASON_COL_NAME, text)) + kNamePad;
      if (wanted > static_cast<int>(col->width)) col->width = static_cast<unsigned>(wanted);
      width += static_cast<int>(col->width);
    } else if (col->itemType == REASON_COL_REASON) {
      width += static_cast<int>(col->width);
    }
  }
  // The iterator belongs to the column list and is shared with other walks, so it is put back to
  // the start.
  columns->cgPrimeIterator();
  return width;
}

// The background is filled across the whole cell first, then each visible column's text is drawn
// over it from left to right. Without a column list only the background is drawn.
void DReasonListBox::DrawCellContents(void* item, Range* cell, DDrawOptions options, MotifDrawingContext* c,
                                      DcgColumnHeaderList* list) {
  if (!cell || !c) return;
  DListDrawingEngineBase::FillRect(
      cell, static_cast<unsigned>(DListDrawingEngineBase::backgroundPixel(c, options.highlighted)), c);
  if (!list) return;
  DListDrawingEngineBase::useText(c, DListDrawingEngineBase::textPixel(c, options.highlighted));
  const int ascent = c->font ? c->font->ascent : 0, descent = c->font ? c->font->descent : 0;
  const int baseline = DRowGeometry(*cell, 0).baseline(ascent, descent);
  auto* failure = static_cast<const FailedObjInfo*>(item);
  int x = cell->x;
  list->cgPrimeIterator();
  while (DcgColHeadItem* col = list->cgGetNextColumn()) {
    if (!col->visible) continue;
    Range clip;
    // Each text is clipped to its own column, so a long reason does not run into the name beside
    // it. An empty text is not drawn, but x still moves on by the column's width.
    clip.setXYWH(x, cell->y, static_cast<int>(col->width), cell->height);
    char text[kTextRoom];
    if (*ciCellText(failure, col->itemType, text)) {
      DListDrawingEngineBase::ciSetClipRectangle(c, &clip);
      MotUtilDrawString(c, x, baseline, text);
    }
    x += static_cast<int>(col->width);
  }
  list->cgPrimeIterator();
  // The last column's clip must not stay on the context, or later drawing would be cut to it.
  DListDrawingEngineBase::ciSetClipRectangle(c);
}

// ---------------------------------------------------------------------------
// The window

DFailedListView* DFailedListView::ciCreateListView(MotifComponent*, MotifComponent*) {
  MotifApplication* app = ciSoupApplication();
  if (!app) return nullptr;
  return new ("ciCreateListView", "DFailedListView", "window") DFailedListView(app, app);
}

DFailedListView::DFailedListView(MotifComponent* parent, MotifApplication* application)
    : DBaseWindow(parent, application, "DBaseWindow") {
  MotifDialogBoxActionArea* buttons = getActionArea();
  buttons->AddButton("CLOSEBUTTON", kMsgClose, close_cb, this, 1);
  buttons->setDefaultButton(0);
  buttons->Arrange();

  // A missing or zero average width counts as 1, so the sizes never become zero. At 7 pixels a
  // character the list is 42 * 7 = 294 wide, and its columns start at 280 and 14.
  const int charWidth = application && application->getAverageCharWidth() > 0 ? application->getAverageCharWidth() : 1;
  MotifLineForm* work = getForm();
  listBox = new ("DFailedListView", "DReasonListBox", "list")
      DReasonListBox(work, "FailedListView", application, kListWidthChars * charWidth, 0);
  if (listBox) {
    *work += listBox;
    const struct {
      int title, chars, kind;
    } kColumns[] = {{kMsgReason, kReasonWidthChars, REASON_COL_REASON}, {kMsgObject, kNameWidthChars, REASON_COL_NAME}};
    for (const auto& col : kColumns)
      if (auto* item = new ("DFailedListView", "DcgColHeadItem", "column")
              DcgColHeadItem(DGuiUtil::ciGetNLSMessage(col.title), static_cast<unsigned>(col.chars * charWidth),
                             SORT_ARROW_DOWN, col.kind, 1))
        listBox->ciAddColHeader(item);
    listBox->ciForceSizeRecalc();
    work->Arrange(listBox);
  }

  setWMStyle(1, 0, 0, 0);
  setApplicationModal();
  setTitel(kMsgTitle);
  // Comes last because it shows the window, so the list, the title and the modal setting are in
  // place by then.
  manageAt(kWindowKey);
}

// A pending timer holds a pointer to this window and would call deleteClosed on freed memory.
// deleteClosed zeroes the id before it deletes, so a timer that has fired is not removed here.
DFailedListView::~DFailedListView() {
  MotifApplication* app = ciSoupApplication();
  if (deleteTimer && app) XtRemoveTimeOut(deleteTimer);
}

// The list's sizes are worked out once after the loop and not for each record. The rows keep the
// record pointers, so the records must outlive them.
int DFailedListView::ciInitListView(LinkedList_t* failures) {
  if (!failures || !listBox) return 1;
  for (llNode_t* n = failures->getNextItem(failures, nullptr); n; n = failures->getNextItem(failures, n))
    listBox->ciAddItemToEnd(failures->getData(failures, n), bFalse);
  listBox->ciForceSizeRecalc();
  listBox->Refresh();
  listBox->RefreshColumn();
  return 1;
}

int DFailedListView::ciInsertItemToListView(FailedObjInfo* failure) {
  if (listBox && failure) listBox->ciAddItemToEnd(failure, bFalse);
  return 1;
}

// The controller is cleared before it is called, so a call back into this window from there cannot
// tell it a second time.
void DFailedListView::hideAndTell() {
  unmanage();
  DcgBaseController* c = controller;
  controller = nullptr;  // told once
  if (c) c->cgListenToInforms(INF_FAILED_LIST_GONE, this);
}

// The window no longer exists on return, so the caller must drop its pointer.
int DFailedListView::ciDestroyListView() {
  hideAndTell();
  delete this;
  return 1;
}

// The pressed button belongs to the window, so deleting here would destroy it under its own
// callback. A zero timeout leaves the deletion to the event loop, and a second press while it is
// pending does nothing.
void DFailedListView::close_cb(Widget, void* self, void*) {
  auto* w = static_cast<DFailedListView*>(self);
  if (w->deleteTimer) return;
  w->hideAndTell();
  MotifApplication* app = ciSoupApplication();
  if (app && app->appContext)
    w->deleteTimer = XtAppAddTimeOut(app->appContext, 0, deleteClosed, w);
}

void DFailedListView::deleteClosed(XtPointer self, XtIntervalId*) {
  auto* w = static_cast<DFailedListView*>(self);
  w->deleteTimer = 0;
  delete w;
}
