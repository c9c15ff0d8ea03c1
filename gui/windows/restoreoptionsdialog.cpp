/*
 * Shows the options of a restore or retrieve in a modal dialog and writes the choices into the
 * caller's record on OK. ciDoRestoreOptions creates the dialog, ciSetOptions keeps the record's
 * address and fills the controls, and ciRunModal waits on endState. The OK callback stores the
 * choices through OkCB, while Cancel only sets endState. There is no working copy in between, so
 * the record has to stay valid until the dialog has ended.
 */
#include "restoreoptionsdialog.h"

#include "dialog.h"
#include "guiutil.h"
#include "help.h"
#include "motifapplication.h"
#include "motifborderlineform.h"
#include "motifbutton.h"
#include "motifdialogboxactionarea.h"
#include "motificon.h"
#include "motiflabelform.h"
#include "motiflineform.h"
#include "motifradiobox.h"
#include "soup.h"

namespace {

enum : int {
  kMsgTitle = 15470,
  kMsgHeading = 15471,
  kMsgOk = 15472,
  kMsgCancel = 15473,
  kMsgTypes = 15474,
  kMsgBoth = 15475,
  kMsgFilesOnly = 15476,
  kMsgDirsOnly = 15477,
  kMsgReplaceFrame = 15478,
  kMsgReplace = 15479,
  kMsgPrompt = 15480,
  kMsgReplaceAll = 15481,
  kMsgRetrieveTitle = 15483,
  kMsgRetrieveHeading = 15484,
  kMsgRetrieveTypes = 15485,
  kMsgIfNewer = 15486,
  kMsgNoReplace = 15435,
  kMsgHelp = 15820,
};
// Returned for a cancel and also when the dialog could not be shown at all.
constexpr int kRcCancel = 101;
constexpr int kPictureMargin = 4;

}  // namespace

DRestoreOptionsDialog::DRestoreOptionsDialog(MotifComponent* parent, MotifApplication* application)
    : DBaseWindow(parent, application, "res21100") {
  MotifLineForm* work = getForm();
  MotifLineForm* picture = nullptr;
  work->addColumnForm(picture, "picture");
  if (picture) {
    picture->setMargin(kPictureMargin);
    if (auto* icon = new ("DRestoreOptionsDialog", "MotifIcon", "option32")
            MotifIcon(picture, "picture", "option32", application))
      *picture += icon;
    picture->addCharSpace(1);
    picture->Arrange(-2);
  }
  MotifLineForm* column = nullptr;
  work->addColumnForm(column, "fields");
  if (column) {
    heading = new ("DRestoreOptionsDialog", "MotifLabelForm", "heading")
        MotifLabelForm(column, "heading", kMsgHeading, 'L');
    if (heading) *column += heading;
    column->addCharSpace(0.3f);
    MotifLineForm* inner = nullptr;
    typesFrame = new ("DRestoreOptionsDialog", "MotifBorderLineForm", "types")
        MotifBorderLineForm(column, "res21120", 'C', kMsgTypes, inner);
    if (typesFrame) *column += typesFrame;
    // inner is set by the frame's constructor, so a non-null inner means that typesFrame exists;
    // the Arrange call at the end of this block relies on it.
    if (inner) {
      typesChoice = new ("DRestoreOptionsDialog", "MotifRadioBox", "types")
          MotifRadioBox(inner, "res21120", nullptr, nullptr, 'C');
      if (typesChoice) {
        // Added in the order of kBoth, kFilesOnly and kDirectoriesOnly, because the button's
        // position is read back as that value.
        for (int text : {kMsgBoth, kMsgFilesOnly, kMsgDirsOnly}) typesChoice->addRadioButton("res21120", text);
        typesChoice->setActiveButton(kBoth);
        *inner += typesChoice;
      }
      typesFrame->Arrange(-2);
    }
    column->addCharSpace(0.3f);
    // inner still points into the first frame. Without this reset a failed second frame would put
    // the replace controls there, and Arrange would then be called through a null replaceFrame.
    inner = nullptr;
    auto* replaceFrame = new ("DRestoreOptionsDialog", "MotifBorderLineForm", "replace")
        MotifBorderLineForm(column, "res21130", 'C', kMsgReplaceFrame, inner);
    if (replaceFrame) *column += replaceFrame;
    if (inner) {
      // This box needs a callback because its choice decides which of the two toggles below can be
      // used.
      replaceChoice = new ("DRestoreOptionsDialog", "MotifRadioBox", "replace")
          MotifRadioBox(inner, "res21130", replace_cb, this, 'C');
      if (replaceChoice) {
        // The order follows kPrompt, kNoReplace and kReplace, not the message numbers; changing it
        // would change what each button stores.
        for (int text : {kMsgPrompt, kMsgNoReplace, kMsgReplace}) replaceChoice->addRadioButton("res21130", text);
        replaceChoice->setActiveButton(kPrompt);
        *inner += replaceChoice;
      }
      // The toggle sits in a row of its own, and handleReplaceButton enables or disables that row
      // as a whole.
      inner->addRowForm(replaceAllRow, "res21130");
      if (replaceAllRow) {
        replaceAllRow->addCharSpace(1);
        MotifLineForm* toggles = nullptr;
        replaceAllRow->addColumnForm(toggles, "res21130");
        if (toggles) {
          replaceAllToggle = new ("DRestoreOptionsDialog", "MotifToggleButton", "replace all")
              MotifToggleButton(toggles, "res21130", kMsgReplaceAll, 0, nullptr, nullptr, 'L');
          if (replaceAllToggle) *toggles += replaceAllToggle;
          toggles->Arrange(-2);
        }
        replaceAllRow->Arrange(-2);
      }
      ifNewerToggle = new ("DRestoreOptionsDialog", "MotifToggleButton", "if newer")
          MotifToggleButton(inner, "res21130", kMsgIfNewer, 0, nullptr, nullptr, 'L');
      if (ifNewerToggle) *inner += ifNewerToggle;
      replaceFrame->Arrange(-2);
    }
    column->Arrange(-2);
  }
  work->Arrange(-2);
  MotifDialogBoxActionArea* buttons = getActionArea();
  buttons->AddButton("res1032", kMsgOk, ok_cb, this, 0);
  buttons->AddButton("res1033", kMsgCancel, cancel_cb, this, 1);
  buttons->AddButton("res21100", kMsgHelp, DUnxHelp::HelpButtonCb, this, 0);
  buttons->setDefaultButton(0);
  buttons->Arrange();
  setTitel(kMsgTitle);
  setWMStyle(0, 0, 0, 0);
  DUnxHelp::InstallHelpCallback(widget);
}

