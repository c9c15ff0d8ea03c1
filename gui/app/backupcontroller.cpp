// The backup controller: its informs, the backup of the tree's selection
// and the incremental backup of the domain.
//
//   3200 open the selection window (or raise it)   3500 the progress window was closed
//   3201 back up the selection                     3501 show the failed objects
//   3205 close                                     3502 skip the object being sent
//   3206 estimate the selection                    3505 redisplay the statistics
//   3208 incremental backup of the domain          3603, 3610 status line, filter state
//   3900 the failed-objects window was closed
#include "backupcontroller.h"

#include <cstdio>
#include <cstring>

#include "activitycontroller.h"
#include "appstate.h"
#include "backupselectionbase.h"
#include "backupstats.h"
#include "clientfilesystemtree.h"
#include "clientoptions.h"
#include "corrctable.h"
#include "corrstable.h"
#include "cursor.h"
#include "fsinfo.h"
#include "fsregister.h"
#include "incremental.h"
#include "informcodes.h"
#include "memalloc.h"
#include "messagebox.h"
#include "motifapplication.h"
#include "nls.h"
#include "objectname.h"
#include "operands.h"
#include "optfiles.h"
#include "optobject.h"
#include "optspecial.h"
#include "policyobject.h"
#include "pool.h"
#include "rcmap.h"
#include "sesscheck.h"
#include "session.h"
#include "soup.h"
#include "switchprocess.h"
#include "trace.h"
#include "windowmakers.h"

static const char trSrcFile[] = "backupcontroller.cpp";

// The position in this table is the backupTypeIndex: 0 is incremental, 1 incremental by date, 2
// selective. Reordering the rows changes what a stored index means, and which type is the default.
const MenuChoicesNLS_t localBackupChoices[BA_BACKUP_CHOICES] = {
    {15004, BACK_TYPE_INCREMENTAL}, {15005, BACK_TYPE_INCR_BY_DATE}, {15006, BACK_TYPE_SELECTIVE}};

namespace {

enum : unsigned short {
  kMsgNoBackupGroup = 5006,
  kMsgStopped = 5011,
  kMsgServerSpace = 5012,
  kMsgNoMemory = 5013,
  kMsgDone = 5014,
  kMsgSomeFailed = 5010,
  kMsgEmptyDomain = 5073,
  kMsgBadOperand = 1071,
  kMsgNoFsName = 1072,
  kMsgNoOwnName = 1135,
  kMsgNotClusterDrive = 1151,
  kMsgNotClusterFs = 1152,
  kMsgClusterDrive = 1153,
  kMsgClusterFs = 1154,
  kMsgUnknownName = 11308,
  kMsgTraceDomain = 21950,
  kMsgTraceEntry = 21951,
};

enum : int {
  kOptCompressAlways = 148,
  kOptCompression = 149,
  kOptMemoryEfficient = 264,
  kOptSlowIncremental = 355,
  kOptSkipNTPermissions = 429,
  kOptSkipNTSecurityCRC = 430,
};

// With another value in the session's sfCompression, the compression choice is locked.
constexpr uint8_t kClientDecidesCompression = 3;
constexpr int kRcServerOutOfSpace = 11;
constexpr int kRcFsNotDescribed = 124;
constexpr int kRcFsNotOnServer = 162;
constexpr int kRcDescriptionWildcard = 924;
constexpr int kRcRemovableNoName = 170;
// Passed to fsIncrDateUpdate before and after the walk of a whole file space.
constexpr int kFsStart = 8, kFsComplete = 16;
constexpr int kTextRoom = 2048;

// Null when there is no option object, so callers test the result and fall back to their own
// defaults.
clientOptions* clientOpts() { return optionObjectP ? optGetOptionP(optionObjectP) : nullptr; }

int treeViewAfterBackup() {
  clientOptions* o = clientOpts();
  return o && o->guiTreeViewAfterBackup ? 1 : 0;
}

void spin(zqBool_t on) {
  if (auto* c = static_cast<DCursor*>(gSoup[SOUP_CURSOR])) c->ciSpinCursor(on);
}

void mappedBox(int rc) { msgAlertBoxNLS(static_cast<unsigned short>(DpsRCMap::ciMap(rc)), MSG_STYLE_WARNING, nullptr); }

// A message with one or two names in a warning box.
void namedBox(unsigned short msgNo, const char* a, const char* b = nullptr) {
  char text[kTextRoom];
  // A null second name selects the call with a single argument, so b is passed just for messages
  // that take two names; a null first name is printed as empty text.
  if (b) nlsnprintf(text, sizeof text, msgNo, a ? a : "", b);
  else nlsnprintf(text, sizeof text, msgNo, a ? a : "");
  msgAlertBoxString(text, MSG_STYLE_WARNING, nullptr);
}

// The delimiter followed by the operating system's any-match pattern.
int setAllOfDirectory(fileSpec_t* spec) {
  const char delimiter[2] = {spec->dirDelimiter ? spec->dirDelimiter : '/', '\0'};
  const char any[2] = {gStrOSAnyMatch, '\0'};
  if (fmSetFileName(spec, delimiter) != 0) return RC_NO_MEMORY;
  return fmConCat(spec, any, FM_PART_LL);
}

void wholeFileSpace(BackupSpec& b) {
  b.baseDir = b.wildcards = b.subdirs = b.rootDir = b.wholeFs = b.topLevel = 1;
  b.dirsOnly = b.filesOnly = 0;
}

// Frees the spec on each way out of the scope, including the early returns and breaks of the run
// loops.
struct SpecGuard {
  fileSpec_t* spec = nullptr;
  ~SpecGuard() {
    if (spec) fmDeleteFileSpec(spec);
  }
};

// What one run holds of the engine; released in the reverse order.
struct EngineGuard {
  // Each member starts at the value the destructor takes as "nothing to release" (null, or -1 for
  // the pool), so a run can return after any failed creation. The guard must be gone before the
  // statistics are deleted: the backup object was given them for its status callback.
  BAObj* backup = nullptr;
  corrSTable_t* serverTable = nullptr;
  corrCTable_t* clientTable = nullptr;
  int mountPool = -1;
  ~EngineGuard() {
    if (mountPool != -1) mpDestroy(mountPool);
    if (backup) baDeleteBackupObj(backup);
    if (serverTable) delete_CorrSTable(serverTable);
    if (clientTable) delete_CorrCTable(clientTable);
  }
};

}  // namespace

