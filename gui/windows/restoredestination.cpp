/*
 * Asks in a modal dialog whether objects go back where they came from or into a directory, and how
 * their paths are rebuilt there. ciDoRestoreDestination copies the caller's record, ciSetOptions
 * fills the controls from the copy, and ciRunModal waits until a button callback sets endState. On
 * OK ciGetOptions reads the controls back into the copy, which then replaces the caller's record.
 * The constructor puts in restore texts, and ciSetOptions changes them for a retrieve, so it has
 * to run before the dialog is shown. Control pointers stay null when a widget could not be
 * created, so the methods test them before use.
 */
#include "restoredestination.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "dialog.h"
#include "guiutil.h"
#include "help.h"
#include "messagebox.h"
#include "motifapplication.h"
#include "motifborderlineform.h"
#include "motifbutton.h"
#include "motifdialogboxactionarea.h"
#include "motiffileselection.h"
#include "motificon.h"
#include "motiflabelform.h"
#include "motiflineform.h"
#include "motifradiobox.h"
#include "rcmap.h"
#include "soup.h"
#include "zqtypes.h"

namespace {

enum : int {
  kMsgTitle = 15500,
  kMsgOk = 15501,
  kMsgCancel = 15502,
  kMsgHeading = 15503,
  kMsgFrame = 15504,
  kMsgOwnLocation = 15505,
  kMsgDirectory = 15506,
  kMsgComplete = 15516,
  kMsgPartial = 15517,
  kMsgNone = 15518,
  kMsgNoBase = 15540,
  kMsgRetrieveTitle = 15520,
  kMsgRetrieveOk = 15521,
  kMsgRetrieveHeading = 15522,
  kMsgRetrieveFrame = 15523,
  kMsgHelp = 15820,
};
// Indexed like pathButtons: complete path, partial path, no base. The fourth button keeps the same
// text for both operations.
constexpr int kRetrievePathTexts[3] = {15524, 15525, 15541};
// Also returned when there is no application, no record or no dialog, so a caller cannot tell
// these from a real cancel.
constexpr int kRcCancel = 101;
constexpr int kPictureMargin = 4;

bool retrieving(cliFuncState_t operation) { return operation == cliRetrieve; }

}  // namespace

