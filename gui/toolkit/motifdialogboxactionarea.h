// The button row at the bottom of a dialog: push buttons at the right, one
// of them the default, one of them the button that a close request from
// the window manager presses.
#pragma once

#include "motifbutton.h"

class MotifRowColumn;

// Kept for the windows that pass it; nothing reads it.
using MotifDialogBoxDisplayPolicy = int;

class MotifDialogBoxActionArea : public MotifComponent {
 public:
  MotifDialogBoxActionArea(MotifComponent* parent, const char* name);
  ~MotifDialogBoxActionArea() override;

  // A new button; with isClose its callback is also the close request's.
  // Null (nothing added) when it cannot be kept.
  MotifPushButton* AddButton(const char* name, const char* label, MotifCallback cb, void* data, char isClose);
  MotifPushButton* AddButton(const char* name, int labelNumber, MotifCallback cb, void* data, char isClose);
  // Appends b; when the list cannot grow, b is not added and stays the
  // caller's (appended() then reports false).
  MotifDialogBoxActionArea& operator+=(MotifPushButton* b);
  bool appended(MotifPushButton* b) const;
  // Gives every button its look, marks the default and shows the row; an
  // empty row is hidden instead.
  void Arrange();
  void setDefaultButton(int i);
  void setMode(MotifDialogBoxDisplayPolicy p) { mode = p; }
  // Runs the close button's callback, if any.
  void callCloseButton();
  int getButtonCount() const { return buttonCount; }

  MotifDialogBoxDisplayPolicy mode = 0;
  MotifPushButton** buttons = nullptr;
  MotifCallback closeFunction = nullptr;
  void* closeClientData = nullptr;
  char arranged = 0;
  MotifRowColumn* rowColumn = nullptr;
  int buttonCapacity = 0;
  int buttonCount = 0;
  int defaultIndex = -1;

 private:
  MotifPushButton* keep(MotifPushButton* b, MotifCallback cb, void* data, char isClose);
  void showAsDefault(int i, bool on);
};
