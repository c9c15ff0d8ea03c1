// The restore controller's informs, its tree, its runs and the restart of
// interrupted restores.

#include "restorecontroller.h"

#include <cstdio>
#include <cstring>

#include "activitycontroller.h"
#include "attrib.h"
#include "basewindow.h"
#include "clientoptions.h"
#include "corrstable.h"
#include "cursor.h"
#include "datetime.h"
#include "heap.h"
#include "informcodes.h"
#include "linkedlist.h"
#include "memalloc.h"
#include "messagebox.h"
#include "motifapplication.h"
#include "nqrestore.h"
#include "objectname.h"
#include "operands.h"
#include "optobject.h"
#include "pool.h"
#include "rcmap.h"
#include "restlist.h"
#include "restoreobj.h"
#include "restoreselection.h"
#include "restorerun.h"
#include "restorestats.h"
#include "restoreverbs.h"
#include "restrun.h"
#include "serverfilesystemtree.h"
#include "runwindowlife.h"
#include "sesscheck.h"
#include "session.h"
#include "soup.h"
#include "switchprocess.h"
#include "trace.h"
#include "windowmakers.h"

static const char trSrcFile[] = "restorecontroller.cpp";

namespace {

using runlife::alertRc;
using runlife::appContext;
using runlife::spin;
using runlife::treeViewAfterRun;

enum : unsigned short {
  kMsgStopped = 5015,
  kMsgNoMemory = 5016,
  kMsgDone = 5017,
  kMsgNoRestarts = 5147,
  kMsgStarting = 15183,
  kMsgReplacePrompt = 15030,
  kMsgReplaceYes = 15031,
  kMsgReplaceNo = 15032,
  kMsgReplaceAll = 15033,
  kMsgPathComplete = 15034,
  kMsgPathNone = 15035,
  kMsgPathPartial = 15036,
  kMsgSubdirsYes = 15037,
  kMsgSubdirsNo = 15038,
  kMsgUnknownChoice = 15039,
};

constexpr int kFuncMapNoQuery = 6;
constexpr uint8_t kQueryActive = 1, kQueryAll = 255;
// rmGetRestartList's answer when there is nothing to restart; it gets a message of its own instead
// of the general alert.
constexpr int kRcNoRestarts = 2;
constexpr int kRcCancelled = 121;
// The restart dialog's answer when the chosen entry is to be cancelled on the server instead of
// restarted.
constexpr int kRcDelete = 923;
constexpr int kChoicePoolKb = 4;
constexpr char kAnyMatch[] = "*";

// Null without an option object, so callers test the result before use.
clientOptions* clientValues() { return optionObjectP ? optGetOptionP(optionObjectP) : nullptr; }

const char* str(const char* s) { return s ? s : ""; }

unsigned replaceMessage(uint8_t replace) {
  switch (replace) {
    case REPLACE_PROMPT: return kMsgReplacePrompt;
    case REPLACE_YES: return kMsgReplaceYes;
    case REPLACE_NO: return kMsgReplaceNo;
    case REPLACE_ALL: return kMsgReplaceAll;
    default: return kMsgUnknownChoice;
  }
}

// PRESERVE_NOBASE has no text here and shows as an unknown choice.
unsigned pathMessage(uint8_t path) {
  switch (path) {
    case PRESERVE_NONE: return kMsgPathNone;
    case PRESERVE_SUBTREE: return kMsgPathPartial;
    case PRESERVE_COMPLETE: return kMsgPathComplete;
    default: return kMsgUnknownChoice;
  }
}

}  // namespace

