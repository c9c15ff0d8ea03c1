// The controller of every backup the graphical client performs: the
// selection window over the local file tree (a selective backup, a full
// incremental or an incremental by date of the nodes marked there), the
// incremental backup of every file space of the DOMAIN option without a
// window, the progress window through the activity controller, the
// failed-objects window and the statistics that receive the engine's
// callback. It keeps the backup options that the window and the options
// dialog edit.
//
// The application controller makes it for the backup window (3200) and
// for the domain's incremental (3208), and deletes it after 3003.
#pragma once

#include <X11/Intrinsic.h>

#include "backupobj.h"
#include "baoptions.h"
#include "basecontroller.h"
#include "basetree.h"

struct Sess_o;
class DBackupSelectionBase;
class DcgActivityController;
class DcgBackupStats;
class DcgClientFileSystemTree;
class DFailedListView;
class MotifComponent;

// Return codes of a node that cannot be backed up.
enum { RC_FS_DUPLICATE_NAME = 600, RC_FS_NO_NAME = 601, RC_FS_NOT_ON_SERVER = 133 };

// What the controllers built on this one (the archive controller) answer
// and send, the operation of their tree and statistics, the copy group the
// policy set must offer, and their result boxes.
struct DcgRunProfile {
  unsigned short showInform, runInform, closeInform, closedInform;
  bool domain;  // the incremental backup of the domain is offered
  cliFuncState_t treeKind, statsKind;
  bool archiveGroup;  // the policy set must have an archive copy group, else a backup one
  unsigned short noCopyGroupMsg, doneMsg, someFailedMsg, serverSpaceMsg, stoppedMsg, noMemoryMsg;
};

extern const DcgRunProfile kBackupRunProfile;

class DcgBackupController : public DcgBaseController {
 public:
  DcgBackupController(DcgBaseController* parent, MotifComponent* application, MotifComponent* mainView,
                      Sess_o* session);
  // Deletes the tree, and the windows, statistics and activity controller
  // it still holds.
  ~DcgBackupController() override;

  // Every code returns 0 (table in backupcontroller.cpp).
  int cgListenToInforms(unsigned short code, void* data) override;
  virtual void cgPerformBackupBasedOnTree();
  virtual void cgBackupDefaultDomain();
  // Backs up the tree's selection with the type and options: the run's
  // return code (also shown in its result box).
  virtual int cgBackupFileSystemTree(zqBackType_t type, DcgBaOptions* options);

  void cgSetDefaultOptions();
  // Builds the tree and sets the window up: 0, or the code for which the
  // window is closed again.
  int cgPrepareBackupTree();

  const DcgBaOptions& cgGetOptions() const { return options; }
  DBackupSelectionBase* cgGetWindow() const { return window; }
  DcgClientFileSystemTree* cgGetTree() const { return tree; }
  DcgBackupStats* cgGetStats() const { return stats; }
  DcgActivityController* cgGetActivity() const { return activity; }
  int cgGetReturnToTree() const { return returnToTree; }
  // The return code of the last run, 0 before the first.
  int cgGetLastResult() const { return lastResult; }

 protected:
  DcgBackupController(DcgBaseController* parent, MotifComponent* application, MotifComponent* mainView,
                      Sess_o* session, const DcgRunProfile& profile);
  // The activity controller of the next run.
  virtual DcgActivityController* newActivity();
  // The selection window, its controller set; null when none can be made.
  virtual DBackupSelectionBase* cgMakeWindow();
  // Gives the window the options and the tree: 0 or the code for which it
  // is closed again.
  virtual int cgInitializeWindow();
  // The last word on a node's request before the engine runs it.
  virtual void cgCompleteSpec(BackupSpec& spec) { (void)spec; }

  // Both roads end alike: the action marked complete and the result box.
  void showResult(int rc, bool domain, const char* lastFsName);
  // The progress window was closed: what 3500 does.
  void progressClosed();
  // After a run: a progress window that cannot tell when it is closed
  // (there is none), or a close that came while the run went on, is taken
  // as closed now.
  void runEnded();
  // 3205 (and with close false the work of 3500) from a zero-delay timer:
  // the window or controller whose callback asked for it is still running.
  void postClose(bool close = true);
  static void closeTimer(XtPointer self, XtIntervalId* id);
  void close();
  void makeActivity(MotifComponent* owner, MotifComponent* supervisor);
  void makeStats();
  bool sessionAndPolicyUsable();
  // One entry of the domain backed up: the incremental's code, or -1 when
  // the entry was skipped with its message.
  int domainEntry(struct DomainEntry* entry, struct corrCTable_t* clientTable, struct corrSTable_t* serverTable,
                  struct BAObj* backup, struct fileSpec_t** spec, const char* placeholder, void* mountList,
                  char* fsName, size_t fsNameSize);

  const DcgRunProfile& profile;
  MotifComponent* application;
  MotifComponent* mainView;
  DBackupSelectionBase* window = nullptr;
  DcgActivityController* activity = nullptr;
  DFailedListView* failedView = nullptr;
  DcgBaOptions options{};
  DcgClientFileSystemTree* tree = nullptr;
  DcgBackupStats* stats = nullptr;
  Sess_o* session;
  int returnToTree = 0;

  int running = 0;
  int pendingClose = 0;
  int pendingProgressClosed = 0;
  int lastResult = 0;
  XtIntervalId closeTimerId = 0;
};
