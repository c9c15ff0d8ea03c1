// The retrieve controller's informs, its tree and its runs.
//
//   3600 open the selection window (or raise it)   3500 the progress window was closed
//   3601 retrieve the marked archive copies        3501 show the failed objects
//   3602 close                                     3502 skip the object being received
//   3206 estimate the selection                    3505 redisplay the statistics
//   3603, 3610 status line, filter state           3900 the failed-objects window was closed
#include "retrievecontroller.h"

#include <cstdio>

#include "activitycontroller.h"
#include "archivecopyselection.h"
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
#include "restorerun.h"
#include "restorestats.h"
#include "restrun.h"
#include "serverrtrvfilesystemtree.h"
#include "runwindowlife.h"
#include "sesscheck.h"
#include "session.h"
#include "soup.h"
#include "switchprocess.h"
#include "trace.h"
#include "windowmakers.h"

// Turns informs from the selection and progress windows into actions on one retrieve window, its
// server tree and the current run. Showing the window builds the tree and loads its root.
// Performing walks the marked nodes, adds a request for each to the run's restore object and then
// executes them in one call. While running is set, a second perform is refused and a close is held
// back until runEnded, so the window and tree outlive the nested event loops of the run's prompts.
static const char trSrcFile[] = "retrievecontroller.cpp";

namespace {

using runlife::alertRc;
using runlife::appContext;
using runlife::spin;
using runlife::treeViewAfterRun;

enum : unsigned short {
  kMsgStopped = 5022,
  kMsgNoMemory = 5023,
  kMsgNothingMarked = 5131,
  kMsgDone = 5024,
  kMsgStarting = 15183,
};

constexpr char kAnyMatch = '*';
constexpr int kDescriptionRoom = 256;

}  // namespace

// The application, main view and session are borrowed, and the destructor leaves them alone. The
// window and tree stay null until INF_SHOW.
DcgRetrieveController::DcgRetrieveController(DcgBaseController* parent, MotifComponent* app, MotifComponent* main,
                                             Sess_o* s)
    : DcgBaseController(parent),
      application(app),
      mainView(main),
      options(new ("DcgRetrieveController", "DcgRestOptions", "options") DcgRestOptions{}),
      destination(new ("DcgRetrieveController", "DcgRestoreDestOptions", "destination") DcgRestoreDestOptions{}),
      session(s) {
  showWindowAfterRun = treeViewAfterRun();
  cgSetDefaultOptions();
}

DcgRetrieveController::~DcgRetrieveController() {
  // Pending timers carry this object's address, so they go first; one firing later would use freed
  // memory.
  if (closeTimer) XtRemoveTimeOut(closeTimer);
  if (progressTimer) XtRemoveTimeOut(progressTimer);
  if (failedView) cgWinFailedListDestroy(failedView);
  // The statistics hold a pointer to the activity controller, so they let go of it before it is
  // deleted.
  if (statistics) statistics->cgDestroyActivityView();
  delete activity;
  delete statistics;
  delete window;
  delete tree;
  delete options;
  delete destination;
}

void DcgRetrieveController::cgSetDefaultOptions() {
  if (options) {
    int failed = DRestoreUtil::cgDefaultOptions(options, cliRetrieve);
    // A retrieve knows neither skip option.
    options->skipPermissions = options->skipSecurityCrc = 0;
    // Of the server-forced bits only these two survive: a mask holding replace and some other bit
    // ends as replace alone.
    options->forcedMask &= REST_FORCED_REPLACE | REST_FORCED_IFNEWER;
    if (failed != 0)
      trLogPrintf(trSrcFile, __LINE__, TR_ERROR, "Error %d obtaining server force setting for options.\n", failed);
  }
  if (destination) DRestoreUtil::cgDefaultDestination(destination, cliRetrieve);
}

int DcgRetrieveController::cgListenToInforms(unsigned short code, void* data) {
  int answer = 0;
  if (runInform(code, data, &answer)) return answer;
  switch (code) {
    case INF_SHOW:
      if (window) {
        window->ciGetBaseWindow()->ciWindowToFront();
        return 0;
      }
      window = cgWinRetrieveByTree(application, mainView);
      if (!window) {
        // Without a window the controller has no use, so it asks to be closed; the timer lets this
        // call return -1 first.
        postClose();
        return -1;
      }
      window->ciSetController(this);
      return cgPrepareRetrieveTree();
    case INF_PERFORM: return cgPerformRetrieveBasedOnTree();
    case INF_CLOSE:
      // Hidden at once; closed once the caller's code has returned.
      if (window) window->ciGetBaseWindow()->ciHideWindow();
      postClose();
      return 0;
    case INF_STATUS_TEXT:
      if (window) window->ciStatusMessage(static_cast<char*>(data));
      return 0;
    case INF_ESTIMATE:
      if (!tree || !window || !tree->cgIsSelMatching()) return 0;
      return cgWinEstimationDialog(window->ciGetBaseWindow(), tree);
    case INF_SKIP:
      // With no run there is nothing to skip, and the 0 reads the same as a skip the user
      // declined.
      return statistics ? statistics->cgHandleSkipButton(static_cast<char*>(data), options->prompt) : 0;
    default: return 0;
  }
}

