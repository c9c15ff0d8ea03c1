// Bubble help: a short text in a small yellow box below a control, shown
// once the pointer has rested on the control for a moment and hidden when
// it leaves. Registered through MotifDialogShell::addToBubble, which owns
// the elements and switches the feature on and off.
#pragma once

#include <X11/Intrinsic.h>

#include "memalloc.h"

class MotifComponent;
class MotifDialogShell;

// How long the pointer rests on a control before its text shows.
constexpr unsigned long kMotifBubbleDelayMs = 800;

class MotifBubbleElement : public MotifStorage {
 public:
  // Watches c's widget from now on; text is copied.
  MotifBubbleElement(MotifComponent* c, MotifDialogShell* dialog, const char* text);
  // Cancels a pending timer, stops watching and gives back the box and
  // the text.
  ~MotifBubbleElement();
  MotifBubbleElement(const MotifBubbleElement&) = delete;
  MotifBubbleElement& operator=(const MotifBubbleElement&) = delete;

  // Hides the box (as on leaving) and is no longer the dialog's active one.
  void deactivate();

  MotifComponent* component = nullptr;
  Widget widget = nullptr;
  Widget bubbleShell = nullptr;
  Widget bubbleRow = nullptr;
  char shown = 0;
  char timerPending = 0;
  XtIntervalId timer = 0;
  MotifDialogShell* dialog = nullptr;
  char* text = nullptr;

 private:
  void enter(Widget w);
  void leave();
  void cancelTimer();
  void place(Widget w);
  static void crossed(Widget w, XtPointer clientData, XEvent* event, Boolean* continueToDispatch);
  static void timeUp(XtPointer clientData, XtIntervalId* id);
};
