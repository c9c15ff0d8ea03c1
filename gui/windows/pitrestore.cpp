/*
 * Lets the user switch a point in time on or off and set its date and time, in a modal dialog that
 * lives for one call. ciDoPitRestore makes the dialog, loads the caller's values with ciSetData
 * and runs it until one of the button callbacks sets endState. The values are read back with
 * ciGetData on OK alone, before the dialog is deleted, so a cancelled dialog leaves the caller's
 * date and switch untouched.
 */
#include "pitrestore.h"

#include <cstdio>

#include "datetime.h"
#include "guiutil.h"
#include "help.h"
#include "motifapplication.h"
#include "motifbutton.h"
#include "motifdialogboxactionarea.h"
#include "motificon.h"
#include "motiflabelform.h"
#include "motiflineform.h"
#include "motifmultilinelabel.h"
#include "setdatedialog.h"
#include "soup.h"

namespace {

enum : int {
  kMsgTitle = 15141,
  kMsgHeading = 15142,
  kMsgNote = 15143,
  kMsgUsePit = 15144,
  kMsgCancel = 15145,
  kMsgOk = 15146,
  kMsgDate = 15739,
  kMsgTime = 15740,
  kMsgHelp = 15820,
};
constexpr int kRcCancel = 101;
constexpr int kPictureMargin = 4, kNoteWidth = 40;

}  // namespace

DPitRestore::DPitRestore(MotifComponent* parent, MotifApplication* application)
    : DDialog(parent, application, "res21500") {
  MotifLineForm* work = getForm();
  MotifLineForm* picture = nullptr;
  work->addColumnForm(picture, "picture");
  if (picture) {
    picture->setMargin(kPictureMargin);
    if (auto* icon = new ("DPitRestore", "MotifIcon", "point32") MotifIcon(picture, "picture", "point32", application))
      *picture += icon;
    picture->addCharSpace(1);
    picture->Arrange(-2);
  }
  MotifLineForm* column = nullptr;
  work->addColumnForm(column, "fields");
  if (column) {
    if (auto* heading = new ("DPitRestore", "MotifLabelForm", "heading")
            MotifLabelForm(column, "restartwindow", kMsgHeading, 'L'))
      *column += heading;
    column->addCharSpace(0.5f);
    // The message is copied into a local buffer, cut to 1023 characters if it is longer.
    char note[1024];
    std::snprintf(note, sizeof note, "%s", DGuiUtil::ciGetNLSMessage(kMsgNote));
    if (auto* n = new ("DPitRestore", "MotifMultiLineLabel", "note")
            MotifMultiLineLabel(column, "PIT-NOTE", note, application, kNoteWidth))
      *column += n;
    column->addCharSpace(1);
    toggle = new ("DPitRestore", "MotifToggleButton", "use") MotifToggleButton(column, "res21501", kMsgUsePit, 0,
                                                                            nullptr, nullptr, 'L');
    if (toggle) *column += toggle;
    column->addCharSpace(4);
    // Unlike the other parts, this object is not added to the column with +=; the dialog keeps it
    // and deletes it in its destructor.
    dateLine = new ("DPitRestore", "DSetDateDialog", "line") DSetDateDialog(0);
    if (dateLine) {
      // Two buffers hold both texts at the same time. They end with this block, so the line must
      // not keep pointers to them, which is why its label pointers are cleared after the fields
      // are made.
      char dateText[256], timeText[256];
      std::snprintf(dateText, sizeof dateText, "%s", DGuiUtil::ciGetNLSMessage(kMsgDate));
      std::snprintf(timeText, sizeof timeText, "%s", DGuiUtil::ciGetNLSMessage(kMsgTime));
      DateLineSpec_t spec = DSetDateDialog::ciNamedLine(dateText, timeText);
      dateLine->ciCreateDateLineOnly(column, &spec, nullptr);
      // The labels keep their own copies of the texts.
      dateLine->line1.dateLabel = dateLine->line1.timeLabel = nullptr;
    }
    column->Arrange(-2);
  }
  work->Arrange(-2);
  MotifDialogBoxActionArea* buttons = getActionArea();
  buttons->AddButton("res1032", kMsgOk, ok_cb, this, 0);
  buttons->AddButton("res1033", kMsgCancel, cancel_cb, this, 1);
  buttons->AddButton("res21500", kMsgHelp, DUnxHelp::HelpButtonCb, this, 0);
  buttons->setDefaultButton(0);
  buttons->Arrange();
  setTitel(kMsgTitle);
  setWMStyle(0, 0, 0, 0);
  DUnxHelp::InstallHelpCallback(widget);
}

// Runs before the base class is torn down, so the line is deleted while the dialog around it still
// exists.
DPitRestore::~DPitRestore() {
  delete dateLine;
  dateLine = nullptr;
}

void DPitRestore::ok_cb(Widget, void* self, void*) { static_cast<DPitRestore*>(self)->endState = kOk; }
void DPitRestore::cancel_cb(Widget, void* self, void*) { static_cast<DPitRestore*>(self)->endState = kCancel; }

// A null date leaves the line as it was made. The switch is shown on for the value 1 alone; other
// values show it off.
void DPitRestore::ciSetData(DcgDateTime* date, zqBool_t use) {
  if (date && dateLine) {
    zqDate_t z = date->cgGetDateTime();
    nfDate shown;
    dateZqdateToNfdate(&z, &shown);
    dateLine->ciPutDateSettings(&shown);
  }
  if (toggle) toggle->setState(use == 1 ? 1 : 0);
}

void DPitRestore::ciGetData(DcgDateTime* date, zqBool_t& use) {
  if (date && dateLine) {
    // The line has no seconds: those of the stored date stay.
    zqDate_t z = date->cgGetDateTime();
    nfDate read;
    dateZqdateToNfdate(&z, &read);
    // The structure already holds the stored date, and the line overwrites the parts it shows.
    // Starting from an empty structure would lose the seconds.
    dateLine->ciGetDateSettings(&read);
    dateNfdateToZqdate(&read, &z);
    date->cgSetDateTime(z);
  }
  // Stores exactly 0 or 1, and 0 when the toggle could not be made.
  use = toggle && toggle->getState() ? 1 : 0;
}

int DPitRestore::ciDoPitRestore(DcgDateTime* date, zqBool_t& use, MotifComponent* parent) {
  MotifApplication* app = ciSoupApplication();
  if (!app) return kRcCancel;
  auto* d = new ("ciDoPitRestore", "DPitRestore", "dialog") DPitRestore(parent ? parent : app, app);
  if (!d) return kRcCancel;
  d->ciSetData(date, use);
  d->setApplicationModal();
  d->manage();
  // A missing application or dialog gives the same 101 as Cancel, so the caller has one case to
  // handle.
  int rc = ciRunModal(app, d, &d->endState) == kOk ? 0 : kRcCancel;
  if (rc == 0) d->ciGetData(date, use);
  delete d;
  return rc;
}
