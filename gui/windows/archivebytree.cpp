// The archive selection window.
#include "archivebytree.h"

#include <iterator>

#include "archivedescriptionselector.h"
#include "archiveoptionsdialog.h"
#include "guiutil.h"
#include "informcodes.h"
#include "linkedlist.h"
#include "motifapplication.h"
#include "motifbutton.h"
#include "motiflabel.h"
#include "motiflineform.h"
#include "motiftext.h"
#include "soup.h"
#include "statusbar.h"

namespace {

// Adapts the selection window of DBackupByTree to archiving, through a profile of titles, keys,
// columns and inform codes and through an added row for the archive description. arOptions is the
// state the methods share: ciInitializeArchiveOptions stores it, the options dialog changes some
// of its settings, and ciGetArchiveOptions adds the text of the description field before returning
// it. The options have to be stored before ciInitializeWindowItems runs, because that method takes
// the preset description and the state of the choose button from them.
enum : int {
  kMsgDescription = 15013,
  kMsgChoose = 15895,
  kMsgName = 15101,
  kMsgSize = 15102,
  kMsgModified = 15103,
  kMsgClass = 15105,
  kMsgDirectory = 15106,
  kMsgAccessed = 15109,
};
constexpr char kDescriptionName[] = "res22003";
// The text the field hands back: 254 characters at most, and the end.
constexpr unsigned kDescriptionRead = 255;

// The backup window's columns under the archive window's keys.
constexpr DSelectionColumn kColumns[] = {
    {kMsgName, COL_NAME, "ArchiveWindow.Fileview.Name.Width", 25, nullptr},
    {kMsgSize, COL_SIZE, "ArchiveWindow.Fileview.Size.Width", 16, "ArchiveWindow.Fileview.Size.Visible"},
    {kMsgModified, COL_MODIFIED, "ArchiveWindow.Fileview.Created.Width", 20, "ArchiveWindow.Fileview.Created.Visible"},
    {kMsgAccessed, COL_ACCESSED, "ArchiveWindow.Fileview.Modified.Width", 20, "ArchiveWindow.Fileview.Modified.Visible"},
    {kMsgClass, COL_MGMT_CLASS, "ArchiveWindow.Fileview.Management.Width", 12,
     "ArchiveWindow.Fileview.Management.Visible"},
};

}  // namespace

// The base constructor receives this table. Designated initializers must follow the order in which
// the struct declares its members, so a new entry cannot go just anywhere. The menu is the one
// named for the backup window, so an edit to it reaches this window too. columnCount is computed
// from kColumns and follows when a column is added or removed.
const DSelectionWindowProfile kArchiveWindowProfile = {
    .windowName = "res22000",
    .windowKey = "ArchiveWindow",
    .titleMsg = 15014,
    .shellIcon = "arch",
    .actionName = "res22005",
    .actionIcon = "arch24",
    .actionMsg = 15010,
    .estimateMsg = 15011,
    .optionsName = "res22004",
    .panesName = "res20001",
    .filterName = "res22004",
    .helpSection = "res30008",
    .helpMenuMsg = 15245,
    .layoutTitleMsg = 15607,
    .runInform = INF_ARCHIVE_RUN,
    .closeInform = INF_ARCHIVE_CLOSE,
    .typeMenu = false,
    .editEntries = true,
    .ownRow = true,
    .menu = kBackupWindowMenu,
    .menuItems = kBackupWindowMenuItems,
    .dirColumn = {kMsgDirectory, COL_NAME, "ArchiveWindow.Dirview.Directory.Width", 50, nullptr},
    .columns = kColumns,
    .columnCount = static_cast<int>(std::size(kColumns)),
    .dividerKey = "ArchiveWindow.Doubleview.Divider",
};

DArchiveByTree::DArchiveByTree(MotifComponent* parent, MotifApplication* app)
    : DBackupByTree(parent, app, kArchiveWindowProfile) {
  BuildActionRow(app);
  BuildDescriptionRow();
  BuildViews();
}

