// Dialog shells: the frame of every window.

#include "motifdialogshell.h"

#include <X11/Shell.h>
#include <Xm/DialogS.h>
#include <Xm/Form.h>
#include <Xm/Protocols.h>
#include <Xm/Separator.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include "motifapplication.h"
#include "motifbubble.h"
#include "motifframeoffset.h"
#include "motiflineform.h"
#include "motifmessage.h"
#include "motifseparator.h"
#include "motiftable.h"
#include "motutil.h"
#include "motifvalues.h"

namespace {

// Window-manager hint bits.
constexpr int kAll = 1;
// The two hint words number their bits differently: 16 is the menu among the decorations but
// maximise among the functions, so the constants must not be mixed.
constexpr int kDecorResize = 4, kDecorMenu = 16, kDecorMinimise = 32, kDecorMaximise = 64;
constexpr int kFuncResize = 2, kFuncMinimise = 8, kFuncMaximise = 16, kFuncClose = 32;
constexpr int kBubbleTableSize = 42;
// Applied to the screen's size for a shell's least size.
constexpr int kMinimalSharePercent = 30;

// The hint words are ints, as the shell keeps them.
int readInt(Widget w, const char* resource) { return MotifGetValue<int>(w, resource); }

void setInt(Widget w, const char* resource, int value) {
  XtVaSetValues(w, resource, static_cast<XtArgVal>(value), nullptr);
}

// Clipboard operations act only on text controls: the selection's owner
// may be any widget of the program.
bool isText(Widget w) { return w && (XmIsText(w) || XmIsTextField(w)); }

}  // namespace

// A value of 0 clears its bit, 1 sets it and anything else leaves it. Bit 1 is cleared at the end
// because while it is set the window manager reads the other bits as things to take away. Example:
// word 45 with 0 for bit 4 gives 41, with 1 for bit 16 gives 57, and without bit 1 the result is
// 56.
int MotifEditMwmBits(int word, const int* values, const int* bits, int n) {
  for (int i = 0; i < n; i++) {
    if (values[i] == 0) word &= ~bits[i];
    if (values[i] == 1) word |= bits[i];
  }
  return word & ~kAll;
}

// Leaves the dialog itself unmanaged, so nothing shows until manage or manageAt, and the caller
// can add buttons first. A null name still gives the widget a name but sets no title.
MotifDialogShell::MotifDialogShell(MotifComponent* parent, const char* n, MotifApplication* app, char orientation)
    : MotifComponent(n), application(app) {
  setWidget(XmCreateFormDialog(parent->widget, const_cast<char*>(n ? n : "DialogShell"), nullptr, 0));
  if (n) setTitel(n);
  workForm = new ("MotifDialogShell", "MotifLineForm", "controlAreaP") MotifLineForm(this, nullptr, orientation, 0);
  separator = new ("MotifDialogShell", "MotifSeparator", "separatorP") MotifSeparator(this, nullptr, 'C', 'S', 0);
  actionArea = new ("MotifDialogShell", "MotifDialogBoxActionArea", "actionl_area") MotifDialogBoxActionArea(this, nullptr);
  attachParts();
  if (workForm) {
    workForm->manage();
    workForm->setResizePolicy(1);
  }
  if (separator) separator->manage();
  if (actionArea) actionArea->manage();
  addDeleteFunction();
  startBubbles();
}

// Realizes the dialog at once but unseen: form and shell are both told not to map when managed. No
// button can exist yet when manage runs at the end, so the empty button row is collapsed here. The
// name does not become the title.
MotifDialogShell::MotifDialogShell(Widget parent, const char* n, MotifApplication* app)
    : MotifComponent(n), application(app) {
  Arg args[1];
  XtSetArg(args[0], XtNmappedWhenManaged, False);
  setWidget(XmCreateFormDialog(parent, const_cast<char*>(n ? n : "Dialog Shell"), args, 1));
  XtVaSetValues(shellWidget(), XtNmappedWhenManaged, static_cast<XtArgVal>(False), nullptr);
  workForm = new ("MotifDialogShell", "MotifLineForm", "controlAreaP") MotifLineForm(this, nullptr, 0);
  separator = new ("MotifDialogShell", "MotifSeparator", "separatorP") MotifSeparator(this, nullptr, 'C', 'S', 0);
  actionArea = new ("MotifDialogShell", "MotifDialogBoxActionArea", "actionl_area") MotifDialogBoxActionArea(this, nullptr);
  attachParts();
  if (separator) separator->manage();
  addDeleteFunction();
  startBubbles();
  manage();
}