// The show, run and close codes equal the backup's own, so their translation in cgListenToInforms
// changes nothing here. With archiveGroup false, the policy check asks for a backup copy group.
const DcgRunProfile kBackupRunProfile = {
    .showInform = INF_BACKUP_SHOW,
    .runInform = INF_BACKUP_RUN,
    .closeInform = INF_BACKUP_CLOSE,
    .closedInform = INF_BACKUP_CLOSED,
    .domain = true,
    .treeKind = cliBackup,
    .statsKind = cliSelective,
    .archiveGroup = false,
    .noCopyGroupMsg = kMsgNoBackupGroup,
    .doneMsg = kMsgDone,
    .someFailedMsg = kMsgSomeFailed,
    .serverSpaceMsg = kMsgServerSpace,
    .stoppedMsg = kMsgStopped,
    .noMemoryMsg = kMsgNoMemory,
};

DcgBackupController::DcgBackupController(DcgBaseController* parent, MotifComponent* app, MotifComponent* view,
                                         Sess_o* s)
    : DcgBackupController(parent, app, view, s, kBackupRunProfile) {}

DcgBackupController::DcgBackupController(DcgBaseController* parent, MotifComponent* app, MotifComponent* view,
                                         Sess_o* s, const DcgRunProfile& p)
    : DcgBaseController(parent), profile(p), application(app), mainView(view), session(s) {
  returnToTree = treeViewAfterBackup();
  cgSetDefaultOptions();
}

// The timer is removed first, as its callback would use this object. The failed-objects view goes
// before the statistics whose list it was given, and the selection window before the tree its list
// boxes were filled from.
DcgBackupController::~DcgBackupController() {
  if (closeTimerId) XtRemoveTimeOut(closeTimerId);
  closeTimerId = 0;
  if (failedView) cgWinFailedListDestroy(failedView);
  if (stats) stats->cgDestroyActivityView();
  delete stats;
  delete activity;
  if (window) window->ciDestroyBackupByTree(window);
  delete tree;
}

// Starts from the client's options, or from zeros without them, and then collects in lockMask the
// choices the server has fixed. Forcing either of the two ids that share the memory-efficient bit
// locks that choice.
void DcgBackupController::cgSetDefaultOptions() {
  clientOptions* o = clientOpts();
  options = DcgBaOptions{};
  options.compression = o && o->compression == 1 ? 1 : 0;
  options.compressAlways = o ? o->compressal : 0;
  options.memoryEfficient = o ? o->slowIncr : 0;
  options.skipNTPermissions = o ? o->skipNTPermissions : 0;
  options.skipNTSecurityCRC = o ? o->skipNTSecurityCRC : 0;
  options.backupTypeIndex = 0;
  for (int i = 0; i < BA_BACKUP_CHOICES; ++i) options.backupChoices[i] = localBackupChoices[i];

  struct Forced {
    int id;
    uint32_t bit;
  } const forcedOptions[] = {{kOptCompression, BA_LOCK_COMPRESSION},
                             {kOptCompressAlways, BA_LOCK_COMPRESS_ALWAYS},
                             {kOptMemoryEfficient, BA_LOCK_MEMORY_EFFICIENT},
                             {kOptSlowIncremental, BA_LOCK_MEMORY_EFFICIENT},
                             {kOptSkipNTPermissions, BA_LOCK_SKIP_NT_PERMISSIONS},
                             {kOptSkipNTSecurityCRC, BA_LOCK_SKIP_NT_CRC}};
  int failures = 0;
  for (const Forced& f : forcedOptions) {
    int forced = 0;
    failures += optIsOptServerForced(optionObjectP, f.id, &forced);
    if (forced) options.lockMask |= f.bit;
  }
  // The session can lock compression even when neither option id is forced: a sfCompression of 3
  // leaves the choice open, a value of 1, for example, locks it.
  if (session && session->sessGetUint8(session, sfCompression) != kClientDecidesCompression)
    options.lockMask |= BA_LOCK_COMPRESSION;
  if (failures != 0)
    trLogPrintf(trSrcFile, __LINE__, TR_ERROR, "Error %d obtaining server force setting for options.\n", failures);
}

