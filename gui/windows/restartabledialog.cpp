/*
 * Offers restart choices in a modal dialog and reports which row was picked and whether to restart
 * or delete it. ciDoRestartable drives it: it builds the dialog, fills the list, waits in
 * ciRunModal, and reads the highlighted row before it deletes the dialog. A click changes the
 * highlight first and then calls the modified callback, which leads to SetButtonSensitivity and
 * its count of selected rows. The rows are drawn from the caller's records, so these must stay
 * valid until the dialog is gone.
 */
#include "restartabledialog.h"

#include <algorithm>
#include <cstring>

#include "date.h"
#include "formadd.h"
#include "help.h"
#include "linkedlist.h"
#include "listdrawingenginebase.h"
#include "motifapplication.h"
#include "motifbutton.h"
#include "motifdialogboxactionarea.h"
#include "motifdrawingcontext.h"
#include "motificon.h"
#include "motiflabelform.h"
#include "motifmessage.h"
#include "motifmultilinelabel.h"
#include "motutil.h"
#include "range.h"
#include "restorecontroller.h"
#include "soup.h"

namespace {

constexpr int kMsgQuestion = 15040, kMsgExplain = 15041, kMsgCancel = 15042, kMsgRestart = 15043, kMsgTitle = 15044,
              kMsgDelete = 15045, kMsgSourceColumn = 15046, kMsgOwnerColumn = 15047, kMsgDateColumn = 15048,
              kMsgHelp = 15820;
constexpr char kName[] = "res21600";
constexpr int kExplainChars = 50;  // where the explanation is wrapped
constexpr int kDateColumnChars = 25;
constexpr int kListWidthChars = 70;

// The share of the screen's width that holds chars average characters,
// as the multi-line label measures its lines.
int percentForChars(MotifApplication* app, int chars) {
  int screenWidth = app && app->screen ? WidthOfScreen(app->screen) : 0;
  if (screenWidth < 1) return 100;
  // Rounds up, so a fraction of a percent does not shorten the line. With 50 characters of 7
  // pixels on a 1280 pixel screen, 35000 + 1279 divided by 1280 gives 28 percent, where plain
  // division gives 27.
  long long pixels = static_cast<long long>(chars) * app->getAverageCharWidth() * 100;
  return static_cast<int>(std::min<long long>(100, (pixels + screenWidth - 1) / screenWidth));
}

// Upper bound for one character's width, taken from the font's max_bounds, used to size the owner
// and source columns. Without a font it falls back to the average width, and without an
// application to 1 pixel.
int widestChar(MotifApplication* app) {
  if (app && app->defaultFont && app->defaultFont->max_bounds.width > 0) return app->defaultFont->max_bounds.width;
  return app ? app->getAverageCharWidth() : 1;
}

size_t textChars(const char* s) { return s ? std::strlen(s) : 0; }

}  // namespace

// ---------------------------------------------------------------------------
// The list box.

int DRestartableListBox::selectedCount() {
  int n = 0;
  for (int i = getFirstHighlight(nullptr); i >= 0; i = getNextHighlight(i, nullptr)) n++;
  return n;
}

void DRestartableListBox::ClickCell(void*, int index, int) {
  if (index < 0 || index >= getNumberOfCells()) return;
  // Taken before the loop, which clears the clicked row's highlight too. With row 2 selected, a
  // click on row 5 clears 2 and selects 5; a second click on 5 finds it selected, clears it and
  // leaves nothing highlighted.
  const bool wasSelected = getHighlight(index) != 0;
  setDoMotionScroll(0);
  for (int i = getFirstHighlight(nullptr); i >= 0; i = getNextHighlight(i, nullptr)) {
    setHighlight(i, 0);
    refreshCell(i);
  }
  if (!wasSelected) {
    setHighlight(index, 1);
    refreshCell(index);
  }
  if (modified) modified(modifiedData, wasSelected ? LISTBOX_UNSELECTED : LISTBOX_SELECTED);
}