// The three records live as long as the controller; window, tree, activity and statistics come and
// go with each use. Without a session serverCanNoQuery is 0, which turns off both no-query restore
// and point in time.
DcgRestoreController::DcgRestoreController(DcgBaseController* parent, MotifComponent* app, MotifComponent* main,
                                           Sess_o* s)
    : DcgBaseController(parent),
      application(app),
      mainView(main),
      options(new ("DcgRestoreController", "DcgRestOptions", "options") DcgRestOptions{}),
      destination(new ("DcgRestoreController", "DcgRestoreDestOptions", "destination") DcgRestoreDestOptions{}),
      pointInTime(new ("DcgRestoreController", "DcgDateTime", "point in time") DcgDateTime()),
      session(s) {
  serverCanNoQuery = s && s->sessTestFuncMap(s, kFuncMapNoQuery) ? 1 : 0;
  cgInitializeController();
  cgSetDefaultOptions();
}

DcgRestoreController::~DcgRestoreController() {
  // Pending timers go first, so that none can fire on a deleted controller.
  if (closeTimer) XtRemoveTimeOut(closeTimer);
  if (progressTimer) XtRemoveTimeOut(progressTimer);
  if (failedView) cgWinFailedListDestroy(failedView);
  if (statistics) statistics->cgDestroyActivityView();
  delete activity;
  delete statistics;
  // The window goes before the tree, options and point in time that were handed to it.
  if (window) delete window;
  delete tree;
  delete options;
  delete destination;
  delete pointInTime;
}

// Clears the pointers without freeing what they point to, so it belongs before a new use, when
// nothing is held any more. The options and destination records are left alone and keep the user's
// earlier choices. The point in time is set to now but is not in force.
void DcgRestoreController::cgInitializeController() {
  window = nullptr;
  activity = nullptr;
  failedView = nullptr;
  tree = nullptr;
  statistics = nullptr;
  showInactive = 0;
  windowFilled = 0;
  showWindowAfterRun = treeViewAfterRun();
  pointInTimeInForce = 0;
  nfDate now;
  dateLocal(&now);
  zqDate_t z;
  dateNfdateToZqdate(&now, &z);
  if (pointInTime) pointInTime->cgSetDateTime(z);
}

void DcgRestoreController::cgSetDefaultOptions() {
  if (options) {
    // A failed query is only logged. The record is still filled and usable; the forced bits may
    // just be incomplete.
    int failed = DRestoreUtil::cgDefaultOptions(options, cliRestore);
    if (failed != 0)
      trLogPrintf(trSrcFile, __LINE__, TR_ERROR, "Error %d obtaining server force setting for options.\n", failed);
  }
  if (destination) DRestoreUtil::cgDefaultDestination(destination, cliRestore);
}

// The pointer is cleared as well because the informs and the run test it to see whether there is a
// tree.
void DcgRestoreController::deleteTree() {
  delete tree;
  tree = nullptr;
}

// Informs that belong to a run are offered to runInform first; only those it does not take reach
// the switch. The answer is mostly 0 or the code of the work done, and -1 when a view or a restart
// did not come about.
int DcgRestoreController::cgListenToInforms(unsigned short code, void* data) {
  int answer = 0;
  if (runInform(code, data, &answer)) return answer;
  switch (code) {
    case INF_SHOW:
      // A second request raises the open window and keeps its tree and selections.
      if (window) {
        window->ciGetBaseWindow()->ciWindowToFront();
        return 0;
      }
      cgInitializeController();
      window = cgWinRestoreByTree(application, mainView);
      if (!window) return -1;
      // Set before the tree is prepared, since preparing it already fills this window.
      window->ciSetController(this);
      return cgPrepareRestoreTree();
    case INF_PERFORM: return cgPerformRestoreBasedOnTree();
    case INF_CLOSE:
      // Hidden at once; closed once the caller's code has returned.
      if (window) window->ciGetBaseWindow()->ciHideWindow();
      postClose();
      return 0;
    case INF_STATUS_TEXT:
      if (window) window->ciStatusMessage(static_cast<char*>(data));
      return 0;
    case INF_ACTIVE_INACTIVE:
    case INF_POINT_IN_TIME:
      // Both informs need a new query, because the tree holds only what the last one asked for.
      // Only the first flips the flag; the point in time is read from its fields when the tree is
      // rebuilt.
      if (code == INF_ACTIVE_INACTIVE) showInactive = showInactive ? 0 : 1;
      // The list boxes are emptied before the tree they were filled from is deleted.
      if (window) window->ciClearListboxes();
      deleteTree();
      return cgPrepareRestoreTree();
    case INF_ESTIMATE:
      if (!tree || !window || !tree->cgIsSelMatching()) return 0;
      return cgWinEstimationDialog(window->ciGetBaseWindow(), tree);
    case INF_SKIP:
      return statistics ? statistics->cgHandleSkipButton(static_cast<char*>(data), options->prompt) : 0;
    case INF_RESTARTABLE: {
      cgInitializeController();
      // The return code is not passed on. An activity exists only if a run was started, so
      // cancelling the dialog, deleting an entry and failing early all answer -1.
      cgDoRestartable();
      // Decided before anything else can happen to this controller.
      return activity ? 0 : -1;
    }
    default: return 0;
  }
}

