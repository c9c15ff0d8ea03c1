// A pop-up menu of push buttons that reports the chosen button's index.
#pragma once

#include <X11/Xlib.h>

#include "motifbutton.h"

class MotifPopupMenu : public MotifComponent {
 public:
  // callback(w, clientData, int* index): index valid during the call.
  MotifPopupMenu(MotifComponent* parent, const char* name, MotifCallback cb, void* clientData);
  ~MotifPopupMenu() override;

  // A new button at the end; 0 when it cannot be kept (nothing is added
  // then), else 1.
  int addButton(const char* text);
  // Pops the menu up at the pointer position of event (a button event),
  // or where it was last without one.
  void showMenu(XEvent* event);

  MotifPushButton** buttons = nullptr;
  int capacity = 10;
  int count = 0;
  MotifCallback callback = nullptr;
  void* clientData = nullptr;

 private:
  static void pressed(Widget w, void* clientData, void* callData);
};
