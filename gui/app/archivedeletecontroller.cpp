// The archive delete controller's informs, its tree and its runs.
//
//   3600 open the selection window (or raise it)   3500 the progress window was closed
//   3601 delete the marked archive copies          3501 show the failed objects
//   3602 close                                     3502 skip the object being deleted
//   3206 estimate the selection                    3505 redisplay the statistics
//   3603, 3610 status line, filter state           3900 the failed-objects window was closed
#include "archivedeletecontroller.h"

#include <cstdio>

#include "activitycontroller.h"
#include "archivecopyselection.h"
#include "backupstats.h"
#include "basewindow.h"
#include "clientoptions.h"
#include "corrstable.h"
#include "cursor.h"
#include "informcodes.h"
#include "memalloc.h"
#include "messagebox.h"
#include "motifapplication.h"
#include "objectname.h"
#include "optobject.h"
#include "rcmap.h"
#include "restlist.h"
#include "restoreobj.h"
#include "restrun.h"
#include "serverrtrvfilesystemtree.h"
#include "runwindowlife.h"
#include "sesscheck.h"
#include "session.h"
#include "soup.h"
#include "switchprocess.h"
#include "windowmakers.h"

namespace {

using runlife::alertRc;
using runlife::appContext;
using runlife::spin;
using runlife::treeViewAfterRun;

// Message numbers of the run's question and its closing messages; deleteSelection chooses among
// the closing ones by return code.
enum : unsigned short {
  kMsgStopped = 5135,
  kMsgNoMemory = 5136,
  kMsgDone = 5138,
  kMsgNothingMarked = 5137,
  kMsgAskDelete = 5140,
};

constexpr char kAnyMatch = '*';
constexpr int kDescriptionRoom = 256;

// What one run makes and gives back on every road out.
struct RunParts {
  RestoreObj_t* obj = nullptr;
  RestSpec spec{};
  volSpec_t* volume = nullptr;
  fileSpec_t* source = nullptr;
  fileSpec_t* spare = nullptr;
  // Runs on each return from deleteSelection, including the early one when something could not be
  // made, so the members start as null or zeroed and are handed over in that state.
  ~RunParts() {
    rmDestroyRestSpec(&spec);
    delete_RestoreObj(obj);
    fmDeleteFileSpec(source);
    fmDeleteFileSpec(spare);
    fmDeleteVolSpec(volume);
  }
};

}  // namespace

// Whether the tree window comes back after a run starts from the general setting. A declined
// question or a stopped run later sets it to 1.
DcgArchiveDeleteController::DcgArchiveDeleteController(DcgBaseController* parent, MotifComponent* app,
                                                       MotifComponent* main, Sess_o* s)
    : DcgBaseController(parent), application(app), mainView(main), session(s) {
  showWindowAfterRun = treeViewAfterRun();
}

// Pending timers go first, since Xt would otherwise call them after the object is gone. The
// statistics let go of their activity view before the activity controller they were given is
// deleted, and the window goes before the tree it displays.
DcgArchiveDeleteController::~DcgArchiveDeleteController() {
  if (closeTimer) XtRemoveTimeOut(closeTimer);
  if (progressTimer) XtRemoveTimeOut(progressTimer);
  if (failedView) cgWinFailedListDestroy(failedView);
  if (statistics) statistics->cgDestroyActivityView();
  delete activity;
  delete statistics;
  delete window;
  delete tree;
}

int DcgArchiveDeleteController::cgListenToInforms(unsigned short code, void* data) {
  int answer = 0;
  // The steps shared by the run windows get the first look at a code. What they take is answered
  // with their value and never reaches the switch.
  if (runInform(code, data, &answer)) return answer;
  switch (code) {
    case INF_SHOW:
      // A window that exists is only raised; its tree and the marks in it are left as they are.
      if (window) {
        window->ciGetBaseWindow()->ciWindowToFront();
        return 0;
      }
      window = cgWinArchiveDeleteByTree(application, mainView);
      if (!window) {
        // Without a window there is nothing to work with, so the controller asks for its own close
        // instead of staying behind invisibly.
        postClose();
        return 0;
      }
      // The window learns its controller before the tree is made, because making the tree also
      // fills the window's list boxes.
      window->ciSetController(this);
      cgPrepareArchiveDeleteTree();
      return 0;
    case INF_PERFORM: cgPerformArchiveDeleteBasedOnTree(); return 0;
    case INF_CLOSE:
      if (window) window->ciGetBaseWindow()->ciHideWindow();
      postClose();
      return 0;
    case INF_ESTIMATE:
      // The estimate dialog opens only when the tree reports a matching selection; otherwise the
      // inform has no effect.
      if (tree && window && tree->cgIsSelMatching()) cgWinEstimationDialog(window->ciGetBaseWindow(), tree);
      return 0;
    case INF_SKIP: return statistics ? statistics->cgHandleSkipButton(static_cast<char*>(data)) : 0;
    case INF_STATUS_TEXT:
      if (window && data) window->ciStatusMessage(static_cast<char*>(data));
      return 0;
    default: return 0;
  }
}