int DcgRestoreController::cgCancelPrimaryView() {
  if (window) {
    delete window;
    window = nullptr;
    deleteTree();
  }
  return 0;
}

// Builds the tree with the machine node as root, loads that node and fills the window from it. It
// overwrites the tree pointer, so an earlier tree must be deleted first, as the informs do.
int DcgRestoreController::cgPrepareRestoreTree() {
  tree = new ("cgPrepareRestoreTree", "DcgServerFileSystemTree", "tree") DcgServerFileSystemTree(session, cliRestore);
  if (!tree) return RC_NO_MEMORY;
  tree->cgSetController(this);
  // The versions active at a point in time include some that are inactive
  // now: with a point in time every version is asked for, and the server
  // answers the one of each object that was active then.
  serverTreeQueryAttr_t attr{};
  // With showInactive 0 and no point in time this is 1. A point in time makes it 255, but only if
  // the server supports it; otherwise the point in time is ignored here and in the date below.
  attr.queryState = showInactive || (pointInTimeInForce && serverCanNoQuery) ? kQueryAll : kQueryActive;
  if (pointInTimeInForce && serverCanNoQuery) {
    attr.pointInTime = pointInTime->cgGetDateTime();
  } else {
    // The lowest possible date stands for no point in time.
    nfDate minus;
    dateSetMinusInfinite(&minus);
    dateNfdateToZqdate(&minus, &attr.pointInTime);
  }
  tree->cgSetQueryAttributes(attr);
  char node[65] = "";
  if (session) std::snprintf(node, sizeof node, "%s", str(session->sessGetString(session, sfQueryNode)));
  DcgBaseNode* record = tree->cgCreateMachineNode(node, zqSelNone);
  void* root = record ? tree->cgInsSibling(nullptr, record) : nullptr;
  if (!root) {
    // A node that could not be inserted does not belong to the tree and is freed here. The tree
    // itself stays and goes with the next deleteTree or the destructor.
    delete record;
    return RC_NO_MEMORY;
  }
  int rc = tree->cgLoadNode(root, bTrue, bFalse);
  tree->cgSetExpand(root, bTrue);
  if (window) {
    // The options and the point-in-time items are set up only on the first fill, so a rebuild
    // after a changed filter keeps what the user entered. The in-force flag is passed by address,
    // so the window works on the controller's own.
    if (!windowFilled) {
      window->ciInitializeOptions(options);
      window->ciInitializeWindowItems(pointInTime, &pointInTimeInForce, serverCanNoQuery);
    } else {
      window->ciClearListboxes();
    }
    // The window is filled even if loading failed; the load's code is still returned below.
    window->ciInitializeListboxes(tree, windowFilled);
    windowFilled = 1;
  }
  return rc;
}

