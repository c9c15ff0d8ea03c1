// Message boxes.

#include "motifsimpledialog.h"

#include <X11/Shell.h>
#include <Xm/Label.h>
#include <Xm/MessageB.h>

#include "motifapplication.h"
#include "motificon.h"
#include "motiflineform.h"
#include "motifmultilinelabel.h"
#include "motifvalues.h"

namespace {

// Builds a modal message box and returns the number of the button pressed. The constructor adds
// the buttons, fetches the symbol from a Motif message box and lays out symbol and text side by
// side. Each button runs this template with its own number, which lands in pressedButton, the
// variable that WaitForButton has the application's event loop watch. MotifDoSimpleDialog runs the
// whole sequence: create, manage, wait, pop down, delete.
template <int N>
void pressed(Widget, void* clientData, void*) {
  static_cast<MotifSimpleDialog*>(clientData)->pressedButton = N;
}

// The Motif message box that supplies each type's symbol.
Widget messageBoxFor(Widget parent, int type, const char* name) {
  Arg args[1];
  auto* n = const_cast<char*>(name);
  switch (type) {
    case kMotifWarning: XtSetArg(args[0], XmNdialogType, XmDIALOG_WARNING); return XmCreateWarningDialog(parent, n, args, 1);
    case kMotifError: XtSetArg(args[0], XmNdialogType, XmDIALOG_ERROR); return XmCreateErrorDialog(parent, n, args, 1);
    case kMotifInformation:
      XtSetArg(args[0], XmNdialogType, XmDIALOG_INFORMATION);
      return XmCreateInformationDialog(parent, n, args, 1);
    case kMotifQuestion:
      XtSetArg(args[0], XmNdialogType, XmDIALOG_QUESTION);
      return XmCreateQuestionDialog(parent, n, args, 1);
    default: return XmCreateMessageDialog(parent, n, nullptr, 0);
  }
}

}  // namespace

MotifSimpleDialog::MotifSimpleDialog(MotifApplication* app, const char* n, int type, const char* title,
                                     const char* text, const char* b1, const char* b2, const char* b3)
    : MotifDialogShell(app, title, app, 'C'), application(app) {
  // Without a first label the object stays a bare shell: no buttons, no symbol, no text, and icon
  // remains null.
  if (!b1) return;
  actionArea->AddButton("button1", b1, pressed<1>, this, 0);
  if (b2) actionArea->AddButton("button2", b2, pressed<2>, this, 0);
  // With b1 and b3 but no b2 the dialog has one button, so number 3 is never returned without a
  // button 2 beside it.
  if (b2 && b3) actionArea->AddButton("button3", b3, pressed<3>, this, 0);
  Pixmap symbol = symbolOf(type, n);
  actionArea->setDefaultButton(0);
  actionArea->Arrange();
  layOut(symbol, text);
  setWMStyle(0, 0, 0, 0);
  setApplicationModal();
  setTitel(title);
}

// Creates a message box of the wanted type under this dialog's widget without managing it, so it
// never appears, and reads the pixmap from its symbol label. The pixmap remains the box's
// property; the box is not destroyed here because the icon goes on using the pixmap.
Pixmap MotifSimpleDialog::symbolOf(int type, const char* n) {
  Widget box = messageBoxFor(widget, type, n);
  Widget label = box ? XmMessageBoxGetChild(box, XmDIALOG_SYMBOL_LABEL) : nullptr;
  // Without a box or label the icon gets Motif's marker for no pixmap.
  return label ? MotifGetValue<Pixmap>(label, XmNlabelPixmap) : XmUNSPECIFIED_PIXMAP;
}

void MotifSimpleDialog::layOut(Pixmap symbol, const char* text) {
  MotifLineForm* left = nullptr;
  MotifLineForm* right = nullptr;
  workForm->addColumnForm(left, "symbol column").addColumnForm(right, "text column");
  if (left) {
    left->addCharSpace(0.5f);
    icon = new ("MotifSimpleDialog", "MotifIcon", "symbol") MotifIcon(left, nullptr, "default", application);
    if (icon) {
      // The same pixmap serves the insensitive state, so the symbol stays visible if the icon is
      // made insensitive.
      XtVaSetValues(icon->widget, XmNlabelType, static_cast<XtArgVal>(XmPIXMAP), XmNlabelPixmap,
                    static_cast<XtArgVal>(symbol), XmNlabelInsensitivePixmap, static_cast<XtArgVal>(symbol), nullptr);
      *left += icon;
    }
    left->addCharSpace(0.5f);
    left->addSpace(1);
    left->Arrange(-2);
    left->setBorderAndMargin(0, 5);
  }
  if (right) {
    right->addCharSpace(0.3f);
    auto* label = new ("MotifSimpleDialog", "MotifMultiLineLabel", "text")
        MotifMultiLineLabel(right, nullptr, text, application, 50);
    if (label) *right += label;
    right->addCharSpace(0.3f);
    right->Arrange(-2);
    right->setBorderAndMargin(0, 5);
  }
  workForm->setBorderAndMargin(0, 5);
  // The two columns are arranged first, each in its own block; the outer form then places them in
  // a row.
  workForm->Arrange('R', 0);
}

MotifSimpleDialog::~MotifSimpleDialog() {
  // icon is null when the constructor returned early or the icon could not be made.
  if (icon && icon->widget)
    XtVaSetValues(icon->widget, XmNlabelType, static_cast<XtArgVal>(XmPIXMAP), XmNlabelPixmap,
                  static_cast<XtArgVal>(XmUNSPECIFIED_PIXMAP), XmNlabelInsensitivePixmap,
                  static_cast<XtArgVal>(XmUNSPECIFIED_PIXMAP), nullptr);
}

int MotifSimpleDialog::WaitForButton() {
  // The loop gets the address, not the value, since pressed changes the member while events are
  // being processed.
  application->ProcessEventAndWaitFor(&pressedButton);
  return pressedButton;
}

int MotifDoSimpleDialog(MotifApplication* app, const char* n, int type, const char* title, const char* text,
                        const char* b1, const char* b2, const char* b3) {
  if (!app || !b1) return 0;
  auto* dialog = new ("MotifDoSimpleDialog", "MotifSimpleDialog", "dialog")
      MotifSimpleDialog(app, n, type, title, text, b1, b2, b3);
  if (!dialog) return 0;
  dialog->manage();
  // Copied to a local because pressedButton goes away with the dialog.
  int button = dialog->WaitForButton();
  XtPopdown(dialog->shellWidget());
  delete dialog;
  return button;
}