int DcgBackupController::cgListenToInforms(unsigned short code, void* data) {
  // The profile's own codes stand for the backup's; the backup's codes mean
  // nothing to a controller with other ones.
  const unsigned short own[] = {profile.showInform, profile.runInform, profile.closeInform};
  const unsigned short backup[] = {INF_BACKUP_SHOW, INF_BACKUP_RUN, INF_BACKUP_CLOSE};
  bool mapped = false;
  // The loop stops at the first match, so a code that was just translated is not compared again
  // and translated a second time.
  for (int i = 0; i < 3 && !mapped; ++i)
    if (code == own[i]) {
      code = backup[i];
      mapped = true;
    }
  // A backup code that did not arrive through the profile's own list is dropped here; otherwise a
  // controller with other codes would start a run on an inform meant for the backup.
  if (!mapped && (code == INF_BACKUP_SHOW || code == INF_BACKUP_RUN || code == INF_BACKUP_CLOSE)) return 0;
  if (code == INF_BACKUP_DOMAIN_RUN && !profile.domain) return 0;
  switch (code) {
    case INF_BACKUP_SHOW: {
      if (window) {
        window->ciWindowToFront();
        return 0;
      }
      window = cgMakeWindow();
      // Without a window there is nothing to show: hand the main window
      // back. A window that cannot be used is closed again from a timer:
      // this inform is still running.
      if (!window) {
        postClose();
        return 0;
      }
      int rc = cgPrepareBackupTree();
      if (rc != 0) postClose();
      return rc;
    }
    // The run's code is kept in lastResult and not returned, so the sender of the inform gets 0
    // whatever the outcome.
    case INF_BACKUP_RUN: cgPerformBackupBasedOnTree(); return 0;
    case INF_BACKUP_CLOSE: postClose(); return 0;
    case INF_ESTIMATE:
      if (tree && tree->cgIsSelMatching()) cgWinEstimationDialog(window, tree);
      return 0;
    case INF_BACKUP_DOMAIN_RUN: cgBackupDefaultDomain(); return 0;
    // Passing false asks for the timer without asking for the whole controller to close; whether
    // the selection window comes back is decided in progressClosed.
    case INF_STOPPED:
      // The progress window's own callback is still running.
      pendingProgressClosed = 1;
      postClose(false);
      return 0;
    case INF_FAILED_LIST:
      if (failedView) {
        cgWinFailedListToFront(failedView);
        return 0;
      }
      // The statistics are told of the view as well as given its list, so each place that drops
      // the view has to deal with both. Without an activity or statistics the view is made with
      // null in their place.
      failedView = cgWinFailedListView(activity ? activity->cgGetWindowAsSupervisor() : nullptr,
                                       activity ? activity->cgGetWindowAsOwner() : nullptr, this,
                                       stats ? stats->cgGetFailedList() : nullptr);
      if (stats) stats->cgSetFailedListView(failedView);
      return 0;
    case INF_SKIP: return stats ? stats->cgHandleSkipButton(static_cast<char*>(data)) : 0;
    case INF_PROGRESS_CHANGED:
      if (stats) stats->cgRedisplayStats();
      return 0;
    case INF_STATUS_TEXT:
      if (window && data) window->ciStatusMessage(static_cast<char*>(data));
      return 0;
    case INF_FILTER_BUTTON:
      if (window && data) window->ciUpdateFilterStatusButton(*static_cast<int*>(data));
      return 0;
    // The view is already gone when this arrives, so the pointers are just forgotten; destroying
    // it here would be a second destruction.
    case INF_FAILED_LIST_GONE:
      failedView = nullptr;
      if (stats) stats->cgSetFailedListView(nullptr);
      return 0;
    default: return 0;
  }
}

DBackupSelectionBase* DcgBackupController::cgMakeWindow() { return cgWinBackupByTree(application, mainView, this); }

