// What the restore controller asks of its selection window, which
// gui/windows builds and the window makers hand over: the window shows
// the server's backup versions of the controller's tree, keeps the
// controller's options record by pointer and its point-in-time values.
#pragma once

#include "zqtypes.h"

class DBaseWindow;
class DcgBaseController;
class DcgDateTime;
class DcgServerFileSystemTree;
struct DcgRestOptions;

class DcgRestoreSelection {
 public:
  virtual ~DcgRestoreSelection() = default;

  // The window itself, to show, hide and raise it and to own dialogs.
  virtual DBaseWindow* ciGetBaseWindow() = 0;
  virtual void ciSetController(DcgBaseController* controller) = 0;
  virtual void ciInitializeOptions(DcgRestOptions* options) = 0;
  // The record the window edits (the backup window's anatomy has its own
  // ciGetOptions).
  virtual DcgRestOptions* ciGetRestOptions() = 0;
  // The point-in-time date, the flag that says it is in force, and
  // whether the server offers a point in time at all.
  virtual void ciInitializeWindowItems(DcgDateTime* date, zqBool_t* pointInTime, zqBool_t allowed) = 0;
  // The first set-up (reload FALSE), or the rows of a rebuilt tree.
  virtual void ciInitializeListboxes(DcgServerFileSystemTree* tree, zqBool_t reload) = 0;
  virtual void ciStatusMessage(char* text) = 0;
  virtual void ciUpdateFilterStatusButton(int active) = 0;
  // Empties both views and forgets the tree, before it is deleted.
  virtual void ciClearListboxes() = 0;
};
