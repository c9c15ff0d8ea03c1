/*
 * Asks whether an existing local object is to be replaced, and turns the pressed button and the
 * apply-to-all box into one return code for the restore. ciDoFileExists sets the order: build,
 * reword when access was denied, fill, show, wait, read the box, delete. The button callbacks only
 * store a code in result, which ends the loop in ciRunModal. The constructor and ciSetTextFields
 * share the value labels by index: 0 is the object, 1 to 3 the local box and 4 to 6 the server
 * box.
 */
#include "fileexistsdialog.h"

#include <string>

#include "dialog.h"
#include "formadd.h"
#include "guiutil.h"
#include "help.h"
#include "motifapplication.h"
#include "motifborderlineform.h"
#include "motifbutton.h"
#include "motifdialogboxactionarea.h"
#include "motificon.h"
#include "motiflabel.h"
#include "motiflabelform.h"
#include "restoreobj.h"
#include "soup.h"
#include "strutil.h"
#include "zqtypes.h"

namespace {

constexpr int kMsgQuestion = 15580, kMsgTitle = 15581, kMsgObject = 15582, kMsgName = 15583, kMsgLocalBox = 15584,
              kMsgServerBox = 15585, kMsgDate = 15586, kMsgSize = 15587, kMsgDontReplace = 15588,
              kMsgReplace = 15589, kMsgCancel = 15590, kMsgApplyToAll = 15591, kMsgDeniedTitle = 15592,
              kMsgDeniedQuestion = 15593, kMsgDeniedDontReplace = 15594, kMsgDeniedReplace = 15595, kMsgHelp = 15820;
constexpr char kPositionKey[] = "FileExistsWindow";

// One of the two boxes: name, date and size under a title.
void addObjectBox(MotifLineForm* row, int title, const char* name, const char* initial[3], MotifLabel* out[3]) {
  MotifLineForm* inner = nullptr;
  // The border form hands back its inner form through the last argument. The columns go into
  // inner, while the box itself is arranged at the end.
  auto* box = ciAddTo(row, new ("DFileExistsDialog", "MotifBorderLineForm", "box")
                               MotifBorderLineForm(row, name, 'R', title, inner));
  if (!box || !inner) return;
  MotifLineForm *captions = nullptr, *texts = nullptr;
  inner->addColumnForm(captions, "captions");
  inner->addColumnForm(texts, "values");
  if (!captions || !texts) return;
  const int captionMsg[3] = {kMsgName, kMsgDate, kMsgSize};
  for (int i = 0; i < 3; i++) {
    ciAddTo(captions, new ("DFileExistsDialog", "MotifLabel", "caption") MotifLabel(captions, name, captionMsg[i], 'R'));
    out[i] = ciAddTo(texts, new ("DFileExistsDialog", "MotifLabel", "value") MotifLabel(texts, name, initial[i], 'L'));
  }
  captions->Arrange(-2);
  texts->Arrange(-2);
  box->Arrange(texts);
}

// A name as the dialog shows it: long ones shortened in the middle, and
// the doubled delimiter of a root file space followed by its path made one.
std::string shownName(const char* name) {
  // The whole name is shortened, so that its end, which tells the
  // objects apart, is shown however long the name was.
  std::string text = name ? name : "";
  // The shortening works in place on a C string, so the terminator is made part of the text first.
  // The resize then cuts the string back to the length that is left.
  text.push_back('\0');
  strCompressPathName(text.data(), DFileExistsDialog::kShownName);
  text.resize(std::char_traits<char>::length(text.c_str()));
  // Only a leading pair is reduced: "//fs/dir" becomes "/fs/dir", and doubled delimiters further
  // on stay. A null name arrives here as an empty string and is returned as such.
  if (text.compare(0, 2, "//") == 0) text.erase(0, 1);
  return text;
}

}  // namespace