// True only for a selection of exactly one directory. Each search continues from the node passed
// in, with null for the start, so the second search begins at a copy of the first hit and must
// find nothing.
zqBool_t DcgRestoreController::cgCanUseNoBase(DcgServerFileSystemTree* t, Sess_o*) {
  void* node = nullptr;
  if (!t || t->cgGetNextSelection(&node, bFalse) != 1) return bFalse;
  unsigned char type = t->cgGetNodeType(node);
  void* second = node;
  if (t->cgGetNextSelection(&second, bFalse) == 1) return bFalse;
  return type == NODE_DIRECTORY ? bTrue : bFalse;
}

// A no-query restore is described by a single spec, so the selection must be one whole file space
// or directory. A filtered node is refused because only part of it is wanted, and so is a tree
// that shows inactive versions. A point in time does not rule it out.
zqBool_t DcgRestoreController::cgCanUseNoQuery(DcgServerFileSystemTree* t, Sess_o* s, zqBool_t inactive) {
  if (!t || !s || !s->sessTestFuncMap(s, kFuncMapNoQuery) || inactive || trTestVec[TT_DISABLENQR].set) return bFalse;
  void* node = nullptr;
  if (t->cgGetNextSelection(&node, bFalse) != 1) return bFalse;
  void* second = node;
  if (t->cgGetNextSelection(&second, bFalse) == 1) return bFalse;
  unsigned char type = t->cgGetNodeType(node);
  if (type != NODE_FILESPACE && type != NODE_DIRECTORY) return bFalse;
  return t->cgNodeIsFiltered(node) ? bFalse : bTrue;
}

void DcgRestoreController::endMessage(int rc, bool noteStopped) {
  switch (rc) {
    case 0: msgAlertBoxNLS(kMsgDone, MSG_STYLE_INFORMATION, nullptr); break;
    case RC_ABORT_BY_USER:
      msgAlertBoxNLS(kMsgStopped, MSG_STYLE_WARNING, nullptr);
      // After a stop the tree window is to come back whatever the preference says. The restart run
      // passes false, as it has no tree window.
      if (noteStopped) showWindowAfterRun = 1;
      break;
    case RC_NO_MEMORY: msgAlertBoxNLS(kMsgNoMemory, MSG_STYLE_WARNING, nullptr); break;
    default: alertRc(rc); break;
  }
}

