// The options of an archive: compression, compress always, deleting the
// archived files, and binding them to a management class chosen from a
// menu instead of their own. Options the server forces are shown locked.
#pragma once

#include <cstdint>

#include "basewindow.h"

class MotifOptionMenu;
class MotifToggleButton;
struct LinkedList_t;

// The dialog's part of the archive options. The class menu is a pointer,
// so the record follows the machine's pointer width.
struct DciArchiveOptionsDialogData {
  int32_t lockMask;            // 1 compression, 2 compress always
  LinkedList_t* classMenu;     // the management class menu texts
  int32_t classIndex;          // 0-based row of classMenu (16 bits used)
  int32_t compression;
  int32_t compressAlways;
  int32_t deleteFiles;
  int32_t overrideClass;
};

class DArchiveOptionsDialog : public DBaseWindow {
 public:
  enum { kRunning = 0, kOk = 1, kCancel = 2 };
  DArchiveOptionsDialog(MotifComponent* parent, MotifApplication* application);
  ~DArchiveOptionsDialog() override = default;

  // Shows the dialog with data until OK (0: data holds what the user
  // chose) or Cancel (101: data as it was).
  static int ciDoArchiveOptions(DciArchiveOptionsDialogData* data, MotifComponent* parent);

  // The record as the controls show it; a menu without rows keeps the
  // record's row.
  DciArchiveOptionsDialogData ciGetOptions();
  virtual void ciSetOptions(DciArchiveOptionsDialogData data);

  DciArchiveOptionsDialogData options{};
  MotifToggleButton* compressionBox = nullptr;
  MotifToggleButton* compressAlwaysBox = nullptr;
  MotifToggleButton* deleteFilesBox = nullptr;
  MotifToggleButton* overrideBox = nullptr;
  MotifOptionMenu* classMenu = nullptr;
  int result = kRunning;
  MotifApplication* application = nullptr;

 private:
  void compressionChanged();
  void overrideChanged();
  static void compression_cb(Widget, void* self, void*);
  static void override_cb(Widget, void* self, void*);
  static void ok_cb(Widget, void* self, void*);
  static void cancel_cb(Widget, void* self, void*);
};