// accessDenied selects only the resource names here. The title, question and button texts are
// those of the ordinary case until ciAdjustNLS replaces them.
DFileExistsDialog::DFileExistsDialog(MotifComponent* parent, MotifApplication* application, zqBool_t accessDenied)
    : DBaseWindow(parent, application, accessDenied ? "res21350" : "res21300") {
  const char* windowName = accessDenied ? "res21350" : "res21300";
  MotifDialogBoxActionArea* buttons = getActionArea();
  // This button and the next are kept in fields because ciAdjustNLS changes their texts; Cancel
  // and Help read the same in both cases.
  replaceButton = buttons->AddButton(accessDenied ? "res21351" : "res21309", kMsgReplace, replace_button_cb, this, 0);
  dontReplaceButton =
      buttons->AddButton(accessDenied ? "res21352" : "res21310", kMsgDontReplace, dont_replace_button_cb, this, 0);
  // Closing the window is cancelling the run, as the button says.
  buttons->AddButton("res1033", kMsgCancel, cancel_button_cb, this, 1);
  buttons->AddButton(windowName, kMsgHelp, DUnxHelp::HelpButtonCb, this, 0);
  buttons->Arrange();

  MotifLineForm* work = getForm();
  work->setBorderAndMargin(0, 4);
  MotifLineForm* body = nullptr;
  work->addRowForm(body, "DFileExistsDialog");
  if (body) {
    MotifLineForm* pictureForm = nullptr;
    body->addColumnForm(pictureForm, "picture");
    if (pictureForm) {
      pictureForm->setMargin(4);
      ciAddTo(pictureForm,
              new ("DFileExistsDialog", "MotifIcon", "picture") MotifIcon(pictureForm, "picture", "fexist", application));
      pictureForm->addSpace(1);
      pictureForm->Arrange(-2);
    }
    MotifLineForm* right = nullptr;
    body->addColumnForm(right, "DFileExistsDialog:right");
    if (right) {
      right->setBorderAndMargin(0, 5);
      question = ciAddTo(right, new ("DFileExistsDialog", "MotifLabelForm", "question")
                                    MotifLabelForm(right, windowName, kMsgQuestion, 'L'));
      right->addCharSpace(0.3f);
      MotifLineForm* objectRow = nullptr;
      right->addRowForm(objectRow, "object");
      if (objectRow) {
        objectRow->addCharSpace(1);
        ciAddTo(objectRow, new ("DFileExistsDialog", "MotifLabel", "caption")
                               MotifLabel(objectRow, windowName, kMsgObject, 'R'));
        // The XXX texts here and in the boxes are placeholders that ciSetTextFields overwrites
        // before the dialog is shown.
        values[0] = ciAddTo(objectRow, new ("DFileExistsDialog", "MotifLabel", "object")
                                           MotifLabel(objectRow, windowName, "XXX", 'L'));
        objectRow->Arrange(-2);
      }
      right->addCharSpace(0.3f);
      MotifLineForm* boxes = nullptr;
      right->addRowForm(boxes, "boxes");
      if (boxes) {
        const char* local[3] = {"XXX 1", "XXX 2", "XXX 3"};
        const char* incoming[3] = {"XXX 4", "XXX 5", "XXX 6"};
        // The offset decides which labels a box fills: from 1 it takes values 1 to 3, and from 4
        // it takes 4 to 6. ciSetTextFields relies on the same numbering.
        addObjectBox(boxes, kMsgLocalBox, windowName, local, &values[1]);
        addObjectBox(boxes, kMsgServerBox, windowName, incoming, &values[4]);
        boxes->Arrange(-1);
      }
      right->addCharSpace(0.6f);
      // The box has no callback; its state is read once, after the modal loop has ended.
      applyToAll = ciAddTo(right, new ("DFileExistsDialog", "MotifToggleButton", "all")
                                      MotifToggleButton(right, "res21312", kMsgApplyToAll, 0, nullptr, nullptr, 'L'));
      right->addCharSpace(0.6f);
      right->Arrange(-2);
    }
    body->Arrange(-2);
  }
  work->Arrange(-2);

  DUnxHelp::InstallHelpCallback(widget);
  setTitel(kMsgTitle);
  setWMStyle(0, 0, 0, 0);
}

// Works on the finished dialog, so it must follow the constructor. Parts that could not be made
// are passed over.
void DFileExistsDialog::ciAdjustNLS() {
  setTitel(kMsgDeniedTitle);
  if (question) question->setLabel(kMsgDeniedQuestion);
  if (dontReplaceButton) dontReplaceButton->setText(kMsgDeniedDontReplace);
  if (replaceButton) replaceButton->setText(kMsgDeniedReplace);
}

void DFileExistsDialog::ciSetTextFields(const char* t1, const char* t2, const char* t3, const char* t4,
                                        const char* t5, const char* t6, const char* t7) {
  // Only t2 and t5, the names in the two boxes, are shortened; t1 is shown as given. The two
  // strings are named locals because texts points into them until the loop is done.
  const std::string localName = shownName(t2), incomingName = shownName(t5);
  const char* texts[kValueLabels] = {t1, localName.c_str(), t3, t4, incomingName.c_str(), t6, t7};
  // A null text clears its label, so no placeholder is left standing.
  for (int i = 0; i < kValueLabels; i++)
    if (values[i]) values[i]->setLabel(texts[i] ? texts[i] : "");
  // The box starts unchecked, so an answer counts for all further objects only if the user asks
  // for that in this dialog.
  DGuiUtil::ciSetCheckboxValue(applyToAll, 0);
}

// The callback leaves the dialog in place; ciDoFileExists deletes it once the loop has returned.
void DFileExistsDialog::replace_button_cb(Widget, void* self, void*) {
  static_cast<DFileExistsDialog*>(self)->result = kReplace;
}
void DFileExistsDialog::dont_replace_button_cb(Widget, void* self, void*) {
  static_cast<DFileExistsDialog*>(self)->result = kDontReplace;
}
void DFileExistsDialog::cancel_button_cb(Widget, void* self, void*) {
  static_cast<DFileExistsDialog*>(self)->result = kCancel;
}

int DFileExistsDialog::ciDoFileExists(const char* t1, const char* t2, const char* t3, const char* t4, const char* t5,
                                      const char* t6, const char* t7, zqBool_t accessDenied, MotifComponent*,
                                      MotifComponent*) {
  MotifApplication* app = ciSoupApplication();
  // Without a dialog nobody can be asked, so the run is aborted and nothing is replaced unasked.
  if (!app) return RC_ABORT_BY_USER;
  auto* d = new ("ciDoFileExists", "DFileExistsDialog", "dialog") DFileExistsDialog(app, app, accessDenied);
  if (!d) return RC_ABORT_BY_USER;
  if (accessDenied) d->ciAdjustNLS();
  d->ciSetTextFields(t1, t2, t3, t4, t5, t6, t7);
  d->setApplicationModal();
  d->manageAtPosition(kPositionKey);
  int pressed = ciRunModal(app, d, &d->result);
  // Must be read before the delete: ciRunModal has only hidden the dialog, so the box still holds
  // its state.
  bool all = DGuiUtil::ciGetCheckboxValue(d->applyToAll) == 1;
  delete d;
  // The box widens the two answers: Replace gives RC_REPLACE, or RC_REPLACE_ALL when it is
  // checked. Cancel ignores it and ends in RC_ABORT_BY_USER.
  switch (pressed) {
    case kReplace: return all ? RC_REPLACE_ALL : RC_REPLACE;
    case kDontReplace: return all ? RC_SKIP_ALL : RC_SKIP;
    default: return RC_ABORT_BY_USER;
  }
}
