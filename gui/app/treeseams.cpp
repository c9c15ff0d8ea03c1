// Installable window services of the file trees.

#include "treeseams.h"

// Static storage starts as all null pointers, so the calls below work before anything is
// installed.
static cgTreeHooks hooks;

// The table is copied whole, so the caller's need not outlive the call; slots left null lose their
// earlier function.
void cgSetTreeHooks(const cgTreeHooks* h) { hooks = h ? *h : cgTreeHooks{}; }

void cgHookStatusMessage(DcgBaseController* controller, int kind, int msgNo, char* text) {
  if (hooks.statusMessage) hooks.statusMessage(controller, kind, msgNo, text);
}
int cgHookGetCursorState(void) { return hooks.getCursorState ? hooks.getCursorState() : 0; }
void cgHookSpinCursor(int on) {
  if (hooks.spinCursor) hooks.spinCursor(on);
}
void cgHookSetCursorState(int on) {
  if (hooks.setCursorState) hooks.setCursorState(on);
}
void cgHookMessageBox(int msgNo, int style) {
  if (hooks.messageBox) hooks.messageBox(msgNo, style);
}