int DcgBackupController::cgPrepareBackupTree() {
  delete tree;
  tree = new ("DcgBackupController", "DcgClientFileSystemTree", "tree") DcgClientFileSystemTree(profile.treeKind);
  if (!tree) {
    mappedBox(RC_NO_MEMORY);
    return 0;
  }
  tree->cgSetController(this);
  // The session's name is copied into a local buffer, cut to its size if longer; without a session
  // the machine node gets an empty name.
  char node[DcgAppState::kNameBuffer] = "";
  const char* name = session ? session->sessGetString(session, sfNodeName) : nullptr;
  std::snprintf(node, sizeof node, "%s", name ? name : "");
  void* root = tree->cgInsSibling(nullptr, tree->cgCreateMachineNode(node, zqSelNone));
  if (root) {
    tree->cgLoadNode(root, 1, 0);
    tree->cgSetExpand(root, 1);
  }
  return window ? cgInitializeWindow() : 0;
}

int DcgBackupController::cgInitializeWindow() {
  window->ciInitializeOptions(options);
  window->ciInitializeWindowItems();
  window->ciInitializeListboxes(tree);
  return 0;
}

// Shared gate of both runs. It reports the reason itself, turning the busy cursor off before the
// box, so the callers just post a close on false. A missing session, policy object or policy
// header counts as a refusal, like a missing copy group.
bool DcgBackupController::sessionAndPolicyUsable() {
  int rc = session ? CheckSession(session, 0) : RC_COMM_NOT_AVAILABLE;
  if (rc != 0) {
    spin(0);
    mappedBox(rc);
    return false;
  }
  PolicyObject* po = session ? session->sessGetPolicy(session) : nullptr;
  PolicySet* set = po ? po->psqGetPolHdr(po, 0) : nullptr;
  if (!set || !(profile.archiveGroup ? set->hasArchiveCG : set->hasBackupCG)) {
    spin(0);
    msgAlertBoxNLS(profile.noCopyGroupMsg, MSG_STYLE_WARNING, nullptr);
    return false;
  }
  return true;
}

DcgActivityController* DcgBackupController::newActivity() {
  return new ("DcgBackupController", "DcgActivityController", "activity") DcgActivityController(this);
}

// The activity controller is kept if there is one, but its window is created for each run. Call
// this before makeStats, which hands the activity to the new statistics.
void DcgBackupController::makeActivity(MotifComponent* owner, MotifComponent* supervisor) {
  if (!activity) activity = newActivity();
  if (activity) activity->cgCreateActivityWindow(ACTIVITY_BACKUP, owner, supervisor);
}

// Statistics belong to one run. Those of an earlier run go first, and before them the
// failed-objects view, which was given their list.
void DcgBackupController::makeStats() {
  if (stats) {
    if (failedView) cgWinFailedListDestroy(failedView);
    failedView = nullptr;
    stats->cgDestroyActivityView();
    delete stats;
  }
  stats = new ("DcgBackupController", "DcgBackupStats", "stats") DcgBackupStats(this, session, profile.statsKind);
  if (!stats) return;
  stats->cgInitBackupStatus();
  stats->cgSetActivityView(activity);
}

void DcgBackupController::cgPerformBackupBasedOnTree() {
  if (running || !tree || !tree->cgIsSelMatching()) return;
  spin(1);
  if (!sessionAndPolicyUsable()) {
    postClose();
    return;
  }
  // The user's choices are read before the window is hidden and stay in this copy during the run.
  DcgBaOptions chosen = window ? window->ciGetOptions() : options;
  // Only the low byte of the index counts: 0x102 becomes 2, the selective row of the backup's
  // table. An index beyond the table falls back to row 0. The type comes from this controller's
  // table, not from the window's copy.
  int index = chosen.backupTypeIndex & 0xff;
  if (index >= BA_BACKUP_CHOICES) index = 0;
  auto type = static_cast<zqBackType_t>(options.backupChoices[index].value);
  if (window) window->ciHideWindow();
  running = 1;
  makeActivity(window, window);
  makeStats();
  // The engine objects live inside this call and are released when it returns, before runEnded can
  // delete the statistics they report to.
  lastResult = cgBackupFileSystemTree(type, &chosen);
  runEnded();
}