// Stacks the parts from the bottom up: button row on the form's edge, separator on the row, work
// form on the separator and up to the top. Extra height therefore goes to the work form. Each part
// may be null after a failed allocation, and is then neither set up nor named as a neighbour.
void MotifDialogShell::attachParts() {
  auto form = static_cast<XtArgVal>(XmATTACH_FORM), toWidget = static_cast<XtArgVal>(XmATTACH_WIDGET);
  if (actionArea)
    XtVaSetValues(actionArea->widget, XmNbottomAttachment, form, XmNleftAttachment, form, XmNrightAttachment, form,
                  nullptr);
  if (separator) {
    if (actionArea)
      XtVaSetValues(separator->widget, XmNbottomAttachment, toWidget, XmNbottomWidget, actionArea->widget, nullptr);
    XtVaSetValues(separator->widget, XmNleftAttachment, form, XmNrightAttachment, form, nullptr);
  }
  if (workForm) {
    if (separator)
      XtVaSetValues(workForm->widget, XmNbottomAttachment, toWidget, XmNbottomWidget, separator->widget, nullptr);
    XtVaSetValues(workForm->widget, XmNleftAttachment, form, XmNrightAttachment, form, XmNtopAttachment, form,
                  nullptr);
  }
}

void MotifDialogShell::addDeleteFunction() {
  Widget shell = shellWidget();
  // Keeps Motif from closing the dialog by itself, so that closeRequested alone decides what a
  // close request does.
  XtVaSetValues(shell, XmNdeleteResponse, static_cast<XtArgVal>(XmDO_NOTHING), nullptr);
  if (!application) return;
  Atom deleteWindow = XmInternAtom(application->display, const_cast<char*>("WM_DELETE_WINDOW"), False);
  Atom protocols = XmInternAtom(XtDisplay(shell), const_cast<char*>("WM_PROTOCOLS"), False);
  XmAddProtocolCallback(shell, protocols, deleteWindow, closeRequested, this);
}

void MotifDialogShell::startBubbles() {
  if (application) {
    application->addShell(this);
    Screen* s = application->screen;
    // Multiplying before dividing keeps the integer result exact enough: a 1920 by 1080 screen
    // gives a least size of 576 by 324.
    setMinimalSize(WidthOfScreen(s) * kMinimalSharePercent / 100, HeightOfScreen(s) * kMinimalSharePercent / 100);
  } else {
    setMinimalSize(200, 200);
  }
  bubbles = new ("MotifDialogShell", "MotifBubbleElement *", "bubble table") MotifBubbleElement*[kBubbleTableSize];
  // A capacity of 0 after a failed allocation makes every loop over the table end at once, and
  // addToBubble then tries again with 42 entries.
  bubbleCapacity = bubbles ? kBubbleTableSize : 0;
  activeBubble = nullptr;
  bubbleEnabled = 1;
}

