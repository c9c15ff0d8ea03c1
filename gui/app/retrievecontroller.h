// The controller of retrieves of archive copies: it owns the retrieve
// selection window, the server archive tree behind it and the options and
// destination records that the restore shares, and during a run the
// statistics and the progress window's controller. Each marked node, with
// the archive description above it, becomes a retrieve request; the
// destination is asked for before every run.
//
// The application controller makes it for the retrieve window (3600) and
// deletes it after 3009.
#pragma once

#include <X11/Intrinsic.h>

#include "basecontroller.h"
#include "runwindowlife.h"
#include "restoptions.h"
#include "zqtypes.h"

struct Sess_o;
class DcgActivityController;
class DcgRestoreStats;
class DcgRetrieveSelection;
class DcgServerFileSystemTree;
class DcgServerRtrvFileSystemTree;
class DFailedListView;
class MotifComponent;

class DcgRetrieveController : public DcgBaseController, public RunWindowSteps<DcgRetrieveController> {
 public:
  DcgRetrieveController(DcgBaseController* parent, MotifComponent* application, MotifComponent* mainView,
                        Sess_o* session);
  ~DcgRetrieveController() override;

  // Every code returns 0, but 3600 without a window (-1) and a failed tree.
  int cgListenToInforms(unsigned short code, void* data) override;

  void cgSetDefaultOptions();
  int cgPrepareRetrieveTree();
  int cgPerformRetrieveBasedOnTree();
  // Exactly one node marked, and it a directory.
  zqBool_t cgCanUseNoBase(DcgServerFileSystemTree* tree, Sess_o* session);

  DcgRetrieveSelection* cgGetWindow() const { return window; }
  DcgServerRtrvFileSystemTree* cgGetTree() const { return tree; }
  DcgRestoreStats* cgGetStatistics() const { return statistics; }
  DcgActivityController* cgGetActivity() const { return activity; }
  DcgRestOptions* cgGetOptions() const { return options; }
  DcgRestoreDestOptions* cgGetDestination() const { return destination; }
  int cgGetShowWindowAfterRun() const { return showWindowAfterRun; }

 private:
  friend class RunWindowSteps<DcgRetrieveController>;
  static constexpr unsigned short kClosedInform = INF_RETRIEVE_CLOSED;
  template <class T>
  friend bool cgBeginRestoreRun(T* me, struct DcgRestoreRunParts& run, cliFuncState_t operation, int restType);
  void endMessage(int rc);

  MotifComponent* application;
  MotifComponent* mainView;
  DcgRetrieveSelection* window = nullptr;
  DcgActivityController* activity = nullptr;
  DFailedListView* failedView = nullptr;
  DcgRestOptions* options;
  DcgRestoreDestOptions* destination;
  DcgServerRtrvFileSystemTree* tree = nullptr;
  DcgRestoreStats* statistics = nullptr;
  Sess_o* session;
  int showWindowAfterRun = 0;

  XtIntervalId closeTimer = 0;
  XtIntervalId progressTimer = 0;
  int running = 0;
  int closeAfterRun = 0;
};
