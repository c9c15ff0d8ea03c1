// The file selection dialog, its modal run, and the file name control with
// its selection button.

#include "motiffileselection.h"

#include <Xm/FileSB.h>
#include <Xm/MwmUtil.h>
#include <Xm/Protocols.h>

#include <cstdio>
#include <cstring>

#include "motifapplication.h"
#include "motifmessage.h"
#include "motifvalues.h"

// Lets the user pick a file or directory, either through callbacks or as a blocking call. The OK
// callback stores the chosen path in selection before it runs the client's function, so that
// function can read it with getSelection. DoFileSelection builds a modal dialog, points both
// callbacks at functions that write result, processes events until one has done so, and then tears
// the dialog down. MotifFileWithSelectionButton keeps a name and the dialog's texts, shows the
// name in a label, and runs DoFileSelection when its button is pressed.
MotifFileSelectionDialog::MotifFileSelectionDialog(MotifComponent* parent, const char* n, XtCallbackProc ok,
                                                   XtCallbackProc cancel, XtPointer data, char directoryOnly,
                                                   const char* filterLabel, const char* dirListLabel,
                                                   const char* fileListLabel, const char* selectionLabel,
                                                   const char* okLabel, const char* applyLabel,
                                                   const char* cancelLabel)
    : MotifComponent(n), okFunction(ok), cancelFunction(cancel), clientData(data) {
  const char* given[7] = {filterLabel, dirListLabel, fileListLabel, selectionLabel, okLabel, applyLabel, cancelLabel};
  const char* resources[7] = {XmNfilterLabelString, XmNdirListLabelString, XmNfileListLabelString,
                              XmNselectionLabelString, XmNokLabelString, XmNapplyLabelString,
                              XmNcancelLabelString};
  XmString strings[7] = {};
  // Seven labels and the optional file type mask: eight is the most that can be set.
  Arg args[8];
  Cardinal count = 0;
  for (int i = 0; i < 7; i++) {
    // A null text becomes an empty label and does not leave Motif's default in place.
    strings[i] = XmStringCreateLocalized(const_cast<char*>(given[i] ? given[i] : ""));
    XtSetArg(args[count], const_cast<char*>(resources[i]), strings[i]), count++;
  }
  // Makes the file list show directories, so that one can be chosen as the result.
  if (directoryOnly) XtSetArg(args[count], XmNfileTypeMask, XmFILE_DIRECTORY), count++;
  setWidget(XmCreateFileSelectionDialog(parent->widget, const_cast<char*>(name ? name : "MotifFileSelectionDialog"),
                                        args, count));
  // The widget keeps its own copies of the strings, so these are freed even when creation failed.
  for (XmString s : strings) XmStringFree(s);
  if (!widget) return;
  XtUnmanageChild(XmFileSelectionBoxGetChild(widget, XmDIALOG_HELP_BUTTON));
  XtAddCallback(widget, XmNcancelCallback, cancelCB, this);
  XtAddCallback(widget, XmNokCallback, okCB, this);
  // The convenience function returns the selection box; the window manager hints and the title
  // belong to the dialog shell above it.
  Widget shell = XtParent(widget);
  int decorations = MotifGetValue<int>(shell, XmNmwmDecorations);
  decorations |= MWM_DECOR_RESIZEH;
  // MWM_DECOR_ALL must go because, while it is set, the other bits name decorations to remove.
  // Motif's default of -1 has every bit set; after this the border, title and resize handles stay,
  // while menu, minimise and maximise are off.
  decorations &= ~(MWM_DECOR_ALL | MWM_DECOR_MENU | MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE);
  XtVaSetValues(shell, XmNmwmDecorations, decorations, nullptr);
}

MotifFileSelectionDialog::~MotifFileSelectionDialog() {
  if (widget) {
    // The widget is not destroyed here, so the callbacks must go or they would be called with a
    // deleted object.
    XtRemoveCallback(widget, XmNcancelCallback, cancelCB, this);
    XtRemoveCallback(widget, XmNokCallback, okCB, this);
  }
  // The text came from XmStringUnparse, so it is Xt memory and needs XtFree, which accepts null.
  XtFree(selection);
}

