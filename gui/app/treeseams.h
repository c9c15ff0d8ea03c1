// What the file trees ask of the windows above them: the status line of
// the controller that owns the tree, the program's busy cursor and a
// message box. The windows install the table at start-up with one call;
// until then the tree works without showing anything.
#pragma once

class DcgBaseController;

struct cgTreeHooks {
  // A status text of the given kind (the status bar's message kinds: 0 idle,
  // 3 filtering, 4 reading a directory) with its message number and path.
  void (*statusMessage)(DcgBaseController* controller, int kind, int msgNo, char* text);
  int (*getCursorState)(void);
  void (*spinCursor)(int on);
  void (*setCursorState)(int on);
  // A message box with the text of msgNo in the given style.
  void (*messageBox)(int msgNo, int style);
};

void cgSetTreeHooks(const cgTreeHooks* hooks);

void cgHookStatusMessage(DcgBaseController* controller, int kind, int msgNo, char* text);
int cgHookGetCursorState(void);
void cgHookSpinCursor(int on);
void cgHookSetCursorState(int on);
void cgHookMessageBox(int msgNo, int style);
