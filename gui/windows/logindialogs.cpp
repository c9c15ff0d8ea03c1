/*
 * Builds the login, password, password change and registration windows and runs them as modal
 * dialogs that hand their answers back through the caller's buffers. Control enters at
 * ciLoginCallback, which gives the request to dispatch; that picks the Do function for the type or
 * answers without a window. A Do function that asks something creates its window, fills in the
 * node name and lets ciRunModal wait until a button has stored its code in the window's result.
 * The fields have to be read before the window is deleted. The layout helpers pass null forms
 * along, so a widget whose parent is missing is simply not made.
 */
#include "logindialogs.h"

#include <cstdlib>
#include <cstring>

#include "dialog.h"
#include "heap.h"
#include "help.h"
#include "messagebox.h"
#include "motifapplication.h"
#include "motifborderlineform.h"
#include "motifdialogboxactionarea.h"
#include "motificon.h"
#include "motiflabel.h"
#include "motiflabelform.h"
#include "motiflineform.h"
#include "motiftext.h"
#include "nls.h"
#include "rcmap.h"
#include "connectioninfo.h"
#include "soup.h"
#include "strutil.h"
#include "switchprocess.h"

namespace {

enum : int {
  kMsgLoginTitle = 15340,
  kMsgLoginHeading = 15341,
  kMsgNodeCaption = 15343,
  kMsgPasswordCaption = 15344,
  kMsgCancel = 15345,
  kMsgLogIn = 15346,
  kMsgPasswordTitle = 15350,
  kMsgPasswordOk = 15351,
  kMsgPasswordCancel = 15352,
  kMsgPasswordHeading = 15353,
  kMsgPasswordNode = 15354,
  kMsgChangeOk = 15300,
  kMsgChangeCancel = 15301,
  kMsgChangeTitle = 15302,  // also the heading when the user asked for the change
  kMsgChangeExpired = 15303,
  kMsgChangeNode = 15304,
  kMsgChangeOld = 15305,
  kMsgChangeNew = 15306,
  kMsgChangeConfirm = 15307,
  kMsgRegTitle = 15860,
  kMsgRegHeading = 15861,
  kMsgRegNode = 15862,
  kMsgRegContact = 15863,
  kMsgRegPassword = 15864,
  kMsgRegCancel = 15865,
  kMsgRegOk = 15866,
  kMsgHelp = 15820,
  kMsgPasswordsDiffer = 5009,
  kMsgPasswordEmpty = 5144,
  kMsgPasswordRefused = 1025,
};

constexpr char kLoginKey[] = "LoginBox";
constexpr int kPictureMargin = 4;

// Hands the widget back so that creating, appending and storing it fit in one expression. A null
// widget passes through unchanged, and the code that uses the field later tests for it.
template <typename T>
T* add(MotifLineForm* form, T* c) {
  if (form && c) *form += c;
  return c;
}

// A null form gives a null label, so callers can build on a row that could not be created.
MotifLabel* label(MotifLineForm* form, const char* name, int msgNo, char alignment) {
  return form ? add(form, new ("logindialogs", "MotifLabel", "caption") MotifLabel(form, name, msgNo, alignment))
              : nullptr;
}

MotifLabel* textLabel(MotifLineForm* form, const char* name, const char* text) {
  return form ? add(form, new ("logindialogs", "MotifLabel", "value") MotifLabel(form, name, text ? text : "", 'L'))
              : nullptr;
}

MotifTextPassword* makePasswordField(MotifLineForm* form, const char* name) {
  return form ? add(form, new ("logindialogs", "MotifTextPassword", "field")
                              MotifTextPassword(form, name, 0, nullptr, nullptr))
              : nullptr;
}

MotifTextLine* makeTextField(MotifLineForm* form, const char* name) {
  return form ? add(form, new ("logindialogs", "MotifTextLine", "field") MotifTextLine(form, name, nullptr, nullptr))
              : nullptr;
}

// The windows' frame: the picture at the left, and at the right the
// column that the caller fills before arrange().
struct Frame {
  DBaseWindow* window;
  MotifLineForm* row = nullptr;
  MotifLineForm* column = nullptr;