// The handlers that carry this pointer are removed first, so no event can reach a half-deleted
// object. The widget tree goes last, because the parts being deleted still refer to widgets in it.
MotifDialogShell::~MotifDialogShell() {
  Widget shell = shellWidget();
  if (mapHandlerInstalled && widget)
    XtRemoveEventHandler(widget, VisibilityChangeMask, False, visibilityChanged, this);
  mapHandlerInstalled = 0;
  if (application) {
    application->removeShell(this);
    Atom deleteWindow = XmInternAtom(application->display, const_cast<char*>("WM_DELETE_WINDOW"), False);
    Atom protocols = XmInternAtom(XtDisplay(shell), const_cast<char*>("WM_PROTOCOLS"), False);
    // Must name the same shell, atoms, function and client data as addDeleteFunction did, or the
    // callback is not found and stays installed.
    XmRemoveProtocolCallback(shell, protocols, deleteWindow, closeRequested, this);
  }
  unmanage();
  if (activeBubble) activeBubble->deactivate();
  bubbleEnabled = 0;
  for (int i = 0; i < bubbleCapacity; i++) {
    delete bubbles[i];
    bubbles[i] = nullptr;
  }
  delete[] bubbles;
  // From here on removeFromBubble returns at once, should it be called while the parts below are
  // deleted.
  bubbles = nullptr;
  bubbleCapacity = 0;
  MemCheckForDelete(actionArea, "~MotifDialogShell/actionAreaP");
  delete actionArea;
  actionArea = nullptr;
  MemCheckForDelete(separator, "~MotifDialogShell/separatorP");
  delete separator;
  separator = nullptr;
  MemCheckForDelete(workForm, "~MotifDialogShell/dialog_area");
  delete workForm;
  workForm = nullptr;
  if (iconPixmap) {
    // The shell lets go of the pixmap before it is freed, so that it never names a dead one.
    XtVaSetValues(shell, XtNiconPixmap, static_cast<XtArgVal>(None), nullptr);
    XFreePixmap(XtDisplay(shell), iconPixmap);
    iconPixmap = 0;
  }
  XtDestroyWidget(widget);
  widget = nullptr;
}

// An installed delete function wins over the close button's callback. With neither, the request is
// ignored and the window stays. Nothing here closes the dialog; the called function has to do
// that.
void MotifDialogShell::closeRequested(Widget w, XtPointer clientData, XtPointer callData) {
  auto* self = static_cast<MotifDialogShell*>(clientData);
  if (self->deleteFunction)
    self->deleteFunction(w, self->deleteClientData, callData);
  else if (self->actionArea)
    self->actionArea->callCloseButton();
}

void MotifDialogShell::setTitel(const char* text) {
  if (text) XtVaSetValues(shellWidget(), XtNtitle, text, nullptr);
}

void MotifDialogShell::setTitel(int messageNumber) { setTitel(MotifMessage(messageNumber)); }

// Motif accepts a new dialog style only while the form is unmanaged, so call this before manage.
void MotifDialogShell::setApplicationModal() {
  XtVaSetValues(widget, XmNdialogStyle, static_cast<XtArgVal>(XmDIALOG_FULL_APPLICATION_MODAL), nullptr);
}

// Reads the word, edits it and writes it back, so that bits not listed keep their state. Values
// and bits are paired by index.
void MotifDialogShell::editMwmBits(const char* resource, const int (&values)[4], const int (&bits)[4]) {
  Widget shell = shellWidget();
  setInt(shell, resource, MotifEditMwmBits(readInt(shell, resource), values, bits, 4));
}

void MotifDialogShell::closeBitFromDeleteFunction() {
  // The entries with value 2 and bit 0 only fill the array of four and change nothing.
  editMwmBits(XmNmwmFunctions, {deleteFunction ? 1 : 0, 2, 2, 2}, {kFuncClose, 0, 0, 0});
}

// For each argument 0 removes, 1 adds and other values keep the decoration. With resizeHandles 0
// the dialog also becomes fixed, which nothing here reverts. Call it before manageAt, which
// chooses its frame offset by fixedDialog.
void MotifDialogShell::setWMStyle(int resizeHandles, int menu, int maximise, int minimise) {
  editMwmBits(XmNmwmDecorations, {resizeHandles, menu, maximise, minimise},
              {kDecorResize, kDecorMenu, kDecorMaximise, kDecorMinimise});
  if (resizeHandles != 0) return;
  // Lifts the least size set by startBubbles, which would otherwise force a small fixed dialog up
  // to 30 percent of the screen.
  XtVaSetValues(shellWidget(), XtNminWidth, static_cast<XtArgVal>(1), XtNminHeight, static_cast<XtArgVal>(1), nullptr);
  fixedDialog = 1;
  editMwmBits(XmNmwmFunctions, {0, 0, 0, deleteFunction ? 1 : 0}, {kFuncResize, kFuncMinimise, kFuncMaximise, kFuncClose});
}