void DRestartableListBox::DrawCellContents(void* data, Range* cell, DDrawOptions options, MotifDrawingContext* c,
                                           DcgColumnHeaderList* list) {
  if (!cell || !c) return;
  // The background is filled before the item is checked, so a cell without data or columns is
  // still cleared.
  DListDrawingEngineBase::FillRect(
      cell, static_cast<unsigned>(DListDrawingEngineBase::backgroundPixel(c, options.highlighted)), c);
  auto* item = static_cast<const RestartChoiceItem*>(data);
  if (!item || !list) return;
  DListDrawingEngineBase::useText(c, DListDrawingEngineBase::textPixel(c, options.highlighted));
  int ascent = c->font ? c->font->ascent : 0, descent = c->font ? c->font->descent : 0;
  int baseline = DRowGeometry(*cell, 0).baseline(ascent, descent);
  int x = cell->x;
  char date[DATE_TIME_TEXT_SIZE];
  list->cgPrimeIterator();
  for (DcgColHeadItem* col = list->cgGetNextColumn(); col; col = list->cgGetNextColumn()) {
    if (!col->visible) continue;
    const char* text = nullptr;
    switch (col->itemType) {
      case kColDate: text = dateNfDateToString(&item->date, date); break;
      case kColOwner: text = item->owner; break;
      case kColSource: text = item->source; break;
      default: break;
    }
    // A missing or empty text skips only the drawing; x still moves on by the column's width
    // below, so later columns keep their place. The clip range cuts a text that is too long at its
    // own column's edge.
    if (text && *text) {
      Range clip;
      clip.setXYWH(x, cell->y, static_cast<int>(col->width), cell->height);
      DListDrawingEngineBase::ciSetClipRectangle(c, &clip);
      MotUtilDrawString(c, x, baseline, text);
    }
    x += static_cast<int>(col->width);
  }
  // Ends the per-column clipping, so the last column's range does not limit what is drawn next
  // with this context.
  DListDrawingEngineBase::ciSetClipRectangle(c);
}

// ---------------------------------------------------------------------------
// The dialog.

DRestartableDialog::DRestartableDialog(MotifComponent* parent, MotifApplication* application)
    : DDialog(parent, application, kName) {
  // Two column forms: the picture, then the texts with the list under them. If the second form is
  // not made, listBox stays null, which the later methods check for.
  MotifLineForm* work = getForm();
  work->setBorderAndMargin(0, 5);
  MotifLineForm* pictureForm = nullptr;
  work->addColumnForm(pictureForm, "picture");
  if (pictureForm) {
    pictureForm->setMargin(4);
    ciAddTo(pictureForm,
            new ("DRestartableDialog", "MotifIcon", "picture") MotifIcon(pictureForm, "picture", "rrest", application));
    pictureForm->addSpace(1);
    pictureForm->Arrange(-2);
  }
  MotifLineForm* column = nullptr;
  work->addColumnForm(column, "DRestartableDialog");
  if (column) {
    ciAddTo(column, new ("DRestartableDialog", "MotifLabelForm", "question")
                        MotifLabelForm(column, kName, kMsgQuestion, 'L'));
    column->addCharSpace(0.5f);
    ciAddTo(column, new ("DRestartableDialog", "MotifMultiLineLabel", "explain") MotifMultiLineLabel(
                        column, kName, MotifMessage(kMsgExplain), application, percentForChars(application, kExplainChars)));
    column->addCharSpace(1);
    int charWidth = application ? application->getAverageCharWidth() : 8;
    listBox = ciAddTo(column, new ("DRestartableDialog", "DRestartableListBox", "list") DRestartableListBox(
                                  column, kName, application, kListWidthChars * charWidth, 0));
    column->Arrange(-2);
  }
  work->Arrange(-2);

  MotifDialogBoxActionArea* buttons = getActionArea();
  deleteButton = buttons->AddButton("res21602", kMsgDelete, delete_cb, this, 0);
  restartButton = buttons->AddButton("res21601", kMsgRestart, restart_cb, this, 0);
  buttons->AddButton("res1033", kMsgCancel, cancel_cb, this, 1);
  buttons->AddButton(kName, kMsgHelp, DUnxHelp::HelpButtonCb, this, 0);
  buttons->Arrange();
  setTitel(kMsgTitle);
  setWMStyle(0, 0, 0, 0);
  DUnxHelp::InstallHelpCallback(widget);
}