  // The picture goes into the row before the field column, which puts it at the left. If the row
  // cannot be made, column stays null and the row helpers then create nothing.
  Frame(DBaseWindow* w, const char* picture) : window(w) {
    w->getForm()->addRowForm(row, "picture and fields");
    if (!row) return;
    MotifLineForm* pictureForm = nullptr;
    row->addColumnForm(pictureForm, "picture");
    if (pictureForm) {
      pictureForm->setMargin(kPictureMargin);
      add(pictureForm,
          new ("logindialogs", "MotifIcon", "picture") MotifIcon(pictureForm, "picture", picture, w->application));
      // The picture form is complete at this point and can be arranged at once; the field column
      // has to wait for arrange().
      pictureForm->Arrange(-2);
    }
    row->addColumnForm(column, "fields");
  }
  // Works from the inside out, since an outer form needs the sizes of the forms within it. Call it
  // once the column has all its rows.
  void arrange() {
    if (column) column->Arrange(-2);
    if (row) row->Arrange(-2);
    window->getForm()->Arrange(-2);
  }
};

// A caption and its field side by side; the caller adds the field to the
// row the function gives.
MotifLineForm* captionRow(MotifLineForm* column, const char* name, int msgNo) {
  // The row is returned without being arranged, because its second widget is still to come;
  // finishRow does that afterwards.
  MotifLineForm* row = nullptr;
  if (column) column->addRowForm(row, name);
  label(row, name, msgNo, 'R');
  return row;
}

void finishRow(MotifLineForm* row) {
  if (row) row->Arrange(-2);
}

// A caption beside a value label, a text field or a password field.
MotifLabel* valueRow(MotifLineForm* column, const char* name, int caption) {
  MotifLineForm* row = captionRow(column, name, caption);
  // Starts empty; the window's setter puts the node name in once the window has been built.
  MotifLabel* value = textLabel(row, name, "");
  finishRow(row);
  return value;
}

MotifTextLine* textRow(MotifLineForm* column, const char* name, int caption) {
  MotifLineForm* row = captionRow(column, name, caption);
  MotifTextLine* field = makeTextField(row, name);
  finishRow(row);
  return field;
}

MotifTextPassword* passwordRow(MotifLineForm* column, const char* name, int caption) {
  MotifLineForm* row = captionRow(column, name, caption);
  MotifTextPassword* field = makePasswordField(row, name);
  finishRow(row);
  return field;
}

// A Motif callback gets a single client pointer, which is taken up by the address of the result.
// The code to store is therefore a template argument, giving each button a function of its own.
template <int code>
void storeResult(Widget, void* result, void*) {
  *static_cast<int*>(result) = code;
}

// The window's button row, cancel also answering the window manager's
// close; the first button is the default.
void addButtons(DBaseWindow* w, const char* okName, int okText, int* result, const char* cancelName, int cancelText,
                MotifCallback ok, MotifCallback cancel, const char* helpName) {
  // OK and cancel get the address of the result as client data, so that int has to live as long as
  // the buttons; callers pass a member of the window. Help gets the window itself. The default is
  // set by position, so OK must be added first.
  MotifDialogBoxActionArea* buttons = w->getActionArea();
  buttons->AddButton(okName, okText, ok, result, 0);
  buttons->AddButton(cancelName, cancelText, cancel, result, 1);
  buttons->AddButton(helpName, kMsgHelp, DUnxHelp::HelpButtonCb, w, 0);
  buttons->setDefaultButton(0);
  buttons->Arrange();
}

void finishWindow(DBaseWindow* w, int title) {
  w->setTitel(title);
  w->setWMStyle(0, 0, 0, 0);
  w->setApplicationModal();
}

// Takes null because a destructor may run on a window whose fields were never created.
void clear(MotifTextPassword* f) {
  if (f) f->clearLine();
}

// A password read out of a field, wiped when it goes.
struct Secret {
  // calloc fills the buffer with zeros, so a password that was never read counts as an empty
  // string. If the allocation fails text is null, and the owner has to test for that before
  // reading into it.
  explicit Secret(size_t bytes) : size(bytes), text(static_cast<char*>(std::calloc(bytes, 1))) {}
  ~Secret() {
    // explicit_bzero is used because a plain memset just before free may be dropped by the
    // optimiser.
    if (text) explicit_bzero(text, size);
    std::free(text);
  }
  // A copy would share the pointer and free it twice.
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  size_t size;
  char* text;
};

// Capacities do not count the terminator, so a capacity of 8 means a buffer of 9 bytes. The result
// is an int because 65535 gives 65536, which an unsigned short cannot hold.
int bufferSize(unsigned short capacity) { return static_cast<int>(capacity) + 1; }

// The field's password upper-cased into the work buffer, as the server
// compares passwords.
void readUpper(MotifTextPassword* field, Secret& into) {
  // Needs a buffer that was really allocated. With no field the buffer keeps what it held before.
  if (field) field->getPassword(into.text, static_cast<int>(into.size));
  StrUpper(into.text);
}

// The work buffer holds at most the caller's capacity and its terminator.
void copyOut(char* buffer, const Secret& from) { std::memcpy(buffer, from.text, std::strlen(from.text) + 1); }

// What a new password and its confirmation say: 0 acceptable, else the
// message that refuses them.
int refusal(const char* fresh, const char* confirm) {
  // The comparison comes first, so the message about an empty password appears only when both
  // fields are empty. "AB" against "" reports a difference, "" against "" an empty password.
  if (std::strcmp(fresh, confirm) != 0) return kMsgPasswordsDiffer;
  return fresh[0] ? 0 : kMsgPasswordEmpty;
}

// Also tells the user why, so a caller only has to keep its dialog open on false.
bool accepted(const char* fresh, const char* confirm) {
  int msg = refusal(fresh, confirm);
  if (msg) msgAlertBoxNLS(static_cast<unsigned short>(msg), MSG_STYLE_WARNING, nullptr);
  return msg == 0;
}

// Reasons without a case of their own show nothing. dispatch returns 0 after this in either case,
// since a reason is a notice and not a question.
void reasonBox(const loginReason_s& r) {
  char text[kNlsMsgBufSize] = "";
  switch (r.reason) {
    case LOGIN_REASON_NO_REGISTRATION: msgAlertBoxNLS(5001, MSG_STYLE_WARNING, nullptr); break;
    case LOGIN_REASON_REGISTRATION_FAILED: msgAlertBoxNLS(5002, MSG_STYLE_WARNING, nullptr); break;
    case LOGIN_REASON_CHANGE_FAILED: msgAlertBoxNLS(5000, MSG_STYLE_WARNING, nullptr); break;
    case LOGIN_REASON_CHANGED: msgAlertBoxNLS(5143, MSG_STYLE_INFORMATION, nullptr); break;
    case 8: msgAlertBoxString(dUnxTextGet(15528), MSG_STYLE_INFORMATION, nullptr); break;
    case 9: msgAlertBoxString(dUnxTextGet(15529), MSG_STYLE_INFORMATION, nullptr); break;
    case LOGIN_REASON_MAY_NOT_CHANGE: msgAlertBoxNLS(5157, MSG_STYLE_WARNING, nullptr); break;
    // The server refused the password: said before the password is asked again.
    case LOGIN_REASON_REJECTED: msgAlertBoxNLS(kMsgPasswordRefused, MSG_STYLE_WARNING, nullptr); break;
    case LOGIN_REASON_FILE_NOT_WRITTEN:
      // A missing path is printed as an empty string, because the format must not be given a null
      // pointer.
      nlsnprintf(text, sizeof text, 1834, r.path ? r.path : "");
      msgAlertBoxString(text, MSG_STYLE_INFORMATION, nullptr);
      break;
    default: break;  // the others are for programs without a person watching
  }
}

int dispatch(unsigned type, loginStruct_t* rec) {
  switch (type) {
    case LOGIN_TYPE_LOGIN: {
      loginLogin_t& r = rec->login;
      // With a node name given and no password to ask for, there is nothing left to enter. Without
      // a node name the window still opens, with its password field disabled.
      if (r.nodeName && r.nodeName[0] && r.mayAskPassword == 0) return 0;
      // A password that is already filled in also makes the window unnecessary, whatever the node
      // name holds.
      if (r.password && r.password[0]) return 0;
      return DoLoginDialog(r.nodeName, r.nodeNameCapacity, nullptr, 0, 0, r.password, r.passwordCapacity,
                           r.mayAskPassword);
    }
    case LOGIN_TYPE_PASSWORD_EXPIRED:
      return DoPasswordExpDialog(rec->expired.nodeName, rec->expired.password, rec->expired.newPassword,
                                 rec->expired.capacity);
    case LOGIN_TYPE_PASSWORD_PROMPT: return DoPassword(rec->prompt.nodeName, rec->prompt.password, rec->prompt.capacity);
    case LOGIN_TYPE_NEW_PASSWORD:
      return DoNewPassword(rec->newPassword.nodeName, rec->newPassword.password, rec->newPassword.newPassword,
                           rec->newPassword.capacity);
    case LOGIN_TYPE_REGISTRATION:
      return DoOpenRegDialog(rec->registration.nodeName, rec->registration.password,
                             rec->registration.passwordCapacity, rec->registration.contact,
                             rec->registration.contactCapacity);
    case LOGIN_TYPE_REASON: reasonBox(rec->reason); return 0;
    case LOGIN_TYPE_SUCCESS: return DoLoginSuccessful();
    case LOGIN_TYPE_CONNECTION_INFO: return DoConnectionInfo(&rec->info);
    // An unknown type gives 0, the same value as a completed dialog.
    default: return 0;
  }
}

}  // namespace