// Takes minimise before maximise, the reverse of setWMStyle. A later setShellDeleteFunction
// overwrites the close bit again.
void MotifDialogShell::setWMFunctions(int close, int resize, int minimise, int maximise) {
  editMwmBits(XmNmwmFunctions, {close, resize, minimise, maximise}, {kFuncClose, kFuncResize, kFuncMinimise, kFuncMaximise});
}

void MotifDialogShell::setMinimalSize(int width, int height) {
  if (width > 0) XtVaSetValues(shellWidget(), XtNminWidth, static_cast<XtArgVal>(width), nullptr);
  if (height > 0) XtVaSetValues(shellWidget(), XtNminHeight, static_cast<XtArgVal>(height), nullptr);
}

// Position and size each count only as a pair. With -1, -1, 400, 300 the form is sized and the
// place left open; 10, 20, 0, 0 only moves the shell; -1, 50, 400, 0 does nothing.
void MotifDialogShell::setPosition(int x, int y, int width, int height) {
  bool placed = x >= 0 && y >= 0, sized = width > 0 && height > 0;
  if (!placed && sized) {
    XtVaSetValues(widget, XtNwidth, static_cast<XtArgVal>(width), XtNheight, static_cast<XtArgVal>(height), nullptr);
  } else if (placed && sized) {
    XtVaSetValues(shellWidget(), XtNx, static_cast<XtArgVal>(x), XtNy, static_cast<XtArgVal>(y), XtNwidth,
                  static_cast<XtArgVal>(width), XtNheight, static_cast<XtArgVal>(height), nullptr);
  } else if (placed) {
    XtVaSetValues(shellWidget(), XtNx, static_cast<XtArgVal>(x), XtNy, static_cast<XtArgVal>(y), nullptr);
  }
}

// Position is a signed and Dimension an unsigned 16-bit resource.
void MotifDialogShell::getPosition(int* x, int* y, int* width, int* height) {
  Widget shell = shellWidget();
  if (x) *x = MotifGetValue<Position>(shell, XtNx);
  if (y) *y = MotifGetValue<Position>(shell, XtNy);
  if (width) *width = MotifGetValue<Dimension>(shell, XtNwidth);
  if (height) *height = MotifGetValue<Dimension>(shell, XtNheight);
}

// Gives the strip of an empty button row to the work form by attaching it to the form's bottom
// instead of the separator. A row with at least one button is left alone.
void MotifDialogShell::hideEmptyActionArea() {
  if (!actionArea || actionArea->getButtonCount() > 0) return;
  XtVaSetValues(actionArea->widget, XtNheight, static_cast<XtArgVal>(0), nullptr);
  if (separator)
    XtVaSetValues(separator->widget, XmNseparatorType, static_cast<XtArgVal>(XmNO_LINE), XtNheight,
                  static_cast<XtArgVal>(0), nullptr);
  if (workForm) XtVaSetValues(workForm->widget, XmNbottomAttachment, static_cast<XtArgVal>(XmATTACH_FORM), nullptr);
  actionArea->unmanage();
  if (separator) separator->unmanage();
}

void MotifDialogShell::manage() {
  // Done before managing, so that the first layout already lacks the empty strip.
  hideEmptyActionArea();
  managed = 1;
  MotifComponent::manage();
}

// The dialog gets its windows and layout but stays off the screen; map shows it later.
void MotifDialogShell::manageHidden() {
  XtVaSetValues(shellWidget(), XtNmappedWhenManaged, static_cast<XtArgVal>(False), nullptr);
  manage();
}

