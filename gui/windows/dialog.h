// The base of the small modal dialogs that do not remember where they
// were: a dialog shell with a row work form, no geometry in the
// preferences.
//
// Every dialog of the program, on this base or on DBaseWindow, runs to its
// end inside one static call (ciDo<Name> or Do<Name>): make it on the
// application object, fill it from the arguments (option records come in
// as copies), make it application modal and show it, ciRunModal, read its
// fields back only on OK, delete it, and return 0 for OK and 101 for
// cancel (or the engine's codes for further choices).
#pragma once

#include "motifdialogshell.h"

#include <functional>

class DDialog : public MotifDialogShell {
 public:
  DDialog(MotifComponent* parent, MotifApplication* application, const char* name);
  ~DDialog() override = default;

  virtual void ciListenToInforms(unsigned short code, void* data);

  char text[100] = {};
};

// The nested loop of a shown modal dialog: sets *result to 0 and
// dispatches events until a button callback stores a non-zero code. When
// accept is given and refuses that code (it shows its own message box),
// the dialog stays open with its fields as typed and the loop goes on.
// Then the dialog is hidden (its virtual unmanage, which stores a
// DBaseWindow's geometry) and the code is returned.
int ciRunModal(MotifApplication* application, MotifDialogShell* dialog, int* result,
               const std::function<bool(int)>& accept = nullptr);