// Builds the tree anew with one root, the machine node named after the session's node, loads that
// root and expands it so that its first level can be seen. The window is connected last, when the
// tree already has its content.
void DcgArchiveDeleteController::cgPrepareArchiveDeleteTree() {
  delete tree;
  tree = new ("cgPrepareArchiveDeleteTree", "DcgServerRtrvFileSystemTree", "tree")
      DcgServerRtrvFileSystemTree(session, cliArchiveDelete);
  if (!tree) return;
  tree->cgSetController(this);
  // Room for 64 characters and the terminator. A longer name is cut, and a missing session or name
  // gives an empty label.
  char node[65] = "";
  const char* name = session ? session->sessGetString(session, sfNodeName) : nullptr;
  std::snprintf(node, sizeof node, "%s", name ? name : "");
  if (void* root = tree->cgInsSibling(nullptr, tree->cgCreateMachineNode(node, zqSelNone))) {
    tree->cgLoadNode(root, bTrue, bFalse);
    tree->cgSetExpand(root, bTrue);
  }
  if (window) {
    window->ciInitializeWindowItems();
    window->ciInitializeListboxes(tree);
  }
}

// Runs one deletion from the question to the end of the run. Nothing happens while a run is in
// progress or before both tree and window exist. The selection window is hidden only after the
// user's yes and a working session, so a refusal leaves it on the screen.
void DcgArchiveDeleteController::cgPerformArchiveDeleteBasedOnTree() {
  if (running || !tree || !window) return;
  // Only the answer 1 means yes. Any other answer deletes nothing and leaves the window open for
  // another choice.
  if (msgAlertBoxNLS(kMsgAskDelete, MSG_STYLE_QUESTION, nullptr) != 1) {
    showWindowAfterRun = 1;
    return;
  }
  spin(1);
  int rc = CheckSession(session, 0);
  if (rc != 0) {
    // Closed from a timer, and nothing more is done here: the window goes
    // with the close.
    alertRc(rc);
    spin(0);
    postClose();
    return;
  }
  window->ciGetBaseWindow()->ciHideWindow();
  // Set before the run starts, because the guard at the top of this method relies on it to refuse
  // a second run.
  running = 1;
  lastResult = deleteSelection();
  // Comes after lastResult is stored, so the result is already there for whatever the end of the
  // run sets off.
  runEnded();
}

