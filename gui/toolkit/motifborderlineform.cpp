// Framed groups with a title.

#include "motifborderlineform.h"

#include <Xm/Xm.h>

#include "motiflabel.h"
#include "motifmessage.h"

// The frame itself is built as a 'C' form whatever o says; o reaches only the inner form, so it
// governs the group's children and not the title above them.
MotifBorderLineForm::MotifBorderLineForm(MotifComponent* parent, const char* n, char o, int titleNumber,
                                         MotifLineForm*& inner)
    : MotifLineForm(parent, n, 'C', 0) {
  build(MotifMessage(titleNumber), o, inner);
}

MotifBorderLineForm::MotifBorderLineForm(MotifComponent* parent, const char* n, char o, const char* title,
                                         MotifLineForm*& inner)
    : MotifLineForm(parent, n, 'C', 0) {
  build(title, o, inner);
}

void MotifBorderLineForm::build(const char* title, char o, MotifLineForm*& inner) {
  // Cleared first, so the caller holds null and not a stale pointer when the inner form cannot be
  // made.
  inner = nullptr;
  XtVaSetValues(widget, XmNshadowThickness, static_cast<XtArgVal>(2), XmNmarginWidth, static_cast<XtArgVal>(2),
                XmNmarginHeight, static_cast<XtArgVal>(2), nullptr);
  titleLabel = new ("MotifBorderLineForm", "MotifLabel", "title") MotifLabel(this, nullptr, title, 'L');
  // The base operator is named because this class's own += forwards to innerForm, which is still
  // null here: the label would be dropped silently.
  if (titleLabel) MotifLineForm::operator+=(titleLabel);
  innerForm = new ("MotifBorderLineForm", "MotifLineForm", "inner form") MotifLineForm(this, nullptr, o, 0);
  if (!innerForm) return;
  XtVaSetValues(innerForm->widget, XmNmarginWidth, static_cast<XtArgVal>(10), XmNmarginHeight,
                static_cast<XtArgVal>(10), nullptr);
  MotifLineForm::operator+=(innerForm);
  inner = innerForm;
  // Again the base version: the own Arrange would pass the inner form to itself instead of
  // arranging it within the frame.
  MotifLineForm::Arrange(static_cast<MotifComponent*>(innerForm));
}

void MotifBorderLineForm::Arrange(int stretch) {
  if (innerForm) innerForm->Arrange(stretch);
}

void MotifBorderLineForm::Arrange(MotifComponent* c) {
  if (innerForm) innerForm->Arrange(c);
}

MotifBorderLineForm& MotifBorderLineForm::operator+=(MotifComponent* c) {
  if (innerForm) *innerForm += c;
  return *this;
}

MotifSeparator* MotifBorderLineForm::addSeparator(char type) {
  return innerForm ? innerForm->addSeparator(type) : nullptr;
}

void MotifBorderLineForm::addSpace(int pixels) {
  if (innerForm) innerForm->addSpace(pixels);
}

void MotifBorderLineForm::addCharSpace(int n) {
  if (innerForm) innerForm->addCharSpace(n);
}

// Without an inner form, out becomes null and the frame itself is returned, so the caller gets a
// valid reference either way.
MotifLineForm& MotifBorderLineForm::addRowForm(MotifLineForm*& out, const char* comment) {
  if (!innerForm) {
    out = nullptr;
    return *this;
  }
  return innerForm->addRowForm(out, comment);
}

MotifLineForm& MotifBorderLineForm::addColumnForm(MotifLineForm*& out, const char* comment) {
  if (!innerForm) {
    out = nullptr;
    return *this;
  }
  return innerForm->addColumnForm(out, comment);
}

void MotifBorderLineForm::setMargin(int n) {
  if (innerForm) innerForm->setMargin(n);
}

// Only the inner form is cleared; the title label is a child of the outer form and is not touched.
void MotifBorderLineForm::clear() {
  if (innerForm) innerForm->clear();
}

void MotifBorderLineForm::setTitel(const char* text) {
  if (titleLabel) titleLabel->setLabel(text);
}
