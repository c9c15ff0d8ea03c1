// The detailed progress window of a backup, archive or archive delete:
// elapsed time, status, the send and receive lights, transfer and
// aggregate rates, bytes and compression; the counts, the failed count with
// its view-failed button and the last error; the current directory and
// file with the progress of the file. Less switches to the compact window
// (3202), Stop stops the run and, once it ended, closes the window, Skip
// asks to skip the file being sent.
#pragma once

#include "activitywindow.h"

class MotifButton;
class MotifFixedLabel;
class MotifLabel;
class MotifMultiIcon;
class MotifScale;
class MotifTimeDisplay;

class DActivityHigh : public DActivityWindow {
 public:
  // The window on the application object, shown at its stored position;
  // the components are not used. Null without an application.
  static DActivityHigh* ciCreateActivityHigh(MotifComponent*, MotifComponent*);

  DActivityHigh(MotifComponent* parent, MotifApplication* application);
  ~DActivityHigh() override = default;

  int ciUpdateBackupStatus(const DcgBackupStatus& status, unsigned int mask) override;
  void ciActionComplete() override;
  void ciAdjustNLS(cliFuncState_t operation) override;
  void ciSessionFeedBack(sessFeedbackState_t state) override;
  // Sends the file name shown with 3502; a reply of 159 (the skip is
  // accepted) holds both buttons until the next object starts.
  int HandleSkipButton() override;
  void ciMakeWindowNLS();
  void HandleFailedViewButton();
  static void less_cb(Widget, void* self, void*);
  static void view_failed_cb(Widget, void* self, void*);

  // Room of the path shown, in characters.
  static constexpr unsigned short kPathShown = 80;

  MotifFixedLabel* compressionRatio = nullptr;
  MotifLabel* pathText = nullptr;
  MotifLabel* fileNameText = nullptr;
  MotifTimeDisplay* elapsedTime = nullptr;
  MotifLabel* sizeText = nullptr;
  MotifLabel* statusText = nullptr;
  MotifLabel* transferRate = nullptr;
  MotifLabel* aggregateRate = nullptr;
  MotifLabel* bytesTransferred = nullptr;
  MotifLabel* inspectedCount = nullptr;
  MotifLabel* backedUpCount = nullptr;
  MotifLabel* failedCount = nullptr;
  MotifLabel* expiredCount = nullptr;
  MotifLabel* updatedCount = nullptr;
  MotifLabel* reboundCount = nullptr;
  MotifLabel* lastErrorText = nullptr;
  MotifScale* progressScale = nullptr;
  MotifLabel* backedUpCaption = nullptr;
  MotifButton* viewFailedButton = nullptr;
  MotifMultiIcon* lights = nullptr;

 private:
  void buildTopPanel(MotifLineForm* work);
  void buildWorkArea(MotifLineForm* work);
  void buildBottomPanel(MotifLineForm* work);
};
