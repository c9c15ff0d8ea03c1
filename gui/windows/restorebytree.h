// The restore selection window: the server's backup versions of the node
// as a directory tree and the opened directory's files, marked for the
// restore, on the backup window's anatomy. It adds the choice between
// active versions only and active and inactive ones, a point in time with
// its date in the action row, and the rebuild of both views when either
// changes. The restore controller drives it.
#pragma once

#include "backupbytree.h"
#include "restoreselection.h"

class DcgDateTime;
class DcgServerFileSystemTree;
struct DcgRestOptions;

// The restore window's own menu entry.
enum : int { RBT_MENU_ACTIVE = 8 };

class DRestoreByTree : public DBackupByTree, public DcgRestoreSelection {
 public:
  DRestoreByTree(MotifComponent* parent, MotifApplication* application);
  ~DRestoreByTree() override = default;

  // The window with application as parent and application.
  static DRestoreByTree* ciCreateRestoreByTree(MotifComponent* application, MotifComponent*);

  // Deletes window when it is not null; 1.
  virtual int ciDestroyRestoreByTree(DRestoreByTree* window);

  DBaseWindow* ciGetBaseWindow() override { return this; }
  void ciSetController(DcgBaseController* c) override { controller = c; }
  void ciInitializeOptions(DcgRestOptions* o) override { restOptions = o; }
  DcgRestOptions* ciGetRestOptions() override { return restOptions; }
  void ciInitializeWindowItems(DcgDateTime* date, zqBool_t* pointInTime, zqBool_t allowed) override;
  void ciInitializeListboxes(DcgServerFileSystemTree* tree, zqBool_t reload) override;
  void ciStatusMessage(char* text) override { DBackupByTree::ciStatusMessage(text); }
  void ciUpdateFilterStatusButton(int active) override { DBackupByTree::ciUpdateFilterStatusButton(active); }
  void ciClearListboxes() override;
  virtual void ciSetPitFields();

  virtual void HandleRestoreButton();
  virtual void HandleRestoreEstimateButton();
  virtual void HandleRestoreCancelButton();
  virtual void HandleRestoreOptionsButton();
  virtual void HandlePitRestoreButton();
  // toggle TRUE turns the flag over; FALSE sets it to value (nothing when
  // it is so already). The lists are read again once the user agrees.
  virtual void HandleActiveInactive(zqBool_t toggle, zqBool_t value);
  void HandleInfoButton() override;
  void HandleCancelButton() override { HandleRestoreCancelButton(); }
  void HandleEstimateButton() override { HandleRestoreEstimateButton(); }
  void HandleBackupButton() override { HandleRestoreButton(); }
  void HandleBackupOptionsButton() override { HandleRestoreOptionsButton(); }

  void MenuSelected(int id) override;
  void UpdateSortMenu() override;
  void UpdateActiveMenu();

  static void restore_button_cb(Widget, void* self, void*);
  static void options_button_cb(Widget, void* self, void*);
  static void pit_button_cb(Widget, void* self, void*);
  static void active_button_cb(Widget, void* self, void*);

  DcgServerFileSystemTree* serverTree = nullptr;
  DcgRestOptions* restOptions = nullptr;
  DcgDateTime* pitDate = nullptr;
  zqBool_t* pitInForce = nullptr;
  zqBool_t pitAllowed = 0;
  MotifIconTextButton* restoreButton = nullptr;
  MotifIconTextButton* pitButton = nullptr;
  MotifIconButton* activeButton = nullptr;
  MotifMenuEntry* activeEntry = nullptr;
  MotifLabel* pitLabel = nullptr;
  int showInactive = 0;

 private:
  void AddDrawingEngines(DcgFileSystemTree* tree) override;
};
