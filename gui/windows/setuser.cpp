/*
 * Builds a modal form with a picture beside two captioned text fields, runs it and turns the
 * button pressed into a return code. The constructor creates the forms from the outside in and
 * lays them out from the inside out; the callbacks do no more than store a code in result.
 * ciDoSetUser fills the fields, runs the dialog on result, copies the texts back while the fields
 * still exist and deletes the dialog last.
 */
#include "setuser.h"

#include "help.h"
#include "motifapplication.h"
#include "motifdialogboxactionarea.h"
#include "motificon.h"
#include "motiflabel.h"
#include "motiflabelform.h"
#include "motiflineform.h"
#include "motiftext.h"
#include "soup.h"

namespace {

constexpr int kMsgTitle = 15050, kMsgHeading = 15051, kMsgNode = 15053, kMsgOwner = 15054, kMsgCancel = 15055,
              kMsgMyself = 15056, kMsgSet = 15057, kMsgHelp = 15820;
constexpr int kRcMyself = 140, kRcCancel = 101;
constexpr int kPictureMargin = 4;

}  // namespace

DSetUser::DSetUser(MotifComponent* parent, MotifApplication* application) : DDialog(parent, application, "res2400") {
  MotifLineForm* work = getForm();
  // The add functions hand the new form back through this reference. It starts as null, and the
  // null tests skip whatever would have been placed in a form that was not made.
  MotifLineForm* pictureForm = nullptr;
  work->addColumnForm(pictureForm, "picture");
  if (pictureForm) {
    pictureForm->setMargin(kPictureMargin);
    if (auto* icon = new ("DSetUser", "MotifIcon", "picture") MotifIcon(pictureForm, "picture", "uview32", application))
      *pictureForm += icon;
    pictureForm->Arrange(-2);
  }
  MotifLineForm* column = nullptr;
  work->addColumnForm(column, "fields");
  if (column) {
    if (auto* heading = new ("DSetUser", "MotifLabelForm", "heading")
            MotifLabelForm(column, "enternode", kMsgHeading, 'L'))
      *column += heading;
    MotifLineForm* grid = nullptr;
    column->addRowForm(grid, "rows");
    MotifLineForm *captions = nullptr, *lines = nullptr;
    if (grid) {
      grid->addColumnForm(captions, "captions");
      grid->addColumnForm(lines, "lines");
    }
    if (captions && lines) {
      struct Row {
        const char* name;
        int caption;
        MotifTextLine** field;
      };
      // Each row holds the address of a member, so the loop stores the widget it makes straight
      // into nodeField or ownerField, where ciDoSetUser finds it. One pass adds to both columns,
      // which keeps a caption level with its field.
      const Row rows[] = {{"res2401", kMsgNode, &nodeField}, {"res2402", kMsgOwner, &ownerField}};
      for (const Row& r : rows) {
        if (auto* c = new ("DSetUser", "MotifLabel", "caption") MotifLabel(captions, r.name, r.caption, 'R'))
          *captions += c;
        *r.field = new ("DSetUser", "MotifTextLine", "field") MotifTextLine(lines, r.name, nullptr, nullptr);
        if (*r.field) *lines += *r.field;
      }
      captions->Arrange(-2);
      lines->Arrange(-2);
    }
    if (grid) grid->Arrange(-2);
    column->Arrange(-2);
  }
  work->Arrange(-2);

  MotifDialogBoxActionArea* buttons = getActionArea();
  buttons->AddButton("res2403", kMsgSet, set_cb, this, 1);
  buttons->AddButton("res2404", kMsgMyself, myself_cb, this, 0);
  buttons->AddButton("res1033", kMsgCancel, cancel_cb, this, 0);
  buttons->AddButton("res2400", kMsgHelp, DUnxHelp::HelpButtonCb, this, 0);
  buttons->setDefaultButton(0);
  buttons->Arrange();
  setTitel(kMsgTitle);
  setWMStyle(0, 0, 0, 0);
  DUnxHelp::InstallHelpCallback(widget);
}

// self is the dialog given to AddButton. ciDoSetUser translates the code left here and touches the
// caller's buffers for kSet alone.
void DSetUser::set_cb(Widget, void* self, void*) { static_cast<DSetUser*>(self)->result = kSet; }
void DSetUser::myself_cb(Widget, void* self, void*) { static_cast<DSetUser*>(self)->result = kMyself; }
void DSetUser::cancel_cb(Widget, void* self, void*) { static_cast<DSetUser*>(self)->result = kCancel; }

int DSetUser::ciDoSetUser(char* node, char* owner, MotifComponent*, MotifComponent*) {
  MotifApplication* app = ciSoupApplication();
  // A missing application or a dialog that cannot be made gives the same 101 as Cancel, with the
  // buffers unchanged.
  if (!app) return kRcCancel;
  auto* d = new ("ciDoSetUser", "DSetUser", "dialog") DSetUser(app, app);
  if (!d) return kRcCancel;
  if (d->nodeField) d->nodeField->setText(node ? node : "");
  if (d->ownerField) d->ownerField->setText(owner ? owner : "");
  d->setApplicationModal();
  d->manage();
  int result = ciRunModal(app, d, &d->result);
  int rc = kRcCancel;
  if (result == kSet) {
    // A null buffer is skipped; any other must have room for kFieldSize bytes, as that limit is
    // passed without knowing its real size.
    if (node && d->nodeField) d->nodeField->getText(node, kFieldSize);
    if (owner && d->ownerField) d->ownerField->getText(owner, kFieldSize);
    rc = 0;
  } else if (result == kMyself) {
    rc = kRcMyself;
  }
  delete d;
  return rc;
}