void MotifDialogShell::unmanage() {
  if (widget) XtUnmanageChild(widget);
}

// Works on the shell's window, where the base class would map only the form inside it.
void MotifDialogShell::map() {
  Widget shell = shellWidget();
  if (shell && XtWindow(shell)) XMapWindow(XtDisplay(shell), XtWindow(shell));
}

void MotifDialogShell::unmap() {
  Widget shell = shellWidget();
  if (shell && XtWindow(shell)) XUnmapWindow(XtDisplay(shell), XtWindow(shell));
}

// Shows the dialog at a place given for its frame. Coordinates below 1 are raised to 1, and a
// width or height of 0 or less keeps the size that the layout gave.
void MotifDialogShell::manageAt(int x, int y, int width, int height) {
  Widget shell = shellWidget();
  hideEmptyActionArea();
  if (x < 1) x = 1;
  if (y < 1) y = 1;
  // Realized and laid out before it is placed, without being seen.
  auto mappedWhenManaged = [shell](Boolean on) {
    XtVaSetValues(shell, XtNmappedWhenManaged, static_cast<XtArgVal>(on), nullptr);
  };
  mappedWhenManaged(False);
  manage();
  unmanage();
  mappedWhenManaged(True);
  mappedWhenManaged(False);
  manage();
  // Fixed and resizable dialogs have separate offsets, as their frames may differ. The correction
  // needs to be done before setPosition, which takes the adjusted coordinates.
  MotifFrameOffset& offset = MotifFrameOffsetFor(fixedDialog);
  MotifFrameCorrect(offset, application ? application->getBaseDataServer() : nullptr, &x, &y);
  setPosition(x, y, width, height);
  // Watched before the map, which without a window manager in between
  // takes effect at once.
  if (!offset.set && !mapHandlerInstalled) {
    // The corrected coordinates are stored, since these are what the shell was asked for and what
    // visibilityChanged compares with the position it finds.
    requestedX = x;
    requestedY = y;
    mapHandlerInstalled = 1;
    XtAddEventHandler(widget, VisibilityChangeMask, False, visibilityChanged, this);
  }
  // The shell is already managed with mapping off, so its window has to be mapped directly. The
  // resource is turned on afterwards for later calls of manage.
  if (XtWindow(shell)) XMapWindow(XtDisplay(shell), XtWindow(shell));
  mappedWhenManaged(True);
  managed = 1;
}

// Runs once, at the first visibility event, when the window is on the screen and its real position
// can be read. It then removes itself.
void MotifDialogShell::visibilityChanged(Widget w, XtPointer clientData, XEvent*, Boolean*) {
  auto* self = static_cast<MotifDialogShell*>(clientData);
  if (!self->mapHandlerInstalled) return;
  MotifFrameOffset& offset = MotifFrameOffsetFor(self->fixedDialog);
  // Tested again because another dialog sharing this offset may have set it since manageAt
  // installed the handler.
  if (!offset.set) {
    int x = 0, y = 0;
    self->getPosition(&x, &y, nullptr, nullptr);
    MotifFrameLearn(offset, self->application ? self->application->getBaseDataServer() : nullptr, x, y,
                    self->requestedX, self->requestedY);
  }
  XtRemoveEventHandler(w, VisibilityChangeMask, False, visibilityChanged, self);
  self->mapHandlerInstalled = 0;
}

// The text control of this program that owns the primary selection; null
// when there is none.
static Widget selectionOwner(Display* d) {
  Atom primary = XInternAtom(d, "PRIMARY", False);
  Window owner = primary ? XGetSelectionOwner(d, primary) : None;
  // Xt knows only this program's windows, so a selection owned by another client gives null.
  Widget w = owner ? XtWindowToWidget(d, owner) : nullptr;
  return isText(w) ? w : nullptr;
}

void MotifDialogShell::DoCopy() {
  if (!application) return;
  if (Widget w = selectionOwner(application->display)) XmTextCopy(w, XtLastTimestampProcessed(application->display));
}

