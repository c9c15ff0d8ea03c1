// A modal message box: a symbol, a text and up to three buttons, and the
// number of the button pressed.
#pragma once

#include "motifdialogshell.h"

class MotifIcon;

// Symbol types; any other value shows a plain message.
enum MotifSimpleDialogType { kMotifWarning = 1, kMotifError = 2, kMotifInformation = 3, kMotifQuestion = 4 };

class MotifSimpleDialog : public MotifDialogShell {
 public:
  // title is also the shell's name. Buttons follow from the first given
  // label: button2 only with button1, button3 only with both.
  MotifSimpleDialog(MotifApplication* app, const char* name, int type, const char* title, const char* text,
                    const char* button1, const char* button2, const char* button3);
  // Takes the borrowed symbol off the icon before the shell goes.
  ~MotifSimpleDialog() override;

  // Runs the application's events until a button is pressed: 1, 2 or 3.
  int WaitForButton();

  MotifApplication* application = nullptr;
  MotifIcon* icon = nullptr;
  int pressedButton = 0;

 private:
  Pixmap symbolOf(int type, const char* name);
  void layOut(Pixmap symbol, const char* text);
};

// Shows the dialog, waits for a button and takes the dialog down again:
// the button's number, or 0 without a first button (nothing is shown
// then, since nothing could end it) or when the dialog cannot be made.
int MotifDoSimpleDialog(MotifApplication* app, const char* name, int type, const char* title, const char* text,
                        const char* button1, const char* button2, const char* button3);