// Restores the selected nodes in two phases: first one spec per node adds its objects to run.obj,
// then a single call restores them all. An error in the first phase means that nothing is
// restored. The return value is 0 even after a failure, because the user has been told by message.
int DcgRestoreController::cgPerformRestoreBasedOnTree() {
  if (!tree || !window || !tree->cgIsSelMatching()) return 0;
  DcgRestoreRunParts run;
  if (!cgBeginRestoreRun(this, run, cliRestore, REST_TYPE_BACKUP)) return 0;
  DBaseWindow* base = window->ciGetBaseWindow();
  int rc = 0;
  // Worked out once from the whole selection, since leaving out the base is allowed only for a
  // single directory.
  const int pathMode = DRestoreUtil::cgPathStructureMode(destination, cgCanUseNoBase(tree, session));

  if (!destination->originalLocation) {
    fileSpec_t* parsed = nullptr;
    const int refused = DRestoreUtil::cgDestinationSpec(destination, run.source, &parsed);
    // A refused link also yields a parsed spec, so the exchange comes before the test of the code.
    // The old destination is freed and the run takes over the new one.
    if (parsed) {
      fmDeleteFileSpec(run.dest);
      run.dest = parsed;
    }
    if (refused != 0) {
      // Nothing has been restored yet: the run is marked as over and the tree window comes back,
      // so the user can choose another directory.
      running = 0;
      if (refused == RC_DEST_IS_LINK) {
        statistics->cgInitRestoreStatus(kMsgStarting);
        statistics->cgSetActivityView(activity);
        activity->cgHideActivity();
      }
      spin(0);
      base->ciShowWindow();
      alertRc(refused);
      return 0;
    }
  }

  statistics->cgInitRestoreStatus(kMsgStarting);
  statistics->cgSetActivityView(activity);
  // The window's current choices take precedence over the controller's record.
  DcgRestOptions* chosen = window->ciGetRestOptions();
  if (!chosen) chosen = options;
  unsigned char replaceState = REPLACE_PROMPT;
  char replaceAllState = OPEN_CREATE;
  DRestoreUtil::cgMapReplaceOption(chosen, replaceState, replaceAllState);
  // The two skip options are not set in the spec below; they go through the client's option
  // values, the same fields that cgDefaultOptions reads. They must therefore be set before the
  // restore starts.
  if (clientOptions* o = clientValues()) {
    o->skipNTPermissions = chosen->skipPermissions;
    o->skipNTSecurityCRC = chosen->skipSecurityCrc;
  }
  spin(1);

  corrSTable_t* table = tree->cgGetCorrTable();
  // Decided before the loop because it depends on the whole selection, not on one node.
  const zqBool_t noQuery = cgCanUseNoQuery(tree, session, showInactive);
  const bool pit = serverCanNoQuery && pointInTimeInForce;
  rc = tree->cgPrepareNodesForOperation();
  if (rc == 0) {
    void* node = nullptr;
    while (tree->cgGetNextSelection(&node, bFalse) == 1) {
      spin(1);
      unsigned char type = 0;
      void* entry = nullptr;
      // run.source is filled anew for each node, so nothing from the previous one may be relied
      // on.
      if ((rc = tree->cgGetAsFileSpec(node, run.source, &type, &entry)) != 0) break;
      auto* fsEntry = static_cast<_CorrSInfo*>(entry);
      // A node without a file space entry gets ID 0 and an empty file space name.
      fmSetfsID(run.source, fsEntry && table ? table->ctGetfsID(table, fsEntry) : 0);
      const char* fsName = fsEntry && table ? str(table->ctGetFilespaceName(table, fsEntry)) : "";
      if (type == NODE_FILESPACE || type == NODE_DIRECTORY) {
        char any[3] = {run.source->dirDelimiter ? run.source->dirDelimiter : '/', kAnyMatch[0], '\0'};
        fmSetFileName(run.source, any);
      }
      // Frees the previous node's spec before the next one is set up in the same place. The last
      // one stays for the restore call after the loop.
      rmDestroyRestSpec(&run.spec);
      // A null destination sends the objects back to where they came from.
      if ((rc = rmInitDefaultSpec(run.obj, &run.spec, run.source, destination->originalLocation ? nullptr : run.dest,
                                  REST_FUNC_RESTORE)) != 0)
        break;
      std::snprintf(run.spec.operandText, sizeof run.spec.operandText, "%s", fsName);
      run.spec.filesOnly = chosen->filesOnly;
      run.spec.dirsOnly = chosen->directoriesOnly;
      run.spec.ifNewer = chosen->ifNewer;
      run.spec.replace = replaceState;
      run.spec.openMode = static_cast<uint8_t>(replaceAllState);
      // The version that was active at the point in time may be inactive today, so inactive ones
      // must be let in.
      run.spec.inactive = showInactive || pit ? 1 : 0;
      run.spec.preservePath = pathMode;
      run.spec.noQuery = noQuery;
      // The date is filled in even when no point in time is in force; pitSet tells whether it
      // counts.
      if (serverCanNoQuery) {
        run.spec.pitSet = pointInTimeInForce;
        zqDate_t z = pointInTime->cgGetDateTime();
        dateZqdateToNfdate(&z, &run.spec.pitDate);
      }
      const bool container = type == NODE_FILESPACE || type == NODE_DIRECTORY;
      // A single object leaves these at 0: it needs no descent and no pattern. Volume information
      // goes only with a whole file space.
      run.spec.subdirs = container ? 1 : 0;
      run.spec.wildcards = container ? 1 : 0;
      run.spec.wholeDir = container ? 1 : 0;
      run.spec.volInfo = type == NODE_FILESPACE ? 1 : 0;
      if ((rc = rmInitFinalSpec(run.obj, &run.spec)) != 0) break;
      // The selection is exactly one node here, so its spec is already complete and the server
      // needs no list query.
      if (noQuery) break;
      // A single object's attributes are already in the tree, so it is added without asking the
      // server. Containers, and objects without a data item, are looked up with a list query.
      DcgBaseNode* item = container ? nullptr : tree->cgGetDataItem(node);
      rc = item ? rpBuildOneFile(run.obj, &run.spec, item->attrib, item->serverAttrib, 0)
                : rpBuildRestList(run.obj, &run.spec);
      if (rc != 0) break;
    }
  }
  spin(0);
  if (rc == 0) {
    rc = noQuery ? nqrNoQryRestore(run.obj, &run.spec) : rpDoIt(run.obj, &run.spec);
    statistics->cgFinalStats();
  }
  // Also reached after an error, so the activity window never stays in its running state.
  activity->cgActionComplete();
  SwitchProcess(0);
  // Comes before runEnded, so that showWindowAfterRun is already settled when the run is wound up.
  endMessage(rc, true);
  runEnded();
  return 0;
}

