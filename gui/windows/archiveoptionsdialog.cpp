/*
 * Shows a record of archive options in a modal dialog and hands back the edited record.
 * ciDoArchiveOptions creates the dialog, loads the controls with ciSetOptions and waits until the
 * OK or Cancel callback writes result; only after OK does it copy ciGetOptions over the caller's
 * data. The stored options member supplies what the controls do not show, the lock mask and the
 * class list. While the dialog runs, two callbacks keep dependent controls in step: compress
 * always follows compression, and the class menu follows the override box.
 */
#include "archiveoptionsdialog.h"

#include "dialog.h"
#include "guiutil.h"
#include "help.h"
#include "motifapplication.h"
#include "motifbutton.h"
#include "motifdialogboxactionarea.h"
#include "motificon.h"
#include "motiflabel.h"
#include "motiflineform.h"
#include "motifoptionmenu.h"
#include "soup.h"

namespace {

enum : int {
  kMsgOk = 15270,
  kMsgCancel = 15271,
  kMsgOverride = 15272,
  kMsgDeleteFiles = 15273,
  kMsgClass = 15274,
  kMsgCompressAlways = 15275,
  kMsgCompression = 15276,
  kMsgTitle = 15277,
  kMsgHelp = 15820,
};
// Bits of lockMask, tested separately: a mask of 3 locks both boxes.
enum : int { kLockCompression = 1, kLockCompressAlways = 2 };
constexpr char kName[] = "res22100";
constexpr float kIndent = 3.0f;
constexpr int kRcCancel = 101;

// Returns null when the box cannot be allocated, and the form then simply lacks it. Boxes on which
// no other control depends are given no callback.
MotifToggleButton* addBox(MotifLineForm* form, const char* name, int msgNo, MotifCallback cb, void* self) {
  auto* box = new ("DArchiveOptionsDialog", "MotifToggleButton", name) MotifToggleButton(form, name, msgNo, 0, cb, self, 'L');
  if (box) *form += box;
  return box;
}

}  // namespace

DArchiveOptionsDialog::DArchiveOptionsDialog(MotifComponent* parent, MotifApplication* app)
    : DBaseWindow(parent, app, kName), application(app) {
  MotifLineForm* work = getForm();
  MotifLineForm* pictureColumn = nullptr;
  work->addColumnForm(pictureColumn, "picture");
  if (pictureColumn) {
    if (auto* icon = new ("DArchiveOptionsDialog", "MotifIcon", "picture")
            MotifIcon(pictureColumn, "picture", "option32", app))
      *pictureColumn += icon;
    pictureColumn->Arrange(-2);
  }
  MotifLineForm* column = nullptr;
  work->addColumnForm(column, "options");
  if (column) {
    if (auto* heading = new ("DArchiveOptionsDialog", "MotifLabel", "heading")
            MotifLabel(column, "heading", kMsgTitle, 'L'))
      *column += heading;
    compressionBox = addBox(column, "res22101", kMsgCompression, compression_cb, this);
    MotifLineForm* indented = nullptr;
    column->addRowForm(indented, "DArchiveOptionsDialog");
    if (indented) {
      indented->addCharSpace(kIndent);
      compressAlwaysBox = addBox(indented, "res22102", kMsgCompressAlways, nullptr, nullptr);
      // Each inner form is arranged once its own children are in, and the outer forms after it.
      indented->Arrange(-2);
    }
    deleteFilesBox = addBox(column, "res22103", kMsgDeleteFiles, nullptr, nullptr);
    overrideBox = addBox(column, "res22104", kMsgOverride, override_cb, this);
    MotifLineForm* classRow = nullptr;
    column->addRowForm(classRow, "res22105");
    if (classRow) {
      classRow->addCharSpace(kIndent);
      classMenu = new ("DArchiveOptionsDialog", "MotifOptionMenu", "res22105")
          MotifOptionMenu(classRow, "res22105", kMsgClass);
      if (classMenu) *classRow += classMenu;
      classRow->Arrange(-2);
    }
    column->Arrange(-2);
  }
  work->Arrange(-2);

  MotifDialogBoxActionArea* buttons = getActionArea();
  buttons->AddButton("res1032", kMsgOk, ok_cb, this, 0);
  buttons->AddButton("res1033", kMsgCancel, cancel_cb, this, 1);
  buttons->AddButton(kName, kMsgHelp, DUnxHelp::HelpButtonCb, this, 0);
  buttons->setDefaultButton(0);
  buttons->Arrange();
  setTitel(kMsgTitle);
  DUnxHelp::InstallHelpCallback(widget);
}

