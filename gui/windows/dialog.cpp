/*
 * Forwards construction to the dialog shell and supplies a modal loop that hides the dialog but
 * leaves its deletion to the caller.
 */
#include "dialog.h"

#include "motifapplication.h"

DDialog::DDialog(MotifComponent* parent, MotifApplication* application, const char* name)
    : MotifDialogShell(parent, name, application, 'R') {}

void DDialog::ciListenToInforms(unsigned short, void*) {}

int ciRunModal(MotifApplication* application, MotifDialogShell* dialog, int* result,
               const std::function<bool(int)>& accept) {
  // The code is cleared on every pass, because a refused one left in place would end the next
  // wait.
  for (;;) {
    *result = 0;
    application->ProcessEventAndWaitFor(result);
    if (!accept || accept(*result)) break;
  }
  dialog->unmanage();
  return *result;
}