int DcgRetrieveController::cgPrepareRetrieveTree() {
  // A repeated call starts from a fresh tree. The window's list boxes get the new one further
  // down.
  delete tree;
  tree = new ("cgPrepareRetrieveTree", "DcgServerRtrvFileSystemTree", "tree")
      DcgServerRtrvFileSystemTree(session, cliRetrieve);
  if (!tree) return RC_NO_MEMORY;
  tree->cgSetController(this);
  char node[65] = "";
  const char* name = session ? session->sessGetString(session, sfQueryNode) : nullptr;
  // A missing session or node name gives an empty machine name; a name over 64 characters is cut.
  std::snprintf(node, sizeof node, "%s", name ? name : "");
  DcgBaseNode* record = tree->cgCreateMachineNode(node, zqSelNone);
  void* root = record ? tree->cgInsSibling(nullptr, record) : nullptr;
  if (!root) {
    // A record that was not inserted still belongs to this method; one that was belongs to the
    // tree.
    delete record;
    return RC_NO_MEMORY;
  }
  int rc = tree->cgLoadNode(root, bTrue, bFalse);
  tree->cgSetExpand(root, bTrue);
  // The window is filled even when loading the root failed; the caller learns of the failure from
  // rc.
  if (window) {
    window->ciInitializeOptions(options);
    window->ciInitializeWindowItems();
    window->ciInitializeListboxes(tree);
  }
  return rc;
}

zqBool_t DcgRetrieveController::cgCanUseNoBase(DcgServerFileSystemTree* t, Sess_o*) {
  void* node = nullptr;
  if (!t || t->cgGetNextSelection(&node, bFalse) != 1) return bFalse;
  unsigned char type = t->cgGetNodeType(node);
  void* second = node;
  // The search goes on from the first marked node, so any second hit, even another directory,
  // answers FALSE.
  if (t->cgGetNextSelection(&second, bFalse) == 1) return bFalse;
  return type == NODE_DIRECTORY ? bTrue : bFalse;
}

void DcgRetrieveController::endMessage(int rc) {
  switch (rc) {
    case 0: msgAlertBoxNLS(kMsgDone, MSG_STYLE_INFORMATION, nullptr); break;
    case RC_ABORT_BY_USER:
      msgAlertBoxNLS(kMsgStopped, MSG_STYLE_WARNING, nullptr);
      // After a stop the selection window returns whatever the option says; progressClosed then
      // sets the flag from the option again.
      showWindowAfterRun = 1;
      break;
    case RC_NO_MEMORY: msgAlertBoxNLS(kMsgNoMemory, MSG_STYLE_WARNING, nullptr); break;
    default: alertRc(rc); break;
  }
}

