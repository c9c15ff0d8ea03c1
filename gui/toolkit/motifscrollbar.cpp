// Scroll bars and scales.

#include "motifscrollbar.h"
#include "motifvalues.h"

#include <Xm/Scale.h>
#include <Xm/ScrollBar.h>

#include <algorithm>

// Wraps Motif's scroll bar and scale and turns their movement into one callback per object. Each
// constructor creates its widget and then registers the static changed with this as client data;
// changed finds the object again and passes the event on to whatever setChangeCallback stored.
// Owners push sizes and positions in through setters that do nothing without a widget. The
// destructors undo the registration, because a later event would otherwise reach a deleted object.
int MotifOrientationFor(char orientation) {
  switch (orientation) {
    case 'R': return XmHORIZONTAL;
    case 'C': return XmVERTICAL;
    default: return -1;
  }
}

namespace {

void registerChange(Widget w, XtCallbackProc fn, void* self) {
  // Motif reports a drag in progress and its end through separate callback lists, so the same
  // function goes on both.
  XtAddCallback(w, XmNvalueChangedCallback, fn, self);
  XtAddCallback(w, XmNdragCallback, fn, self);
}

void unregisterChange(Widget w, XtCallbackProc fn, void* self) {
  if (!w) return;
  // Xt removes an entry only when function and client data both match the registration.
  XtRemoveCallback(w, XmNvalueChangedCallback, fn, self);
  XtRemoveCallback(w, XmNdragCallback, fn, self);
}

void setInt(Widget w, const char* resource, int value) {
  // The value travels through a variable argument list, where Xt expects the width of XtArgVal,
  // not that of int.
  if (w) XtVaSetValues(w, resource, static_cast<XtArgVal>(value), nullptr);
}

}  // namespace

MotifScrollbar::MotifScrollbar(MotifComponent* parent, const char* n, char orientation) : MotifComponent(n) {
  Arg args[1];
  Cardinal count = 0;
  // For an unknown code count stays 0 and no orientation is passed at all.
  if (int o = MotifOrientationFor(orientation); o >= 0) XtSetArg(args[count], XmNorientation, o), count++;
  setWidget(XmCreateScrollBar(parent->widget, name, args, count));
  manage();
  registerChange(widget, changed, this);
}

MotifScrollbar::~MotifScrollbar() { unregisterChange(widget, changed, this); }

void MotifScrollbar::setTotalSize(int n) { setInt(widget, XmNmaximum, n); }
void MotifScrollbar::setBarSize(int n) { setInt(widget, XmNsliderSize, n); }
void MotifScrollbar::setBarPosition(int n) { setInt(widget, XmNvalue, n); }
int MotifScrollbar::getBarPosition() { return MotifGetValue<int>(widget, XmNvalue); }
void MotifScrollbar::setArrowIncrement(int n) { setInt(widget, XmNincrement, n); }
void MotifScrollbar::setPageIncrement(int n) { setInt(widget, XmNpageIncrement, n); }

void MotifScrollbar::setScrollbar(int total, int bar, int position) {
  if (!widget) return;
  total = std::max(total, 1);
  bar = std::max(bar, 1);
  // All four resources go in one call, so Motif checks the position against the new total and bar;
  // set one by one, a new position could be measured against the old maximum.
  XtVaSetValues(widget, XmNmaximum, static_cast<XtArgVal>(total), XmNsliderSize, static_cast<XtArgVal>(bar),
                XmNpageIncrement, static_cast<XtArgVal>(bar), XmNvalue, static_cast<XtArgVal>(position), nullptr);
}

void MotifScrollbar::setChangeCallback(MotifCallback cb, void* data) {
  callback = cb;
  clientData = data;
}

void MotifScrollbar::changed(Widget w, XtPointer self, XtPointer callData) {
  auto* s = static_cast<MotifScrollbar*>(self);
  if (s->callback) s->callback(w, s->clientData, callData);
}

MotifScale::MotifScale(MotifComponent* parent, const char* n, char orientation, char showValue, char readOnly)
    : MotifComponent(n) {
  Arg args[3];
  Cardinal count = 0;
  if (int o = MotifOrientationFor(orientation); o >= 0) XtSetArg(args[count], XmNorientation, o), count++;
  XtSetArg(args[count], XmNshowValue, showValue ? True : False), count++;
  // An insensitive widget gets no pointer or keyboard input, yet its value can still be set by the
  // program.
  XtSetArg(args[count], XtNsensitive, readOnly ? False : True), count++;
  setWidget(XmCreateScale(parent->widget, name, args, count));
  manage();
  registerChange(widget, changed, this);
}

MotifScale::~MotifScale() { unregisterChange(widget, changed, this); }

int MotifScale::getPosition() {
  int value = 0;
  if (widget) XmScaleGetValue(widget, &value);
  return value;
}

void MotifScale::setPosition(int n) {
  if (!widget) return;
  int low = MotifGetValue<int>(widget, XmNminimum), high = MotifGetValue<int>(widget, XmNmaximum);
  // std::clamp needs low <= high, which the inner std::max ensures. With a range of 0 to 100, 130
  // is set as 100 and -5 as 0.
  XmScaleSetValue(widget, std::clamp(n, low, std::max(low, high)));
}

void MotifScale::setChangeCallback(MotifCallback cb, void* data) {
  callback = cb;
  clientData = data;
}

void MotifScale::changed(Widget w, XtPointer self, XtPointer callData) {
  auto* s = static_cast<MotifScale*>(self);
  if (s->callback) s->callback(w, s->clientData, callData);
}
