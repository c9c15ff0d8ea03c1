// The question a run asks when the server must mount a volume for the
// object it works on: three lines on the object, the volume and the
// device, and six choices that are the engine's replies to a media wait.
#pragma once

#include "dialog.h"
#include "zqtypes.h"

class MotifLabel;
class MotifRadioBox;
class MotifToggleButton;

class DMountPromptDialog : public DDialog {
 public:
  enum { kWaiting = 0, kOk = 1 };
  enum { kLines = 3, kChoices = 6 };

  DMountPromptDialog(MotifComponent* parent, MotifApplication* application);
  ~DMountPromptDialog() override = default;

  // The three lines (null shows empty) and the first choice selected; the
  // third and the fourth choice can be chosen only where allowed.
  virtual void ciSetTextFields(const char* t1, const char* t2, const char* t3, zqBool_t allowThird,
                               zqBool_t allowFourth);

  // Asks over parent (the application object when null) and returns the
  // reply of the choice selected at OK: 908 wait for the volume, 909 wait
  // and do not ask again, 910 skip the object, 911 skip the objects of
  // this volume, 912 skip every object that needs a mount, 101 stop the
  // run. The last component is not used.
  static int ciDoMountPrompt(const char* t1, const char* t2, const char* t3, zqBool_t allowThird, zqBool_t allowFourth,
                             MotifComponent* parent, MotifComponent*);

  MotifRadioBox* choices = nullptr;
  MotifToggleButton* thirdChoice = nullptr;
  MotifToggleButton* fourthChoice = nullptr;
  MotifLabel* values[kLines] = {};
  int result = kWaiting;

 private:
  static void ok_button_cb(Widget, void* self, void*);
};
