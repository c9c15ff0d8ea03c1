// The restores the server holds as interrupted, offered before a new
// restore: one row each (date, owner, what it restored); the one picked is
// restarted or deleted, or the user cancels.
#pragma once

#include "dialog.h"
#include "listbox.h"

class MotifButton;
struct LinkedList_t;

// Rows are RestartChoiceItem records, the caller's. At most one row is
// selected: a click selects its row alone, a click on the selected row
// unselects it; each is told to the modified callback.
class DRestartableListBox : public DListBox {
 public:
  // Column kinds of this list.
  enum : cgColItemType_t { kColSource = 9, kColDate = 10, kColOwner = 13 };

  using DListBox::DListBox;
  ~DRestartableListBox() override = default;

  void ciInitialize(DBaseWindow*) override {}
  void ClickCell(void* data, int index, int kind) override;
  void DrawCellContents(void* data, Range* cell, DDrawOptions options, MotifDrawingContext* context,
                        DcgColumnHeaderList* columns) override;
  // How many rows are selected.
  int selectedCount();
};

class DRestartableDialog : public DDialog {
 public:
  enum { kWaiting = 0, kCancel = 1, kRestart = 2, kDelete = 3 };
  // The reply for Delete (0 is Restart's).
  enum { kRcDelete = 923 };
  // The narrowest owner and source columns, in characters.
  enum { kMinColumnChars = 10 };

  DRestartableDialog(MotifComponent* parent, MotifApplication* application);
  ~DRestartableDialog() override = default;

  // The columns sized for the rows, then the rows; nothing selected.
  void ciInitializeListboxes(LinkedList_t* choices);
  // Restart and Delete can be pressed only while exactly one row is
  // selected.
  void SetButtonSensitivity();
  void FileViewModified(DListBox_ModifiedItem kind);

  // Lists choices (RestartChoiceItem records) and waits: 0 after Restart
  // and 923 after Delete, the chosen row's index in *index; 101 after
  // Cancel, or with no row selected (*index untouched). Both components
  // are ignored: the dialog stands over the application object.
  static int ciDoRestartable(MotifComponent*, MotifComponent*, LinkedList_t* choices, unsigned int* index);

  DRestartableListBox* listBox = nullptr;
  MotifButton* deleteButton = nullptr;
  MotifButton* restartButton = nullptr;
  int result = kWaiting;

 private:
  static void cancel_cb(Widget, void* self, void*);
  static void restart_cb(Widget, void* self, void*);
  static void delete_cb(Widget, void* self, void*);
  static void fileview_modified_cb(void* dialog, DListBox_ModifiedItem kind);
};
