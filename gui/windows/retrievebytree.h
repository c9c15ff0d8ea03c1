// The retrieve selection window: the server's archive copies of the node,
// marked for the retrieve, with the retrieve, estimate and options buttons
// (the options are the restore's, kept in the controller's record). The
// retrieve controller drives it.
#pragma once

#include "archivecopiesbytree.h"
#include "archivecopyselection.h"

struct DcgRestOptions;

class DRetrieveByTree : public DArchiveCopiesByTree, public DcgRetrieveSelection {
 public:
  DRetrieveByTree(MotifComponent* parent, MotifApplication* application);
  ~DRetrieveByTree() override = default;

  // The window with application as parent and application.
  static DRetrieveByTree* ciCreateRetrieveByTree(MotifComponent* application, MotifComponent*);
  // Deletes window when it is not null; 1.
  virtual int ciDestroyRetrieveByTree(DRetrieveByTree* window);

  DBaseWindow* ciGetBaseWindow() override { return this; }
  void ciSetController(DcgBaseController* c) override { controller = c; }
  void ciInitializeOptions(DcgRestOptions* o) override { restOptions = o; }
  DcgRestOptions* ciGetRestOptions() override { return restOptions; }
  void ciInitializeWindowItems() override {}
  void ciInitializeListboxes(DcgServerFileSystemTree* tree) override;
  void ciStatusMessage(char* text) override { DBackupByTree::ciStatusMessage(text); }
  void ciUpdateFilterStatusButton(int active) override { DBackupByTree::ciUpdateFilterStatusButton(active); }

  // The restore options dialog on a copy of the record, kept on OK.
  void HandleBackupOptionsButton() override;

  DcgRestOptions* restOptions = nullptr;

 private:
  void AddDrawingEngines(DcgFileSystemTree* tree) override;
};