// Copies the restart list into display items, shows the dialog and turns the chosen index back
// into a list entry. Items and texts live in a pool that ends with this call; *entry points into
// list and is valid as long as that is. It is set only for 0 and kRcDelete.
int DcgRestoreController::cgChooseRestartSession(RestartList_t* list, RestartEntry_t** entry) {
  int pool = mpCreate(kChoicePoolKb);
  // mpCreate answers -1 on failure; there is then no list, and the loop and the dialog are
  // skipped.
  LinkedList_t* choices = pool != -1 ? new_LinkedList(nullptr) : nullptr;
  int rc = 0;
  if (!choices) rc = RC_NO_MEMORY;
  const int count = rc == 0 ? list->GetNumEntries(list) : 0;
  for (int i = 0; i < count && rc == 0; i++) {
    RestartEntry_t* e = list->GetItemAt(list, i);
    auto* item = e ? static_cast<RestartChoiceItem*>(mpAlloc(pool, sizeof(RestartChoiceItem))) : nullptr;
    if (!item) {
      rc = RC_NO_MEMORY;
      break;
    }
    item->index = static_cast<unsigned>(i);
    item->owner = mpStrDup(pool, e->owner);
    item->replaceMsg = replaceMessage(e->replace);
    item->pathMsg = pathMessage(e->preservePath);
    // The field is not a plain flag: a value other than 0 or 1 is shown as an unknown choice.
    item->subdirsMsg = e->subdirs == 0 ? kMsgSubdirsNo : e->subdirs == 1 ? kMsgSubdirsYes : kMsgUnknownChoice;
    item->source = mpStrDup(pool, e->sourceName);
    item->destination = mpStrDup(pool, e->destName);
    item->date = e->restoreDate;
    // One failed copy gives up the whole list, so the dialog never gets an item with a null text.
    if (!item->owner || !item->source || !item->destination || !llInsertAtBottom(choices, item)) rc = RC_NO_MEMORY;
  }
  if (rc == 0) {
    unsigned int chosen = 0;
    rc = cgWinRestartable(application, mainView, choices, &chosen);
    if (rc == 0 || rc == kRcDelete) {
      *entry = chosen < static_cast<unsigned>(count) ? list->GetItemAt(list, static_cast<int>(chosen)) : nullptr;
      // An index outside the list counts as a cancel, also for a deletion, so the caller can use
      // the entry without testing it.
      if (!*entry) rc = RC_ABORT_BY_USER;
    }
  }
  if (choices) delete_LinkedList(choices);
  if (pool != -1) mpDestroy(pool);
  return rc;
}

