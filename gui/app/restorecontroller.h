// The controller of restores of backup versions: it owns the restore
// selection window, the server backup tree behind it, the options and
// destination records, the point in time, and during a run the
// statistics and the progress window's controller; it turns the
// selection into engine calls, by the ordered road or the no-query road,
// and restarts or discards interrupted restores.
#pragma once

#include <X11/Intrinsic.h>

#include "basecontroller.h"
#include "runwindowlife.h"
#include "date.h"
#include "restoptions.h"
#include "zqtypes.h"

struct LinkedList_t;
struct RestartEntry_t;
struct RestartList_t;
struct Sess_o;
class DcgActivityController;
class DcgDateTime;
class DcgRestoreSelection;
class DcgRestoreStats;
class DcgServerFileSystemTree;
class DFailedListView;
class MotifComponent;

// One row of the choice among interrupted restores, in the controller's
// pool for the time of the choice.
struct RestartChoiceItem {
  unsigned int index;  // position in the restart list
  char* owner;
  unsigned int replaceMsg;
  unsigned int pathMsg;
  unsigned int subdirsMsg;
  char* source;
  char* destination;
  nfDate date;  // when the interrupted restore began
};

class DcgRestoreController : public DcgBaseController, public RunWindowSteps<DcgRestoreController> {
 public:
  DcgRestoreController(DcgBaseController* parent, MotifComponent* application, MotifComponent* mainView,
                       Sess_o* session);
  ~DcgRestoreController() override;

  int cgListenToInforms(unsigned short code, void* data) override;

  void cgSetDefaultOptions();
  void cgInitializeController();
  int cgPrepareRestoreTree();
  int cgPerformRestoreBasedOnTree();
  int cgCancelPrimaryView();
  int cgDoRestartable();
  int cgChooseRestartSession(RestartList_t* list, RestartEntry_t** entry);
  zqBool_t cgCanUseNoBase(DcgServerFileSystemTree* tree, Sess_o* session);
  zqBool_t cgCanUseNoQuery(DcgServerFileSystemTree* tree, Sess_o* session, zqBool_t showInactive);

  DcgRestoreSelection* cgGetWindow() const { return window; }
  DcgServerFileSystemTree* cgGetTree() const { return tree; }
  DcgRestoreStats* cgGetStatistics() const { return statistics; }
  DcgActivityController* cgGetActivity() const { return activity; }
  DcgRestOptions* cgGetOptions() const { return options; }
  DcgRestoreDestOptions* cgGetDestination() const { return destination; }
  DcgDateTime* cgGetPointInTime() const { return pointInTime; }
  zqBool_t cgGetShowInactive() const { return showInactive; }
  int cgGetShowWindowAfterRun() const { return showWindowAfterRun; }

 private:
  friend class RunWindowSteps<DcgRestoreController>;
  static constexpr unsigned short kClosedInform = INF_RESTORE_CLOSED;
  template <class T>
  friend bool cgBeginRestoreRun(T* me, struct DcgRestoreRunParts& run, cliFuncState_t operation, int restType);
  // After a run, on every road out of it.
  void deleteTree();
  // The end-of-run box for rc; 101 brings the window back when told to.
  void endMessage(int rc, bool noteStopped);

  MotifComponent* application;
  MotifComponent* mainView;
  DcgRestoreSelection* window = nullptr;
  DcgActivityController* activity = nullptr;
  DFailedListView* failedView = nullptr;
  DcgRestOptions* options;
  DcgRestoreDestOptions* destination;
  DcgServerFileSystemTree* tree = nullptr;
  DcgRestoreStats* statistics = nullptr;
  DcgDateTime* pointInTime;
  zqBool_t serverCanNoQuery = 0;
  zqBool_t pointInTimeInForce = 0;
  Sess_o* session;
  int showWindowAfterRun = 0;
  zqBool_t showInactive = 0;
  zqBool_t windowFilled = 0;

  XtIntervalId closeTimer = 0;
  XtIntervalId progressTimer = 0;
  int running = 0;
  int closeAfterRun = 0;
};