int DcgRetrieveController::cgPerformRetrieveBasedOnTree() {
  if (running || !tree || !window || !tree->cgIsSelMatching()) return 0;
  DcgRestoreRunParts run;
  if (!cgBeginRestoreRun(this, run, cliRetrieve, REST_TYPE_ARCHIVE)) return 0;
  DBaseWindow* base = window->ciGetBaseWindow();
  int rc = 0;
  const int pathMode = DRestoreUtil::cgPathStructureMode(destination, cgCanUseNoBase(tree, session));

  if (!destination->originalLocation) {
    fileSpec_t* parsed = nullptr;
    rc = DRestoreUtil::cgDestinationSpec(destination, run.source, &parsed);
    // The parsed destination is taken over even when rc is an error, so that it always has an
    // owner in run.
    if (parsed) {
      fmDeleteFileSpec(run.dest);
      run.dest = parsed;
    }
    if (rc != 0) {
      // A user who will not have links followed will not have them
      // followed here either: nothing is written.
      running = 0;
      statistics->cgInitRestoreStatus(kMsgStarting);
      statistics->cgSetActivityView(activity);
      activity->cgHideActivity();
      spin(0);
      base->ciShowWindow();
      alertRc(rc);
      return 0;
    }
  }

  // The record is reset before the view is attached, because attaching displays every field at
  // once.
  statistics->cgInitRestoreStatus(kMsgStarting);
  statistics->cgSetActivityView(activity);
  DcgRestOptions* chosen = window->ciGetRestOptions();
  if (!chosen) chosen = options;
  unsigned char replaceState = REPLACE_PROMPT;
  char replaceAllState = OPEN_CREATE;
  DRestoreUtil::cgMapReplaceOption(chosen, replaceState, replaceAllState);
  spin(1);

  corrSTable_t* table = tree->cgGetCorrTable();
  rc = tree->cgPrepareNodesForOperation();
  int marked = 0;
  if (rc == 0) {
    void* node = nullptr;
    while (tree->cgGetNextSelection(&node, bFalse) == 1) {
      ++marked;
      spin(1);
      unsigned char type = 0;
      void* entry = nullptr;
      if ((rc = tree->cgGetAsFileSpec(node, run.source, &type, &entry)) != 0) break;
      auto* fsEntry = static_cast<_CorrSInfo*>(entry);
      // Without a file-space entry or table the ID is 0.
      fmSetfsID(run.source, fsEntry && table ? table->ctGetfsID(table, fsEntry) : 0);
      // A file space or a description is retrieved whole, a directory with
      // everything below it.
      const bool whole = type == NODE_FILESPACE || type == NODE_DESCRIPTION;
      const bool container = whole || type == NODE_DIRECTORY;
      if (container) {
        char any[3] = {run.source->dirDelimiter ? run.source->dirDelimiter : '/', kAnyMatch, '\0'};
        fmSetFileName(run.source, any);
      }
      // One spec serves all the nodes in turn, so what the previous node left in it is released
      // before it is initialized again.
      rmDestroyRestSpec(&run.spec);
      if ((rc = rmInitDefaultSpec(run.obj, &run.spec, run.source, destination->originalLocation ? nullptr : run.dest,
                                  REST_FUNC_RETRIEVE)) != 0)
        break;
      char description[kDescriptionRoom] = "";
      tree->cgGetDescription(node, description, nullptr);
      std::snprintf(run.spec.description, sizeof run.spec.description, "%.254s", description);
      run.spec.filesOnly = chosen->filesOnly;
      run.spec.dirsOnly = chosen->directoriesOnly;
      run.spec.ifNewer = chosen->ifNewer;
      run.spec.replace = replaceState;
      run.spec.openMode = static_cast<uint8_t>(replaceAllState);
      run.spec.preservePath = pathMode;
      // A directory gets subdirs, wildcards and wholeDir 1 but volInfo 0; a description gets 1 in
      // all four; a single file gets 0 in all four.
      run.spec.subdirs = container ? 1 : 0;
      run.spec.wildcards = container ? 1 : 0;
      run.spec.wholeDir = container ? 1 : 0;
      run.spec.volInfo = whole ? 1 : 0;
      if ((rc = rmInitFinalSpec(run.obj, &run.spec)) != 0) break;
      // A single file is requested from the attributes the tree already holds; containers, and
      // files without a data item, go through rpBuildRestList.
      DcgBaseNode* item = container ? nullptr : tree->cgGetDataItem(node);
      rc = item ? rpBuildOneFile(run.obj, &run.spec, item->attrib, item->serverAttrib, 1)
                : rpBuildRestList(run.obj, &run.spec);
      // An error at any node ends the loop and keeps rpDoIt from running, so requests built for
      // earlier nodes are not executed either.
      if (rc != 0) break;
    }
  }
  spin(0);
  // What is marked may stand for nothing the server listed (a description
  // whose file spaces it did not name): then nothing was retrieved, and the
  // user is told so rather than that the retrieve is complete.
  const bool nothing = rc == 0 && marked == 0;
  if (rc == 0 && !nothing) {
    rc = rpDoIt(run.obj, &run.spec);
    // The final statistics are taken whether or not rpDoIt succeeded, since a stopped or failed
    // run has counts too.
    statistics->cgFinalStats();
  }
  activity->cgActionComplete();
  SwitchProcess(0);
  if (nothing) msgAlertBoxNLS(kMsgNothingMarked, MSG_STYLE_WARNING, nullptr);
  else endMessage(rc);
  // This comes after the message, so a close requested while the box was open is still deferred
  // and is posted here.
  runEnded();
  return 0;
}