int DcgBackupController::cgBackupFileSystemTree(zqBackType_t type, DcgBaOptions* opts) {
  EngineGuard engine;
  const char* nodeName = session ? session->sessGetString(session, sfNodeName) : nullptr;
  engine.backup = baNewBackupObj(session, DcgBackupStats::cgBackStatusCallbackInterface, stats, nullptr);
  engine.serverTable = new_CorrSTable(session, nodeName ? nodeName : "");
  if (!engine.backup || !engine.serverTable) {
    mappedBox(RC_NO_MEMORY);
    return RC_NO_MEMORY;
  }
  baSetCompressStates(engine.backup, static_cast<char>(opts->compression), opts->compressAlways);
  // These two choices are written into the client options themselves and are not restored after
  // the run, so cgSetDefaultOptions reads them as the new defaults.
  if (clientOptions* o = clientOpts()) {
    o->skipNTPermissions = opts->skipNTPermissions;
    o->skipNTSecurityCRC = opts->skipNTSecurityCRC;
  }
  corrCTable_t* ct = tree->cgGetCorrTable();
  corrSTable_t* st = engine.serverTable;
  // An id of 0 means "not yet looked up in this run". The tree's table outlives a run while the
  // server table is new each time, so ids left by an earlier run are cleared and every file space
  // is checked against the server again.
  for (_CorrCInfo* e = ct ? ct->ctGetNextItem(ct, nullptr, CT_KIND_ANY) : nullptr; e;
       e = ct->ctGetNextItem(ct, e, CT_KIND_ANY))
    ct->ctSetAssociatedFsID(ct, e, 0);

  int rc = tree->cgPrepareNodesForOperation();
  spin(0);
  mountEntry_t* mountList = tree->cgGetMountListP();
  bool someFailed = false;
  if (rc == 0) {
    // One spec serves all the nodes: cgGetAsFileSpec fills it anew for each, so the mount list and
    // file space id are set again every time round.
    SpecGuard spec{fmNewFileSpec("", "", "")};
    char placeholder[kTextRoom] = "";
    // The text shown for an unknown name. A file space that carries exactly this text while one1
    // is 0 is treated below as having no name, and ends the run.
    nlsnprintf(placeholder, sizeof placeholder, kMsgUnknownName);
    if (!spec.spec) rc = RC_NO_MEMORY;
    void* node = nullptr;
    while (rc == 0 && tree->cgGetNextSelection(&node, 0) == 1) {
      unsigned char nodeType = 0;
      void* entryWord = nullptr;
      rc = tree->cgGetAsFileSpec(node, spec.spec, &nodeType, &entryWord);
      if (rc != 0) break;
      auto* entry = static_cast<_CorrCInfo*>(entryWord);
      const char* fsName = entry && ct ? ct->ctGetFilespaceName(ct, entry) : nullptr;
      if (!entry || !fsName || (entry->one1 == 0 && std::strcmp(fsName, placeholder) == 0)) {
        rc = RC_FS_NO_NAME;
        break;
      }
      if (entry->dupName) {
        rc = RC_FS_DUPLICATE_NAME;
        break;
      }
      uint32_t fsID = ct->ctGetAssociatedFsID(ct, entry);
      // The server is asked once for each file space. Of two selected directories in the same one,
      // the first finds 0 and stores the id, the second finds the id and skips this block.
      if (fsID == 0) {
        // Turns a capital letter into its place in the alphabet: 'C' is 0x43, less 0x40 gives 3. 0
        // stands for no drive letter.
        auto letter = static_cast<uint8_t>(entry->driveLetter ? entry->driveLetter - 0x40 : 0);
        fmSetDriveLetter(spec.spec, 0);
        fmSetVolume(spec.spec, "");
        rc = st->ctCheckAddFileSpace(st, fsName, letter, &fsID, spec.spec);
        if (rc != 0) break;
        ct->ctSetAssociatedFsID(ct, entry, fsID);
      }
      fmSetMountEntry(spec.spec, mountList);
      fmSetfsID(spec.spec, fsID);

      BackupSpec b = baInitDefaultSpec(spec.spec, type);
      b.dirsOnly = b.filesOnly = b.sparseTree = 0;
      // A file space is walked from its root, a directory with what lies below it, and a single
      // object with all the walk flags off, so it alone keeps the file name it was selected with.
      if (nodeType == NODE_FILESPACE) {
        wholeFileSpace(b);
      } else if (nodeType == NODE_DIRECTORY) {
        b.baseDir = b.wildcards = b.subdirs = 1;
        b.rootDir = b.wholeFs = b.topLevel = 0;
      } else {
        b.baseDir = b.wildcards = b.subdirs = b.rootDir = b.wholeFs = b.topLevel = 0;
      }
      if ((nodeType == NODE_FILESPACE || nodeType == NODE_DIRECTORY) && (rc = setAllOfDirectory(spec.spec)) != 0)
        break;
      cgCompleteSpec(b);
      // Dates belong to a walk of the whole file space. The by-date backup takes the completion
      // date as its starting point, so recording one for a single directory would make it pass
      // over changes elsewhere that were not sent.
      const bool datesRecorded = b.wholeFs == 1 && (type == BACK_TYPE_INCREMENTAL || type == BACK_TYPE_INCR_BY_DATE);
      if (datesRecorded) fsIncrDateUpdate(session, fsID, fsName, kFsStart, nullptr);
      switch (type) {
        case BACK_TYPE_INCREMENTAL:
          // The full list is used just for a whole file space without the memory-efficient option;
          // a directory is listed piece by piece whatever the option says.
          b.listMode = nodeType == NODE_FILESPACE && opts->memoryEfficient == 0 ? LIST_MODE_ALL : LIST_MODE_PER_DIR;
          fmSetCorrEntry(spec.spec, entry);
          rc = baIncremental(engine.backup, &b);
          break;
        case BACK_TYPE_INCR_BY_DATE: {
          _CorrSInfo* known = st->ctFindItem(st, fsID, nullptr);
          // Without an entry in the server's table there is no date to start from. This break
          // leaves the switch only; the test of rc below it ends the loop.
          if (!known) {
            rc = RC_FS_NOT_ON_SERVER;
            break;
          }
          nfDate since = st->ctGetBackCompleteDate(st, known);
          fmSetCorrEntry(spec.spec, entry);
          rc = baPartIncremental(engine.backup, &b, &since);
          break;
        }
        case BACK_TYPE_SELECTIVE:
        case BACK_TYPE_ARCHIVE: rc = baSelective(engine.backup, &b); break;
        default: break;
      }
      // Some objects failed: the node is done as far as it goes, the rest
      // are still backed up, and it stays marked for another try. Its walk
      // is not complete, so its completion date is not recorded.
      if (rc == RC_SOME_FAILED) {
        someFailed = true;
        rc = 0;
        continue;
      }
      if (rc != 0) break;
      if (datesRecorded) fsIncrDateUpdate(session, fsID, fsName, kFsComplete, nullptr);
      // A finished node loses its mark, so when a stopped run returns to the tree, what is still
      // marked is what remains to be done.
      tree->cgSetSelectionState(node, zqSelNone, 1);
    }
    // A failure that ended the loop keeps its own code; the partial result is reported only when
    // the loop reached its end.
    if (rc == 0 && someFailed) rc = RC_SOME_FAILED;
    if (stats) stats->cgFinalStats();
  }
  showResult(rc, false, nullptr);
  return rc;
}