// ---- the login window

DLoginWindow::DLoginWindow(MotifApplication* application)
    : DBaseWindow(application, application, "res2000"), app(application) {
  // This window is built completely in its constructor, whereas the other windows here have a
  // separate Create method.
  Frame frame(this, "password");
  MotifLineForm* column = frame.column;
  label(column, "heading", kMsgLoginHeading, 'L');
  nodeField = textRow(column, "res2002", kMsgNodeCaption);
  passwordField = passwordRow(column, "res2004", kMsgPasswordCaption);
  frame.arrange();
  MotifDialogBoxActionArea* buttons = getActionArea();
  // addButtons is not used here because these buttons need the window as client data: their
  // handlers store the result and then call the callback that was set from outside.
  buttons->AddButton("res2003", kMsgLogIn, loginPressed, this, 0);
  buttons->AddButton("res1033", kMsgCancel, cancelPressed, this, 1);
  buttons->AddButton("res2000", kMsgHelp, DUnxHelp::HelpButtonCb, this, 0);
  buttons->setDefaultButton(0);
  buttons->Arrange();
  finishWindow(this, kMsgLoginTitle);
}

DLoginWindow::~DLoginWindow() { clear(passwordField); }

void DLoginWindow::loginPressed(Widget w, void* self, void* call) {
  auto* me = static_cast<DLoginWindow*>(self);
  // Stored before the callback runs, so the callback already finds the answer in the window.
  me->result = kLogIn;
  if (me->loginCallback) me->loginCallback(w, me->loginData, call);
}

