// Bubble help.
//
// The box is a menu shell holding a plain work area, managed directly and
// mapped by hand rather than posted as a menu: so it takes no grab, and the
// control under the pointer keeps its input. The menu shell places itself
// where its work area is put.

#include "motifbubble.h"

#include <Xm/Label.h>
#include <Xm/MenuShell.h>
#include <Xm/RowColumn.h>

#include "heap.h"
#include "motifapplication.h"
#include "motifcomponent.h"
#include "motifdialogshell.h"
#include "nlsinfo.h"
#include "motifvalues.h"

namespace {
constexpr EventMask kCrossing = EnterWindowMask | LeaveWindowMask;
constexpr int kBlack = 2, kYellow = 9;
}  // namespace

MotifBubbleElement::MotifBubbleElement(MotifComponent* c, MotifDialogShell* d, const char* t)
    : component(c), widget(c ? c->widget : nullptr), dialog(d), text(nlsInfoOrDefault()->strDup(t ? t : "")) {
  if (widget) XtAddEventHandler(widget, kCrossing, False, crossed, this);
}

MotifBubbleElement::~MotifBubbleElement() {
  cancelTimer();
  if (widget) XtRemoveEventHandler(widget, kCrossing, False, crossed, this);
  if (bubbleShell) XtDestroyWidget(bubbleShell);
  bubbleShell = bubbleRow = nullptr;
  zqvFree(text, __FILE__, __LINE__);
  text = nullptr;
}

void MotifBubbleElement::cancelTimer() {
  if (timerPending) XtRemoveTimeOut(timer);
  timerPending = 0;
  timer = 0;
}

void MotifBubbleElement::deactivate() {
  leave();
  if (dialog) dialog->activeBubble = nullptr;
}

void MotifBubbleElement::crossed(Widget w, XtPointer clientData, XEvent* event, Boolean*) {
  auto* self = static_cast<MotifBubbleElement*>(clientData);
  if (!self->dialog || !self->dialog->bubbleEnabled) return;
  if (event->type == EnterNotify) self->enter(w);
  if (event->type == LeaveNotify) self->leave();
}

// The box is made on first use and only moved afterwards; it shows when
// the timer fires.
void MotifBubbleElement::enter(Widget w) {
  MotifApplication* app = dialog->application;
  if (!app) return;
  cancelTimer();
  timer = XtAppAddTimeOut(app->appContext, kMotifBubbleDelayMs, timeUp, this);
  timerPending = 1;
  if (!bubbleShell) {
    Position ox = 0, oy = 0;
    XtTranslateCoords(w, 0, 0, &ox, &oy);
    Arg args[4];
    XtSetArg(args[0], XtNwidth, 6);
    XtSetArg(args[1], XtNheight, 6);
    XtSetArg(args[2], XtNx, ox);
    XtSetArg(args[3], XtNy, oy);
    bubbleShell = XmCreateMenuShell(app->topLevel, const_cast<char*>("menushell"), args, 4);
    XtManageChild(bubbleShell);
    XtSetArg(args[0], XmNmarginHeight, 0);
    XtSetArg(args[1], XmNmarginWidth, 0);
    bubbleRow = XmCreateRowColumn(bubbleShell, const_cast<char*>("rc"), args, 2);
    XtManageChild(bubbleRow);
    XmString s = XmStringCreateLocalized(text ? text : const_cast<char*>(""));
    Arg label[6];
    XtSetArg(label[0], XmNlabelString, s);
    XtSetArg(label[1], XtNforeground, app->getPixelForIndex(kBlack));
    XtSetArg(label[2], XtNbackground, app->getPixelForIndex(kYellow));
    XtSetArg(label[3], XtNborderWidth, 1);
    XtSetArg(label[4], XmNmarginHeight, 2);
    XtSetArg(label[5], XmNmarginWidth, 2);
    XtManageChild(XmCreateLabel(bubbleRow, const_cast<char*>("label"), label, 6));
    XmStringFree(s);
  }
  place(w);
}

// Below the control, from its horizontal middle.
void MotifBubbleElement::place(Widget w) {
  auto width = MotifGetValue<Dimension>(w, XtNwidth), height = MotifGetValue<Dimension>(w, XtNheight);
  Position ox = 0, oy = 0;
  XtTranslateCoords(w, 0, 0, &ox, &oy);
  XtVaSetValues(bubbleRow, XtNx, static_cast<XtArgVal>(ox + width / 2), XtNy, static_cast<XtArgVal>(oy + height),
                nullptr);
}

void MotifBubbleElement::leave() {
  cancelTimer();
  if (shown && bubbleShell && XtWindow(bubbleShell)) XUnmapWindow(XtDisplay(bubbleShell), XtWindow(bubbleShell));
  shown = 0;
  if (dialog) dialog->activeBubble = this;
}

// Bubble help switched off while the timer ran shows nothing.
void MotifBubbleElement::timeUp(XtPointer clientData, XtIntervalId*) {
  auto* self = static_cast<MotifBubbleElement*>(clientData);
  self->timerPending = 0;
  self->timer = 0;
  if (!self->bubbleShell || !self->dialog || !self->dialog->bubbleEnabled) return;
  XtManageChild(self->bubbleShell);
  if (XtWindow(self->bubbleShell)) XMapWindow(XtDisplay(self->bubbleShell), XtWindow(self->bubbleShell));
  XRaiseWindow(XtDisplay(self->bubbleShell), XtWindow(self->bubbleShell));
  self->shown = 1;
}