// The order matters: the boxes are first enabled according to the values, and the locks are
// applied last so that they win. With compression 1 and lockMask 2, compress always is enabled at
// first and disabled again by the final line.
void DArchiveOptionsDialog::ciSetOptions(DciArchiveOptionsDialogData data) {
  options = data;
  DGuiUtil::ciSetCheckboxValue(compressionBox, data.compression);
  DGuiUtil::ciDisEnableCheckbox(compressAlwaysBox, data.compression == 1 ? 1 : 0);
  DGuiUtil::ciSetCheckboxValue(deleteFilesBox, data.deleteFiles);
  DGuiUtil::ciSetCheckboxValue(compressAlwaysBox, data.compressAlways);
  DGuiUtil::ciSetCheckboxValue(overrideBox, data.overrideClass);
  // Menu rows count from 1 and classIndex from 0, so index 0 selects row 1. ciGetOptions takes the
  // 1 off again.
  DGuiUtil::ciFillPopupMenuFromLinkedList(classMenu, data.classMenu,
                                          static_cast<unsigned short>(data.classIndex + 1));
  DGuiUtil::ciDisEnablePopupMenu(classMenu, data.overrideClass == 1 ? 1 : 0);
  if (data.lockMask & kLockCompression) DGuiUtil::ciDisEnableCheckbox(compressionBox, 0);
  if (data.lockMask & kLockCompressAlways) DGuiUtil::ciDisEnableCheckbox(compressAlwaysBox, 0);
}

DciArchiveOptionsDialogData DArchiveOptionsDialog::ciGetOptions() {
  // Starting from the stored record carries lockMask and the classMenu pointer through unchanged.
  DciArchiveOptionsDialogData d = options;
  d.compression = DGuiUtil::ciGetCheckboxValue(compressionBox);
  // Read even while the box is disabled, so switching compression off does not by itself clear
  // this choice.
  d.compressAlways = DGuiUtil::ciGetCheckboxValue(compressAlwaysBox);
  d.deleteFiles = DGuiUtil::ciGetCheckboxValue(deleteFilesBox);
  d.overrideClass = DGuiUtil::ciGetCheckboxValue(overrideBox);
  // Row 0 stands for no selection, so a missing menu keeps the stored classIndex. Row 3 gives
  // index 2.
  int row = 0;
  if (classMenu) classMenu->getActualOption(nullptr, 0, &row);
  if (row >= 1) d.classIndex = row - 1;
  return d;
}

void DArchiveOptionsDialog::compressionChanged() {
  // The lock is tested again because ticking compression would otherwise re-enable a box that
  // ciSetOptions had locked.
  bool on = DGuiUtil::ciGetCheckboxValue(compressionBox) == 1 && !(options.lockMask & kLockCompressAlways);
  DGuiUtil::ciDisEnableCheckbox(compressAlwaysBox, on ? 1 : 0);
}

void DArchiveOptionsDialog::overrideChanged() {
  DGuiUtil::ciDisEnablePopupMenu(classMenu, DGuiUtil::ciGetCheckboxValue(overrideBox) == 1 ? 1 : 0);
}

void DArchiveOptionsDialog::compression_cb(Widget, void* self, void*) {
  static_cast<DArchiveOptionsDialog*>(self)->compressionChanged();
}
void DArchiveOptionsDialog::override_cb(Widget, void* self, void*) {
  static_cast<DArchiveOptionsDialog*>(self)->overrideChanged();
}
// The callbacks only record the answer. The dialog is deleted in ciDoArchiveOptions after the
// modal loop has returned, not while its own button is still calling.
void DArchiveOptionsDialog::ok_cb(Widget, void* self, void*) { static_cast<DArchiveOptionsDialog*>(self)->result = kOk; }
void DArchiveOptionsDialog::cancel_cb(Widget, void* self, void*) {
  static_cast<DArchiveOptionsDialog*>(self)->result = kCancel;
}

int DArchiveOptionsDialog::ciDoArchiveOptions(DciArchiveOptionsDialogData* data, MotifComponent* parent) {
  MotifApplication* app = ciSoupApplication();
  // A missing application, missing data or a failed allocation all answer like Cancel, with data
  // untouched.
  if (!app || !data) return kRcCancel;
  auto* d = new ("ciDoArchiveOptions", "DArchiveOptionsDialog", "dialog") DArchiveOptionsDialog(parent ? parent : app, app);
  if (!d) return kRcCancel;
  // The record is copied, but the copy shares the classMenu pointer, so the caller's list must
  // outlive the dialog.
  d->ciSetOptions(*data);
  d->setApplicationModal();
  d->manage();
  int rc = ciRunModal(app, d, &d->result) == kOk ? 0 : kRcCancel;
  // Has to come before the delete, since the values are read from the live controls.
  if (rc == 0) *data = d->ciGetOptions();
  delete d;
  return rc;
}
