// The archive selection window: the backup selection window over the same
// local tree with an archive button in place of the backup button and no
// backup type menu, a row with the archive description and a button that
// offers the descriptions already used, and the archive options dialog in
// place of the backup options dialog. Cut, copy and paste of its first
// menu work on the description field.
#pragma once

#include "archiveselectionbase.h"
#include "backupbytree.h"

class MotifPushButton;
class MotifTextLine;

extern const DSelectionWindowProfile kArchiveWindowProfile;

class DArchiveByTree : public DBackupByTree, public DArchiveSelectionBase {
 public:
  DArchiveByTree(MotifComponent* parent, MotifApplication* application);
  ~DArchiveByTree() override = default;

  // The window with application as parent and application. Null when it
  // cannot be made.
  static DArchiveByTree* ciCreateArchiveByTree(MotifComponent* application, MotifComponent*);
  int ciDestroyArchiveByTree(DArchiveByTree* window) { return ciDestroyBackupByTree(window); }

  void ciInitializeArchiveOptions(DcgArOptions options) override;
  DcgArOptions ciGetArchiveOptions() override;
  // The first description of the list in the field; the select button only
  // while the server offers the description query; then the status text.
  void ciInitializeWindowItems() override;
  // The archive options dialog over the record's options.
  void HandleBackupOptionsButton() override;
  void HandleArchiveOptionsButton() { HandleBackupOptionsButton(); }
  // The description selector: the entry chosen replaces the field's text.
  void SelectDescription();

  static void select_description_cb(Widget, void* self, void*);

  DcgArOptions arOptions{};
  MotifTextLine* descriptionField = nullptr;
  MotifPushButton* selectDescriptionButton = nullptr;

 private:
  // The description label, field and choose button in the profile's own row.
  void BuildDescriptionRow();
};
