// One window in two roles: the start-up box, up while the program reads
// its options and signs on, whose message line tells the current step; and
// the modal about box of the Help menu, which adds the version line and an
// OK button. Both open where the box was last hidden ("InitialBox").
#pragma once

#include <X11/Intrinsic.h>

#include "zqtypes.h"

class DBaseWindow;
class MotifLabel;

class DAboutDialog {
 public:
  // Builds and shows the window.
  explicit DAboutDialog(zqBool_t aboutMode);
  virtual ~DAboutDialog() = default;

  // aboutMode 0: the shown start-up box (the caller ends it with
  // ciDestroyAboutDialog). 1: runs the about box until OK, takes it down
  // and gives null.
  static DAboutDialog* ciDoAboutBox(zqBool_t aboutMode);
  // Hides and deletes the window, then the box.
  static void ciDestroyAboutDialog(DAboutDialog* box);

  // Sets the message line and redraws at once, so the step shows while
  // the program is busy.
  virtual void ciChangeMsgLine(const char* text);

  DBaseWindow* window = nullptr;
  MotifLabel* msgLine = nullptr;
  int done = 0;

 private:
  static void okPressed(Widget, void* clientData, void*);
};