DRestoreDestinationDialog::DRestoreDestinationDialog(MotifComponent* parent, MotifApplication* application,
                                                     const char* helpKey, cliFuncState_t operation)
    : DBaseWindow(parent, application, helpKey) {
  // In the constructor the operation selects only the resource names; the wording follows later
  // from the record's own operation field.
  const bool retrieve = retrieving(operation);
  MotifLineForm* work = getForm();
  MotifLineForm* picture = nullptr;
  work->addColumnForm(picture, "picture");
  if (picture) {
    picture->setMargin(kPictureMargin);
    if (auto* icon = new ("DRestoreDestinationDialog", "MotifIcon", "rdest") MotifIcon(picture, "rdest", "rdest",
                                                                                      application))
      *picture += icon;
    picture->addCharSpace(1);
    picture->Arrange(-2);
  }
  MotifLineForm* column = nullptr;
  work->addColumnForm(column, "fields");
  if (column) {
    heading = new ("DRestoreDestinationDialog", "MotifLabelForm", "heading")
        MotifLabelForm(column, "heading", kMsgHeading, 'L');
    if (heading) *column += heading;
    column->addCharSpace(0.3f);
    // The frame's constructor sets inner. If the frame could not be created inner stays null, so
    // the test of inner covers the frame too.
    MotifLineForm* inner = nullptr;
    frame = new ("DRestoreDestinationDialog", "MotifBorderLineForm", "frame")
        MotifBorderLineForm(column, "frame", 'C', kMsgFrame, inner);
    if (frame) *column += frame;
    if (inner) {
      // Only this box has a callback, because its choice enables or disables other controls. The
      // path choice is simply read at OK.
      locationChoice = new ("DRestoreDestinationDialog", "MotifRadioBox", "location")
          MotifRadioBox(inner, retrieve ? "res23201" : "res21201", restore_radio_cb, this, 'C');
      if (locationChoice) {
        locationChoice->addRadioButton(retrieve ? "res23201" : "res21201", kMsgOwnLocation);
        locationChoice->addRadioButton(retrieve ? "res23201" : "res21201", kMsgDirectory);
        *inner += locationChoice;
      }
      MotifLineForm* row = nullptr;
      inner->addRowForm(row, ":rFormP");
      if (row) {
        row->addCharSpace(1);
        row->addColumnForm(directoryForm, "directory");
        if (directoryForm) {
          directoryForm->setBorder(2);
          const char* name = retrieve ? "res23202" : "res21202";
          directoryEntry = new ("DRestoreDestinationDialog", "MotifFileWithSelectionButton", "entry")
              MotifFileWithSelectionButton(directoryForm, name, application, "/", 1, 15507, 15508, 15509, 15519,
                                           15510, 15511, 15512, 15513, 15514, 15515);
          if (directoryEntry) *directoryForm += directoryEntry;
          pathChoice = new ("DRestoreDestinationDialog", "MotifRadioBox", "paths")
              MotifRadioBox(directoryForm, name, nullptr, nullptr, 'C');
          if (pathChoice) {
            // The order must match kCompletePath, kPartialPath, kNoBase and kNoPath, since the
            // position of the active button is used as that value. The message numbers do not run
            // in this order.
            const int texts[4] = {kMsgComplete, kMsgPartial, kMsgNoBase, kMsgNone};
            for (int i = 0; i < 4; i++) {
              MotifToggleButton* b = pathChoice->addRadioButton(name, texts[i]);
              // Only the first three are kept, as ciSetOptions gives just these another text for a
              // retrieve.
              if (i < 3) pathButtons[i] = b;
            }
            *directoryForm += pathChoice;
          }
          directoryForm->Arrange(-2);
        }
        row->Arrange(-2);
      }
    }
    if (frame) frame->Arrange(-2);
    column->Arrange(-2);
  }
  work->Arrange(-2);
  MotifDialogBoxActionArea* buttons = getActionArea();
  // Kept because a retrieve puts another text on this button.
  okButton = buttons->AddButton(retrieve ? "res23203" : "res21207", kMsgOk, ok_cb, this, 0);
  buttons->AddButton("res1033", kMsgCancel, cancel_cb, this, 1);
  buttons->AddButton(helpKey, kMsgHelp, DUnxHelp::HelpButtonCb, this, 0);
  buttons->setDefaultButton(0);
  buttons->Arrange();
  setTitel(kMsgTitle);
  setWMStyle(0, 0, 0, 0);
  DUnxHelp::InstallHelpCallback(widget);
}

// The callbacks only record how the dialog was left. Checking and storing the choices is done by
// the function that ciDoRestoreDestination hands to ciRunModal.
void DRestoreDestinationDialog::ok_cb(Widget, void* self, void*) {
  static_cast<DRestoreDestinationDialog*>(self)->endState = kOk;
}
void DRestoreDestinationDialog::cancel_cb(Widget, void* self, void*) {
  static_cast<DRestoreDestinationDialog*>(self)->endState = kCancel;
}
void DRestoreDestinationDialog::restore_radio_cb(Widget, void* self, void*) {
  static_cast<DRestoreDestinationDialog*>(self)->HandleRestoreRadioButton();
}

void DRestoreDestinationDialog::HandleRestoreRadioButton() {
  // The directory and the path choice can be used only while the directory button is active. A
  // missing location box counts as the original location and disables both.
  zqEnableState_t state = locationChoice && locationChoice->getActiveButton() == kDirectory ? 1 : 0;
  DGuiUtil::ciDisEnableButton(directoryEntry, state);
  DGuiUtil::ciDisEnableRadio(pathChoice, state);
}