void MotifFileSelectionDialog::okCB(Widget w, XtPointer self, XtPointer call) {
  auto* d = static_cast<MotifFileSelectionDialog*>(self);
  XtFree(d->selection);
  // Cleared at once, so that a call without a value leaves null and not a freed pointer.
  d->selection = nullptr;
  auto* cbs = static_cast<XmFileSelectionBoxCallbackStruct*>(call);
  if (cbs && cbs->value)
    d->selection = static_cast<char*>(
        XmStringUnparse(cbs->value, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
  // Comes last: the client's function may read the new selection.
  if (d->okFunction) d->okFunction(w, d->clientData, call);
}

void MotifFileSelectionDialog::cancelCB(Widget w, XtPointer self, XtPointer call) {
  auto* d = static_cast<MotifFileSelectionDialog*>(self);
  if (d->cancelFunction) d->cancelFunction(w, d->clientData, call);
}

void MotifFileSelectionDialog::setOKCallback(XtCallbackProc fn, XtPointer data) {
  okFunction = fn;
  // OK and cancel share one clientData, so the setter called last decides what both functions
  // receive.
  clientData = data;
}

void MotifFileSelectionDialog::setCancelCallback(XtCallbackProc fn, XtPointer data) {
  cancelFunction = fn;
  clientData = data;
}

void MotifFileSelectionDialog::setTitel(const char* title) {
  if (title && widget) XtVaSetValues(XtParent(widget), XtNtitle, title, nullptr);
}

void MotifFileSelectionDialog::setPath(const char* directory) {
  if (!widget) return;
  // Null and empty both mean the root. setSelection relies on this: for "/notes" it cuts the copy
  // to an empty string.
  XmString s = XmStringCreateLocalized(const_cast<char*>(directory && *directory ? directory : "/"));
  XtVaSetValues(widget, XmNdirectory, s, nullptr);
  XmStringFree(s);
}

// Splits the path on a copy, as the caller's text is const. "/home/data/a.txt" sets the directory
// "/home/data" and then the whole path as the selection. An empty path or a failed allocation
// leaves the dialog unchanged.
void MotifFileSelectionDialog::setSelection(const char* path) {
  if (!path || !*path || !widget) return;
  std::size_t n = std::strlen(path);
  char* copy = new ("MotifFileSelectionDialog::setSelection", "char", "PathEvaluationBuffer") char[n + 1];
  if (!copy) return;
  std::memcpy(copy, path, n + 1);
  // The directory is everything before the last '/'; a bare name and a
  // name under the root both get "/".
  if (char* slash = std::strrchr(copy, '/')) {
    *slash = 0;
    setPath(copy);
  } else {
    setPath("/");
  }
  delete[] copy;
  XmString s = XmStringCreateLocalized(const_cast<char*>(path));
  // Set after the directory, since a directory change starts a new search that can replace the
  // selection text.
  XtVaSetValues(widget, XmNdirSpec, s, nullptr);
  XmStringFree(s);
}

void MotifFileSelectionDialog::getSelection(char* buffer, int size) const {
  if (!buffer || size < 1) return;
  // Cuts a longer path to size - 1 bytes and still terminates it; with nothing accepted the buffer
  // becomes empty.
  std::snprintf(buffer, static_cast<std::size_t>(size), "%s", selection ? selection : "");
}

// Any nonzero result ends the run in DoFileSelection, but only 1 makes it read the selection.
static void storeAccepted(Widget, XtPointer self, XtPointer) {
  static_cast<MotifFileSelectionDialog*>(self)->result = 1;
}

static void storeCancelled(Widget, XtPointer self, XtPointer) {
  static_cast<MotifFileSelectionDialog*>(self)->result = 2;
}

// path is both input and output: the starting selection goes in, the chosen path comes out with a
// return of 1. Cancel, a failed dialog and a choice that does not fit return 0 with path empty;
// bad arguments return 0 and leave path untouched.
int MotifFileSelectionDialog::DoFileSelection(MotifComponent* parent, MotifApplication* app, char* path,
                                              int pathSize, char directoryOnly, const char* title,
                                              const char* filterLabel, const char* dirListLabel,
                                              const char* fileListLabel, const char* selectionLabel,
                                              const char* okLabel, const char* applyLabel, const char* cancelLabel) {
  if (!parent || !app || !path || pathSize < 1) return 0;
  auto* d = new ("MotifFileSelectionDialog::DoFileSelection", "MotifFileSelectionDialog", "sel-box")
      MotifFileSelectionDialog(parent, nullptr, nullptr, nullptr, nullptr, directoryOnly, filterLabel, dirListLabel,
                               fileListLabel, selectionLabel, okLabel, applyLabel, cancelLabel);
  if (!d || !d->widget) {
    delete d;
    path[0] = 0;
    return 0;
  }
  // The callbacks need the dialog itself as client data, which exists only now; the constructor
  // was therefore given none.
  d->setOKCallback(storeAccepted, d);
  d->setCancelCallback(storeCancelled, d);
  // Kept in a local because the shell is still needed after d is deleted.
  Widget shell = XtParent(d->widget);
  if (title) d->setTitel(title);
  // Must be set before manage; Motif does not let the style change while the dialog is managed.
  XtVaSetValues(d->widget, XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL, nullptr);
  // Closing the window counts as cancel; the wait would not end otherwise.
  Atom deleteWindow = XmInternAtom(XtDisplay(shell), const_cast<char*>("WM_DELETE_WINDOW"), False);
  XmAddWMProtocolCallback(shell, deleteWindow, storeCancelled, d);
  // Guarantees an end to the text before setSelection measures it.
  path[pathSize - 1] = 0;
  if (*path) d->setSelection(path);
  d->manage();
  // Events are processed inside this call, so other code of the program can run before it returns.
  app->ProcessEventAndWaitFor(&d->result);
  int accepted = 0;
  // The starting path has been used by now; clearing it here covers cancel and a choice that is
  // too long.
  path[0] = 0;
  if (d->result == 1) {
    const char* chosen = d->selection ? d->selection : "";
    // A choice is refused, not cut, when it does not fit with its terminator: a pathSize of 10
    // takes 9 bytes, while 10 bytes count as not accepted.
    if (std::strlen(chosen) < static_cast<std::size_t>(pathSize)) {
      std::memcpy(path, chosen, std::strlen(chosen) + 1);
      accepted = 1;
    }
  }
  d->unmanage();
  // The shell still exists after d is deleted, so its close callback must not keep pointing at d.
  XmRemoveWMProtocolCallback(shell, deleteWindow, storeCancelled, d);
  MemCheckForDelete(d, "sel-box");
  delete d;
  // One dialog per call: its widgets go with it.
  XtDestroyWidget(shell);
  return accepted;
}

MotifFileWithSelectionButton::MotifFileWithSelectionButton(
    MotifComponent* parent, const char* n, MotifApplication* app, const char* name, char dirOnly, const char* caption,
    const char* buttonLabel, const char* title, const char* filterLabel, const char* dirListLabel,
    const char* fileListLabel, const char* selectionLabel, const char* okLabel, const char* applyLabel,
    const char* cancelLabel)
    : MotifLineForm(parent, n, 'C', 6) {
  // The order is fixed: build stores the texts by position and selectFile passes texts[0] as the
  // title and the rest as the labels.
  const char* dialogTexts[8] = {title,          filterLabel, dirListLabel, fileListLabel,
                                selectionLabel, okLabel,     applyLabel,   cancelLabel};
  build(app, name, dirOnly, caption, buttonLabel, dialogTexts);
  showName(false);
}

MotifFileWithSelectionButton::MotifFileWithSelectionButton(MotifComponent* parent, const char* n,
                                                           MotifApplication* app, const char* name, char dirOnly,
                                                           int caption, int buttonLabel, int title, int filterLabel,
                                                           int dirListLabel, int fileListLabel, int selectionLabel,
                                                           int okLabel, int applyLabel, int cancelLabel)
    : MotifLineForm(parent, n, 'C', 6) {
  // Each text is copied before the next number is looked up: MotifMessage
  // may hand out one static buffer.
  int numbers[8] = {title, filterLabel, dirListLabel, fileListLabel, selectionLabel, okLabel, applyLabel, cancelLabel};
  // 200 bytes each, enough for the 199 bytes and terminator that build keeps.
  char copies[8][200];
  const char* dialogTexts[8];
  for (int i = 0; i < 8; i++) {
    std::snprintf(copies[i], sizeof copies[i], "%s", MotifMessage(numbers[i]));
    dialogTexts[i] = copies[i];
  }
  char captionText[1024], buttonText[1024];
  std::snprintf(captionText, sizeof captionText, "%s", MotifMessage(caption));
  std::snprintf(buttonText, sizeof buttonText, "%s", MotifMessage(buttonLabel));
  build(app, name, dirOnly, captionText, buttonText, dialogTexts);
  showName(true);
}

// The button calls a plain function; the object comes back through the client data that build gave
// it.
static void pressed(Widget, void* self, void*) { static_cast<MotifFileWithSelectionButton*>(self)->selectFile(); }

// Shared by both constructors. The name and texts are stored first, even when the form has no
// widget. Then come two rows, caption and button above, file name below; each row is arranged once
// its controls are in, and the outer form last, when both rows are complete.
void MotifFileWithSelectionButton::build(MotifApplication* app, const char* name, char dirOnly, const char* caption,
                                         const char* buttonLabel, const char* const dialogTexts[8]) {
  application = app;
  directoryOnly = dirOnly;
  std::snprintf(fileName, sizeof fileName, "%s", name ? name : "");
  // Longer texts are cut at 199 bytes, as their buffers hold.
  for (int i = 0; i < 8; i++) std::snprintf(texts[i], sizeof texts[i], "%s", dialogTexts[i] ? dialogTexts[i] : "");
  if (!widget) return;
  MotifLineForm* upper = nullptr;
  MotifLineForm* lower = nullptr;
  addRowForm(upper, "MotifFileWithSelectionButton/upper");
  addRowForm(lower, "MotifFileWithSelectionButton/lower");
  if (upper) {
    textLabel = new ("MotifFileWithSelectionButton", "MotifLabel", "textlabel") MotifLabel(upper, nullptr, caption, 'C');
    if (textLabel) *upper += textLabel;
    upper->addCharSpace(1);
    button = new ("MotifFileWithSelectionButton", "MotifPushButton", "selection_button")
        MotifPushButton(upper, nullptr, buttonLabel, pressed, this);
    if (button) *upper += button;
    upper->addCharSpace(1);
    upper->Arrange(-2);
  }
  if (lower) {
    lower->addCharSpace(1);
    fileLabel = new ("MotifFileWithSelectionButton", "MotifLabel", "filelabel") MotifLabel(lower, nullptr, fileName, 'L');
    if (fileLabel) *lower += fileLabel;
    lower->Arrange(-2);
  }
  Arrange(-2);
  manage();
}

void MotifFileWithSelectionButton::showName(bool blankWhenEmpty) {
  // An empty name is shown as one space when blankWhenEmpty is set; otherwise the label gets the
  // name as it is.
  if (fileLabel) fileLabel->setLabel(fileName[0] || !blankWhenEmpty ? fileName : " ");
}

void MotifFileWithSelectionButton::setFilename(const char* name) {
  if (!name) return;
  // A name exactly as long as the buffer counts as cut too, because the terminator needs the last
  // byte. The flag records that the stored name is shorter than the one given.
  nameCut = std::strlen(name) >= sizeof fileName;
  std::snprintf(fileName, sizeof fileName, "%s", name);
  showName(true);
}

void MotifFileWithSelectionButton::getFilename(char* buffer, int size) const {
  if (!buffer || size < 1) return;
  std::snprintf(buffer, static_cast<std::size_t>(size), "%s", fileName);
}

void MotifFileWithSelectionButton::selectFile() {
  char chosen[sizeof fileName];
  // Works on a copy because DoFileSelection empties its buffer on cancel; the stored name and
  // label then stay as they were.
  std::memcpy(chosen, fileName, sizeof chosen);
  // Blocks until the dialog is closed. The application serves as the dialog's parent, not this
  // control.
  if (MotifFileSelectionDialog::DoFileSelection(application, application, chosen, sizeof chosen, directoryOnly,
                                                texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6],
                                                texts[7]) == 1) {
    std::memcpy(fileName, chosen, sizeof fileName);
    // An accepted name is complete, since DoFileSelection refuses one that does not fit, so an
    // earlier cut no longer applies.
    nameCut = false;
    showName(true);
  }
}
