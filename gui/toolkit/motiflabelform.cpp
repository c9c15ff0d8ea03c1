// A label in a frame.

#include "motiflabelform.h"

#include <Xm/Xm.h>

#include "motiflabel.h"
#include "motifmessage.h"

// Frames one label. Both constructors make a line form without a margin, then build adds the label
// as its only child and sets the border and inner margins. Later texts are handed on to the label
// and dropped when there is none.
MotifLabelForm::MotifLabelForm(MotifComponent* parent, const char* n, const char* text, char alignment)
    : MotifLineForm(parent, n, 0) {
  build(text, alignment);
}

MotifLabelForm::MotifLabelForm(MotifComponent* parent, const char* n, int textNumber, char alignment)
    : MotifLineForm(parent, n, 0) {
  build(MotifMessage(textNumber), alignment);
}

void MotifLabelForm::build(const char* text, char alignment) {
  label = new ("MotifLabelForm", "MotifLabel", "label") MotifLabel(this, nullptr, text, alignment);
  if (label) {
    *this += label;
    // The label must be appended first: Arrange does nothing without children.
    Arrange('R', 0);
  }
  XtVaSetValues(widget, XmNshadowThickness, static_cast<XtArgVal>(1), XmNmarginWidth, static_cast<XtArgVal>(7),
                XmNmarginHeight, static_cast<XtArgVal>(7), nullptr);
}

void MotifLabelForm::setLabel(const char* text) {
  if (label) label->setLabel(text);
}

void MotifLabelForm::setLabel(int number) {
  if (label) label->setLabel(number);
}
