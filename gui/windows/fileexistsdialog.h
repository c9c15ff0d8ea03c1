// The question a restore asks when the object it is about to write is on
// the disk already (or may not be written): the object on the disk and the
// one from the server side by side, replace or leave it, for this object or
// for all that follow, or cancel the run. The answer is the engine's reply.
#pragma once

#include "basewindow.h"
#include "zqtypes.h"

class MotifButton;
class MotifLabel;
class MotifLabelForm;
class MotifToggleButton;

class DFileExistsDialog : public DBaseWindow {
 public:
  enum { kWaiting = 0, kDontReplace = 1, kReplace = 2, kCancel = 3 };
  enum { kValueLabels = 7 };
  // How many characters of a name the dialog shows.
  enum { kShownName = 33 };

  // accessDenied 1 names the window for the question about an object that
  // may not be written; the texts of that wording come with ciAdjustNLS.
  DFileExistsDialog(MotifComponent* parent, MotifApplication* application, zqBool_t accessDenied);
  ~DFileExistsDialog() override = default;

  // The object line (t1), then name, date and size of the object on the
  // disk (t2-t4) and of the one the server sends (t5-t7); the names are
  // shortened to kShownName characters. Null texts show empty. The toggle
  // goes off.
  virtual void ciSetTextFields(const char* t1, const char* t2, const char* t3, const char* t4, const char* t5,
                               const char* t6, const char* t7);
  // The texts of the access-denied wording.
  void ciAdjustNLS();

  // Asks and returns the engine's reply: 141 replace, 142 leave it, with
  // the apply-to-all toggle on 904 and 905; 101 for cancel whatever the
  // toggle says. The two components are not used: the dialog stands over
  // the application object.
  static int ciDoFileExists(const char* t1, const char* t2, const char* t3, const char* t4, const char* t5,
                            const char* t6, const char* t7, zqBool_t accessDenied, MotifComponent*, MotifComponent*);

  MotifButton* replaceButton = nullptr;
  MotifButton* dontReplaceButton = nullptr;
  MotifLabelForm* question = nullptr;
  MotifLabel* values[kValueLabels] = {};
  MotifToggleButton* applyToAll = nullptr;
  int result = kWaiting;

 private:
  static void replace_button_cb(Widget, void* self, void*);
  static void dont_replace_button_cb(Widget, void* self, void*);
  static void cancel_button_cb(Widget, void* self, void*);
};