void DLoginWindow::cancelPressed(Widget w, void* self, void* call) {
  auto* me = static_cast<DLoginWindow*>(self);
  me->result = kCancel;
  if (me->cancelCallback) me->cancelCallback(w, me->cancelData, call);
}

void DLoginWindow::setLoginCallback(XtCallbackProc cb, XtPointer data) {
  loginCallback = cb;
  loginData = data;
}

void DLoginWindow::setCancelCallback(XtCallbackProc cb, XtPointer data) {
  cancelCallback = cb;
  cancelData = data;
}

void DLoginWindow::Popup() { manageAtPosition(kLoginKey); }

void DLoginWindow::setUsername(const char* node) {
  if (nodeField) nodeField->setText(node ? node : "");
}

// The field stays visible but takes no input when no password is wanted.
void DLoginWindow::setPasswordActive(zqBool_t on) {
  if (!passwordField) return;
  if (on)
    passwordField->sensitive();
  else
    passwordField->insensitive();
}

// Without a field the buffer is left untouched, so the caller's own text stays in it.
void DLoginWindow::getUsername(char* buffer, int size) {
  if (nodeField) nodeField->getText(buffer, size);
}

void DLoginWindow::getPassword(char* buffer, int size) {
  if (passwordField) passwordField->getPassword(buffer, size);
}

