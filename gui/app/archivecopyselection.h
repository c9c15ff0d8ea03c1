// What the retrieve and archive delete controllers ask of their selection
// windows, which gui/windows builds and the window makers hand over: both
// show the server's archive copies of the controller's tree; the retrieve
// window also keeps the controller's restore options record by pointer.
#pragma once

class DBaseWindow;
class DcgBaseController;
class DcgServerFileSystemTree;
struct DcgRestOptions;

class DcgArchiveCopySelection {
 public:
  virtual ~DcgArchiveCopySelection() = default;

  // The window itself, to show, hide, raise and delete it and to own
  // dialogs.
  virtual DBaseWindow* ciGetBaseWindow() = 0;
  virtual void ciSetController(DcgBaseController* controller) = 0;
  virtual void ciInitializeWindowItems() = 0;
  // Connects the tree, shows the window and sets up both views.
  virtual void ciInitializeListboxes(DcgServerFileSystemTree* tree) = 0;
  virtual void ciStatusMessage(char* text) = 0;
  virtual void ciUpdateFilterStatusButton(int active) = 0;
};

class DcgRetrieveSelection : public DcgArchiveCopySelection {
 public:
  virtual void ciInitializeOptions(DcgRestOptions* options) = 0;
  // The record the window edits.
  virtual DcgRestOptions* ciGetRestOptions() = 0;
};
