// Text, toggle and arrow buttons.

#include "motifbutton.h"

#include <Xm/ArrowB.h>
#include <Xm/PushB.h>
#include <Xm/ToggleB.h>

#include "motiflabel.h"
#include "motifmessage.h"
#include "motifvalues.h"

MotifButton::MotifButton(const char* n) : MotifComponent(n) {}

MotifButton::~MotifButton() {
  // Xt removes a callback only when list, procedure and client data all match the registration, so
  // these must stay the ones listen used.
  if (widget && callbackList) XtRemoveCallback(widget, callbackList, buttonactivateCB, this);
}

void MotifButton::listen(const char* list) {
  if (!widget) return;
  // The pointer is kept, not the text, so the name must live as long as the button; the XmN
  // constants do. One list is remembered: call this once per button.
  callbackList = list;
  XtAddCallback(widget, list, buttonactivateCB, this);
}

// Xt knows only buttonactivateCB, so the function can be exchanged at any time without touching
// the widget; null makes the button do nothing.
void MotifButton::setCallback(MotifCallback cb, void* data) {
  callback = cb;
  clientData = data;
}

void MotifButton::setText(const char* text) {
  if (!text || !widget) return;
  XmString s = XmStringCreateLocalized(const_cast<char*>(text));
  XtVaSetValues(widget, XmNlabelString, s, nullptr);
  // The widget keeps its own copy of the compound string, so this one is freed here.
  XmStringFree(s);
}

void MotifButton::setText(int messageNumber) { setText(MotifMessage(messageNumber)); }

void MotifButton::buttonactivateCB(Widget w, void* clientData, void* callData) {
  static_cast<MotifButton*>(clientData)->ButtonActivate(w, callData);
}

void MotifButton::ButtonActivate(Widget w, void* callData) {
  if (callback) callback(w, clientData, callData);
}

// Null text becomes an empty string, because a null passed to create means that no label is set at
// all, and Motif then shows the widget's name.
MotifPushButton::MotifPushButton(Widget parent, const char* n, const char* text, MotifCallback cb, void* data)
    : MotifButton(n) {
  setCallback(cb, data);
  create(parent, text ? text : "");
}

MotifPushButton::MotifPushButton(MotifComponent* parent, const char* n, const char* text, MotifCallback cb,
                                 void* data)
    : MotifButton(n) {
  setCallback(cb, data);
  create(parent->widget, text ? text : "");
}

MotifPushButton::MotifPushButton(MotifComponent* parent, const char* n, int messageNumber, MotifCallback cb,
                                 void* data)
    : MotifButton(n) {
  setCallback(cb, data);
  create(parent->widget, messageNumber < 1 ? " " : MotifMessage(messageNumber));
}

MotifPushButton::MotifPushButton(MotifComponent* parent, const char* n, NoLabel, MotifCallback cb, void* data)
    : MotifButton(n) {
  setCallback(cb, data);
  create(parent->widget, nullptr);
}

// The order counts: listen does nothing until setWidget has installed the widget, and the label
// string must last until the widget has been created.
void MotifPushButton::create(Widget parent, const char* text) {
  XmString s = text ? XmStringCreateLocalized(const_cast<char*>(text)) : nullptr;
  Arg args[1];
  Cardinal count = 0;
  // XtSetArg is a macro that uses its first argument twice, so the count is raised separately and
  // not inside the brackets.
  if (s) XtSetArg(args[count], XmNlabelString, s), count++;
  setWidget(XmCreatePushButton(parent, name, args, count));
  listen(XmNactivateCallback);
  manage();
  if (s) XmStringFree(s);
}

MotifToggleButton::MotifToggleButton(MotifComponent* parent, const char* n, const char* text, char state,
                                     MotifCallback cb, void* data, char alignment)
    : MotifButton(n) {
  setCallback(cb, data);
  create(parent->widget, text ? text : "", state, alignment);
}

MotifToggleButton::MotifToggleButton(MotifComponent* parent, const char* n, int messageNumber, char state,
                                     MotifCallback cb, void* data, char alignment)
    : MotifButton(n) {
  setCallback(cb, data);
  create(parent->widget, MotifMessage(messageNumber), state, alignment);
}

void MotifToggleButton::create(Widget parent, const char* text, char state, char alignment) {
  XmString s = XmStringCreateLocalized(const_cast<char*>(text));
  Arg args[3];
  Cardinal count = 0;
  XtSetArg(args[count], XmNlabelString, s), count++;
  XtSetArg(args[count], XmNset, state ? XmSET : XmUNSET), count++;
  // A negative result means the letter names no alignment; the resource is then left out of the
  // list.
  if (int a = MotifAlignmentFor(alignment); a >= 0) XtSetArg(args[count], XmNalignment, a), count++;
  setWidget(XmCreateToggleButton(parent, name, args, count));
  // A toggle reports through its value-changed list, not the activate list that push and arrow
  // buttons use.
  listen(XmNvalueChangedCallback);
  manage();
  XmStringFree(s);
}

// XmNset is an unsigned char in Motif 2: it is read into one, not an int.
char MotifToggleButton::getState() {
  return MotifGetValue<unsigned char>(widget, XmNset) == XmSET ? 1 : 0;
}

void MotifToggleButton::setState(char state) {
  // Setting the resource changes the display without running the value-changed callbacks, so the
  // button's callback is not called for it.
  if (widget) XtVaSetValues(widget, XmNset, static_cast<XtArgVal>(state ? XmSET : XmUNSET), nullptr);
}

MotifArrowButton::MotifArrowButton(MotifComponent* parent, const char* n, char direction, MotifCallback cb,
                                   void* data)
    : MotifButton(n) {
  setCallback(cb, data);
  unsigned char arrow = XmARROW_RIGHT;
  switch (direction) {
    case 'U': arrow = XmARROW_UP; break;
    case 'D': arrow = XmARROW_DOWN; break;
    case 'L': arrow = XmARROW_LEFT; break;
    default: break;
  }
  Arg args[1];
  XtSetArg(args[0], XmNarrowDirection, arrow);
  setWidget(XmCreateArrowButton(parent->widget, name, args, 1));
  listen(XmNactivateCallback);
  manage();
}