int DLoginWindow::ProcessAsModalDialog() {
  // The cursor goes to the first field that still needs typing: the password when the node name is
  // already filled in and a password is asked for, otherwise the node name.
  if (focusToPassword && passwordField)
    passwordField->activate();
  else if (nodeField)
    nodeField->activate();
  return ciRunModal(app, this, &result);
}

int DoLoginDialog(char* node, unsigned short nodeSize, char*, unsigned short, unsigned short, char* password,
                  unsigned short passwordSize, int askPassword) {
  MotifApplication* app = ciSoupApplication();
  if (!app || !node || !password) return RC_ABORT_BY_USER;
  auto* w = new ("DoLoginDialog", "DLoginWindow", "window") DLoginWindow(app);
  if (!w) return RC_ABORT_BY_USER;
  // Only the value 1 enables the field; any other value disables it and makes the function return
  // an empty password.
  w->setPasswordActive(askPassword == 1);
  if (node[0]) {
    w->setUsername(node);
    w->setFocusToPassword(askPassword == 1);
  }
  w->Popup();
  int code = w->ProcessAsModalDialog();
  // The node name is written back only after a login, so cancelling leaves the caller's name as it
  // was.
  if (code == DLoginWindow::kLogIn) w->getUsername(node, bufferSize(nodeSize));
  if (askPassword == 1)
    w->getPassword(password, bufferSize(passwordSize));
  else
    password[0] = '\0';
  // Deleting the window also clears its password field; the caller's buffers have been filled by
  // now.
  delete w;
  return code == DLoginWindow::kLogIn ? 0 : RC_ABORT_BY_USER;
}

// ---- the password window

DPassword::DPassword(MotifApplication* application)
    : DBaseWindow(application, application, "res2100"), app(application) {}

DPassword::~DPassword() { clear(passwordField); }

// Has to run before setName, execute and getPassword, which work on the widgets made here.
void DPassword::CreatePassword() {
  Frame frame(this, "password");
  MotifLineForm* column = frame.column;
  label(column, "heading", kMsgPasswordHeading, 'L');
  nameLabel = valueRow(column, "node", kMsgPasswordNode);
  passwordField = passwordRow(column, "res2004", kMsgPasswordCaption);
  frame.arrange();
  addButtons(this, "res2003", kMsgPasswordOk, &result, "res1033", kMsgPasswordCancel, storeResult<kOk>,
             storeResult<kCancel>, "res2100");
  finishWindow(this, kMsgPasswordTitle);
}

void DPassword::setName(const char* node) {
  if (nameLabel) nameLabel->setLabel(node ? node : "");
}

int DPassword::execute() {
  // The window is managed first, because a widget that is not on the screen cannot take the
  // keyboard focus.
  manage();
  if (passwordField) passwordField->activate();
  return ciRunModal(app, this, &result);
}

void DPassword::getPassword(char* buffer, int size) {
  if (passwordField) passwordField->getPassword(buffer, size);
}

int DoPassword(const char* node, char* password, unsigned short passwordSize) {
  MotifApplication* app = ciSoupApplication();
  if (!app || !password) return RC_ABORT_BY_USER;
  auto* w = new ("DoPassword", "DPassword", "window") DPassword(app);
  if (!w) return RC_ABORT_BY_USER;
  w->CreatePassword();
  w->setName(node);
  int code = w->execute();
  // The password is passed on as typed; unlike the change and registration dialogs, this one does
  // not convert it to upper case.
  w->getPassword(password, bufferSize(passwordSize));
  delete w;
  return code == DPassword::kOk ? 0 : RC_ABORT_BY_USER;
}

