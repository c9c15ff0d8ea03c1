/*
 * Runs a modal dialog for three backup settings: compression, compress-always and memory-efficient
 * backup. The static ciDoBackupOptions builds the window, loads the caller's options into the
 * checkboxes, and waits until a button callback sets state. The callbacks never touch the caller's
 * structure: OK gathers the checkbox values into the dialog's own copy, and the caller's structure
 * is overwritten only once the modal run has ended with kOk.
 */
#include "backupoptionsdialog.h"

#include "baoptions.h"
#include "dialog.h"
#include "guiutil.h"
#include "help.h"
#include "memalloc.h"
#include "motifapplication.h"
#include "motifbutton.h"
#include "motifdialogboxactionarea.h"
#include "motificon.h"
#include "motiflabelform.h"
#include "motiflineform.h"
#include "soup.h"

namespace {

constexpr int kMsgOk = 15290, kMsgCancel = 15291, kMsgHeading = 15292, kMsgCompression = 15293,
              kMsgCompressAlways = 15294, kMsgMemoryEfficient = 15295, kMsgHelp = 15820;
// Returned for a cancelled dialog and also when no dialog could be made, so a caller cannot tell
// the two apart.
constexpr int kRcCancel = 101;
constexpr int kIndent = 3;  // characters of the compress-always row

}  // namespace

DBackupOptionsDialog::DBackupOptionsDialog(MotifComponent* parent, MotifApplication* app)
    : DBaseWindow(parent, app, "res20100"), application(app) {
  MotifDialogBoxActionArea* buttons = getActionArea();
  buttons->AddButton("res1032", kMsgOk, ok_cb, this, 0);
  buttons->AddButton("res1033", kMsgCancel, cancel_cb, this, 1);
  buttons->AddButton("res20100", kMsgHelp, DUnxHelp::HelpButtonCb, this, 0);
  buttons->setDefaultButton(0);
  buttons->Arrange();

  MotifLineForm* work = getForm();
  MotifLineForm* pictureForm = nullptr;
  work->addColumnForm(pictureForm, "picture");
  if (pictureForm) {
    if (auto* icon = new ("DBackupOptionsDialog", "MotifIcon", "picture") MotifIcon(pictureForm, "picture", "option32", app))
      *pictureForm += icon;
    pictureForm->Arrange(-2);
  }
  MotifLineForm* column = nullptr;
  work->addColumnForm(column, "options");
  if (column) {
    if (auto* heading = new ("DBackupOptionsDialog", "MotifLabelForm", "heading")
            MotifLabelForm(column, "heading", kMsgHeading, 'L'))
      *column += heading;
    // The one toggle with a callback, because compressAlways depends on it; the other two are just
    // read when OK is pressed.
    compression = new ("DBackupOptionsDialog", "MotifToggleButton", "compression")
        MotifToggleButton(column, "res22101", kMsgCompression, 0, compression_cb, this, 'L');
    if (compression) *column += compression;
    MotifLineForm* indented = nullptr;
    column->addRowForm(indented, "DBackupOptionsDialog");
    if (indented) {
      indented->addCharSpace(kIndent);
      compressAlways = new ("DBackupOptionsDialog", "MotifToggleButton", "compressAlways")
          MotifToggleButton(indented, "res22102", kMsgCompressAlways, 0, nullptr, nullptr, 'L');
      if (compressAlways) *indented += compressAlways;
      indented->Arrange(-2);
    }
    memoryEfficient = new ("DBackupOptionsDialog", "MotifToggleButton", "memoryEfficient")
        MotifToggleButton(column, "res20101", kMsgMemoryEfficient, 0, nullptr, nullptr, 'L');
    if (memoryEfficient) *column += memoryEfficient;
    column->Arrange(-2);
  }
  work->Arrange(-2);
  setTitel(kMsgHeading);
  DUnxHelp::InstallHelpCallback(widget);
}

// Keeps the whole structure, since followCompression needs lockMask later. Only the value 1 checks
// a box; any other value shows as unchecked. A lock bit greys its box but leaves the value
// visible.
void DBackupOptionsDialog::ciSetOptions(DciBackupOptionsDialogData d) {
  data = d;
  DGuiUtil::ciSetCheckboxValue(compression, d.compression == 1 ? 1 : 0);
  DGuiUtil::ciSetCheckboxValue(memoryEfficient, d.memoryEfficient == 1 ? 1 : 0);
  DGuiUtil::ciSetCheckboxValue(compressAlways, d.compressAlways == 1 ? 1 : 0);
  DGuiUtil::ciDisEnableCheckbox(compression, (d.lockMask & BA_LOCK_COMPRESSION) ? 0 : 1);
  DGuiUtil::ciDisEnableCheckbox(memoryEfficient, (d.lockMask & BA_LOCK_MEMORY_EFFICIENT) ? 0 : 1);
  // Must come last: it reads the compression box and the lockMask set above.
  followCompression();
}

// Compress-always can be changed only while compression is checked and its own lock bit is clear.
// Unchecking compression greys the box without clearing it, so a checked compressAlways is still
// stored as checked on OK.
void DBackupOptionsDialog::followCompression() {
  bool on = DGuiUtil::ciGetCheckboxValue(compression) == 1 && !(data.lockMask & BA_LOCK_COMPRESS_ALWAYS);
  DGuiUtil::ciDisEnableCheckbox(compressAlways, on ? 1 : 0);
}

void DBackupOptionsDialog::compression_cb(Widget, void* self, void*) {
  static_cast<DBackupOptionsDialog*>(self)->followCompression();
}

void DBackupOptionsDialog::ok_cb(Widget, void* self, void*) {
  auto* d = static_cast<DBackupOptionsDialog*>(self);
  d->data.compression = DGuiUtil::ciGetCheckboxValue(d->compression);
  d->data.compressAlways = DGuiUtil::ciGetCheckboxValue(d->compressAlways);
  d->data.memoryEfficient = DGuiUtil::ciGetCheckboxValue(d->memoryEfficient);
  // Set after the values are stored, because state is what the modal run is given to watch.
  d->state = kOk;
}

void DBackupOptionsDialog::cancel_cb(Widget, void* self, void*) { static_cast<DBackupOptionsDialog*>(self)->state = kCancel; }

// Returns 0 after OK, otherwise 101 with *data unchanged. Without a parent the application itself
// serves as one.
int DBackupOptionsDialog::ciDoBackupOptions(DciBackupOptionsDialogData* data, MotifComponent* parent) {
  MotifApplication* app = ciSoupApplication();
  if (!app || !data) return kRcCancel;
  auto* d = new ("ciDoBackupOptions", "DBackupOptionsDialog", "dialog") DBackupOptionsDialog(parent ? parent : app, app);
  if (!d) return kRcCancel;
  d->ciSetOptions(*data);
  d->setApplicationModal();
  d->manage();
  int rc = ciRunModal(app, d, &d->state) == kOk ? 0 : kRcCancel;
  // The options must be copied out before the dialog that holds them is deleted.
  if (rc == 0) *data = d->ciGetOptions();
  delete d;
  return rc;
}
