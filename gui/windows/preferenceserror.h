// The report of an option file value that the option layer refused at
// start-up: the file, the token, the line number, the whole line and the
// message of the option layer's code, in a modal window after which the
// program ends.
#pragma once

#include "basewindow.h"

class MotifLabel;

class DPreferencesError : public DBaseWindow {
 public:
  explicit DPreferencesError(MotifComponent* parent);
  ~DPreferencesError() override = default;

  // Shows the report modally until OK; 0. Null texts show empty.
  static int ciDoPreferencesError(const char* fileName, const char* token, const char* line, const char* message,
                                  const char* lineNumber, MotifComponent* parent);
  void ciSetTextFields(const char* fileName, const char* token, const char* line, const char* message,
                       const char* lineNumber);

  static void ok_cb(Widget w, void* clientData, void* callData);
  static void help_cb(Widget w, void* clientData, void* callData);

  MotifLabel* fileNameValue = nullptr;
  MotifLabel* tokenValue = nullptr;
  MotifLabel* lineValue = nullptr;
  MotifLabel* messageValue = nullptr;
  MotifLabel* lineNumberValue = nullptr;
  int result = 0;
};
