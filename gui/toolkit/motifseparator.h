// A separator line or an invisible spacer of a line form; it can be made
// draggable, reporting press (kind 1), drag (2) and release (3) with root
// coordinates, and showing a double-arrow cursor while the pointer is on it.
#pragma once

#include "motifcomponent.h"

using MotifMotionFunction = void (*)(void* clientData, int kind, int x, int y);

class MotifSeparator : public MotifComponent {
 public:
  // orientation 'R' (in a row) gives a vertical line, anything else a
  // horizontal one; type 'S' single, 'D' double, 'N' no line, other codes
  // Motif's default.
  MotifSeparator(MotifComponent* parent, const char* name, char orientation, char type, int margin);
  ~MotifSeparator() override;

  void setMotionFunction(MotifMotionFunction fn, void* clientData);
  void setMovingType(char on);

  char movingType = 0;
  Cursor dragCursor = 0;
  char orientation = 0;
  MotifMotionFunction motionFunction = nullptr;
  void* motionClientData = nullptr;

 private:
  static void eventHandler(Widget w, XtPointer clientData, XEvent* event, Boolean* continueToDispatch);
  void stopMoving();
};