void MotifDialogShell::DoCut() {
  if (!application) return;
  if (Widget w = selectionOwner(application->display)) XmTextCut(w, XtLastTimestampProcessed(application->display));
}

void MotifDialogShell::DoPaste() {
  if (!application) return;
  // Paste goes to the widget last used as a destination for text, not to the selection's owner,
  // which may be another control or program. A fully covered control is passed over, since the
  // user would not see the change.
  Widget w = XmGetDestination(application->display);
  if (isText(w) && XmGetVisibility(w) != XmVISIBILITY_FULLY_OBSCURED) XmTextPaste(w);
}

// The old icon is dropped before the new one is made, so a name that yields no pixmap leaves the
// shell without an icon. The shell owns the pixmap and frees it here or in the destructor.
void MotifDialogShell::setShellIcon(const char* iconName) {
  if (!application) return;
  Widget shell = shellWidget();
  if (iconPixmap) {
    XtVaSetValues(shell, XtNiconPixmap, static_cast<XtArgVal>(None), nullptr);
    XFreePixmap(application->display, iconPixmap);
    iconPixmap = 0;
  }
  Pixmap p = MotUtilIconToPixmap(iconName, application, application->depth, nullptr, nullptr);
  if (!p) return;
  iconPixmap = p;
  XtVaSetValues(shell, XtNiconPixmap, static_cast<XtArgVal>(p), XtNiconic, static_cast<XtArgVal>(True), nullptr);
}

// A null fn withdraws the frame's close function too; a close request that still arrives falls
// back to the close button's callback.
void MotifDialogShell::setShellDeleteFunction(MotifCallback fn, void* clientData) {
  deleteFunction = fn;
  deleteClientData = clientData;
  closeBitFromDeleteFunction();
}

// An element that cannot be kept in the table is given up at once: nothing
// could find it again to remove it.
MotifBubbleElement* MotifDialogShell::addToBubble(MotifComponent* c, const char* text) {
  auto* e = new ("MotifDialogShell::addToBubble", "MotifBubbleElement", "bubble") MotifBubbleElement(c, this, text);
  if (!e) return nullptr;
  // Slots emptied by removeFromBubble are used again before the table grows.
  for (int i = 0; i < bubbleCapacity; i++)
    if (!bubbles[i]) return bubbles[i] = e;
  // The table is full at this point, so the new element takes the first slot past the old ones:
  // index 42 when 42 entries grow to 84, or index 0 when there was no table.
  int used = bubbleCapacity;
  if (!MotifGrowTable(bubbles, used, bubbleCapacity, bubbleCapacity > 0 ? bubbleCapacity * 2 : kBubbleTableSize,
                      "MotifDialogShell::addToBubble", "MotifBubbleElement *", "larger bubble table",
                      "MotifDialogShell::addToBubble/old table")) {
    delete e;
    return nullptr;
  }
  return bubbles[used] = e;
}

// Removes every element of c, as a component may have been added more than once. Elements keep a
// pointer to their component, so call this before c is deleted.
void MotifDialogShell::removeFromBubble(MotifComponent* c) {
  if (!bubbles || bubbleCapacity == 0) return;
  if (bubbleEnabled && activeBubble && activeBubble->component == c) activeBubble->deactivate();
  for (int i = 0; i < bubbleCapacity; i++) {
    if (!bubbles[i] || bubbles[i]->component != c) continue;
    // Cleared before the delete, so that activeBubble never points at a deleted element.
    if (activeBubble == bubbles[i]) activeBubble = nullptr;
    delete bubbles[i];
    bubbles[i] = nullptr;
  }
}

void MotifDialogShell::enableBubbleHelp() { bubbleEnabled = 1; }

void MotifDialogShell::disableBubbleHelp() {
  if (!bubbleEnabled) return;
  // Deactivated while help is still on, because removeFromBubble skips that step once
  // bubbleEnabled is 0.
  if (activeBubble) activeBubble->deactivate();
  bubbleEnabled = 0;
}