void DRestoreOptionsDialog::ok_cb(Widget, void* self, void*) {
  auto* me = static_cast<DRestoreOptionsDialog*>(self);
  // OkCB runs in the same callback, so the record is complete before ciDoRestoreOptions goes on
  // and deletes the dialog.
  me->endState = kOk;
  me->OkCB();
}
void DRestoreOptionsDialog::cancel_cb(Widget, void* self, void*) {
  static_cast<DRestoreOptionsDialog*>(self)->endState = kCancel;
}
void DRestoreOptionsDialog::replace_cb(Widget, void* self, void*) {
  static_cast<DRestoreOptionsDialog*>(self)->handleReplaceButton();
}

void DRestoreOptionsDialog::handleReplaceButton() {
  // Prompt allows only the if-newer toggle, no replace allows neither, and replace allows both. A
  // missing box counts as prompt.
  int chosen = replaceChoice ? replaceChoice->getActiveButton() : kPrompt;
  DGuiUtil::ciDisEnableCheckbox(replaceAllRow, chosen == kReplace ? 1 : 0);
  DGuiUtil::ciDisEnableCheckbox(ifNewerToggle, chosen == kNoReplace ? 0 : 1);
}

void DRestoreOptionsDialog::ciSetOptions(DcgRestOptions* o) {
  record = o;
  if (!o) return;
  if (typesChoice) {
    // The first flag equal to 1 decides. If none is, the button set by the constructor, kBoth,
    // stays active.
    if (o->filesAndDirectories == 1) typesChoice->setActiveButton(kBoth);
    else if (o->filesOnly == 1) typesChoice->setActiveButton(kFilesOnly);
    else if (o->directoriesOnly == 1) typesChoice->setActiveButton(kDirectoriesOnly);
  }
  // prompt is tested before replace because OkCB stores replace as 1 for a prompt too. So prompt 1
  // with replace 1 shows kPrompt, and only prompt 0 with replace 1 shows kReplace.
  if (replaceChoice)
    replaceChoice->setActiveButton(o->prompt == 1 ? kPrompt : o->replace == 0 ? kNoReplace : kReplace);
  DGuiUtil::ciSetCheckboxValue(replaceAllToggle, o->replaceAll == 1);
  DGuiUtil::ciSetCheckboxValue(ifNewerToggle, o->ifNewer == 1);
  // Must follow the setting of replaceChoice, whose active button it reads.
  handleReplaceButton();
  // The constructor's texts are the restore ones; they are replaced here and not put back by a
  // later call.
  if (o->operation == cliRetrieve) {
    setTitel(kMsgRetrieveTitle);
    if (typesFrame) typesFrame->setTitel(DGuiUtil::ciGetNLSMessage(kMsgRetrieveTypes));
    if (heading) heading->setLabel(kMsgRetrieveHeading);
  }
}

void DRestoreOptionsDialog::OkCB() {
  DcgRestOptions* o = record;
  if (!o) return;
  int types = typesChoice ? typesChoice->getActiveButton() : kBoth;
  // Defined as neither of the other two, so one of the three flags is set whatever position the
  // box reports.
  o->filesAndDirectories = types != kFilesOnly && types != kDirectoriesOnly;
  o->filesOnly = types == kFilesOnly;
  o->directoriesOnly = types == kDirectoriesOnly;
  int replace = replaceChoice ? replaceChoice->getActiveButton() : kPrompt;
  // Prompting is a form of replacing: kPrompt stores replace 1 and prompt 1, kReplace stores 1 and
  // 0, and kNoReplace stores 0 and 0.
  o->replace = replace == kPrompt || replace == kReplace;
  o->prompt = replace == kPrompt;
  // Both toggles are stored even while they are disabled, so a reader of the record has to look at
  // replace first.
  o->replaceAll = DGuiUtil::ciGetCheckboxValue(replaceAllToggle);
  o->ifNewer = DGuiUtil::ciGetCheckboxValue(ifNewerToggle);
}

int DRestoreOptionsDialog::ciDoRestoreOptions(DcgRestOptions* options, MotifComponent* parent) {
  MotifApplication* app = ciSoupApplication();
  if (!app || !options) return kRcCancel;
  auto* dialog = new ("ciDoRestoreOptions", "DRestoreOptionsDialog", "dialog")
      DRestoreOptionsDialog(parent ? parent : app, app);
  if (!dialog) return kRcCancel;
  // The caller's own record is passed. That is enough for Cancel to leave it alone, because only
  // OkCB writes to it.
  dialog->ciSetOptions(options);
  dialog->setApplicationModal();
  dialog->manage();
  // The result is taken into a local variable because endState goes away with the dialog.
  int end = ciRunModal(app, dialog, &dialog->endState);
  delete dialog;
  return end == kOk ? 0 : kRcCancel;
}