// Goes through choices twice: once to measure the longest owner and source, since the headers need
// their widths when they are made, and once to add the rows. A null choices gives the headers and
// no rows.
void DRestartableDialog::ciInitializeListboxes(LinkedList_t* choices) {
  if (!listBox) return;
  listBox->ciInitialize(nullptr);
  size_t owner = kMinColumnChars, source = kMinColumnChars;
  for (llNode_t* n = choices ? choices->getNextItem(choices, nullptr) : nullptr; n; n = choices->getNextItem(choices, n)) {
    auto* item = static_cast<const RestartChoiceItem*>(choices->getData(choices, n));
    if (!item) continue;
    owner = std::max(owner, textChars(item->owner));
    source = std::max(source, textChars(item->source));
  }
  MotifApplication* app = ciSoupApplication();
  const unsigned average = static_cast<unsigned>(app ? app->getAverageCharWidth() : 8);
  const unsigned widest = static_cast<unsigned>(widestChar(app));
  struct Column {
    int title;
    unsigned width;
    cgColItemType_t kind;
  };
  // The date column has a fixed 25 average characters; the other two use the measured count times
  // the widest character. With an average of 7 and a widest of 12, the date gets 175 pixels, a 14
  // character owner 168, and a 4 character owner is raised to the minimum of 10 and gets 120.
  const Column columns[] = {
      {kMsgDateColumn, kDateColumnChars * average, DRestartableListBox::kColDate},
      {kMsgOwnerColumn, static_cast<unsigned>(owner) * widest, DRestartableListBox::kColOwner},
      {kMsgSourceColumn, static_cast<unsigned>(source) * widest, DRestartableListBox::kColSource},
  };
  for (const Column& col : columns)
    listBox->ciAddColHeader(new ("ciInitializeListboxes", "DcgColHeadItem", "column")
                                DcgColHeadItem(MotifMessage(col.title), col.width, SORT_ARROW_DOWN, col.kind, 1));
  listBox->ciForceSizeRecalc();
  listBox->ciSetModifiedCallback(fileview_modified_cb, this);
  for (llNode_t* n = choices ? choices->getNextItem(choices, nullptr) : nullptr; n; n = choices->getNextItem(choices, n))
    listBox->ciAddItemToEnd(choices->getData(choices, n), bFalse);
  SetButtonSensitivity();
}

void DRestartableDialog::SetButtonSensitivity() {
  const bool one = listBox && listBox->selectedCount() == 1;
  for (MotifButton* b : {restartButton, deleteButton})
    if (b) one ? b->sensitive() : b->insensitive();
}

void DRestartableDialog::FileViewModified(DListBox_ModifiedItem kind) {
  if (kind == LISTBOX_SELECTED || kind == LISTBOX_UNSELECTED) SetButtonSensitivity();
}

void DRestartableDialog::fileview_modified_cb(void* dialog, DListBox_ModifiedItem kind) {
  static_cast<DRestartableDialog*>(dialog)->FileViewModified(kind);
}

// The button callbacks only record the choice. The dialog must survive them, as ciDoRestartable
// still reads the highlight after the loop ends.
void DRestartableDialog::cancel_cb(Widget, void* self, void*) { static_cast<DRestartableDialog*>(self)->result = kCancel; }
void DRestartableDialog::restart_cb(Widget, void* self, void*) {
  static_cast<DRestartableDialog*>(self)->result = kRestart;
}
void DRestartableDialog::delete_cb(Widget, void* self, void*) { static_cast<DRestartableDialog*>(self)->result = kDelete; }

int DRestartableDialog::ciDoRestartable(MotifComponent*, MotifComponent*, LinkedList_t* choices, unsigned int* index) {
  MotifApplication* app = ciSoupApplication();
  if (!app) return RC_ABORT_BY_USER;
  auto* d = new ("ciDoRestartable", "DRestartableDialog", "dialog") DRestartableDialog(app, app);
  if (!d) return RC_ABORT_BY_USER;
  d->ciInitializeListboxes(choices);
  d->setApplicationModal();
  d->manage();
  int pressed = ciRunModal(app, d, &d->result);
  // Starts as the cancel reply and changes only when a row with data is highlighted, so Restart
  // without a row also ends as a cancel. Restart on a record whose index is 3 returns 0 with 3 in
  // *index; Delete on it returns 923.
  int rc = RC_ABORT_BY_USER;
  if ((pressed == kRestart || pressed == kDelete) && d->listBox) {
    void* data = nullptr;
    if (d->listBox->getFirstHighlight(&data) >= 0 && data) {
      if (index) *index = static_cast<const RestartChoiceItem*>(data)->index;
      rc = pressed == kRestart ? 0 : int{kRcDelete};
    }
  }
  delete d;
  return rc;
}