void DArchiveByTree::BuildDescriptionRow() {
  // Without the row, the field and the button stay null; the methods that set the description text
  // therefore test the field first.
  if (!ownRow) return;
  ownRow->addCharSpace(0.5f);
  if (auto* label = new ("DArchiveByTree", "MotifLabel", "description")
          MotifLabel(ownRow, kDescriptionName, kMsgDescription, 'L'))
    *ownRow += label;
  descriptionField = new ("DArchiveByTree", "MotifTextLine", "description")
      MotifTextLine(ownRow, kDescriptionName, nullptr, nullptr);
  if (descriptionField) *ownRow += descriptionField;
  selectDescriptionButton = new ("DArchiveByTree", "MotifPushButton", "choose")
      MotifPushButton(ownRow, kDescriptionName, kMsgChoose, select_description_cb, this);
  if (selectDescriptionButton) *ownRow += selectDescriptionButton;
  ownRow->addCharSpace(1);
  // Arranging comes last, once the label, the field and the button are on the row.
  ownRow->Arrange(descriptionField);
}

// A null parent falls back to the application object, and with neither there is no window. The
// cast below is unchecked, so a parent passed in has to be a MotifApplication. The window is not
// shown here.
DArchiveByTree* DArchiveByTree::ciCreateArchiveByTree(MotifComponent* app, MotifComponent*) {
  if (!app) app = ciSoupApplication();
  if (!app) return nullptr;
  auto* w = new ("DArchiveByTree", "DArchiveByTree", "window") DArchiveByTree(app, static_cast<MotifApplication*>(app));
  if (w) w->applicationComponent = app;
  return w;
}

void DArchiveByTree::ciInitializeArchiveOptions(DcgArOptions o) { arOptions = o; }

DcgArOptions DArchiveByTree::ciGetArchiveOptions() {
  // Typed text reaches arOptions only at this point, so a caller that wants the current
  // description has to come through this method. The description buffer needs room for
  // kDescriptionRead characters.
  DGuiUtil::ciGetEditFieldText(descriptionField, arOptions.description, kDescriptionRead);
  return arOptions;
}

void DArchiveByTree::ciInitializeWindowItems() {
  // The first entry of the list becomes the preset text; a missing or empty list leaves the field
  // as it is.
  llNode_t* first = arOptions.descriptionList ? llGetNextItem(arOptions.descriptionList, nullptr) : nullptr;
  if (first && descriptionField)
    descriptionField->setText(static_cast<const char*>(llGetData(arOptions.descriptionList, first)));
  // Just the choose button is switched off here; the field itself is left alone.
  if (arOptions.descriptionsSupported != 1) DGuiUtil::ciDisEnableButton(selectDescriptionButton, 0);
  DBackupByTree::ciInitializeWindowItems();
}

void DArchiveByTree::HandleBackupOptionsButton() {
  // The values are matched by position, so their order has to follow the members of the dialog's
  // struct. The dialog works on this local data, and a nonzero result leaves arOptions unchanged.
  DciArchiveOptionsDialogData data{arOptions.lockMask,   arOptions.classMenu,      arOptions.classIndex,
                                   arOptions.compression, arOptions.compressAlways, arOptions.deleteFiles,
                                   arOptions.overrideClass};
  if (DArchiveOptionsDialog::ciDoArchiveOptions(&data, this) != 0) return;
  // Five settings are taken back. lockMask and classMenu merely feed the dialog and are not stored
  // again.
  arOptions.compression = data.compression;
  arOptions.compressAlways = data.compressAlways;
  arOptions.deleteFiles = data.deleteFiles;
  arOptions.overrideClass = data.overrideClass;
  arOptions.classIndex = static_cast<uint16_t>(data.classIndex);
}

void DArchiveByTree::SelectDescription() {
  auto* selector = new ("DArchiveByTree::SelectDescription", "DArchiveDescriptionSelector", "selector")
      DArchiveDescriptionSelector(this, application);
  if (!selector) return;
  // The result is a position in the very list given to the selector, so the list must not change
  // before the lookup below. A negative result leaves the present text in place.
  int chosen = selector->ciDoSelection(arOptions.descriptionList);
  // The selector can go before its result is used, because the result is a plain number.
  delete selector;
  if (chosen < 0 || !descriptionField) return;
  if (llNode_t* item = llGetItemAt(arOptions.descriptionList, static_cast<unsigned>(chosen)))
    descriptionField->setText(static_cast<const char*>(llGetData(arOptions.descriptionList, item)));
}

// Being static, it has no object of its own; self is the window that BuildDescriptionRow gave to
// the button.
void DArchiveByTree::select_description_cb(Widget, void* self, void*) {
  static_cast<DArchiveByTree*>(self)->SelectDescription();
}
