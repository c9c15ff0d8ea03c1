// The archive delete selection window.
#include "archivedeletebytree.h"

#include <iterator>

#include "help.h"
#include "informcodes.h"
#include "listdrawingengines.h"
#include "memalloc.h"
#include "motifapplication.h"
#include "serverfilesystemtree.h"
#include "soup.h"

namespace {

enum : int {
  kMsgTitle = 15890,
  kMsgDelete = 15891,
  kMsgEstimate = 15893,
  kMsgWindowHelp = 15259,
  kMsgLayoutTitle = 15609,
  kMsgName = 15101,
  kMsgSize = 15102,
  kMsgModified = 15103,
  kMsgClass = 15105,
  kMsgDirectory = 15106,
  kMsgAccessed = 15109,
};

// Entries that carry an ADT_ id reach the common code only through the translation table in
// MenuSelected. A new ADT_ entry added here therefore needs a row there too, or choosing it ends
// in the help call.
constexpr DSelectionMenuItem kMenu[] = {
    {15200, 15201, BBT_MENU_FILE_0, nullptr},
    {0, 15202, BBT_MENU_FILE_1, nullptr},
    {0, 15203, BBT_MENU_FILE_2, nullptr},
    {0, 0, 0, nullptr},
    {0, 15210, BBT_MENU_FIND, "res1005"},
    {0, 0, 0, nullptr},
    {0, 15204, BBT_MENU_CLOSE, nullptr},
    {15237, 15211, ADT_MENU_INFORMATION, "res1022"},
    {0, 0, 0, nullptr},
    {0, 15238, ADT_MENU_SELECT, "res1039"},
    {0, 15239, ADT_MENU_DESELECT, "res1040"},
    {0, 0, 0, nullptr},
    {0, 15212, ADT_MENU_EXPAND, "res1023"},
    {0, 15213, ADT_MENU_EXPAND_ALL, "res1024"},
    {0, 15214, ADT_MENU_COLLAPSE, "res1025"},
    {0, 15215, ADT_MENU_COLLAPSE_ALL, "res1026"},
    {15205, 15206, BBT_MENU_SORT_NAME, "res1016"},
    {0, 15207, BBT_MENU_SORT_SIZE, "res1016"},
    {0, 15208, BBT_MENU_SORT_DATE, "res1016"},
    {0, 0, 0, nullptr},
    {0, 15236, ADT_MENU_LAYOUT, "res1053"},
};

// The keys "Created" and "Modified" hold the modified and accessed dates,
// as the backup window's do.
constexpr DSelectionColumn kColumns[] = {
    {kMsgName, COL_NAME, "ArchiveDeleteWindow.Fileview.Name.Width", 25, nullptr},
    {kMsgSize, COL_SIZE, "ArchiveDeleteWindow.Fileview.Size.Width", 16, "ArchiveDeleteWindow.Fileview.Size.Visible"},
    {kMsgModified, COL_MODIFIED, "ArchiveDeleteWindow.Fileview.Created.Width", 20,
     "ArchiveDeleteWindow.Fileview.Created.Visible"},
    {kMsgAccessed, COL_ACCESSED, "ArchiveDeleteWindow.Fileview.Modified.Width", 20,
     "ArchiveDeleteWindow.Fileview.Modified.Visible"},
    {kMsgClass, COL_MGMT_CLASS, "ArchiveDeleteWindow.Fileview.Management.Width", 12,
     "ArchiveDeleteWindow.Fileview.Management.Visible"},
};

// The initialisers have to follow the order in which the profile declares its fields. The two
// counts are taken from the tables, 21 menu rows and 5 columns at present, so rows can be added
// without touching them. The tables have static storage and stay valid for as long as any window
// points at them.
constexpr DSelectionWindowProfile kArchiveDeleteProfile = {
    .windowName = "res25000",
    .windowKey = "ArchiveDeleteWindow",
    .titleMsg = kMsgTitle,
    .shellIcon = "adel24",
    .actionName = "res25002",
    .actionIcon = "adel24",
    .actionMsg = kMsgDelete,
    .estimateMsg = kMsgEstimate,
    .optionsName = nullptr,
    .panesName = "panes",
    .filterName = "res23001",
    .helpSection = "res30039",
    .helpMenuMsg = kMsgWindowHelp,
    .layoutTitleMsg = kMsgLayoutTitle,
    .runInform = INF_PERFORM,
    .closeInform = INF_CLOSE,
    .typeMenu = false,
    .editEntries = false,
    .ownRow = false,
    .menu = kMenu,
    .menuItems = static_cast<int>(std::size(kMenu)),
    .dirColumn = {kMsgDirectory, COL_NAME, "ArchiveDeleteWindow.Dirview.Directory.Width", 50, nullptr},
    .columns = kColumns,
    .columnCount = static_cast<int>(std::size(kColumns)),
    .dividerKey = "ArchiveDeleteWindow.Doubleview.Divider",
};

}  // namespace

