// The graphical client's answers to the session layer's sign-on questions:
// modal windows for the node and password, the password alone, a changed
// password (expired or asked for), open registration, and message boxes
// for the sign-on notices.
//
// Buffer sizes follow the session layer's login record: a size counts the
// characters a buffer holds without its terminator, so every buffer has
// size + 1 bytes. Passwords stay in the password fields' own storage,
// which the windows wipe before they go; no password is traced or logged.
#pragma once

#include <X11/Intrinsic.h>

#include "basewindow.h"
#include "login.h"
#include "zqtypes.h"

class MotifApplication;
class MotifLabel;
class MotifLabelForm;
class MotifTextLine;
class MotifTextPassword;

// The node name and password asked before the first connection.
class DLoginWindow : public DBaseWindow {
 public:
  enum { kWaiting = 0, kLogIn = 1, kCancel = 2 };
  explicit DLoginWindow(MotifApplication* application);
  ~DLoginWindow() override;

  // Called after the result is stored.
  void setLoginCallback(XtCallbackProc cb, XtPointer data);
  void setCancelCallback(XtCallbackProc cb, XtPointer data);
  // Shows the window where it was last hidden ("LoginBox").
  void Popup();
  void Popdown() { unmanage(); }
  void setUsername(const char* node);
  void setFocusToPassword(zqBool_t on) { focusToPassword = on; }
  void setPasswordActive(zqBool_t on);
  void getUsername(char* buffer, int size);
  void getPassword(char* buffer, int size);
  void getServername(char*, int) {}
  void addServerSelection(const char*) {}
  // Runs until a button stores the result, then hides the window; the result.
  int ProcessAsModalDialog();

  XtCallbackProc loginCallback = nullptr;
  XtCallbackProc cancelCallback = nullptr;
  XtPointer loginData = nullptr;
  XtPointer cancelData = nullptr;
  MotifTextPassword* passwordField = nullptr;
  MotifApplication* app = nullptr;
  MotifTextLine* nodeField = nullptr;
  zqBool_t focusToPassword = 0;
  int result = kWaiting;

 private:
  static void loginPressed(Widget w, void* self, void*);
  static void cancelPressed(Widget w, void* self, void*);
};

// The password of a known node.
class DPassword : public DBaseWindow {
 public:
  enum { kWaiting = 0, kOk = 1, kCancel = 2 };
  explicit DPassword(MotifApplication* application);
  ~DPassword() override;

  void CreatePassword();
  void setName(const char* node);
  // Shows the window and runs until a button; the result.
  int execute();
  void getPassword(char* buffer, int size);

  MotifTextPassword* passwordField = nullptr;
  MotifApplication* app = nullptr;
  MotifLabel* nameLabel = nullptr;
  int result = kWaiting;
};

// The current password, a new one and its confirmation.
class DChangePassword : public DBaseWindow {
 public:
  enum { kWaiting = 0, kOk = 1, kCancel = 2 };
  explicit DChangePassword(MotifApplication* application);
  ~DChangePassword() override;

  void CreateChangePassword();
  void setNodeName(const char* node);
  // 0 replaces the expired wording of the heading by the asked-for one.
  void setExpiredString(zqBool_t expired);

  MotifTextPassword* oldField = nullptr;
  MotifTextPassword* newField = nullptr;
  MotifTextPassword* confirmField = nullptr;
  int result = kWaiting;
  MotifLabelForm* heading = nullptr;
  MotifLabel* nodeLabel = nullptr;
};

// A new node's password (twice) and contact text.
class DOpenRegistration : public DBaseWindow {
 public:
  enum { kWaiting = 0, kCancel = 1, kOk = 2 };
  explicit DOpenRegistration(MotifApplication* application);
  ~DOpenRegistration() override;

  void CreateOpenRegistration();

  MotifTextPassword* firstField = nullptr;
  MotifTextPassword* secondField = nullptr;
  MotifTextLine* contactField = nullptr;
  MotifLabel* nodeLabel = nullptr;
  int result = kWaiting;
};

// Each returns 0 when the user went on and 101 when cancelled.
int DoLoginDialog(char* node, unsigned short nodeSize, char* servers, unsigned short serverCount, unsigned short,
                  char* password, unsigned short passwordSize, int askPassword);
int DoPassword(const char* node, char* password, unsigned short passwordSize);
// OK gives the current and the new password upper-cased; a new password
// that differs from its confirmation (5009) or is empty (5144) is refused
// and the window stays open.
int DoChangePassword(const char* node, char* oldPassword, char* newPassword, unsigned short size, zqBool_t expired);
int DoPasswordExpDialog(const char* node, char* oldPassword, char* newPassword, unsigned short size);
int DoNewPassword(const char* node, char* oldPassword, char* newPassword, unsigned short size);
// Null buffers give 101. The password upper-cased and the contact text.
int DoOpenRegDialog(const char* node, char* password, unsigned short passwordSize, char* contact,
                    unsigned short contactSize);
// Shows nothing; 0.
int DoLoginSuccessful();

// The body of the program's gsLoginCallback: the dialog or box of each
// record type, then one round of pending events.
int ciLoginCallback(unsigned type, loginStruct_t* record);
