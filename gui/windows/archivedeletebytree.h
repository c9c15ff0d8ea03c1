// The archive delete selection window: the server's archive copies of the
// node, marked for deletion, with the delete and estimate buttons and no
// options of any kind. Its menu entries carry ids of their own. The
// archive delete controller drives it.
#pragma once

#include "archivecopiesbytree.h"
#include "archivecopyselection.h"

// The ids of this window's menu entries that differ from the other
// selection windows'.
enum : int {
  ADT_MENU_INFORMATION = 8,
  ADT_MENU_EXPAND = 9,
  ADT_MENU_EXPAND_ALL = 10,
  ADT_MENU_COLLAPSE = 11,
  ADT_MENU_COLLAPSE_ALL = 12,
  ADT_MENU_LAYOUT = 15,
  ADT_MENU_SELECT = 16,
  ADT_MENU_DESELECT = 17,
};

class DArchiveDeleteByTree : public DArchiveCopiesByTree, public DcgArchiveCopySelection {
 public:
  DArchiveDeleteByTree(MotifComponent* parent, MotifApplication* application);
  ~DArchiveDeleteByTree() override = default;

  // The window on the application object, whatever the arguments.
  static DArchiveDeleteByTree* ciCreateArchiveDeleteByTree(MotifComponent*, MotifComponent*);
  // Deletes window when it is not null; 1.
  virtual int ciDestroyArchiveDeleteByTree(DArchiveDeleteByTree* window);

  DBaseWindow* ciGetBaseWindow() override { return this; }
  void ciSetController(DcgBaseController* c) override { controller = c; }
  void ciInitializeWindowItems() override {}
  // The views over the tree; no load callback is left on the tree, so the
  // status line shows nothing while it loads.
  void ciInitializeListboxes(DcgServerFileSystemTree* tree) override;
  void ciStatusMessage(char* text) override { DBackupByTree::ciStatusMessage(text); }
  void ciUpdateFilterStatusButton(int active) override { DBackupByTree::ciUpdateFilterStatusButton(active); }

  void MenuSelected(int id) override;

 private:
  void AddDrawingEngines(DcgFileSystemTree* tree) override;
};
