// The modal dialog in which the user marks whole file spaces of the node
// for deletion: one tree view with the machine and, below it, one row per
// file space with its selection symbol and no expand symbol. Delete tells
// the file space delete controller (3601), which deletes what is marked,
// and closes the dialog; Cancel closes it and sends nothing.
#pragma once

#include "arrayviewmodel.h"
#include "dialog.h"

class DcgBaseController;
class DcgServerFileSystemTree;
class DHierArrayView;
class MotifPushButton;

class DFilespaceDeleteDialog : public DDialog {
 public:
  enum { kWaiting = 0, kCancel = 1, kDelete = 2 };

  DFilespaceDeleteDialog(MotifComponent* parent, const char* name, MotifApplication* application);
  ~DFilespaceDeleteDialog() override = default;

  // Runs the dialog over the tree (the controller's, which keeps it): 0
  // after the delete inform was sent, 101 when the user cancelled. The two
  // components are not used: the dialog is the application object's.
  static int ciDoFilespaceDelete(DcgBaseController* controller, DcgServerFileSystemTree* tree, MotifComponent*,
                                 MotifComponent*);

  // Shows the tree's root and its file spaces, which cannot be opened.
  void ciInitializeListboxes(DcgServerFileSystemTree* tree);
  // Delete is offered once anything is marked.
  void SetButtonSensitivity();
  void FileViewModified(DArrayView_ModifiedItem kind);

  static void delete_button_cb(Widget, void* self, void*);
  static void cancel_button_cb(Widget, void* self, void*);
  static void fileview_modified_cb(void* self, DArrayView_ModifiedItem kind);

  DcgServerFileSystemTree* tree = nullptr;
  DcgBaseController* controller = nullptr;
  DHierArrayView* treeView = nullptr;
  int result = kWaiting;
  MotifPushButton* deleteButton = nullptr;
};