// The rows are built here and not in the base constructor because virtual calls reach this class's
// overrides, such as AddDrawingEngines, only once the base part is complete.
DArchiveDeleteByTree::DArchiveDeleteByTree(MotifComponent* parent, MotifApplication* app)
    : DArchiveCopiesByTree(parent, app, kArchiveDeleteProfile) {
  BuildActionRow(app);
  BuildViews();
}

DArchiveDeleteByTree* DArchiveDeleteByTree::ciCreateArchiveDeleteByTree(MotifComponent*, MotifComponent*) {
  MotifApplication* app = ciSoupApplication();
  if (!app) return nullptr;
  auto* w = new ("DArchiveDeleteByTree", "DArchiveDeleteByTree", "window") DArchiveDeleteByTree(app, app);
  // Set after construction, so code that runs inside the constructor cannot rely on
  // applicationComponent.
  if (w) w->applicationComponent = app;
  return w;
}

int DArchiveDeleteByTree::ciDestroyArchiveDeleteByTree(DArchiveDeleteByTree* window) {
  // Deletes the argument, not this object. When a window is passed to itself, no member may be
  // touched after this line; returning a constant keeps to that.
  delete window;
  return 1;
}

void DArchiveDeleteByTree::ciInitializeListboxes(DcgServerFileSystemTree* t) {
  SetUpViews(t);
  // Has to follow SetUpViews: clearing the callback first would leave in place any that is
  // registered while the views are set up. SetUpViews is called even for a null tree, so only this
  // step needs the check.
  if (t) t->cgRegisterCallback(nullptr, nullptr);
}

// Makes a fresh set of engines on each call and registers one per node type with the tree. No
// pointer is kept here. Machine and description rows use the same engine class but separate
// objects. A type whose engine could not be allocated is skipped, and the array views then paint
// its cells as plain background.
void DArchiveDeleteByTree::AddDrawingEngines(DcgFileSystemTree* t) {
  struct Engine {
    unsigned char type;
    DListDrawingEngineBase* engine;
  } const engines[] = {
      {NODE_FILESPACE, new ("DArchiveDeleteByTree", "DListDrawingVolume", "engine") DListDrawingVolume},
      {NODE_DIRECTORY, new ("DArchiveDeleteByTree", "DListDrawingDirectory", "engine") DListDrawingDirectory},
      {NODE_FILE, new ("DArchiveDeleteByTree", "DListDrawingFile", "engine") DListDrawingFile},
      {NODE_MACHINE, new ("DArchiveDeleteByTree", "DListDrawingBaseNode", "engine") DListDrawingBaseNode},
      {NODE_DESCRIPTION, new ("DArchiveDeleteByTree", "DListDrawingBaseNode", "engine") DListDrawingBaseNode},
  };
  for (const Engine& e : engines)
    if (e.engine) t->cgAddDrawingEngine(e.type, e.engine);
}

// Translates the id before the common handler sees it, because this window numbers some entries
// differently. ADT_MENU_LAYOUT, 15, is handed on as BBT_MENU_LAYOUT, for example. The rows that
// map an id to itself are needed as well: without its row BBT_MENU_FIND would fall through to the
// help call.
void DArchiveDeleteByTree::MenuSelected(int id) {
  // This window's own ids, and the shared ones they stand for; the ids of
  // the shared table that are not this window's are help entries here.
  struct Own {
    int own, shared;
  } constexpr kOwn[] = {
      {BBT_MENU_FILE_0, BBT_MENU_FILE_0},         {BBT_MENU_FILE_1, BBT_MENU_FILE_1},
      {BBT_MENU_FILE_2, BBT_MENU_FILE_2},         {BBT_MENU_FIND, BBT_MENU_FIND},
      {BBT_MENU_CLOSE, BBT_MENU_CLOSE},           {BBT_MENU_SORT_NAME, BBT_MENU_SORT_NAME},
      {BBT_MENU_SORT_SIZE, BBT_MENU_SORT_SIZE},   {BBT_MENU_SORT_DATE, BBT_MENU_SORT_DATE},
      {ADT_MENU_INFORMATION, BBT_MENU_INFORMATION}, {ADT_MENU_EXPAND, BBT_MENU_EXPAND},
      {ADT_MENU_EXPAND_ALL, BBT_MENU_EXPAND_ALL}, {ADT_MENU_COLLAPSE, BBT_MENU_COLLAPSE},
      {ADT_MENU_COLLAPSE_ALL, BBT_MENU_COLLAPSE_ALL}, {ADT_MENU_LAYOUT, BBT_MENU_LAYOUT},
      {ADT_MENU_SELECT, BBT_MENU_SELECT},         {ADT_MENU_DESELECT, BBT_MENU_DESELECT},
  };
  for (const Own& o : kOwn)
    if (o.own == id) {
      // The qualified call goes straight to the base version. An unqualified one would re-enter
      // this function with the shared id and translate it a second time, possibly into another
      // command.
      DBackupByTree::MenuSelected(o.shared);
      return;
    }
  // An id without a row arrives here untranslated, so the help code sees this window's own number
  // together with the profile's help section.
  DUnxHelp::HandleMenuEntry(this, id, profile->helpSection);
}
