// The base of every application window: a dialog shell with a column work
// form that knows its application object and a window key, and keeps its
// size and position per key in the preferences store, in per mille of the
// screen, so that the next window of that key opens where the user left it.
//
// Keys per window key K: K".Width", K".Height", K".PositionX",
// K".PositionY"; widths and x in per mille of the screen's width, heights
// and y of its height.
#pragma once

#include "motifdialogshell.h"

class DBaseWindow : public MotifDialogShell {
 public:
  // name is an X resource name ("res21300"); without an application no
  // geometry is read or written.
  DBaseWindow(MotifComponent* parent, MotifApplication* application, const char* name);
  DBaseWindow(MotifComponent* parent, const char* name);
  ~DBaseWindow() override = default;

  // Stores the geometry under the window key (when it has one and the
  // window is shown), then hides the shell.
  void unmanage() override;

  virtual void ciHideWindow();
  virtual void ciShowWindow();
  virtual void ciWindowToFront();
  // Windows that take informs override it.
  virtual void ciListenToInforms(unsigned short code, void* data);

  // Shows the window with the size and position stored under key.
  void manageAt(const char* key);
  // Shows the window at the position stored under key; its size is its own.
  void manageAtPosition(const char* key);
  using MotifDialogShell::manageAt;

  char windowKey[100] = {};

 private:
  void setKey(const char* key);
  int screenWidth() const;
  int screenHeight() const;
};

// Per mille of a screen dimension of screen pixels and back, in single
// precision and rounded. A screen of 0 or less leaves values as they are.
// Pixels are kept from minimum to screen.
int ciPixelsToPerMille(int pixels, int screen);
int ciPerMilleToPixels(int perMille, int screen, int minimum);
