// The archive controller: its options, the window's set-up and the archive
// of the tree's selection; the rest it shares with the backup controller.
#include "archivecontroller.h"

#include <cstdio>
#include <cstring>

#include "archiveselectionbase.h"
#include "backupselectionbase.h"
#include "clientfilesystemtree.h"
#include "clientoptions.h"
#include "cursor.h"
#include "date.h"
#include "heap.h"
#include "informcodes.h"
#include "objectname.h"
#include "optobject.h"
#include "policyobject.h"
#include "session.h"
#include "soup.h"
#include "strutil.h"
#include "windowmakers.h"

// Archives the files selected in the tree by giving the backup controller's machinery an archive
// profile, separate options and a few replaced steps. arOptions keeps the window's settings from
// one archive to the next; each run takes its own copies, and cgCompleteSpec puts the description
// and delete flag into the specification. The class menu built in cgInitializeWindow has to exist
// before a run can turn the window's menu index into a class name.
static const char trSrcFile[] = "archivecontroller.cpp";

const DcgRunProfile kArchiveRunProfile = {
    .showInform = INF_ARCHIVE_SHOW,
    .runInform = INF_ARCHIVE_RUN,
    .closeInform = INF_ARCHIVE_CLOSE,
    .closedInform = INF_ARCHIVE_CLOSED,
    .domain = false,
    .treeKind = cliArchive,
    .statsKind = cliArchive,
    .archiveGroup = true,
    .noCopyGroupMsg = 5007,
    .doneMsg = 5021,
    .someFailedMsg = 5028,
    .serverSpaceMsg = 5020,
    .stoppedMsg = 5019,
    .noMemoryMsg = 5018,
};

namespace {

// The function map entry that tells whether the server handles archive descriptions.
constexpr int kFuncMapDescriptions = 6;

}  // namespace

DcgArchiveController::DcgArchiveController(DcgBaseController* parent, MotifComponent* app, MotifComponent* view,
                                           Sess_o* s)
    : DcgBackupController(parent, app, view, s, kArchiveRunProfile) {
  // Set before the call below, which begins by freeing a description list that has not been made
  // yet.
  arOptions.descriptionPool = -1;
  cgSetDefaultOptions();
}

DcgArchiveController::~DcgArchiveController() { cgArFreeDescriptionList(&arOptions); }

void DcgArchiveController::cgSetDefaultOptions() {
  // The compression settings and their locks as the backup controller
  // works them out.
  cgArFreeDescriptionList(&arOptions);
  // The old list is freed before this reset, which would otherwise overwrite the only reference to
  // it. The reset also clears the pool number, so -1 is put back before a new list is made.
  arOptions = DcgArOptions{};
  arOptions.descriptionPool = -1;
  const DcgBaOptions& backup = cgGetOptions();
  // Only the two compression locks are taken over; other bits of the backup mask are dropped.
  arOptions.lockMask = static_cast<int32_t>(backup.lockMask & (CG_AR_LOCK_COMPRESSION | CG_AR_LOCK_COMPRESS_ALWAYS));
  arOptions.compression = backup.compression;
  arOptions.compressAlways = backup.compressAlways;
  cgArNewDescriptionList(&arOptions);
  arOptions.descriptionsSupported =
      session && session->sessTestFuncMap(session, kFuncMapDescriptions) ? 1 : 0;
  // An archive binds to a class only as this window's options say.
  if (clientOptions* o = optionObjectP ? optGetOptionP(optionObjectP) : nullptr) {
    o->archMC.mcP = nullptr;
    if (o->archMC.mcName) ZQV_FREE(o->archMC.mcName);
    o->archMC.mcName = nullptr;
  }
}

LinkedList_t* DcgArchiveController::cgGenerateMCList() {
  // Index and name belong together only for the latest build, so cgInitializeWindow sets
  // classIndex to 0 whenever it rebuilds the menu.
  return classMenu.build(session ? session->sessGetPolicy(session) : nullptr);
}

