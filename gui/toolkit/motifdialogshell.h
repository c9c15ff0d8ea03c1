// Every top-level window of the graphical program: a Motif form dialog
// with a work form for the window's controls, a separator and a button row
// at the bottom. Around that: window-manager decorations and functions,
// the window manager's close request, positioning corrected for the
// window manager's frame, modality, the text clipboard, a shell icon and
// the bubble-help texts of the window's controls.
#pragma once

#include "motifbutton.h"
#include "motifdialogboxactionarea.h"

class MotifApplication;
class MotifBubbleElement;
class MotifLineForm;
class MotifSeparator;

class MotifDialogShell : public MotifComponent {
 public:
  // The windows' form: controls laid out along orientation. A null name
  // gives "DialogShell"; a name given is also the title.
  MotifDialogShell(MotifComponent* parent, const char* name, MotifApplication* app, char orientation);
  // From a parent widget: created unmapped, shown at once by manage; a
  // null name gives "Dialog Shell". The button row stays hidden until its
  // Arrange.
  MotifDialogShell(Widget parent, const char* name, MotifApplication* app);
  ~MotifDialogShell() override;

  void manage() override;    // 2
  void unmanage() override;  // 3
  void map() override;       // 7
  void unmap() override;     // 8
  // 13 to 15: the text clipboard of the text field that owns the primary
  // selection (cut, copy) or that takes input (paste). Need an application.
  virtual void DoCut();
  virtual void DoCopy();
  virtual void DoPaste();

  MotifDialogBoxActionArea* getActionArea() { return actionArea; }
  MotifLineForm* getForm() { return workForm; }
  void setTitel(const char* text);
  void setTitel(int messageNumber);
  void setApplicationModal();
  // Each argument 0 clears, 1 sets its decoration, others leave it.
  // resizeHandles 0 also makes the dialog fixed.
  void setWMStyle(int resizeHandles, int menu, int maximise, int minimise);
  void setWMFunctions(int close, int resize, int minimise, int maximise);
  void setMinimalSize(int width, int height);
  void setPosition(int x, int y, int width, int height);
  void getPosition(int* x, int* y, int* width, int* height);
  // Shows the shell at (x, y), corrected for the window manager's frame.
  void manageAt(int x, int y, int width, int height);
  // Managed, not shown.
  void manageHidden();
  void setShellIcon(const char* iconName);
  // fn(widget, clientData, call data) answers the close request; without
  // one the button row's close button does.
  void setShellDeleteFunction(MotifCallback fn, void* clientData);
  // Registers text as c's bubble help; null when it cannot be kept.
  MotifBubbleElement* addToBubble(MotifComponent* c, const char* text);
  void removeFromBubble(MotifComponent* c);
  void enableBubbleHelp();
  void disableBubbleHelp();
  // The dialog shell widget that holds the form.
  Widget shellWidget() const { return widget ? XtParent(widget) : nullptr; }

  MotifBubbleElement* activeBubble = nullptr;
  MotifApplication* application = nullptr;
  char bubbleEnabled = 0;
  MotifDialogBoxActionArea* actionArea = nullptr;
  MotifCallback deleteFunction = nullptr;
  MotifSeparator* separator = nullptr;
  MotifLineForm* workForm = nullptr;
  void* deleteClientData = nullptr;
  char managed = 0;
  Pixmap iconPixmap = 0;
  char mapHandlerInstalled = 0;
  char fixedDialog = 0;
  int requestedX = 0;
  int requestedY = 0;
  MotifBubbleElement** bubbles = nullptr;
  int bubbleCapacity = 0;

 private:
  void attachParts();
  void addDeleteFunction();
  void startBubbles();
  void hideEmptyActionArea();
  void editMwmBits(const char* resource, const int (&values)[4], const int (&bits)[4]);
  void closeBitFromDeleteFunction();
  static void closeRequested(Widget w, XtPointer clientData, XtPointer callData);
  static void visibilityChanged(Widget w, XtPointer clientData, XEvent* event, Boolean* continueToDispatch);
};

// The edit of a window-manager hint word: for each value 0 clears and 1
// sets the bit beside it, other values leave it; bit 1 (all) is cleared.
int MotifEditMwmBits(int word, const int* values, const int* bits, int n);
