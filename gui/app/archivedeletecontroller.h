// The controller that deletes archive copies from the server: it owns the
// archive delete selection window and the server archive tree behind it,
// and during a run the backup side's statistics of a delete and the
// progress window's controller. After the user's yes, each marked node,
// with the archive description above it, becomes a delete request;
// the engine lists the matching copies and deletes them.
//
// The application controller makes it for the archive delete window
// (3600) and deletes it after 3013.
#pragma once

#include <X11/Intrinsic.h>

#include "basecontroller.h"
#include "runwindowlife.h"
#include "zqtypes.h"

struct Sess_o;
class DcgActivityController;
class DcgArchiveCopySelection;
class DcgBackupStats;
class DcgServerRtrvFileSystemTree;
class DFailedListView;
class MotifComponent;

class DcgArchiveDeleteController : public DcgBaseController, public RunWindowSteps<DcgArchiveDeleteController> {
 public:
  DcgArchiveDeleteController(DcgBaseController* parent, MotifComponent* application, MotifComponent* mainView,
                             Sess_o* session);
  ~DcgArchiveDeleteController() override;

  // Every code returns 0.
  int cgListenToInforms(unsigned short code, void* data) override;

  void cgPrepareArchiveDeleteTree();
  void cgPerformArchiveDeleteBasedOnTree();

  DcgArchiveCopySelection* cgGetWindow() const { return window; }
  DcgServerRtrvFileSystemTree* cgGetTree() const { return tree; }
  DcgBackupStats* cgGetStatistics() const { return statistics; }
  DcgActivityController* cgGetActivity() const { return activity; }
  int cgGetReturnToTree() const { return showWindowAfterRun; }
  // The return code of the last run, 0 before the first.
  int cgGetLastResult() const { return lastResult; }

 private:
  friend class RunWindowSteps<DcgArchiveDeleteController>;
  static constexpr unsigned short kClosedInform = INF_ARCHIVE_DELETE_CLOSED;
  int deleteSelection();

  MotifComponent* application;
  MotifComponent* mainView;
  DcgArchiveCopySelection* window = nullptr;
  DcgActivityController* activity = nullptr;
  DFailedListView* failedView = nullptr;
  DcgServerRtrvFileSystemTree* tree = nullptr;
  DcgBackupStats* statistics = nullptr;
  Sess_o* session;
  int showWindowAfterRun = 0;

  XtIntervalId closeTimer = 0;
  XtIntervalId progressTimer = 0;
  int running = 0;
  int closeAfterRun = 0;
  int lastResult = 0;
};
