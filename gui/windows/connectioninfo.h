// The facts of the current connection, as the session layer reports them,
// beside the node and owner the program acts for, in a modal dialog.
#pragma once

#include "dialog.h"
#include "login.h"

class MotifLabel;

class DConnectionInfo : public DDialog {
 public:
  enum { kRows = 10 };
  DConnectionInfo(MotifComponent* parent, MotifApplication* application);
  ~DConnectionInfo() override = default;

  // Fills the value labels from the record and the application state.
  void ciSetFields(const loginConnectionInfo_t* record);

  int done = 0;
  MotifLabel* values[kRows] = {};

 private:
  static void okPressed(Widget, void* self, void*);
};

// Shows the dialog until OK; 0.
int DoConnectionInfo(const loginConnectionInfo_t* record);