// ---- changing the password

DChangePassword::DChangePassword(MotifApplication* application) : DBaseWindow(application, application, "res2200") {}

DChangePassword::~DChangePassword() {
  clear(oldField);
  clear(newField);
  clear(confirmField);
}

void DChangePassword::CreateChangePassword() {
  Frame frame(this, "passold");
  MotifLineForm* column = frame.column;
  // The heading is kept in a member because its text depends on why the window opens. It starts
  // with the text for an expired password, and setExpiredString can replace it.
  if (column)
    heading = add(column, new ("DChangePassword", "MotifLabelForm", "heading")
                              MotifLabelForm(column, "heading", kMsgChangeExpired, 'L'));
  nodeLabel = valueRow(column, "node", kMsgChangeNode);
  oldField = passwordRow(column, "res2201", kMsgChangeOld);
  newField = passwordRow(column, "res2202", kMsgChangeNew);
  confirmField = passwordRow(column, "res2203", kMsgChangeConfirm);
  frame.arrange();
  addButtons(this, "res2205", kMsgChangeOk, &result, "res1033", kMsgChangeCancel, storeResult<kOk>,
             storeResult<kCancel>, "res2200");
  finishWindow(this, kMsgChangeTitle);
}

void DChangePassword::setNodeName(const char* node) {
  if (nodeLabel) nodeLabel->setLabel(node ? node : "");
}

void DChangePassword::setExpiredString(zqBool_t expired) {
  if (heading) heading->setLabel(expired ? kMsgChangeExpired : kMsgChangeTitle);
}

int DoChangePassword(const char* node, char* oldPassword, char* newPassword, unsigned short size, zqBool_t expired) {
  MotifApplication* app = ciSoupApplication();
  if (!app || !oldPassword || !newPassword) return RC_ABORT_BY_USER;
  auto* w = new ("DoChangePassword", "DChangePassword", "window") DChangePassword(app);
  if (!w) return RC_ABORT_BY_USER;
  // The order matters: the node name and heading setters act on widgets that this call creates.
  w->CreateChangePassword();
  w->setNodeName(node);
  w->setExpiredString(expired);
  w->manage();
  if (w->oldField) w->oldField->activate();
  // The three buffers have equal size, taken from the first, which is constructed before the
  // others. Their destructors wipe them on each return from here on.
  Secret typedOld(static_cast<size_t>(bufferSize(size))), typedNew(typedOld.size), confirm(typedOld.size);
  // If an allocation failed, the check below lets the dialog close on any answer, and the function
  // then reports an abort without touching the buffers.
  bool room = typedOld.text && typedNew.text && confirm.text;
  // The typed passwords reach the caller's buffers only once accepted: a
  // refused try that is then cancelled leaves them as they were.
  int code = ciRunModal(app, w, &w->result, [&](int c) {
    // Returning true ends the dialog, false keeps it open for another try. Typing "abc" and "ABC"
    // passes, since both are upper-cased first; "abc" and "abd" brings up the message and lets the
    // user correct the fields.
    if (c != DChangePassword::kOk || !room) return true;
    readUpper(w->oldField, typedOld);
    readUpper(w->newField, typedNew);
    readUpper(w->confirmField, confirm);
    return accepted(typedNew.text, confirm.text);
  });
  // The window can go before the copying below, because the typed texts are held in the Secret
  // buffers and no longer in its fields.
  delete w;
  if (code != DChangePassword::kOk || !room) return RC_ABORT_BY_USER;
  copyOut(oldPassword, typedOld);
  copyOut(newPassword, typedNew);
  return 0;
}

