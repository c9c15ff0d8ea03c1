// Dialog button rows.

#include "motifdialogboxactionarea.h"

#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>

#include "motifrowcolumn.h"
#include "motiftable.h"

// The row is attached at the top, bottom and right but not at the left, so the buttons gather at
// the right edge however wide the dialog gets. Without a row, rowColumn stays null and both
// AddButton forms return null.
MotifDialogBoxActionArea::MotifDialogBoxActionArea(MotifComponent* parent, const char* n) : MotifComponent(n) {
  setWidget(XmCreateForm(parent->widget, name, nullptr, 0));
  rowColumn = new ("MotifDialogBoxActionArea", "MotifRowColumn", "button row") MotifRowColumn(this, nullptr);
  if (!rowColumn) return;
  auto form = static_cast<XtArgVal>(XmATTACH_FORM);
  XtVaSetValues(rowColumn->widget, XmNorientation, static_cast<XtArgVal>(XmHORIZONTAL), XmNspacing,
                static_cast<XtArgVal>(5), XmNisAligned, static_cast<XtArgVal>(True), XmNadjustMargin,
                static_cast<XtArgVal>(True), XmNmarginWidth, static_cast<XtArgVal>(10), XmNtopAttachment, form,
                XmNbottomAttachment, form, XmNrightAttachment, form, nullptr);
}

// Only the component objects go here; their widgets live on until the dialog shell destroys its
// widget tree.
MotifDialogBoxActionArea::~MotifDialogBoxActionArea() {
  MotifDeleteTable(buttons, buttonCount, "~MotifDialogBoxActionArea/buttons");
  MemCheckForDelete(rowColumn, "~MotifDialogBoxActionArea/rowColumn");
  delete rowColumn;
  rowColumn = nullptr;
}

MotifDialogBoxActionArea& MotifDialogBoxActionArea::operator+=(MotifPushButton* b) {
  if (b)
    MotifAppendToTable(buttons, buttonCount, buttonCapacity, 10, b, "MotifDialogBoxActionArea:+=", "MotifPushButton*",
                       "button-list", "MotifDialogBoxActionArea:+=/too small list");
  return *this;
}

// Looks at the last entry only, so the answer is meaningful directly after += and not for buttons
// added earlier.
bool MotifDialogBoxActionArea::appended(MotifPushButton* b) const {
  return b && buttonCount > 0 && buttons[buttonCount - 1] == b;
}

// Takes over a freshly made button. If the table cannot take it, the button is discarded, so that
// the row holds no button the table does not know. The close callback is recorded only for a
// button that was kept, and a later isClose button replaces an earlier one.
MotifPushButton* MotifDialogBoxActionArea::keep(MotifPushButton* b, MotifCallback cb, void* data, char isClose) {
  if (!b) return nullptr;
  XtVaSetValues(b->widget, XmNshowAsDefault, static_cast<XtArgVal>(0), XmNdefaultButtonShadowThickness,
                static_cast<XtArgVal>(1), nullptr);
  *this += b;
  if (!appended(b)) {
    MotifDiscardComponent(b);
    return nullptr;
  }
  if (isClose) {
    closeFunction = cb;
    closeClientData = data;
  }
  return b;
}

MotifPushButton* MotifDialogBoxActionArea::AddButton(const char* n, const char* label, MotifCallback cb, void* data,
                                                     char isClose) {
  if (!rowColumn) return nullptr;
  return keep(new ("MotifDialogBoxActionArea::AddButton", "MotifPushButton", "button for dbaa")
                  MotifPushButton(rowColumn, n, label, cb, data),
              cb, data, isClose);
}

MotifPushButton* MotifDialogBoxActionArea::AddButton(const char* n, int labelNumber, MotifCallback cb, void* data,
                                                     char isClose) {
  if (!rowColumn) return nullptr;
  return keep(new ("MotifDialogBoxActionArea::AddButton", "MotifPushButton", "button for dbaa")
                  MotifPushButton(rowColumn, n, labelNumber, cb, data),
              cb, data, isClose);
}

// Does not check i; callers do. Switching on also names the button as the parent form's default,
// the one Return presses. Switching off leaves that resource alone, because setDefaultButton marks
// the successor right after.
void MotifDialogBoxActionArea::showAsDefault(int i, bool on) {
  Widget w = buttons[i]->widget;
  XtVaSetValues(w, XmNshowAsDefault, static_cast<XtArgVal>(on ? 1 : 0), nullptr);
  if (on && widget && XtParent(widget)) XtVaSetValues(XtParent(widget), XmNdefaultButton, w, nullptr);
}

void MotifDialogBoxActionArea::Arrange() {
  // Leaves before arranged is set, so setDefaultButton goes on merely storing its index.
  if (buttonCount == 0) {
    if (rowColumn) rowColumn->unmanage();
    XtVaSetValues(widget, XtNwidth, static_cast<XtArgVal>(0), XtNheight, static_cast<XtArgVal>(0), nullptr);
    return;
  }
  auto eight = static_cast<XtArgVal>(8);
  for (int i = 0; i < buttonCount; i++)
    XtVaSetValues(buttons[i]->widget, XmNalignment, static_cast<XtArgVal>(XmALIGNMENT_CENTER), XmNmarginHeight, eight,
                  XmNmarginWidth, eight, XmNmarginLeft, eight, XmNmarginRight, eight, XmNmarginBottom, eight,
                  XmNmarginTop, eight, nullptr);
  if (defaultIndex >= 0 && defaultIndex < buttonCount) showAsDefault(defaultIndex, true);
  arranged = 1;
  manage();
}

// Before Arrange any index is stored unchecked, and Arrange tests it. With two buttons, a stored 5
// marks nothing; a later call with 1 skips unmarking 5 and marks button 1.
void MotifDialogBoxActionArea::setDefaultButton(int i) {
  if (!arranged) {
    defaultIndex = i;
    return;
  }
  if (i < 0 || i >= buttonCount || i == defaultIndex) return;
  if (defaultIndex >= 0 && defaultIndex < buttonCount) showAsDefault(defaultIndex, false);
  defaultIndex = i;
  showAsDefault(i, true);
}

// The callback receives the area's form and null call data, not the button and its press event.
void MotifDialogBoxActionArea::callCloseButton() {
  if (closeFunction) closeFunction(widget, closeClientData, nullptr);
}
