// Paned forms.

#include "motifpanedform.h"

#include <Xm/Form.h>

#include <algorithm>
#include <cstdio>

#include "motifseparator.h"
#include "motifvalues.h"

// Divides a form by attaching both halves to one percentage position. innerForm holds firstPane
// and outerForm, and outerForm holds the separator ahead of secondPane, so the separator travels
// with the second half. A drag reaches moved, which turns the pointer into a percentage with
// MotifPanePosition and lets attachPanes apply it; setScaleValue ends in the same step.
int MotifPanePosition(int pointer, int origin, int extent, int minimum, int maximum) {
  if (extent <= 0) return -1;
  // The wider type keeps the multiplication by 100 from overflowing. Pointer 580, origin 100 and
  // extent 800 give 480 * 100 / 800 = 60; a pointer left of the origin counts as 1 and ends at the
  // minimum.
  long long d = std::max(pointer - origin, 1);
  auto p = static_cast<int>(d * 100 / extent);
  // std::clamp requires a lower bound no greater than the upper one, which the inner max ensures.
  return std::clamp(p, minimum, std::max(minimum, maximum));
}

MotifPanedForm::MotifPanedForm(MotifComponent* parent, const char* n, char o)
    : MotifLineForm(parent, n, 'C', 0), paneOrientation(o) {
  bool row = o == 'R';
  const char* base = n ? n : "aPanedForm";
  char paneName[300];
  std::snprintf(paneName, sizeof paneName, row ? "%s:leftForm" : "%s:upperForm", base);
  char outerName[300];
  std::snprintf(outerName, sizeof outerName, row ? "%s:rightOuterForm" : "%s:lowerOuterForm", base);

  if (row)
    addRowForm(innerForm, "paned inner form");
  else
    addColumnForm(innerForm, "paned inner form");
  // A return here or below leaves the remaining pointers null, which is why attachPanes and moved
  // test them before use.
  if (!innerForm) return;
  firstPane = new ("MotifPanedForm", "MotifLineForm", "first pane") MotifLineForm(innerForm, paneName, 0);
  if (firstPane) *innerForm += firstPane;
  outerForm = new ("MotifPanedForm", "MotifLineForm", "outer form") MotifLineForm(innerForm, outerName, row ? 'R' : 'C', 0);
  if (!outerForm) return;
  *innerForm += outerForm;
  separator = outerForm->addSeparator('D');
  if (separator) {
    separator->setMotionFunction(moved, this);
    separator->setMovingType(1);
  }
  secondPane = new ("MotifPanedForm", "MotifLineForm", "second pane") MotifLineForm(outerForm, paneName, 0);
  if (secondPane) *outerForm += secondPane;
  outerForm->Arrange(secondPane);
  // Attachment positions count in parts of the fraction base, so 100 lets position be used
  // directly as a percentage.
  XtVaSetValues(innerForm->widget, XmNfractionBase, static_cast<XtArgVal>(100), XmNresizable,
                static_cast<XtArgVal>(False), nullptr);
  attachPanes();
  Arrange(0);
  manage();
}

MotifLineForm* MotifPanedForm::getForm(int i) {
  if (i == 0) return firstPane;
  if (i == 1) return secondPane;
  return nullptr;
}

void MotifPanedForm::setScaleValue(int v) {
  position = std::clamp(v, minimum, maximum);
  attachPanes();
}

void MotifPanedForm::attachPanes() {
  if (!firstPane || !outerForm) return;
  auto pos = static_cast<XtArgVal>(position);
  auto form = static_cast<XtArgVal>(XmATTACH_FORM), at = static_cast<XtArgVal>(XmATTACH_POSITION);
  // The facing edges of the two halves get the same position and the outer edges follow the form,
  // so the split keeps its share when the form is resized.
  if (paneOrientation == 'R') {
    XtVaSetValues(firstPane->widget, XmNleftAttachment, form, XmNrightAttachment, at, XmNrightPosition, pos,
                  XmNtopAttachment, form, XmNbottomAttachment, form, nullptr);
    XtVaSetValues(outerForm->widget, XmNrightAttachment, form, XmNleftAttachment, at, XmNleftPosition, pos,
                  XmNtopAttachment, form, XmNbottomAttachment, form, nullptr);
  } else {
    XtVaSetValues(firstPane->widget, XmNtopAttachment, form, XmNbottomAttachment, at, XmNbottomPosition, pos,
                  XmNleftAttachment, form, XmNrightAttachment, form, nullptr);
    XtVaSetValues(outerForm->widget, XmNbottomAttachment, form, XmNtopAttachment, at, XmNtopPosition, pos,
                  XmNleftAttachment, form, XmNrightAttachment, form, nullptr);
  }
}

// Only the drag moves the split; press and release change nothing.
void MotifPanedForm::moved(void* clientData, int kind, int x, int y) {
  auto* self = static_cast<MotifPanedForm*>(clientData);
  if (kind != 2 || !self->innerForm || !self->innerForm->widget) return;
  Widget w = self->innerForm->widget;
  auto width = MotifGetValue<Dimension>(w, XtNwidth), height = MotifGetValue<Dimension>(w, XtNheight);
  Position ox = 0, oy = 0;
  // This gives the form's corner in root-window coordinates, so the pointer passed in must be
  // measured from the root as well for the difference to be its distance into the form.
  XtTranslateCoords(w, 0, 0, &ox, &oy);
  bool row = self->paneOrientation == 'R';
  int p = MotifPanePosition(row ? x : y, row ? ox : oy, row ? width : height, self->minimum, self->maximum);
  if (p < 0) return;
  self->position = p;
  self->attachPanes();
}