int DoPasswordExpDialog(const char* node, char* oldPassword, char* newPassword, unsigned short size) {
  // The last argument only selects the heading; the dialog itself is the same as for a change the
  // user asked for.
  return DoChangePassword(node, oldPassword, newPassword, size, 1);
}

int DoNewPassword(const char* node, char* oldPassword, char* newPassword, unsigned short size) {
  return DoChangePassword(node, oldPassword, newPassword, size, 0);
}

// ---- open registration

DOpenRegistration::DOpenRegistration(MotifApplication* application)
    : DBaseWindow(application, application, "res2800") {}

DOpenRegistration::~DOpenRegistration() {
  clear(firstField);
  clear(secondField);
}

void DOpenRegistration::CreateOpenRegistration() {
  Frame frame(this, "password");
  MotifLineForm* column = frame.column;
  if (column) {
    // The border form's constructor sets inner through a reference, and the heading goes into that
    // inner form. The outer box can be arranged only after the label is in it.
    MotifLineForm* inner = nullptr;
    auto* box = add(column, new ("DOpenRegistration", "MotifBorderLineForm", "heading")
                                MotifBorderLineForm(column, "heading", 'C', "", inner));
    label(inner, "heading", kMsgRegHeading, 'L');
    if (box) box->Arrange(-2);
  }
  nodeLabel = valueRow(column, "node", kMsgRegNode);
  label(column, "res2801", kMsgRegContact, 'L');
  contactField = makeTextField(column, "res2801");
  label(column, "res2802", kMsgRegPassword, 'L');
  // Both fields stand under the one caption; the second takes the confirmation that is compared
  // with the first.
  firstField = makePasswordField(column, "res2802");
  secondField = makePasswordField(column, "res2802");
  frame.arrange();
  addButtons(this, "res2803", kMsgRegOk, &result, "", kMsgRegCancel, storeResult<kOk>, storeResult<kCancel>,
             "res2800");
  finishWindow(this, kMsgRegTitle);
}

int DoOpenRegDialog(const char* node, char* password, unsigned short passwordSize, char* contact,
                    unsigned short contactSize) {
  if (!password || !contact) return RC_ABORT_BY_USER;
  // Both results are emptied before anything can fail, so the later error returns leave empty
  // strings and not old contents.
  password[0] = '\0';
  contact[0] = '\0';
  MotifApplication* app = ciSoupApplication();
  if (!app) return RC_ABORT_BY_USER;
  auto* w = new ("DoOpenRegDialog", "DOpenRegistration", "window") DOpenRegistration(app);
  if (!w) return RC_ABORT_BY_USER;
  w->CreateOpenRegistration();
  if (w->nodeLabel) w->nodeLabel->setLabel(node ? node : "");
  w->manage();
  if (w->contactField) w->contactField->activate();
  Secret first(static_cast<size_t>(bufferSize(passwordSize))), again(first.size);
  bool room = first.text && again.text;
  int code = ciRunModal(app, w, &w->result, [&](int c) {
    if (c != DOpenRegistration::kOk || !room) return true;
    readUpper(w->firstField, first);
    readUpper(w->secondField, again);
    // A refused password leaves the contact unread, so the contact is taken from the same attempt
    // whose passwords were accepted. It is read here because the window is deleted right after the
    // dialog ends.
    if (!accepted(first.text, again.text)) return false;
    w->contactField->getText(contact, bufferSize(contactSize));
    return true;
  });
  delete w;
  // The password buffer still holds the empty string set at the start, so only the contact has to
  // be reset.
  if (code != DOpenRegistration::kOk || !room) {
    contact[0] = '\0';
    return RC_ABORT_BY_USER;
  }
  copyOut(password, first);
  return 0;
}

// Success needs no window; the function gives dispatch a result for that request type.
int DoLoginSuccessful() { return 0; }

int ciLoginCallback(unsigned type, loginStruct_t* record) {
  // A null record is answered with 0 and no dialog. SwitchProcess follows in every case, even when
  // no window was shown, and its outcome does not change the returned code.
  int rc = record ? dispatch(type, record) : 0;
  SwitchProcess(0);
  return rc;
}