// Besides showing the message it sets the way back: a stopped tree run, or one with either of the
// two codes further down, returns to the selection window whatever the option says, while a domain
// run does not. progressClosed acts on this when the progress window goes.
void DcgBackupController::showResult(int rc, bool domain, const char* lastFsName) {
  if (activity) activity->cgActionComplete();
  SwitchProcess(0);
  switch (rc) {
    case 0: msgAlertBoxNLS(profile.doneMsg, MSG_STYLE_INFORMATION, nullptr); break;
    case RC_SOME_FAILED: {
      // namedBox takes text, so the count is printed first; 16 characters hold the ten digits of
      // the largest 32-bit number.
      char count[16];
      std::snprintf(count, sizeof count, "%u", stats ? stats->cgGetStatus().objectsFailed : 0u);
      namedBox(profile.someFailedMsg, count);
      break;
    }
    case kRcServerOutOfSpace: msgAlertBoxNLS(profile.serverSpaceMsg, MSG_STYLE_WARNING, nullptr); break;
    case RC_ABORT_BY_USER:
      msgAlertBoxNLS(profile.stoppedMsg, MSG_STYLE_WARNING, nullptr);
      returnToTree = domain ? 0 : 1;
      break;
    case RC_NO_MEMORY: msgAlertBoxNLS(profile.noMemoryMsg, MSG_STYLE_WARNING, nullptr); break;
    case kRcDescriptionWildcard:  // only an archive gives it
    case kRcFsNotOnServer:
      mappedBox(rc);
      returnToTree = domain ? 0 : 1;
      break;
    default:
      // The messages with a name are kept for the domain run, as the tree run passes null for it.
      if (domain && rc == kRcRemovableNoName) namedBox(kMsgNoOwnName, lastFsName, lastFsName);
      else if (domain && rc == RC_FS_NO_NAME) namedBox(kMsgNoFsName, lastFsName);
      else mappedBox(rc);
      break;
  }
}