const char* DcgArchiveController::cgMapMCMenu(unsigned short index) { return classMenu.name(index); }

DArchiveSelectionBase* DcgArchiveController::archiveWindow() const {
  return dynamic_cast<DArchiveSelectionBase*>(window);
}

DBackupSelectionBase* DcgArchiveController::cgMakeWindow() {
  DBackupSelectionBase* w = cgWinArchiveByTree(application, mainView, this);
  // Only a window that takes the archive options will do.
  if (w && !dynamic_cast<DArchiveSelectionBase*>(w)) {
    w->ciDestroyBackupByTree(w);
    return nullptr;
  }
  return w;
}

int DcgArchiveController::cgInitializeWindow() {
  // A failure to get the descriptions does not stop the set-up: the window is filled all the same
  // and the code is returned at the end. The window must already exist, as it is used below
  // without a test.
  int rc = arOptions.descriptionsSupported == 1 ? cgArAddServerDescriptions(&arOptions, session) : 0;
  arOptions.classIndex = 0;
  arOptions.classMenu = cgGenerateMCList();
  if (DArchiveSelectionBase* w = archiveWindow()) w->ciInitializeArchiveOptions(arOptions);
  window->ciInitializeWindowItems();
  window->ciInitializeListboxes(tree);
  return rc;
}

void DcgArchiveController::cgCompleteSpec(BackupSpec& b) {
  // An archive always sends the missing parents first.
  b.sparseTree = 1;
  // Both values come from members that cgPerformArchiveBasedOnTree sets before it starts the run.
  b.description = runDescription;
  b.deleteFiles = runDeleteFiles;
}

void DcgArchiveController::cgPerformArchiveBasedOnTree() {
  // A second request during a run is ignored, as is one without a tree or a matching selection.
  if (running || !tree || !tree->cgIsSelMatching()) return;
  if (auto* cursor = static_cast<DCursor*>(gSoup[SOUP_CURSOR])) cursor->ciSpinCursor(1);
  if (!sessionAndPolicyUsable()) {
    postClose();
    return;
  }
  DArchiveSelectionBase* w = archiveWindow();
  DcgArOptions chosen = w ? w->ciGetArchiveOptions() : arOptions;
  // The window's choices stay for its next archive.
  arOptions.compression = chosen.compression;
  arOptions.compressAlways = chosen.compressAlways;
  arOptions.deleteFiles = chosen.deleteFiles;
  arOptions.overrideClass = chosen.overrideClass;
  arOptions.classIndex = chosen.classIndex;
  std::memcpy(arOptions.description, chosen.description, sizeof arOptions.description);
  // The generated text goes to the run's copy only. arOptions keeps the empty description, so the
  // next archive gets a newly generated one. A typed text loses its trailing spaces in the run's
  // copy, not in arOptions.
  if (!chosen.description[0]) {
    GenDefaultArchDescription(runDescription, static_cast<int>(sizeof runDescription));
  } else {
    std::snprintf(runDescription, sizeof runDescription, "%s", chosen.description);
    strStripTrailingSpaces(runDescription);
  }
  runDeleteFiles = chosen.deleteFiles;
  // A copy, so the compression choices made for this archive do not alter the backup controller's
  // own options.
  DcgBaOptions run = cgGetOptions();
  run.compression = chosen.compression;
  run.compressAlways = chosen.compressAlways;

  if (window) window->ciHideWindow();
  running = 1;
  makeActivity(window, window);
  makeStats();
  {
    // The class holds for this run only, whatever its result.
    const char* className = chosen.overrideClass == 1 ? cgMapMCMenu(chosen.classIndex) : nullptr;
    // The block ends the override before runEnded is called. Without an override the name is null,
    // and the menu index is not looked at.
    DcgArClassOverride bound(session ? session->sessGetPolicy(session) : nullptr, className);
    lastResult = cgBackupFileSystemTree(BACK_TYPE_ARCHIVE, &run);
  }
  runEnded();
}
