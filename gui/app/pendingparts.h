// What the start-up and the root controller use of the busy cursor, the
// start-up box, the message boxes and the sign-on callback, with the
// interfaces those components give.
// Until they are in the tree, pendingparts.cpp gives each its smallest
// working body (no windows of their own). When one lands, its declaration
// and body leave these two files and its own header is included instead.
#pragma once

#include "basedataserver.h"
#include "rcmap.h"
#include "zqtypes.h"

// The program's single busy-cursor switch (gSoup slot 2); repeated calls
// with the same value do not nest.
class DCursor {
 public:
  DCursor() = default;
  virtual ~DCursor();
  DCursor(const DCursor&) = delete;
  DCursor& operator=(const DCursor&) = delete;
  void ciSpinCursor(zqBool_t on);

 private:
  zqBool_t spun = 0;
};

// The start-up box, shown while the program starts.
class DAboutDialog {
 public:
  static DAboutDialog* ciDoAboutBox(zqBool_t aboutMode);
  void ciChangeMsgLine(char* text);
  static void ciDestroyAboutDialog(DAboutDialog* box);
};

// Modal boxes of style 1 warning, 2 continue, 3 information, 4 question:
// 1 for OK, continue or yes, else 0; a null title means the standard one.
int msgAlertBoxNLS(unsigned short msgNo, int style, char* title);
int msgAlertBoxString(char* text, int style, char* title);
// Output callbacks of the message layer: severities 0 to 3, and 4 to 8.
void msgInfoString(char* text);
void msgAlertString(char* text);
// The text of a message number, for the toolkit's labels.
char* dUnxTextGetCB(void* clientData, int msgNo);
