/*
 * Builds a window as a row of two columns, the picture on the left and the text lines with the
 * message line on the right, then adds the button, modality and title that aboutMode calls for.
 * The constructor reports no failure: window or msgLine stays null, and the methods that use them
 * test for that. In mode 1 ciDoAboutBox dispatches events until okPressed sets done and then
 * destroys the box. In any other mode the caller receives the box and owns it.
 */
#include "aboutdialog.h"

#include <Xm/Xm.h>

#include <cstdio>

#include "basewindow.h"
#include "motifapplication.h"
#include "motifdialogboxactionarea.h"
#include "motificon.h"
#include "motiflabel.h"
#include "motiflineform.h"
#include "soup.h"

namespace {

constexpr char kPositionKey[] = "InitialBox";
constexpr char kPicture[] = "pqwsplsh";
constexpr int kPictureMargin = 8;
constexpr int kAboutTitle = 15100;
constexpr int kOkText = 15122;

constexpr const char* kProductLines[] = {"VEXLON Quillmark", "Backup/Archive", "Version 3"};
// The notice in its three groups, one character of space between them.
constexpr const char* kNoticeGroups[][2] = {
    {"Licensed material of VEXLON.", nullptr},
    {"Copyright VEXLON 1990, 1997.", "All rights reserved."},
    {"Use, copying and disclosure are restricted", "by the licence agreement."},
};

// Stops at the first null line, so a group may hold fewer lines than count: the first notice
// group, passed with count 2, adds one label.
void addLines(MotifLineForm* column, const char* const* lines, int count) {
  for (int i = 0; i < count && lines[i]; i++) {
    auto* l = new ("DAboutDialog", "MotifLabel", "text line") MotifLabel(column, "aboutText", lines[i], 'L');
    if (l) *column += l;
  }
}

}  // namespace

DAboutDialog::DAboutDialog(zqBool_t aboutMode) {
  MotifApplication* app = ciSoupApplication();
  window = new ("DAboutDialog", "DBaseWindow", "window") DBaseWindow(app, app, "DBaseWindow");
  if (!window) return;
  MotifLineForm* work = window->getForm();
  MotifLineForm* row = nullptr;
  work->addRowForm(row, "picture and text");
  if (!row) return;

  MotifLineForm* pictureForm = nullptr;
  row->addColumnForm(pictureForm, "picture");
  if (pictureForm) {
    pictureForm->setMargin(kPictureMargin);
    if (auto* icon = new ("DAboutDialog", "MotifIcon", "picture") MotifIcon(pictureForm, "aboutPicture", kPicture, app))
      *pictureForm += icon;
    pictureForm->Arrange(-2);
  }

  MotifLineForm* column = nullptr;
  row->addColumnForm(column, "text");
  if (column) {
    column->addCharSpace(1);
    addLines(column, kProductLines, 3);
    for (const auto& group : kNoticeGroups) {
      column->addCharSpace(1);
      addLines(column, group, 2);
    }
    column->addSeparator('S');
    char version[80];
    // Gives "Version 3, Release 1, Level 0.8  (TORVALE)", which is shown only in mode 1; the
    // start-up box begins with blanks that ciChangeMsgLine replaces.
    std::snprintf(version, sizeof version, "Version %d, Release %d, Level %d.%d  (%s)", 3, 1, 0, 8, "TORVALE");
    msgLine = new ("DAboutDialog", "MotifLabel", "message line")
        MotifLabel(column, "aboutMessage", aboutMode == 1 ? version : "      ", 'L');
    if (msgLine) {
      msgLine->allowRecomputeSize(1);
      *column += msgLine;
    }
    column->Arrange(-2);
  }
  row->Arrange(-2);
  work->Arrange(-2);

  if (aboutMode == 1) {
    MotifDialogBoxActionArea* buttons = window->getActionArea();
    // The box itself travels as the client data, because the static okPressed has no other way to
    // reach done.
    buttons->AddButton("ok-button", kOkText, okPressed, this, 1);
    buttons->setDefaultButton(0);
    buttons->Arrange();
    window->setApplicationModal();
    window->setTitel(kAboutTitle);
  } else {
    window->setTitel("TAVO Startup");
  }
  window->setWMStyle(0, 0, 0, 0);
  window->manageAtPosition(kPositionKey);
}

void DAboutDialog::okPressed(Widget, void* clientData, void*) { static_cast<DAboutDialog*>(clientData)->done = 1; }

DAboutDialog* DAboutDialog::ciDoAboutBox(zqBool_t aboutMode) {
  auto* box = new ("DAboutDialog::ciDoAboutBox", "DAboutDialog", "box") DAboutDialog(aboutMode);
  if (!box || aboutMode != 1) return box;
  MotifApplication* app = ciSoupApplication();
  box->done = 0;
  // Without a window there is no OK button to set done and the wait would not end, so it is
  // skipped and the box is destroyed at once.
  if (box->window && app) app->ProcessEventAndWaitFor(&box->done);
  ciDestroyAboutDialog(box);
  return nullptr;
}

// The box's destructor is defaulted and does not free window, so a plain delete of the box would
// leave the window behind.
void DAboutDialog::ciDestroyAboutDialog(DAboutDialog* box) {
  if (!box) return;
  if (box->window) {
    box->window->unmanage();
    delete box->window;
  }
  delete box;
}

void DAboutDialog::ciChangeMsgLine(const char* text) {
  if (!msgLine) return;
  msgLine->setLabel(text);
  if (window && window->widget) XmUpdateDisplay(window->widget);
}
