// Message texts through the program's installed lookup.

#include "motifmessage.h"

#include <cstdio>

namespace {
// Message numbers become texts through one function and client-data pair shared by the whole
// program. With no function installed, or one that returns null, number 7 gives "?7?", so the
// fallback is never null.
MotifMessageFunction textFunction = nullptr;
void* textClientData = nullptr;
char line[2000];
}  // namespace

char* MotifMessage(int number) {
  if (textFunction)
    if (char* text = textFunction(textClientData, number)) return text;
  std::snprintf(line, sizeof line, "?%d?", number);
  return line;
}

void MotifMessageSetFunction(MotifMessageFunction fn, void* clientData) {
  textFunction = fn;
  textClientData = clientData;
}