// Works in two phases: the loop adds the copies of each marked node to the one restore object,
// then a single rpDoArDel deletes what was gathered. An error in the first phase therefore skips
// the deletion for all nodes, also for those already added. Returns the engine's code, or 0 when
// nothing was marked.
int DcgArchiveDeleteController::deleteSelection() {
  DBaseWindow* base = window->ciGetBaseWindow();
  RunParts run;
  run.volume = fmNewVolSpec("");
  run.source = fmNewFileSpec("", "", "");
  run.spare = fmNewFileSpec("", "", "");
  // The activity controller and the statistics are members and are made only once; later runs use
  // them again.
  if (!activity) activity = new ("cgPerformArchiveDeleteBasedOnTree", "DcgActivityController", "activity")
      DcgActivityController(this);
  if (activity) activity->cgCreateActivityWindow(ACTIVITY_BACKUP, base, base);
  if (!statistics) statistics = new ("cgPerformArchiveDeleteBasedOnTree", "DcgBackupStats", "statistics")
      DcgBackupStats(this, session, cliArchiveDelete);
  run.obj = new_RestoreObj(session, REST_TYPE_ARCHIVE, nullptr, nullptr);
  // All parts are checked together, after the progress window was requested. On failure RunParts
  // gives back what was made, and the controller closes.
  if (!run.volume || !run.source || !run.spare || !activity || !statistics || !run.obj) {
    alertRc(RC_NO_MEMORY);
    spin(0);
    postClose();
    return RC_NO_MEMORY;
  }
  // The statistics outlive a run, so their counts are reset before the new one.
  statistics->cgInitBackupStatus();
  statistics->cgSetActivityView(activity);

  corrSTable_t* table = tree->cgGetCorrTable();
  int rc = tree->cgPrepareNodesForOperation();
  int marked = 0;
  void* node = nullptr;
  // The node pointer carries the position from one call to the next and starts as null. The loop
  // ends when the tree has no further selection or when a step has failed.
  while (rc == 0 && tree->cgGetNextSelection(&node, bFalse) == 1) {
    ++marked;
    spin(1);
    unsigned char type = 0;
    void* entry = nullptr;
    if ((rc = tree->cgGetAsFileSpec(node, run.source, &type, &entry)) != 0) break;
    auto* fsEntry = static_cast<_CorrSInfo*>(entry);
    // The file space id comes from the tree's correlation table; 0 stands in when the node has no
    // entry or there is no table.
    fmSetfsID(run.source, fsEntry && table ? table->ctGetfsID(table, fsEntry) : 0);
    // A file space goes whole; a directory or a description with
    // everything below it; a file as the one copy its node describes.
    const bool container = type == NODE_FILESPACE || type == NODE_DIRECTORY || type == NODE_DESCRIPTION;
    if (container) {
      char any[3] = {run.source->dirDelimiter ? run.source->dirDelimiter : '/', kAnyMatch, '\0'};
      fmSetFileName(run.source, any);
    }
    // Frees what the previous node put into the spec before it is filled again. The spec of the
    // last node stays for rpDoArDel and is freed by RunParts.
    rmDestroyRestSpec(&run.spec);
    if ((rc = rmInitDefaultSpec(run.obj, &run.spec, run.source, nullptr, REST_FUNC_ARCH_DELETE)) != 0) break;
    char description[kDescriptionRoom] = "";
    tree->cgGetDescription(node, description, nullptr);
    // At most 254 characters are taken. Setting the description before rmInitFinalSpec limits the
    // request to copies archived under it.
    std::snprintf(run.spec.description, sizeof run.spec.description, "%.254s", description);
    run.spec.filesOnly = run.spec.dirsOnly = 0;
    run.spec.preservePath = PRESERVE_SUBTREE;
    // The three flags go together: 1 for a container, so the request matches by pattern through
    // the subtree, and 0 for a single file.
    run.spec.subdirs = run.spec.wildcards = run.spec.wholeDir = container ? 1 : 0;
    run.spec.volInfo = type == NODE_FILESPACE ? 1 : 0;
    if ((rc = rmInitFinalSpec(run.obj, &run.spec)) != 0) break;
    DcgBaseNode* item = container ? nullptr : tree->cgGetDataItem(node);
    // A file with a data item is added straight from the attributes its node holds. Containers,
    // and a file without such an item, go through a list built from the spec.
    rc = item ? rpBuildOneFile(run.obj, &run.spec, item->attrib, item->serverAttrib, REST_FUNC_ARCH_DELETE)
              : rpBuildRestList(run.obj, &run.spec);
  }
  spin(0);
  // What is marked may stand for nothing the server listed (a description
  // whose file spaces it did not name): then nothing was deleted, and the
  // user is told so rather than that the copies are deleted.
  const bool nothing = rc == 0 && marked == 0;
  if (rc == 0 && !nothing) {
    rc = rpDoArDel(run.obj, &run.spec, DcgBackupStats::cgBackStatusCallbackInterface, statistics);
    statistics->cgFinalStats();
  }
  // Reached on success, failure and an empty selection alike, so the progress window does not go
  // on showing a run in progress.
  activity->cgActionComplete();
  SwitchProcess(0);
  // The value -1 is used only inside this switch to tell an empty selection from a successful
  // deletion; the caller still gets 0.
  switch (nothing ? -1 : rc) {
    case -1: msgAlertBoxNLS(kMsgNothingMarked, MSG_STYLE_WARNING, nullptr); break;
    case 0: msgAlertBoxNLS(kMsgDone, MSG_STYLE_INFORMATION, nullptr); break;
    case RC_ABORT_BY_USER:
      msgAlertBoxNLS(kMsgStopped, MSG_STYLE_WARNING, nullptr);
      // After a stop the selection window returns whatever the general setting says, so that the
      // user can go on from there.
      showWindowAfterRun = 1;
      break;
    case RC_NO_MEMORY: msgAlertBoxNLS(kMsgNoMemory, MSG_STYLE_WARNING, nullptr); break;
    default: alertRc(rc); break;
  }
  return rc;
}