// Fetches the interrupted restores of this node and owner, lets the user choose one, and restarts
// it or cancels it on the server. Resources are created together and released at one place at the
// end, whichever way the middle went. Only the session check returns earlier, before there is
// anything to release.
int DcgRestoreController::cgDoRestartable() {
  // Starts zeroed because rmDestroyRestSpec at the end also runs when the spec was never set up.
  RestSpec spec{};
  spin(1);
  int rc = CheckSession(session, 0);
  if (rc != 0) {
    spin(0);
    alertRc(rc);
    postClose();
    return -1;
  }
  spin(0);
  char node[65] = "", owner[65] = "";
  std::snprintf(node, sizeof node, "%s", str(session->sessGetString(session, sfQueryNode)));
  std::snprintf(owner, sizeof owner, "%s", str(session->sessGetString(session, sfQueryOwner)));
  statistics = new ("cgDoRestartable", "DcgRestoreStats", "statistics")
      DcgRestoreStats(this, session, cliRestore, bTrue, nullptr);
  RestartList_t* list = new_RestartList();
  corrSTable_t* table = new_CorrSTable(session, node);
  // The restore object reports progress to statistics, so it is not created without them.
  RestoreObj_t* obj =
      statistics ? new_RestoreObj(session, REST_TYPE_BACKUP, DcgRestoreStats::cgRestStatusCallbackInterface, statistics)
                 : nullptr;
  if (!statistics || !list || !table || !obj) {
    alertRc(RC_NO_MEMORY);
    rc = RC_NO_MEMORY;
  } else if ((rc = rmInitDefaultSpec(obj, &spec, nullptr, nullptr, REST_FUNC_RESTORE)) == 0) {
    rc = rmGetRestartList(session, node, owner, list);
    if (rc == kRcNoRestarts) {
      msgAlertBoxNLS(kMsgNoRestarts, MSG_STYLE_WARNING, nullptr);
      // The user has already had the message; -1 only says that nothing was started.
      rc = -1;
    } else if (rc != 0) {
      // The query itself failed: the user hears why.
      alertRc(rc);
    } else {
      RestartEntry_t* entry = nullptr;
      rc = cgChooseRestartSession(list, &entry);
      if (rc == 0) {
        if (!activity) activity = new ("cgDoRestartable", "DcgActivityController", "activity")
            DcgActivityController(this);
        if (activity) {
          // Set before the window opens and the restore begins, so that the run counts as active
          // from the start.
          running = 1;
          activity->cgCreateActivityWindow(ACTIVITY_RESTORE, application, mainView);
          statistics->cgInitRestoreStatus(kMsgStarting);
          statistics->cgSetActivityView(activity);
          // The entry supplies what the interrupted restore was asked to do; neither the tree nor
          // the option records are used. The restart always takes the no-query path.
          rc = rmInitRestartObjs(obj, &spec, entry, table);
          if (rc == 0) rc = nqrNoQryRestore(obj, &spec);
          activity->cgActionComplete();
          statistics->cgFinalStats();
          SwitchProcess(0);
          endMessage(rc, false);
          runEnded();
        } else {
          alertRc(RC_NO_MEMORY);
          rc = RC_NO_MEMORY;
        }
      } else if (rc == kRcDelete) {
        // Cancels the chosen restore on the server, named by its ID and date. No activity is
        // created, so the inform answers -1 as for a cancelled dialog.
        rc = cuCancelRestore(session, entry->restoreId, &entry->pitDate);
      } else {
        rc = kRcCancelled;
      }
    }
  }
  // The restore object goes before the statistics that its callback points to, and the list only
  // now because entry points into it.
  delete_RestoreObj(obj);
  delete_RestartList(list);
  if (table) delete_CorrSTable(table);
  rmDestroyRestSpec(&spec);
  // Without a run there is no progress window to close, and so nothing
  // that would delete the statistics later.
  if (!activity) {
    // After a run the statistics stay for the progress window, and the destructor deletes them.
    delete statistics;
    statistics = nullptr;
  }
  return rc;
}
