/*
 * Asks a modal question with three value lines and six radio choices, and turns the choice
 * selected at OK into a reply code for the caller. ciDoMountPrompt makes the dialog, fills it
 * through ciSetTextFields, runs it until ok_button_cb stores kOk in result, then reads the
 * selected button and deletes the dialog. The position of a radio button ties the parts together:
 * it gives the button's message number and its entry in kReplies, so a change in the order of the
 * choices must be made in both.
 */
#include "mountpromptdialog.h"

#include "backupobj.h"
#include "formadd.h"
#include "help.h"
#include "motifapplication.h"
#include "motifborderlineform.h"
#include "motifbutton.h"
#include "motifdialogboxactionarea.h"
#include "motificon.h"
#include "motiflabel.h"
#include "motiflabelform.h"
#include "motifradiobox.h"
#include "soup.h"

namespace {

constexpr int kMsgTitle = 15610, kMsgQuestion = 15611, kMsgExplain = 15612, kMsgObject = 15613,
              kMsgVolume = 15614, kMsgDevice = 15615, kMsgChoices = 15616, kMsgFirstChoice = 15617,
              kMsgOk = 15623, kMsgHelp = 15820;
constexpr char kName[] = "res3800", kItemName[] = "res3803";

// The reply of each choice, in the order shown.
constexpr int kReplies[DMountPromptDialog::kChoices] = {
    RC_MOUNT_WAIT, RC_MOUNT_WAIT_ALWAYS, RC_MOUNT_SKIP, RC_MOUNT_SKIP_VOLUME, RC_MOUNT_SKIP_ALWAYS, RC_ABORT_BY_USER,
};

// Drops one slash of a doubled leading pair: "//home" shows as "/home", while "/home" stays as it
// is. Null becomes an empty text, and for a text of one character the second test meets the
// terminator.
const char* shown(const char* text) {
  if (!text) return "";
  return text[0] == '/' && text[1] == '/' ? text + 1 : text;
}

}  // namespace

// Sub-form pointers start null and are tested after the call that fills them. A part that cannot
// be made is left out, so the label and button members may stay null and are tested again before
// use.
DMountPromptDialog::DMountPromptDialog(MotifComponent* parent, MotifApplication* application)
    : DDialog(parent, application, kName) {
  MotifLineForm* work = getForm();
  work->setBorderAndMargin(0, 5);
  MotifLineForm* pictureForm = nullptr;
  work->addColumnForm(pictureForm, "picture");
  if (pictureForm) {
    pictureForm->setMargin(4);
    ciAddTo(pictureForm,
            new ("DMountPromptDialog", "MotifIcon", "picture") MotifIcon(pictureForm, "picture", "prompt", application));
    pictureForm->addSpace(1);
    pictureForm->Arrange(-2);
  }
  MotifLineForm* column = nullptr;
  work->addColumnForm(column, "DMountPromptDialog");
  if (column) {
    ciAddTo(column, new ("DMountPromptDialog", "MotifLabelForm", "question")
                        MotifLabelForm(column, "offline-Required", kMsgQuestion, 'L'));
    column->addCharSpace(0.5f);
    ciAddTo(column, new ("DMountPromptDialog", "MotifLabel", "explain") MotifLabel(column, kItemName, kMsgExplain, 'L'));
    column->addCharSpace(0.35f);
    MotifLineForm* grid = nullptr;
    column->addRowForm(grid, "lines");
    if (grid) {
      grid->setBorderAndMargin(0, 5);
      MotifLineForm *captions = nullptr, *texts = nullptr;
      grid->addColumnForm(captions, "captions");
      grid->addColumnForm(texts, "values");
      if (captions && texts) {
        const int captionMsg[kLines] = {kMsgObject, kMsgVolume, kMsgDevice};
        for (int i = 0; i < kLines; i++) {
          ciAddTo(captions, new ("DMountPromptDialog", "MotifLabel", "caption")
                                MotifLabel(captions, kItemName, captionMsg[i], 'R'));
          // The dashes hold the place until ciSetTextFields sets the real text. Caption and value
          // share the index i, which keeps them on the same row.
          values[i] = ciAddTo(texts, new ("DMountPromptDialog", "MotifLabel", "value")
                                         MotifLabel(texts, kItemName, "----------", 'L'));
        }
        captions->Arrange(-2);
        texts->Arrange(-2);
      }
      grid->Arrange(texts);
    }
    column->addCharSpace(0.5f);
    MotifLineForm* inner = nullptr;
    auto* box = ciAddTo(column, new ("DMountPromptDialog", "MotifBorderLineForm", "choices")
                                    MotifBorderLineForm(column, kItemName, 'C', kMsgChoices, inner));
    if (box && inner) {
      choices = ciAddTo(inner, new ("DMountPromptDialog", "MotifRadioBox", "choices")
                                   MotifRadioBox(inner, kItemName, nullptr, nullptr, 'C'));
      if (choices) {
        for (int i = 0; i < kChoices; i++) {
          // The messages of the choices are consecutive: i from 0 to 5 gives 15617 to 15622, just
          // below the OK button's 15623.
          MotifToggleButton* b = choices->addRadioButton(kItemName, kMsgFirstChoice + i);
          if (i == 2) thirdChoice = b;
          if (i == 3) fourthChoice = b;
        }
      }
      box->Arrange(-2);
    }
    column->addCharSpace(1);
    column->Arrange(-2);
  }
  work->Arrange(-2);

  // No close button: the only way out is OK, and stopping is a choice.
  MotifDialogBoxActionArea* buttons = getActionArea();
  buttons->AddButton("ok-button", kMsgOk, ok_button_cb, this, 0);
  buttons->AddButton(kName, kMsgHelp, DUnxHelp::HelpButtonCb, this, 0);
  buttons->setDefaultButton(0);
  buttons->Arrange();
  setTitel(kMsgTitle);
  setWMStyle(0, 0, 0, 0);
  DUnxHelp::InstallHelpCallback(widget);
}

