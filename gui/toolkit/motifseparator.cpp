// Separator lines, spacers and draggable dividers.

#include "motifseparator.h"

#include <X11/cursorfont.h>
#include <Xm/Separator.h>

namespace {
// Draws a separator line and, on request, lets the user drag it. setMovingType adds or removes a
// single event handler for the events in this mask; the handler translates X events into the kinds
// 1, 2 and 3 and hands them to the motion function. The separator does not move itself: the
// receiver of the reports decides what a drag does. The cursor is made on the pointer's first
// entry and lives until stopMoving frees it.
constexpr EventMask kDragEvents =
    ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask | Button1MotionMask;
}

MotifSeparator::MotifSeparator(MotifComponent* parent, const char* n, char o, char type, int margin)
    : MotifComponent(n), orientation(o) {
  Arg args[3];
  Cardinal count = 0;
  // In a row the neighbours stand left and right, so the line between them is vertical.
  XtSetArg(args[count], XmNorientation, o == 'R' ? XmVERTICAL : XmHORIZONTAL), count++;
  switch (type) {
    case 'S': XtSetArg(args[count], XmNseparatorType, XmSINGLE_LINE), count++; break;
    case 'D': XtSetArg(args[count], XmNseparatorType, XmDOUBLE_LINE), count++; break;
    case 'N': XtSetArg(args[count], XmNseparatorType, XmNO_LINE), count++; break;
    default: break;
  }
  XtSetArg(args[count], XmNmargin, static_cast<Dimension>(margin)), count++;
  setWidget(XmCreateSeparator(parent->widget, name, args, count));
  manage();
}

MotifSeparator::~MotifSeparator() { stopMoving(); }

void MotifSeparator::setMotionFunction(MotifMotionFunction fn, void* clientData) {
  motionFunction = fn;
  motionClientData = clientData;
}

void MotifSeparator::setMovingType(char on) {
  // Both sides are compared as truth values, so asking for the present state again changes
  // nothing.
  if ((on != 0) == (movingType != 0) || !widget) return;
  if (on) {
    XtAddEventHandler(widget, kDragEvents, False, eventHandler, this);
    movingType = 1;
  } else {
    stopMoving();
  }
}

void MotifSeparator::stopMoving() {
  if (!movingType || !widget) return;
  // Mask, function and client data repeat those of the registration, as Xt needs them to find the
  // handler.
  XtRemoveEventHandler(widget, kDragEvents, False, eventHandler, this);
  movingType = 0;
  if (!dragCursor) return;
  // A widget not yet realized has no window to take the cursor from.
  if (XtWindow(widget)) XUndefineCursor(XtDisplay(widget), XtWindow(widget));
  XFreeCursor(XtDisplay(widget), dragCursor);
  // Zero lets the next entry after dragging is switched on again create a new cursor.
  dragCursor = 0;
}

void MotifSeparator::eventHandler(Widget w, XtPointer clientData, XEvent* event, Boolean*) {
  auto* self = static_cast<MotifSeparator*>(clientData);
  auto report = [self](int kind, int x, int y) {
    if (self->motionFunction) self->motionFunction(self->motionClientData, kind, x, y);
  };
  switch (event->type) {
    // Root coordinates stay comparable during a drag even if the separator's own window moves.
    case ButtonPress: report(1, event->xbutton.x_root, event->xbutton.y_root); break;
    case MotionNotify: report(2, event->xmotion.x_root, event->xmotion.y_root); break;
    case ButtonRelease: report(3, event->xbutton.x_root, event->xbutton.y_root); break;
    case EnterNotify:
      // Later entries find dragCursor set and create no second one; the window keeps the cursor
      // defined.
      if (!self->dragCursor && XtWindow(w)) {
        self->dragCursor =
            XCreateFontCursor(XtDisplay(w), self->orientation == 'R' ? XC_sb_h_double_arrow : XC_sb_v_double_arrow);
        XDefineCursor(XtDisplay(w), XtWindow(w), self->dragCursor);
      }
      break;
    default: break;
  }
}
