// What the backup controller calls on its selection window. The window
// itself (DBackupByTree, with the views) lives with the other windows and
// is made through the window makers; the archive, restore, retrieve and
// archive-delete windows are built on it.
#pragma once

#include "baoptions.h"
#include "basewindow.h"

class DcgClientFileSystemTree;

class DBackupSelectionBase : public DBaseWindow {
 public:
  using DBaseWindow::DBaseWindow;
  ~DBackupSelectionBase() override = default;

  // Clears this window's tree and deletes window (when not null); 1.
  virtual int ciDestroyBackupByTree(DBackupSelectionBase* window) = 0;
  // Copies the record; the first call also fills the backup type menu.
  virtual void ciInitializeOptions(DcgBaOptions options) = 0;
  // The record as the user left it.
  virtual DcgBaOptions ciGetOptions() = 0;
  // Connects the tree, shows the window and sets up both views.
  virtual void ciInitializeListboxes(DcgClientFileSystemTree* tree) = 0;
  virtual void ciInitializeWindowItems() = 0;
  virtual void ciStatusMessage(char* text) = 0;
  virtual void ciUpdateFilterStatusButton(int active) = 0;
};