void DMountPromptDialog::ciSetTextFields(const char* t1, const char* t2, const char* t3, zqBool_t allowThird,
                                         zqBool_t allowFourth) {
  const char* texts[kLines] = {t1, t2, t3};
  for (int i = 0; i < kLines; i++)
    if (values[i]) values[i]->setLabel(shown(texts[i]));
  // Goes back to the first choice, which is always enabled, so the selection does not start on a
  // third or fourth choice disabled below.
  if (choices) choices->setActiveButton(0);
  if (thirdChoice) allowThird ? thirdChoice->sensitive() : thirdChoice->insensitive();
  if (fourthChoice) allowFourth ? fourthChoice->sensitive() : fourthChoice->insensitive();
}

// Just stores the state that ciRunModal was given to watch; the dialog is deleted by
// ciDoMountPrompt, not inside its own callback.
void DMountPromptDialog::ok_button_cb(Widget, void* self, void*) { static_cast<DMountPromptDialog*>(self)->result = kOk; }

int DMountPromptDialog::ciDoMountPrompt(const char* t1, const char* t2, const char* t3, zqBool_t allowThird,
                                        zqBool_t allowFourth, MotifComponent* parent, MotifComponent*) {
  MotifApplication* app = ciSoupApplication();
  // With no application or dialog nobody can be asked, so the run is told to stop instead of
  // waiting for a volume.
  if (!app) return RC_ABORT_BY_USER;
  auto* d = new ("ciDoMountPrompt", "DMountPromptDialog", "dialog") DMountPromptDialog(parent ? parent : app, app);
  if (!d) return RC_ABORT_BY_USER;
  d->ciSetTextFields(t1, t2, t3, allowThird, allowFourth);
  d->setApplicationModal();
  d->manage();
  ciRunModal(app, d, &d->result);
  // Must be read before the dialog is deleted; -1 stands for a radio box that could not be made.
  int chosen = d->choices ? d->choices->getActiveButton() : -1;
  app->Update(1);
  delete d;
  // Button 3 gives RC_MOUNT_SKIP_VOLUME, for example; an index outside 0 to 5 falls back to
  // waiting, which skips nothing.
  return chosen >= 0 && chosen < kChoices ? kReplies[chosen] : RC_MOUNT_WAIT;
}
