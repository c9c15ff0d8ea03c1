// The retrieve selection window.
#include "retrievebytree.h"

#include <iterator>

#include "informcodes.h"
#include "listdrawingengines.h"
#include "memalloc.h"
#include "motifapplication.h"
#include "restoptions.h"
#include "restoreoptionsdialog.h"
#include "serverfilesystemtree.h"
#include "soup.h"

namespace {

enum : int {
  kMsgRetrieve = 15910,
  kMsgEstimate = 15911,
  kMsgTitle = 15914,
  kMsgWindowHelp = 15247,
  kMsgLayoutTitle = 15608,
  kMsgName = 15101,
  kMsgSize = 15102,
  kMsgModified = 15103,
  kMsgClass = 15105,
  kMsgDirectory = 15106,
  kMsgArchived = 15108,
  kMsgAccessed = 15109,
};

// Each row ties a heading and a column to the preference keys under which its width and visibility
// are kept. The name column has null in place of the visibility key that the other five carry.
// columnCount is computed from this table, so a new row needs no second change.
constexpr DSelectionColumn kColumns[] = {
    {kMsgName, COL_NAME, "RetrieveWindow.Fileview.Name.Width", 25, nullptr},
    {kMsgSize, COL_SIZE, "RetrieveWindow.Fileview.Size.Width", 16, "RetrieveWindow.Fileview.Size.Visible"},
    {kMsgModified, COL_MODIFIED, "RetrieveWindow.Fileview.Modified.Width", 20,
     "RetrieveWindow.Fileview.Modified.Visible"},
    {kMsgAccessed, COL_ACCESSED, "RetrieveWindow.Fileview.Accessed.Width", 20,
     "RetrieveWindow.Fileview.Accessed.Visible"},
    {kMsgArchived, COL_SERVER_DATE, "RetrieveWindow.Fileview.Archived.Width", 20,
     "RetrieveWindow.Fileview.Archived.Visible"},
    {kMsgClass, COL_MGMT_CLASS, "RetrieveWindow.Fileview.Management.Width", 12,
     "RetrieveWindow.Fileview.Management.Visible"},
};

// The initializers must keep the order in which the members are declared. Since menu is null here,
// windows should take the profile from retrieveProfile and not use this constant directly.
constexpr DSelectionWindowProfile kRetrieveProfile = {
    .windowName = "res23000",
    .windowKey = "RetrieveWindow",
    .titleMsg = kMsgTitle,
    .shellIcon = "ret",
    .actionName = "res23002",
    .actionIcon = "ret24",
    .actionMsg = kMsgRetrieve,
    .estimateMsg = kMsgEstimate,
    .optionsName = "res23001",
    .panesName = "panes",
    .filterName = "res23001",
    .helpSection = "res30010",
    .helpMenuMsg = kMsgWindowHelp,
    .layoutTitleMsg = kMsgLayoutTitle,
    .runInform = INF_PERFORM,
    .closeInform = INF_CLOSE,
    .typeMenu = false,
    .editEntries = false,
    .ownRow = false,
    .menu = nullptr,  // the backup window's, set below
    .menuItems = 0,
    .dirColumn = {kMsgDirectory, COL_NAME, "RetrieveWindow.Dirview.Directory.Width", 50, nullptr},
    .columns = kColumns,
    .columnCount = static_cast<int>(std::size(kColumns)),
    .dividerKey = "RetrieveWindow.Doubleview.Divider",
};

// The menu is the backup window's, which lives in its own unit.
const DSelectionWindowProfile& retrieveProfile() {
  // Built once, on the first call, and kept until the program ends, so the reference returned
  // stays valid for every window. The copy is needed because kRetrieveProfile is constant and the
  // menu has to be filled in.
  static const DSelectionWindowProfile profile = [] {
    DSelectionWindowProfile p = kRetrieveProfile;
    p.menu = kBackupWindowMenu;
    p.menuItems = kBackupWindowMenuItems;
    return p;
  }();
  return profile;
}

}  // namespace

DRetrieveByTree::DRetrieveByTree(MotifComponent* parent, MotifApplication* app)
    : DArchiveCopiesByTree(parent, app, retrieveProfile()) {
  // Called from this constructor and not from the base's, so that a virtual call made on the way
  // reaches the overrides of this class. restOptions is still null at this point.
  BuildActionRow(app);
  BuildViews();
}

DRetrieveByTree* DRetrieveByTree::ciCreateRetrieveByTree(MotifComponent* app, MotifComponent*) {
  // The cast below is not checked, so a component passed in must really be the application object.
  // Without one the running application is used, and without that no window is made.
  if (!app) app = ciSoupApplication();
  if (!app) return nullptr;
  auto* w = new ("DRetrieveByTree", "DRetrieveByTree", "window")
      DRetrieveByTree(app, static_cast<MotifApplication*>(app));
  if (w) w->applicationComponent = app;
  return w;
}

int DRetrieveByTree::ciDestroyRetrieveByTree(DRetrieveByTree* window) {
  delete window;
  return 1;
}

void DRetrieveByTree::AddDrawingEngines(DcgFileSystemTree* t) {
  // Each node type gets an engine object of its own, even where two types use the same class. An
  // engine that could not be allocated is left out, and the others are still added.
  struct Engine {
    unsigned char type;
    DListDrawingEngineBase* engine;
  } const engines[] = {
      {NODE_FILESPACE, new ("DRetrieveByTree", "DListDrawingDirectory", "engine") DListDrawingDirectory},
      {NODE_DIRECTORY, new ("DRetrieveByTree", "DListDrawingDirectory", "engine") DListDrawingDirectory},
      {NODE_FILE, new ("DRetrieveByTree", "DListDrawingFile", "engine") DListDrawingFile},
      {NODE_MACHINE, new ("DRetrieveByTree", "DListDrawingBaseNode", "engine") DListDrawingBaseNode},
      {NODE_DESCRIPTION, new ("DRetrieveByTree", "DListDrawingBaseNode", "engine") DListDrawingBaseNode},
  };
  for (const Engine& e : engines)
    if (e.engine) t->cgAddDrawingEngine(e.type, e.engine);
}

void DRetrieveByTree::HandleBackupOptionsButton() {
  // Nothing happens until ciInitializeOptions has supplied a record. On OK the contents are
  // assigned and the pointer stays the same, so whoever else holds the record sees the new
  // choices.
  if (!restOptions) return;
  DcgRestOptions copy = *restOptions;
  if (DRestoreOptionsDialog::ciDoRestoreOptions(&copy, this) == 0) *restOptions = copy;
}

void DRetrieveByTree::ciInitializeListboxes(DcgServerFileSystemTree* t) { SetUpViews(t); }