void DRestoreDestinationDialog::ciSetOptions(DcgRestoreDestOptions* d) {
  // The pointer is kept, not the contents: ciGetOptions writes through it later, so the record
  // must live as long as the dialog is used.
  record = d;
  if (!d) return;
  if (locationChoice) locationChoice->setActiveButton(d->originalLocation == 1 ? kOwnLocation : kDirectory);
  // Called directly so that the enabled state fits the record even if setting the button does not
  // run the callback.
  HandleRestoreRadioButton();
  // The first flag equal to 1 wins, in the order partial, no base, no path; completePath itself is
  // not read. With noBase and noPath both 1 the dialog shows kNoBase, and with none set
  // kCompletePath.
  int path = d->partialPath == 1 ? kPartialPath : d->noBase == 1 ? kNoBase : d->noPath == 1 ? kNoPath : kCompletePath;
  if (pathChoice) pathChoice->setActiveButton(path);
  // One byte more than the record holds, so that a directory that does not
  // fit is seen as such and refused at OK.
  char text[REST_DEST_DIR_ROOM + 1];
  std::snprintf(text, sizeof text, "%s", d->directory);
  // An empty directory is shown as the working directory, or as "/" when that cannot be read.
  // getcwd gets one byte less than text holds, which leaves room for the slash added next.
  if (!text[0] && !getcwd(text, REST_DEST_DIR_ROOM)) std::snprintf(text, sizeof text, "/");
  size_t n = std::strlen(text);
  // The field shows a closing slash that ciGetOptions takes off again: "/home/data" appears as
  // "/home/data/". When text is already full, the remaining size is 1 and only the terminator is
  // written.
  if (n > 0 && text[n - 1] != '/') std::snprintf(text + n, sizeof text - n, "/");
  if (directoryEntry) directoryEntry->setFilename(text);
  if (retrieving(d->operation)) {
    if (frame) frame->setTitel(DGuiUtil::ciGetNLSMessage(kMsgRetrieveFrame));
    for (int i = 0; i < 3; i++)
      if (pathButtons[i]) pathButtons[i]->setText(kRetrievePathTexts[i]);
    if (okButton) okButton->setText(kMsgRetrieveOk);
    if (heading) heading->setLabel(kMsgRetrieveHeading);
    setTitel(kMsgRetrieveTitle);
  }
}

bool DRestoreDestinationDialog::ciGetOptions() {
  DcgRestoreDestOptions* d = record;
  if (!d) return true;
  char text[REST_DEST_DIR_ROOM] = "";
  if (directoryEntry) {
    // Tested before anything is written, so that a refusal leaves the whole record as it was.
    if (directoryEntry->nameCut) return false;
    directoryEntry->getFilename(text, sizeof text);
  }
  // The four comparisons below set one flag and clear the other three, which keeps the choices
  // exclusive in the record.
  int path = pathChoice ? pathChoice->getActiveButton() : kPartialPath;
  d->completePath = path == kCompletePath;
  d->partialPath = path == kPartialPath;
  d->noBase = path == kNoBase;
  d->noPath = path == kNoPath;
  d->originalLocation = locationChoice && locationChoice->getActiveButton() == kOwnLocation ? 1 : 0;
  size_t n = std::strlen(text);
  // The length test keeps the root: "/" has length 1 and stays, while "/tmp/" becomes "/tmp".
  if (n > 1 && text[n - 1] == '/') text[n - 1] = '\0';
  // A field the user has emptied means the root here, not the working directory that ciSetOptions
  // shows for an empty record.
  if (!text[0]) std::snprintf(text, sizeof text, "/");
  std::snprintf(d->directory, sizeof d->directory, "%s", text);
  return true;
}

int DRestoreDestinationDialog::ciDoRestoreDestination(DcgRestoreDestOptions* destination, MotifComponent*,
                                                      MotifComponent*) {
  MotifApplication* app = ciSoupApplication();
  if (!app || !destination) return kRcCancel;
  const char* key = destination->operation == cliRestore ? "res21200" : "res23200";
  auto* dialog = new ("ciDoRestoreDestination", "DRestoreDestinationDialog", "dialog")
      DRestoreDestinationDialog(app, app, key, destination->operation);
  if (!dialog) return kRcCancel;
  // The dialog holds a pointer to this local copy, so it must be deleted before the function
  // returns.
  DcgRestoreDestOptions copy = *destination;
  dialog->ciSetOptions(&copy);
  dialog->setApplicationModal();
  dialog->manage();
  // A cancel passes at once. An OK passes only if ciGetOptions could take the directory; otherwise
  // the warning appears and false refuses the OK, with copy still unchanged.
  int end = ciRunModal(app, dialog, &dialog->endState, [&](int state) {
    if (state != kOk || dialog->ciGetOptions()) return true;
    msgAlertBoxNLS(static_cast<unsigned short>(DpsRCMap::ciMap(RC_PATH_TOO_LONG)), MSG_STYLE_WARNING, nullptr);
    return false;
  });
  int rc = kRcCancel;
  if (end == kOk) {
    *destination = copy;
    rc = 0;
  }
  delete dialog;
  return rc;
}
