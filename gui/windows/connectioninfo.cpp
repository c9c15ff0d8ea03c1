/*
 * Lays out a picture beside a grid of captions and value labels, fills the values from a session
 * record and the application state, and holds the caller in a nested event loop until OK.
 * DoConnectionInfo sets the order: build, fill, show, wait, hide, delete. The constructor creates
 * the value labels empty and keeps them in values, and ciSetFields later writes them by row index.
 * The caption table and the array of texts must therefore stay in the same order. The OK callback
 * speaks to the waiting loop through the done flag alone.
 */
#include "connectioninfo.h"

#include <cstring>

#include "appstate.h"
#include "help.h"
#include "motifapplication.h"
#include "motifdialogboxactionarea.h"
#include "motificon.h"
#include "motiflabel.h"
#include "motiflabelform.h"
#include "motiflineform.h"
#include "soup.h"

namespace {

constexpr int kMsgHeading = 15120, kMsgTitle = 15121, kMsgOk = 15122, kMsgHelp = 15820;
constexpr int kPictureMargin = 4;
constexpr char kDefaultOwner[] = "root";

// The name goes to both labels of a row, and caption is a message number. separatorBefore starts a
// new group of rows.
struct Row {
  const char* name;
  int caption;
  bool separatorBefore;
};
// Rows 9 and 10 share the names of 7 and 8: their help is the same.
constexpr Row kRowTable[DConnectionInfo::kRows] = {
    {"res3701", 15110, false}, {"res3702", 15111, false}, {"res3703", 15112, false}, {"res3704", 15113, false},
    {"res3705", 15114, false}, {"res3706", 15115, false}, {"res3707", 15116, true},  {"res3708", 15118, false},
    {"res3707", 15117, true},  {"res3708", 15119, false},
};

const char* orEmpty(const char* s) { return s ? s : ""; }
const char* orDefault(const char* s, const char* fallback) { return s && s[0] ? s : fallback; }

}  // namespace

DConnectionInfo::DConnectionInfo(MotifComponent* parent, MotifApplication* application)
    : DDialog(parent, application, "res3700") {
  MotifLineForm* work = getForm();
  MotifLineForm* pictureForm = nullptr;
  work->addColumnForm(pictureForm, "picture");
  if (pictureForm) {
    pictureForm->setMargin(kPictureMargin);
    if (auto* icon = new ("DConnectionInfo", "MotifIcon", "picture") MotifIcon(pictureForm, "picture", "coninfo", application))
      *pictureForm += icon;
    pictureForm->Arrange(-2);
  }
  MotifLineForm* column = nullptr;
  work->addColumnForm(column, "facts");
  if (column) {
    if (auto* heading = new ("DConnectionInfo", "MotifLabelForm", "heading")
            MotifLabelForm(column, "restartwindow", kMsgHeading, 'L'))
      *column += heading;
    MotifLineForm* grid = nullptr;
    column->addRowForm(grid, "rows");
    MotifLineForm *captions = nullptr, *labels = nullptr;
    if (grid) {
      grid->addColumnForm(captions, "captions");
      grid->addColumnForm(labels, "values");
    }
    // Rows and separators go into both columns in step, so a caption stays level with its value.
    if (captions && labels) {
      for (int i = 0; i < kRows; i++) {
        if (kRowTable[i].separatorBefore) {
          captions->addSeparator('S');
          labels->addSeparator('S');
        }
        if (auto* c = new ("DConnectionInfo", "MotifLabel", "caption")
                MotifLabel(captions, kRowTable[i].name, kRowTable[i].caption, 'R'))
          *captions += c;
        // An entry stays null when its label or the grid could not be made, which is why
        // ciSetFields tests each one.
        values[i] = new ("DConnectionInfo", "MotifLabel", "value") MotifLabel(labels, kRowTable[i].name, "", 'L');
        if (values[i]) *labels += values[i];
      }
      captions->Arrange(-2);
      labels->Arrange(-2);
    }
    if (grid) grid->Arrange(-2);
    column->Arrange(-2);
  }
  work->Arrange(-2);

  MotifDialogBoxActionArea* buttons = getActionArea();
  buttons->AddButton("ok-button", kMsgOk, okPressed, this, 1);
  buttons->AddButton("res3700", kMsgHelp, DUnxHelp::HelpButtonCb, this, 0);
  buttons->setDefaultButton(0);
  buttons->Arrange();
  setTitel(kMsgTitle);
  setWMStyle(0, 0, 0, 0);
  DUnxHelp::InstallHelpCallback(widget);
}

void DConnectionInfo::okPressed(Widget, void* self, void*) { static_cast<DConnectionInfo*>(self)->done = 1; }

// A null record leaves the labels as they are, which is empty after construction.
void DConnectionInfo::ciSetFields(const loginConnectionInfo_t* r) {
  if (!r) return;
  // Both buffers start as empty strings, so without an application state the fallbacks below
  // apply: the record's queryNode for the node and "root" for the owner.
  char node[DcgAppState::kNameBuffer] = "", owner[DcgAppState::kNameBuffer] = "";
  if (DcgAppState* state = soupAppState()) state->cgGetFromNodeOwner(node, owner);
  // The order is that of kRowTable: indexes 6 and 7 are the record's node and owner, 8 and 9 those
  // of the application state. A null serverName shows as an empty label, while a null or empty
  // owner shows as "root".
  const char* shown[kRows] = {
      orEmpty(r->serverName),     orEmpty(r->serverType),   orEmpty(r->levelText),
      orEmpty(r->backDeleteText), orEmpty(r->archDeleteText), orEmpty(r->dateText),
      orEmpty(r->nodeName),       orDefault(r->owner, kDefaultOwner),
      orDefault(node, orEmpty(r->queryNode)), orDefault(owner, kDefaultOwner),
  };
  for (int i = 0; i < kRows; i++)
    if (values[i]) values[i]->setLabel(shown[i]);
}

// The result is 0 as well when there is no application or the dialog cannot be made.
int DoConnectionInfo(const loginConnectionInfo_t* record) {
  MotifApplication* app = ciSoupApplication();
  if (!app) return 0;
  auto* d = new ("DoConnectionInfo", "DConnectionInfo", "dialog") DConnectionInfo(app, app);
  if (!d) return 0;
  d->done = 0;
  d->ciSetFields(record);
  d->setApplicationModal();
  d->manage();
  app->ProcessEventAndWaitFor(&d->done);
  d->unmanage();
  delete d;
  return 0;
}
