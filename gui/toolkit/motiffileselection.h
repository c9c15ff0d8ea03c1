// Asking the user for a file or directory name: Motif's file selection
// dialog with every text given by the caller and a modal run of it, and a
// control that shows a caption, a button and the current name and opens
// the modal selection from the button. The toolkit holds no wording of its
// own: every text comes in as a string or a message number.
#pragma once
#include <Xm/Xm.h>

#include "motifbutton.h"
#include "motifcomponent.h"
#include "motiflabel.h"
#include "motiflineform.h"

class MotifApplication;

class MotifFileSelectionDialog : public MotifComponent {
 public:
  MotifFileSelectionDialog(MotifComponent* parent, const char* name, XtCallbackProc ok, XtCallbackProc cancel,
                           XtPointer clientData, char directoryOnly, const char* filterLabel,
                           const char* dirListLabel, const char* fileListLabel, const char* selectionLabel,
                           const char* okLabel, const char* applyLabel, const char* cancelLabel);
  ~MotifFileSelectionDialog() override;
  void setOKCallback(XtCallbackProc fn, XtPointer data);
  void setCancelCallback(XtCallbackProc fn, XtPointer data);
  void setTitel(const char* title);
  void setPath(const char* directory);
  void setSelection(const char* path);
  // At most size - 1 bytes of the last accepted path, terminated; an empty
  // string when there is none. Nothing for a null buffer or a size below 1.
  void getSelection(char* buffer, int size) const;

  // Runs a dialog modally on parent and destroys it afterwards. path (of
  // pathSize bytes) proposes a name and receives the accepted one. Returns
  // 1 on OK; 0 on cancel, on closing the window, and when the accepted
  // path does not fit (path is then emptied: a shortened path would name
  // another file).
  static int DoFileSelection(MotifComponent* parent, MotifApplication* app, char* path, int pathSize,
                             char directoryOnly, const char* title, const char* filterLabel,
                             const char* dirListLabel, const char* fileListLabel, const char* selectionLabel,
                             const char* okLabel, const char* applyLabel, const char* cancelLabel);

  XtCallbackProc okFunction = nullptr;
  XtCallbackProc cancelFunction = nullptr;
  XtPointer clientData = nullptr;
  char* selection = nullptr;
  int result = 0;

 private:
  static void okCB(Widget, XtPointer, XtPointer);
  static void cancelCB(Widget, XtPointer, XtPointer);
};

class MotifFileWithSelectionButton : public MotifLineForm {
 public:
  MotifFileWithSelectionButton(MotifComponent* parent, const char* name, MotifApplication* app, const char* fileName,
                               char directoryOnly, const char* caption, const char* buttonLabel, const char* title,
                               const char* filterLabel, const char* dirListLabel, const char* fileListLabel,
                               const char* selectionLabel, const char* okLabel, const char* applyLabel,
                               const char* cancelLabel);
  MotifFileWithSelectionButton(MotifComponent* parent, const char* name, MotifApplication* app, const char* fileName,
                               char directoryOnly, int caption, int buttonLabel, int title, int filterLabel,
                               int dirListLabel, int fileListLabel, int selectionLabel, int okLabel, int applyLabel,
                               int cancelLabel);
  ~MotifFileWithSelectionButton() override = default;
  // At most 1023 bytes of name (a path as long as a file system takes); a
  // longer one is shown cut and nameCut tells so until the next name. A
  // null name changes nothing.
  void setFilename(const char* name);
  // At most size - 1 bytes, terminated; nothing for a null buffer or a
  // size below 1.
  void getFilename(char* buffer, int size) const;
  // What pressing the button does.
  void selectFile();

  MotifApplication* application = nullptr;
  MotifPushButton* button = nullptr;
  MotifLabel* textLabel = nullptr;
  MotifLabel* fileLabel = nullptr;
  char directoryOnly = 0;
  char fileName[1024] = {};
  bool nameCut = false;
  // The title, then the seven dialog texts in the constructor's order.
  char texts[8][200] = {};

 private:
  void build(MotifApplication* app, const char* name, char directoryOnly, const char* caption,
             const char* buttonLabel, const char* const dialogTexts[8]);
  void showName(bool blankWhenEmpty);
};