// Backs up one entry of the domain. -1 means it was refused and the user has been told, so the
// caller goes on with the next; RC_SOME_FAILED also lets the loop continue, and another nonzero
// code ends the run. The caller owns the spec through specOut, which is set before the first check
// so that it is freed on every return.
int DcgBackupController::domainEntry(DomainEntry* d, corrCTable_t* ct, corrSTable_t* st, BAObj* backup,
                                     fileSpec_t** specOut, const char* placeholder, void* mountList, char* fsName,
                                     size_t fsNameSize) {
  const char* text = d->name ? d->name : "";
  fileSpec_t* spec = parseBackOperand(text);
  *specOut = spec;
  // Only a bare file space is a domain entry.
  if (!spec || spec->hl[0] != '\0' || spec->ll[0] != '\0') {
    namedBox(kMsgBadOperand, text);
    return -1;
  }
  fmSetMountEntry(spec, mountList);
  _CorrCInfo* id = nullptr;
  int rc = ct->ctCheckAddFileSpace(ct, spec, &id);
  if (rc == kRcFsNotDescribed) {
    namedBox(kMsgBadOperand, spec->fs);
    return -1;
  }
  if (rc != 0) {
    mappedBox(rc);
    return -1;
  }
  _CorrCInfo* e = ct->ctFindItem(ct, id, nullptr, nullptr);
  if (!e) {
    mappedBox(RC_NO_MEMORY);
    return -1;
  }
  clientOptions* o = clientOpts();
  bool clusterNode = o && o->bClusterNode;
  bool clusterDisk = ct->ctIsClusterDisk(ct, e) != 0;
  char drive[3] = "";
  ct->ctGetDriveLetter(ct, e, drive);
  bool hasDrive = spec->driveLetter != 0;
  // A cluster node backs up cluster disks and another node the disks that are not: an entry on the
  // wrong side is refused in both directions. The message names the drive when the entry was given
  // with one, and the file space otherwise.
  if (clusterNode && !clusterDisk) {
    hasDrive ? namedBox(kMsgNotClusterDrive, drive) : namedBox(kMsgNotClusterFs, spec->fs);
    return -1;
  }
  if (!clusterNode && clusterDisk) {
    hasDrive ? namedBox(kMsgClusterDrive, drive) : namedBox(kMsgClusterFs, spec->fs);
    return -1;
  }
  const char* name = ct->ctGetFilespaceName(ct, e);
  if (e->removable && !e->remote) {
    namedBox(kMsgNoOwnName, spec->fs, spec->fs);
    return -1;
  }
  if (!name || (e->one1 == 0 && std::strcmp(name, placeholder) == 0)) {
    namedBox(kMsgNoFsName, spec->fs);
    return -1;
  }
  // Copied to the caller's buffer because the result message is shown after this entry's spec has
  // been freed. Codes other than -1 are returned after this point, so the buffer then names the
  // entry that failed.
  std::snprintf(fsName, fsNameSize, "%s", name);
  // A file space the server did not register is never backed up: its
  // objects would go under no file space at all.
  uint32_t fsID = 0;
  rc = st->ctCheckAddFileSpace(st, fsName, 0, &fsID, spec);
  // Success with an id of 0 is refused too, and reported with the code for a file space that is
  // not on the server.
  if (rc != 0 || fsID == 0) {
    mappedBox(rc != 0 ? rc : kRcFsNotOnServer);
    return -1;
  }
  ct->ctSetAssociatedFsID(ct, e, fsID);
  fmSetfsID(spec, fsID);
  BackupSpec b = baInitDefaultSpec(spec, BACK_TYPE_INCREMENTAL);
  wholeFileSpace(b);
  if (setAllOfDirectory(spec) != 0) return RC_NO_MEMORY;
  // The start is recorded once all the checks have passed, so a refused entry leaves the dates on
  // the server alone.
  fsIncrDateUpdate(session, fsID, fsName, kFsStart, nullptr);
  b.listMode = options.memoryEfficient ? LIST_MODE_PER_DIR : LIST_MODE_ALL;
  fmSetCorrEntry(spec, e);
  rc = baIncremental(backup, &b);
  // RC_SOME_FAILED is not 0 either, so a walk with failed objects gets a start but no completion
  // date.
  if (rc == 0) fsIncrDateUpdate(session, fsID, fsName, kFsComplete, nullptr);
  return rc;
}

