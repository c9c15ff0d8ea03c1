// Manage, map, sensitivity and focus of a component's widget.

#include "motifcomponent.h"

#include <Xm/Xm.h>

MotifComponent::MotifComponent() : MotifBasic(nullptr) {}

MotifComponent::MotifComponent(const char* n) : MotifBasic(n) {}

// The widget belongs to the tree of its shell, not to the component.
MotifComponent::~MotifComponent() { widget = nullptr; }

void MotifComponent::manage() {
  if (widget) XtManageChild(widget);
}

void MotifComponent::unmanage() {
  if (widget) XtUnmanageChild(widget);
}

void MotifComponent::setWidget(Widget w) { widget = w; }

void MotifComponent::widgetDestroyed() { widget = nullptr; }

char MotifComponent::isManaged() { return widget && XtIsManaged(widget) ? 1 : 0; }

// A widget not yet realized has no window; mapping window 0 would be an X
// protocol error, which ends the program.
void MotifComponent::map() {
  if (widget && XtWindow(widget)) XMapWindow(XtDisplay(widget), XtWindow(widget));
}

void MotifComponent::unmap() {
  if (widget && XtWindow(widget)) XUnmapWindow(XtDisplay(widget), XtWindow(widget));
}

void MotifComponent::sensitive() {
  if (widget) XtSetSensitive(widget, True);
}

void MotifComponent::insensitive() {
  if (widget) XtSetSensitive(widget, False);
}

void MotifComponent::activate() {
  if (widget) XmProcessTraversal(widget, XmTRAVERSE_CURRENT);
}

const char* MotifComponent::className() { return "MotifComponent"; }

// Xt reads every variadic value as an XtArgVal (8 bytes here).
void MotifComponent::setShadowThickness(int n) {
  if (widget) XtVaSetValues(widget, XmNshadowThickness, static_cast<XtArgVal>(n), nullptr);
}

void MotifComponent::setPosition(int x, int y) {
  if (widget) XtVaSetValues(widget, XtNx, static_cast<XtArgVal>(x), XtNy, static_cast<XtArgVal>(y), nullptr);
}

void MotifComponent::installDestroyHandler() {}

void MotifComponent::widgetDestroyedCallback(Widget, XtPointer clientData, XtPointer) {
  static_cast<MotifComponent*>(clientData)->widgetDestroyed();
}
