// The modal dialog of the three backup options of the selection window:
// compression, compress always and memory-efficient backup. An option the
// server forces is shown but cannot be changed.
#pragma once

#include <cstdint>

#include "basewindow.h"

class MotifToggleButton;

struct DciBackupOptionsDialogData {
  uint32_t lockMask;        // BA_LOCK_* bits
  int32_t compression;      // each 0 or 1
  int32_t compressAlways;
  int32_t memoryEfficient;
};

class DBackupOptionsDialog : public DBaseWindow {
 public:
  enum { kRunning = 0, kOk = 1, kCancel = 2 };

  DBackupOptionsDialog(MotifComponent* parent, MotifApplication* application);
  ~DBackupOptionsDialog() override = default;

  // Runs the dialog over *data: 0 and the boxes' values in *data after OK,
  // 101 and *data unchanged after Cancel.
  static int ciDoBackupOptions(DciBackupOptionsDialogData* data, MotifComponent* parent);

  virtual void ciSetOptions(DciBackupOptionsDialogData data);
  DciBackupOptionsDialogData ciGetOptions() { return data; }

  DciBackupOptionsDialogData data{};
  MotifToggleButton* compression = nullptr;
  MotifToggleButton* compressAlways = nullptr;
  MotifToggleButton* memoryEfficient = nullptr;
  int state = kRunning;

 private:
  // Compress always can be chosen only with compression, and not when forced.
  void followCompression();
  static void compression_cb(Widget, void* self, void*);
  static void ok_cb(Widget, void* self, void*);
  static void cancel_cb(Widget, void* self, void*);

  MotifApplication* application;
};