void DcgBackupController::cgBackupDefaultDomain() {
  if (running) return;
  spin(1);
  if (!sessionAndPolicyUsable()) {
    postClose();
    return;
  }
  running = 1;
  makeActivity(application, mainView);
  // The body is a lambda so that each early return still passes through runEnded, which clears the
  // running flag. The engine guard inside it is released first, before the statistics can be
  // deleted.
  lastResult = [&]() -> int {
    clientOptions* o = clientOpts();
    if (o && o->allLocal && optGetLocalFS(optionObjectP) != 0) {
      spin(0);
      mappedBox(RC_NO_MEMORY);
      delete tree;
      tree = nullptr;
      return RC_NO_MEMORY;
    }
    if (!o || !o->domainList) {
      spin(0);
      msgAlertBoxNLS(kMsgEmptyDomain, MSG_STYLE_WARNING, nullptr);
      return -1;
    }
    if (Trace[TR_GENERAL]) {
      // The heading message needs the number of entries, so the list is walked twice; the entries
      // themselves are numbered from 0.
      int count = 0;
      for (DomainEntry* d = o->domainList; d; d = d->next) ++count;
      trNlsPrintf(trSrcFile, __LINE__, kMsgTraceDomain, count);
      int i = 0;
      for (DomainEntry* d = o->domainList; d; d = d->next) trNlsPrintf(trSrcFile, __LINE__, kMsgTraceEntry, i++, d->name);
      trPrintf(trSrcFile, __LINE__, "\n");
    }
    makeStats();
    EngineGuard engine;
    const char* node = session ? session->sessGetString(session, sfNodeName) : nullptr;
    engine.backup = baNewBackupObj(session, DcgBackupStats::cgBackStatusCallbackInterface, stats, nullptr);
    engine.serverTable = new_CorrSTable(session, node ? node : "");
    if (!engine.backup || !engine.serverTable) {
      spin(0);
      mappedBox(RC_NO_MEMORY);
      return RC_NO_MEMORY;
    }
    baSetCompressStates(engine.backup, static_cast<char>(options.compression), options.compressAlways);
    engine.clientTable = new_CorrCTable();
    spin(0);
    mountEntry_t* mounts = nullptr;
    // The pool holds the mount entries that each spec is pointed at, so it has to last until the
    // loop is over; the guard destroys it when the lambda returns.
    engine.mountPool = mpCreate(4);
    if (!engine.clientTable || engine.mountPool == -1 || fsGetMountEntries(&mounts, engine.mountPool) != 0) {
      mappedBox(RC_NO_MEMORY);
      return RC_NO_MEMORY;
    }
    char placeholder[kTextRoom] = "";
    nlsnprintf(placeholder, sizeof placeholder, kMsgUnknownName);
    // Declared outside the loop so that showResult can still name the last file space afterwards.
    char fsName[CT_FS_NAME_MAX] = "";
    int rc = 0;
    bool someFailed = false;
    for (DomainEntry* d = o->domainList; d; d = d->next) {
      SpecGuard spec;
      rc = domainEntry(d, engine.clientTable, engine.serverTable, engine.backup, &spec.spec, placeholder, mounts,
                       fsName, sizeof fsName);
      if (rc == -1) {
        rc = 0;  // skipped, with its message
        continue;
      }
      if (rc == RC_SOME_FAILED) {
        someFailed = true;
        rc = 0;
        continue;
      }
      if (rc != 0) break;
    }
    if (rc == 0 && someFailed) rc = RC_SOME_FAILED;
    if (stats) stats->cgFinalStats();
    showResult(rc, true, fsName);
    return rc;
  }();
  runEnded();
}

// Takes the progress side down, view before statistics before activity, and then chooses where to
// go. With the option off, a stopped tree run has set returnToTree to 1: the window is shown once
// and the flag goes back to 0, so the next finished run closes the controller. Without a selection
// window it closes in any case.
void DcgBackupController::progressClosed() {
  if (failedView) cgWinFailedListDestroy(failedView);
  failedView = nullptr;
  if (stats) stats->cgDestroyActivityView();
  delete stats;
  stats = nullptr;
  delete activity;
  activity = nullptr;
  if (returnToTree == 1 && window) {
    returnToTree = treeViewAfterBackup();
    window->ciShowWindow();
  } else {
    postClose();
  }
}

void DcgBackupController::runEnded() {
  // Cleared before anything else, because closeTimer does nothing while a run is on, and postClose
  // may call it directly.
  running = 0;
  // A run that ended before its result (no memory, an empty domain) ends
  // its progress window too: the user closes it.
  if (activity) activity->cgActionComplete();
  // If the progress window was closed during the run, or there is none, no further inform will
  // come from it, so its end is handled here. Otherwise the windows stay until the user closes the
  // progress window.
  if (pendingProgressClosed || !activity || !activity->cgGetWindowAsOwner()) {
    pendingProgressClosed = 0;
    progressClosed();
  }
  // A close requested during the run has used up its timer without effect, so it is posted again.
  if (pendingClose) postClose();
}

// Requests are gathered in flags and share one timer, so several closes before the event loop runs
// again lead to a single one. Without an application context the callback is called at once.
void DcgBackupController::postClose(bool close) {
  if (close) pendingClose = 1;
  MotifApplication* app = ciSoupApplication();
  if (!app || !app->appContext) {
    closeTimer(this, nullptr);
    return;
  }
  if (!closeTimerId) closeTimerId = XtAppAddTimeOut(app->appContext, 0, closeTimer, this);
}

// Both flags are left set when a run is on, for runEnded to pick up. Otherwise the progress
// window's end is handled first, as it may decide on a close itself.
void DcgBackupController::closeTimer(XtPointer self, XtIntervalId*) {
  auto* c = static_cast<DcgBackupController*>(self);
  c->closeTimerId = 0;
  // Inside a run (a nested loop of its progress) the run's end does it.
  if (c->running) return;
  if (c->pendingProgressClosed) {
    c->pendingProgressClosed = 0;
    c->progressClosed();
  }
  // progressClosed may just have posted a close with a timer of its own; leaving here lets that
  // timer do it, so that close runs once.
  if (!c->pendingClose || c->closeTimerId) return;
  c->pendingClose = 0;
  c->close();
}

// The pointers are cleared as they are released, so the destructor does not free them again. The
// parent is told last, when nothing of this object is needed any more.
void DcgBackupController::close() {
  if (window) window->ciDestroyBackupByTree(window);
  window = nullptr;
  delete tree;
  tree = nullptr;
  // The parent deletes this controller once this call has returned.
  if (parentController) parentController->cgListenToInforms(profile.closedInform, nullptr);
}
