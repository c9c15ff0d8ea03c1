// The compact progress window of a backup, archive or archive delete: the
// current file space, the failed count with its view-failed button and the
// status line; More switches to the detailed window (3204), Stop stops the
// run and, once it ended, closes the window.
#pragma once

#include "activitywindow.h"

class MotifButton;
class MotifLabel;

class DActivityLow : public DActivityWindow {
 public:
  // The window on the application object, shown at its stored position;
  // the components are not used. Null without an application.
  static DActivityLow* ciCreateActivityLow(MotifComponent*, MotifComponent*);

  DActivityLow(MotifComponent* parent, MotifApplication* application);
  ~DActivityLow() override = default;

  int ciUpdateBackupStatus(const DcgBackupStatus& status, unsigned int mask) override;
  void ciAdjustNLS(cliFuncState_t operation) override;
  void ciMakeWindowNLS();
  void HandleFailedViewButton();
  static void more_cb(Widget, void* self, void*);
  static void view_failed_cb(Widget, void* self, void*);

  MotifButton* viewFailedButton = nullptr;
  MotifLabel* failedCount = nullptr;
  MotifLabel* failedCaption = nullptr;
  MotifLabel* statusText = nullptr;
  MotifLabel* statusCaption = nullptr;
  MotifLabel* pathText = nullptr;
  MotifLabel* pathCaption = nullptr;
};
