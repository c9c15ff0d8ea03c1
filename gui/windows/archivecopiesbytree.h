// What the retrieve and archive delete selection windows share on the
// backup window's anatomy: the server's archive copies of the node as a
// directory tree, in which archive descriptions can stand between the
// machine or a file space and the directories, and the opened directory's
// copies; find starts only from a highlighted directory, the information
// window shows the highlighted copy, and the sort menu's date entry
// follows the archive date too.
#pragma once

#include "backupbytree.h"

class DcgServerFileSystemTree;

class DArchiveCopiesByTree : public DBackupByTree {
 public:
  ~DArchiveCopiesByTree() override = default;

  // Without a highlighted directory there is nothing to search from.
  void HandleFindButton() override;
  void HandleInfoButton() override;
  void UpdateSortMenu() override;
  // Nothing of the window needs setting before its views.
  void ciInitializeWindowItems() override {}

 protected:
  using DBackupByTree::DBackupByTree;
};
