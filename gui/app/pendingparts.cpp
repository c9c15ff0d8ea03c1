// The smallest working bodies of the components that pendingparts.h
// declares, until each is in the tree: no windows of their own.
#include "pendingparts.h"

#include <cstdio>
#include <cstring>

#include "heap.h"
#include "login.h"
#include "motifapplication.h"
#include "motifsimpledialog.h"
#include "nls.h"
#include "soup.h"
#include "zqvapplication.h"

// Sends both ways of raising an alert down one path: a message number is first formatted into
// text, the text goes to msgAlertBoxString, and that opens a simple Motif dialog on the
// application soupApplication gives. The busy cursor uses the same application and keeps its own
// on/off state. Without an application neither does anything, and a box then answers 0.
static const char trSrcFile[] = "pendingparts.cpp";

namespace {

MotifApplication* application() { return soupApplication(); }

}  // namespace

// Ends a waiting cursor that is still on, so that the start and end calls stay paired.
DCursor::~DCursor() { ciSpinCursor(0); }

void DCursor::ciSpinCursor(zqBool_t on) {
  MotifApplication* app = application();
  // Both sides are reduced to true or false, so on = 2 with spun = 1 is no change. Without an
  // application spun keeps its value.
  if (!app || (on != 0) == (spun != 0)) return;
  if (on)
    app->StartWaitingCursor(nullptr);
  else
    app->EndWaitingCursor(nullptr);
  spun = on ? 1 : 0;
}

// No start-up box is shown yet.
DAboutDialog* DAboutDialog::ciDoAboutBox(zqBool_t) { return nullptr; }
void DAboutDialog::ciChangeMsgLine(char*) {}
void DAboutDialog::ciDestroyAboutDialog(DAboutDialog*) {}

int msgAlertBoxString(char* text, int style, char* title) {
  MotifApplication* app = application();
  if (!text || !text[0] || !app) return 0;
  switch (style) {
    case 1: return MotifDoSimpleDialog(app, "warning", kMotifError, title ? title : "TAVO", text, "OK", nullptr, nullptr);
    case 2:
      // Any result other than 1 counts as not confirmed.
      return MotifDoSimpleDialog(app, "continue", kMotifQuestion, title ? title : "TAVO", text, "Continue", "Cancel",
                                 nullptr) == 1;
    case 3:
      return MotifDoSimpleDialog(app, "information", kMotifInformation, title ? title : "TAVO", text, "OK", nullptr,
                                 nullptr);
    case 4:
      return MotifDoSimpleDialog(app, "question", kMotifQuestion, title ? title : "TAVO", text, "Yes", "No", nullptr) ==
             1;
    default: return 0;
  }
}

int msgAlertBoxNLS(unsigned short msgNo, int style, char* title) {
  char text[kNlsMsgBufSize] = "";
  nlsnprintf(text, sizeof text, msgNo);
  return msgAlertBoxString(text, style, title);
}

void msgInfoString(char*) { std::fputs("msginfostring\n", stderr); }

void msgAlertString(char* text) { msgAlertBoxString(text, 1, nullptr); }

char* dUnxTextGetCB(void*, int msgNo) {
  static char text[kNlsMsgBufSize];
  if (nlMessage(static_cast<unsigned>(msgNo), text, sizeof text) != 0) std::snprintf(text, sizeof text, "??%05d??", msgNo);
  return text;
}

// Sign-on without dialogs: what the options and the stored password give
// is used, and whatever would have to be asked is cancelled.
int gsLoginCallback(unsigned type, loginStruct_t* rec) {
  if (!rec) return 0;
  switch (type) {
    case LOGIN_TYPE_LOGIN:
      return rec->login.nodeName && rec->login.nodeName[0] ? 0 : RC_ABORT_BY_USER;
    case LOGIN_TYPE_PASSWORD_EXPIRED:
    case LOGIN_TYPE_PASSWORD_PROMPT:
    case LOGIN_TYPE_NEW_PASSWORD:
    case LOGIN_TYPE_REGISTRATION:
      return RC_ABORT_BY_USER;
    default: return 0;
  }
}
