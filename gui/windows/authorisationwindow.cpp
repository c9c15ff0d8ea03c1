// The access rules window.

#include "authorisationwindow.h"

#include "authorisationaccess.h"
#include "basecontroller.h"
#include "basedataserver.h"
#include "columnheader.h"
#include "drawoptions.h"
#include "guiutil.h"
#include "help.h"
#include "informcodes.h"
#include "layoutwindow.h"
#include "listdrawingenginebase.h"
#include "listdrawingengines.h"
#include "messagebox.h"
#include "motifapplication.h"
#include "motifborderlineform.h"
#include "motifbutton.h"
#include "motifcelllist.h"
#include "motifdialogboxactionarea.h"
#include "motifdrawingcontext.h"
#include "motificon.h"
#include "motiflabel.h"
#include "motiflabelform.h"
#include "motiflineform.h"
#include "motifradiobox.h"
#include "motiftext.h"
#include "motutil.h"
#include "range.h"
#include "rcmap.h"
#include "soup.h"

namespace {

// Runs a dialog that edits access rules held by a DcgAuthorisationAccess object. The constructor
// reads the rules, builds the cell list, the fields and the buttons, shows the window and then
// installs the draw and click callbacks. The static callbacks cast self back to the window and
// pass control to the handlers, which change the rule object first and then the list. Drawing,
// clicking, changing and deleting look a rule up by its row number, so list rows and rule entries
// must keep the same order and count. Close writes the rules before it ends the window, Cancel
// goes straight to informClosed.
enum : int {
  kMsgClose = 15830,
  kMsgCancel = 15831,
  kMsgLayout = 15832,
  kMsgNode = 15833,
  kMsgPath = 15834,
  kMsgUser = 15835,
  kMsgFileName = 15836,
  kMsgType = 15837,
  kMsgBackup = 15838,
  kMsgArchive = 15839,
  kMsgAdd = 15840,
  kMsgChange = 15841,
  kMsgDelete = 15842,
  kMsgTitle = 15843,
  kMsgLayoutFrame = 15844,
  kMsgLayoutTitle = 15845,
  kMsgHelp = 15820,
};

// What each column shows.
enum : int { kColUser = 0, kColNode = 1, kColType = 2, kColPath = 3, kColFileName = 4 };

// The order of these rows is the order in which the constructor adds the columns. Widths are in
// average characters: 14 at a character width of 8 makes a column 112 pixels wide. The first value
// is the item type by which columnText picks the rule's text, so it holds wherever the column ends
// up.
constexpr DcgColumnLayoutKey kColumnKeys[] = {
    {kColType, "AuthorisationWindow.ActionType.Width", 14, nullptr, 1},
    {kColNode, "AuthorisationWindow.Node.Width", 25, nullptr, 1},
    {kColUser, "AuthorisationWindow.User.Width", 12, nullptr, 1},
    {kColPath, "AuthorisationWindow.Path.Width", 25, nullptr, 1},
    {kColFileName, "AuthorisationWindow.Filename.Width", 16, nullptr, 1},
};
constexpr int kColumnCount = sizeof kColumnKeys / sizeof kColumnKeys[0];
// Matched to kColumnKeys by position: a column moved or added there has to be moved or added here
// too, or it gets another column's title.
constexpr int kColumnTitles[kColumnCount] = {kMsgType, kMsgNode, kMsgUser, kMsgPath, kMsgFileName};

constexpr char kWindowKey[] = "AuthorisationAccess";
constexpr int kFieldRoom = 499;  // what a field gives: at most 498 characters
constexpr int kPictureMargin = 4;
constexpr int kTextPad = 2;
constexpr int kListHeight = 200;
constexpr int kListScreenShare = 80;  // per cent of the screen's width at most

// A result of 0 stands for an unknown screen, which listWidth takes as no limit.
int widthOfScreen(MotifApplication* app) { return app && app->screen ? WidthOfScreen(app->screen) : 0; }

DcgBaseDataServer* storeOf(MotifApplication* app) {
  return app ? static_cast<DcgBaseDataServer*>(app->getBaseDataServer()) : nullptr;
}

// For the text columns the result points into the entry's own string, so it must be used before
// the entry is changed or deleted. A type other than kArchive is displayed as backup.
const char* columnText(const DcgAuthorisationAccessEntry* e, int kind) {
  switch (kind) {
    case kColUser: return e->user.c_str();
    case kColNode: return e->node.c_str();
    case kColType: return DGuiUtil::ciGetNLSMessage(e->type == DcgAuthorisationAccessEntry::kArchive ? kMsgArchive
                                                                                                    : kMsgBackup);
    case kColPath: return e->path.c_str();
    case kColFileName: return e->fileName.c_str();
    default: return "";
  }
}

// Lets a control be created, attached and kept in one expression. Null goes through unattached, so
// a control that could not be created leaves a null member, which is why later code tests the
// fields, the list and the type box before using them.
template <typename T>
T* add(MotifLineForm* form, T* c) {
  if (c) *form += c;
  return c;
}

}  // namespace

// The application object serves as both parent and application. The owner is stored after
// construction, so code run by the constructor still finds that member null.
DAuthorisationAccessWindow* DAuthorisationAccessWindow::ciCreateAuthorisationAccessWindow(MotifComponent* owner,
                                                                                         MotifComponent*) {
  MotifApplication* app = ciSoupApplication();
  if (!app) return nullptr;
  auto* w = new ("ciCreateAuthorisationAccessWindow", "DAuthorisationAccessWindow", "window")
      DAuthorisationAccessWindow(app, app);
  if (w) w->owner = owner;
  return w;
}

void DAuthorisationAccessWindow::ciDeleteAuthorisationAccessWindow(DAuthorisationAccessWindow* window) {
  delete window;
}

DAuthorisationAccessWindow::DAuthorisationAccessWindow(MotifComponent* parent, MotifApplication* application)
    : DBaseWindow(parent, application, "res2300"), app(application) {
  // The fallback of 1 keeps the column widths above 0 when no usable average is reported. Rules
  // and columns are made before the controls because listWidth needs the columns to size the list.
  charWidth = app && app->getAverageCharWidth() > 0 ? app->getAverageCharWidth() : 1;
  access = new ("DAuthorisationAccessWindow", "DcgAuthorisationAccess", "rules") DcgAuthorisationAccess;
  // The result is kept instead of shown here, as there is no window yet to put a message over. A
  // failed allocation takes the same route with RC_NO_MEMORY.
  readResult = access ? access->cgReadEntries() : RC_NO_MEMORY;
  columns = new ("DAuthorisationAccessWindow", "DcgColumnHeaderList", "columns") DcgColumnHeaderList;
  if (columns) {
    for (int i = 0; i < kColumnCount; ++i) {
      auto* item = new ("DAuthorisationAccessWindow", "DcgColHeadItem", "column")
          DcgColHeadItem(DGuiUtil::ciGetNLSMessage(kColumnTitles[i]),
                         static_cast<unsigned>(kColumnKeys[i].defaultWidth * charWidth), SORT_ARROW_DOWN,
                         kColumnKeys[i].itemType, 1);
      // A nonzero result means that the list did not take the column, so it is still owned here
      // and has to be freed.
      if (item && columns->cgAddColumn(item) != 0) delete item;
    }
    // Needs the default columns in place, since it adjusts the list it is given. The destructor
    // calls the counterpart with the same keys and character width.
    cgRestoreColumnLayout(storeOf(app), columns, kColumnKeys, kColumnCount, charWidth);
  }

  MotifDialogBoxActionArea* buttons = getActionArea();
  buttons->AddButton("res1032", kMsgClose, close_cb, this, 0);
  buttons->AddButton("res1033", kMsgCancel, cancel_cb, this, 1);
  buttons->AddButton("res2300", kMsgHelp, DUnxHelp::HelpButtonCb, this, 0);
  buttons->setDefaultButton(0);
  buttons->Arrange();

  // The forms are nested, and the inner ones are arranged before those that hold them: the picture
  // and the rule rows, then the right column, then body, then work.
  MotifLineForm* work = getForm();
  MotifLineForm* body = nullptr;
  work->addRowForm(body, "body");
  if (body) {
    MotifLineForm* picture = nullptr;
    body->addColumnForm(picture, "picture");
    if (picture) {
      picture->setMargin(kPictureMargin);
      add(picture, new ("DAuthorisationAccessWindow", "MotifIcon", "alist") MotifIcon(picture, "alist", "alist", app));
      picture->addSpace(1);
      picture->Arrange(-2);
    }
    MotifLineForm* right = nullptr;
    body->addColumnForm(right, "rules");
    if (right) {
      add(right, new ("DAuthorisationAccessWindow", "MotifLabelForm", "heading")
                     MotifLabelForm(right, "heading", kMsgTitle, 'L'));
      right->addSeparator('S');
      rows = add(right, new ("DAuthorisationAccessWindow", "MotifCellList", "rows")
                            MotifCellList(right, "res2301", app, listWidth(), kListHeight));
      if (rows) rows->setBorder(1);
      MotifLineForm* layoutRow = nullptr;
      right->addRowForm(layoutRow, "layout");
      if (layoutRow) {
        add(layoutRow, new ("DAuthorisationAccessWindow", "MotifPushButton", "layout")
                           MotifPushButton(layoutRow, "res2310", kMsgLayout, layout_cb, this));
        layoutRow->addSpace(1);
        layoutRow->Arrange(-2);
      }
      // The edit area: captions beside their fields, the type, the buttons.
      struct Field {
        const char* name;
        int caption;
        MotifTextLine** line;
      };
      // The table carries the address of the member that receives each text line. Where a row form
      // cannot be made the member stays null, and reading or filling that field is skipped.
      const Field fields[] = {{"res2302", kMsgNode, &nodeField},
                              {"res2303", kMsgUser, &userField},
                              {"res2304", kMsgPath, &pathField},
                              {"res2305", kMsgFileName, &fileField}};
      for (const Field& f : fields) {
        MotifLineForm* row = nullptr;
        right->addRowForm(row, f.name);
        if (!row) continue;
        add(row, new ("DAuthorisationAccessWindow", "MotifLabel", f.name) MotifLabel(row, f.name, f.caption, 'R'));
        *f.line = add(row, new ("DAuthorisationAccessWindow", "MotifTextLine", f.name)
                               MotifTextLine(row, f.name, nullptr, nullptr));
        row->Arrange(0);
      }
      MotifLineForm* inner = nullptr;
      auto* typeGroup = add(right, new ("DAuthorisationAccessWindow", "MotifBorderLineForm", "type")
                                       MotifBorderLineForm(right, "type", 'C', kMsgType, inner));
      if (typeGroup && inner) {
        // The order of the two buttons carries meaning: index 0 is backup and index 1 is archive,
        // in loadValuesFromSelected as well as in entryFromFields.
        typeBox = add(inner, new ("DAuthorisationAccessWindow", "MotifRadioBox", "type")
                                 MotifRadioBox(inner, "res2306", nullptr, nullptr, 'R'));
        if (typeBox) {
          typeBox->addRadioButton("res2306", kMsgBackup);
          typeBox->addRadioButton("res2306", kMsgArchive);
          typeBox->setActiveButton(0);
        }
        typeGroup->Arrange(-2);
      }
      MotifLineForm* actions = nullptr;
      right->addRowForm(actions, "actions");
      if (actions) {
        add(actions, new ("DAuthorisationAccessWindow", "MotifPushButton", "add")
                         MotifPushButton(actions, "res2307", kMsgAdd, add_cb, this));
        add(actions, new ("DAuthorisationAccessWindow", "MotifPushButton", "change")
                         MotifPushButton(actions, "res2308", kMsgChange, change_cb, this));
        add(actions, new ("DAuthorisationAccessWindow", "MotifPushButton", "delete")
                         MotifPushButton(actions, "res2309", kMsgDelete, delete_cb, this));
        actions->Arrange(-1);
      }
      right->Arrange(rows);
    }
    body->Arrange(-2);
  }
  work->Arrange(-2);

  DUnxHelp::InstallHelpCallback(widget);
  loadSelectionList();
  setTitel(kMsgTitle);
  setWMStyle(1, 0, 0, 0);
  manageAt(kWindowKey);

  if (rows) {
    // The rows were loaded before a draw function was set, so they are refreshed once more after
    // the callbacks are in place.
    rows->setCellWidth(columns ? static_cast<int>(columns->cgGetVisibleWidth()) : 0);
    rows->setDrawFunction(draw_cell_cb, this);
    rows->setColumnDrawFunction(draw_column_header_cb, this);
    rows->setClickFunction(click_cell_cb, this);
    rows->Refresh();
    rows->RefreshColumn();
  }
  // The layout window works on the same column list as this window and reports back through
  // refresh_cb, so the list has to outlive it.
  layout = new ("DAuthorisationAccessWindow", "DLayoutWindow", "layout")
      DLayoutWindow(this, app, columns, kMsgLayoutTitle, kMsgLayoutFrame, 0, refresh_cb, this, "res3400", "res3401");

  // What could not be read is said once the window shows what was.
  if (readResult != 0) showFailure(readResult);
}

DAuthorisationAccessWindow::~DAuthorisationAccessWindow() {
  // The list outlives this part of the window: it must not draw through it.
  if (rows) {
    rows->setDrawFunction(nullptr, nullptr);
    rows->setColumnDrawFunction(nullptr, nullptr);
    rows->setClickFunction(nullptr, nullptr);
  }
  // Has to come before the columns are deleted. As it stands in the destructor, the column layout
  // is stored after Cancel as well as after Close.
  if (columns) cgStoreColumnLayout(storeOf(app), columns, kColumnKeys, kColumnCount, charWidth);
  // Goes before the columns, to which it was given a pointer.
  delete layout;
  delete access;
  delete columns;
}

// Wide enough for every column, as far as the screen allows.
int DAuthorisationAccessWindow::listWidth() const {
  // With the default widths the columns add up to 92 characters, or 736 pixels at 8 per character.
  // A screen of 800 pixels allows 640, so 640 is returned; one of 1280 allows 1024, so the list
  // gets its 736. An unknown screen gives 0 for the limit, and the wanted width stands.
  int want = columns ? static_cast<int>(columns->cgGetVisibleWidth()) : 0;
  int most = widthOfScreen(app) * kListScreenShare / 100;
  return most > 0 && want > most ? most : want;
}

void DAuthorisationAccessWindow::showFailure(int rc) {
  // The return code is first mapped to a message number, which the alert box takes as an unsigned
  // short.
  msgAlertBoxNLS(static_cast<unsigned short>(DpsRCMap::ciMap(rc)), MSG_STYLE_WARNING, nullptr);
}

// ---------------------------------------------------------------------------
// The list

void DAuthorisationAccessWindow::loadSelectionList() {
  // Rebuilds the list from nothing, so that row i again stands for entry i after entries were
  // added or a write has stopped halfway.
  if (!rows || !access) return;
  rows->removeAllCellEntries();
  rows->startAdding();
  for (int i = 0; i < access->cgGetEntryCount(); ++i) rows->addCellEntry(access->cgGetEntry(i), nullptr, i);
  rows->endAdding();
  rows->Refresh();
}

int DAuthorisationAccessWindow::highlightedRow() const {
  void* data = nullptr;
  return rows ? rows->getFirstHighlight(&data) : -1;
}

void DAuthorisationAccessWindow::loadValuesFromSelected(int index) {
  // Without an entry at this index the fields keep what the user typed.
  const DcgAuthorisationAccessEntry* e = access ? access->cgGetEntry(index) : nullptr;
  if (!e) return;
  if (typeBox) typeBox->setActiveButton(e->type == DcgAuthorisationAccessEntry::kArchive ? 1 : 0);
  if (nodeField) nodeField->setText(e->node.c_str());
  if (userField) userField->setText(e->user.c_str());
  if (pathField) pathField->setText(e->path.c_str());
  if (fileField) fileField->setText(e->fileName.c_str());
}

void DAuthorisationAccessWindow::refreshAll() {
  if (!rows) return;
  // The visible columns may have changed in number or width, so the new cell width must be set
  // before the repaint.
  rows->setCellWidth(columns ? static_cast<int>(columns->cgGetVisibleWidth()) : 0);
  rows->Refresh();
  rows->RefreshColumn();
}

void DAuthorisationAccessWindow::ClickCell(void*, int index, int kind) {
  // Keeps at most one row highlighted. With row 2 highlighted, a click on row 5 clears and redraws
  // row 2, highlights row 5 and loads its rule into the fields. A click on the row already
  // highlighted does nothing, so text being edited is not overwritten.
  if (kind != 1 || !rows) return;
  int before = highlightedRow();
  if (before >= 0 && before != index) {
    rows->setHighlight(before, 0);
    rows->refreshCell(before);
  }
  if (before != index) {
    rows->setHighlight(index, 1);
    rows->refreshCell(index);
    loadValuesFromSelected(index);
  }
}

void DAuthorisationAccessWindow::DrawCell(void*, Range* area, int index) {
  const DcgAuthorisationAccessEntry* e = access ? access->cgGetEntry(index) : nullptr;
  MotifDrawingContext* c = rows ? rows->drawingContext : nullptr;
  if (!e || !area || !c) return;
  const zqBool_t highlighted = rows->getHighlight(index) ? 1 : 0;
  // The background is painted over the whole row first, so that hidden columns and the space
  // behind the last column do not keep old pixels.
  DListDrawingEngineBase::FillRect(
      area, static_cast<unsigned>(DListDrawingEngineBase::backgroundPixel(c, highlighted)), c);
  if (!columns) return;
  DListDrawingEngineBase::useText(c, DListDrawingEngineBase::textPixel(c, highlighted));
  const int ascent = c->font ? c->font->ascent : 0, descent = c->font ? c->font->descent : 0;
  int x = area->x;
  // The position of the iterator is part of the shared column list. It is set to the start before
  // the walk, and again after it for the next user.
  columns->cgPrimeIterator();
  while (DcgColHeadItem* col = columns->cgGetNextColumn()) {
    // A hidden column is skipped without moving x, so the next visible one closes the gap. With
    // widths of 112 and 200 the second column begins 112 pixels from the row's left edge and its
    // text 2 pixels further on.
    if (!col->visible) continue;
    Range clip;
    clip.setXYWH(x, area->y, static_cast<int>(col->width), area->height);
    const char* text = columnText(e, col->itemType);
    if (text && *text) {
      // Confines the text to its column; a long path would otherwise run into the next one.
      DListDrawingEngineBase::ciSetClipRectangle(c, &clip);
      MotUtilDrawString(c, x + kTextPad, DRowGeometry(*area, 0).baseline(ascent, descent), const_cast<char*>(text));
    }
    x += static_cast<int>(col->width);
  }
  columns->cgPrimeIterator();
  // Takes back the last column's clip, as the drawing context belongs to the list and is used
  // again for other rows and the header.
  DListDrawingEngineBase::ciSetClipRectangle(c);
}

void DAuthorisationAccessWindow::DrawColumnHeader(Range* area) {
  if (area && rows) ciDrawColumnHeaderContents(nullptr, *area, 0, rows->drawingContext, columns);
}

// ---------------------------------------------------------------------------
// Buttons

DcgAuthorisationAccessEntry* DAuthorisationAccessWindow::entryFromFields() {
  // Builds a new entry and gives it to the caller, which passes it straight on to the rule object.
  auto* e = new ("DAuthorisationAccessWindow", "DcgAuthorisationAccessEntry", "entry") DcgAuthorisationAccessEntry;
  if (!e) return nullptr;
  char text[kFieldRoom];
  // The four reads share one buffer, so each text must be consumed by its setter before the next
  // read overwrites it. A field that was not created reads as an empty text.
  auto read = [&text](MotifTextLine* line) -> const char* {
    text[0] = '\0';
    if (line) line->getText(text, sizeof text);
    return text;
  };
  e->cgSetNode(read(nodeField));
  e->cgSetUser(read(userField));
  e->cgSetPath(read(pathField));
  e->cgSetFileName(read(fileField));
  // Stays -1 when there is no type box or no button is pressed, and that counts as backup. With
  // the second button pressed the loop ends with 1, which gives kArchive.
  int type = -1;
  if (typeBox)
    for (int i = 0; i < typeBox->buttonCount; ++i)
      if (typeBox->buttons[i] && typeBox->buttons[i]->getState()) type = i;
  e->type = type == 1 ? DcgAuthorisationAccessEntry::kArchive : DcgAuthorisationAccessEntry::kBackup;
  return e;
}

void DAuthorisationAccessWindow::handleAddButton() {
  if (!access) return;
  access->cgAddEntry(entryFromFields(), 1);
  // A full reload instead of one appended row: the rows then match the entries wherever the rule
  // object has put the new one.
  loadSelectionList();
}

void DAuthorisationAccessWindow::handleChangeButton() {
  int row = highlightedRow();
  if (row < 0 || !access || row >= access->cgGetEntryCount()) return;
  // The list takes the entry, also when the server refuses the new rule.
  access->cgChangeEntry(row, entryFromFields());
  if (rows) {
    // The row holds a pointer to its entry, which the change may have replaced, so it is fetched
    // again by index.
    rows->changeData(row, access->cgGetEntry(row));
    rows->refreshCell(row);
  }
}

void DAuthorisationAccessWindow::handleDeleteButton() {
  int row = highlightedRow();
  if (row < 0 || !access || !rows) return;
  // Rule object and list drop the same index, so the rows behind it move up together: after row 1
  // goes, the former row 2 is row 1 in both.
  access->cgDeleteEntry(row);
  rows->removeCellEntry(row);
  rows->Refresh();
}

void DAuthorisationAccessWindow::handleCloseButton() {
  if (access) {
    // Returning early on a failure keeps the window open, since only informClosed hides it and
    // tells the controller.
    int rc = access->cgWriteEntries();
    if (rc != 0) {
      // The rules not sent stay in the list and the queue: the next Close
      // sends them, Cancel drops them.
      showFailure(rc);
      loadSelectionList();
      return;
    }
  }
  informClosed();
}

void DAuthorisationAccessWindow::handleCancelButton() { informClosed(); }

void DAuthorisationAccessWindow::informClosed() {
  // The controller deletes the window in answer to this inform, so sending it must stay the last
  // step and callers must not touch a member afterwards. Without a controller the window is merely
  // hidden.
  ciHideWindow();
  if (controller) controller->cgListenToInforms(INF_ACCESS_RULES_CLOSE, this);
}

// The toolkit calls plain functions, so the window travels as the data pointer registered with
// each button. It must be passed as exactly this class, because the cast from void* checks
// nothing.
void DAuthorisationAccessWindow::close_cb(Widget, void* self, void*) {
  static_cast<DAuthorisationAccessWindow*>(self)->handleCloseButton();
}
void DAuthorisationAccessWindow::cancel_cb(Widget, void* self, void*) {
  static_cast<DAuthorisationAccessWindow*>(self)->handleCancelButton();
}
void DAuthorisationAccessWindow::add_cb(Widget, void* self, void*) {
  static_cast<DAuthorisationAccessWindow*>(self)->handleAddButton();
}
void DAuthorisationAccessWindow::change_cb(Widget, void* self, void*) {
  static_cast<DAuthorisationAccessWindow*>(self)->handleChangeButton();
}
void DAuthorisationAccessWindow::delete_cb(Widget, void* self, void*) {
  static_cast<DAuthorisationAccessWindow*>(self)->handleDeleteButton();
}
void DAuthorisationAccessWindow::layout_cb(Widget, void* self, void*) {
  auto* w = static_cast<DAuthorisationAccessWindow*>(self);
  if (w->layout) w->layout->Popup();
}
void DAuthorisationAccessWindow::draw_cell_cb(void* self, void* rowData, Range* area, int index) {
  static_cast<DAuthorisationAccessWindow*>(self)->DrawCell(rowData, area, index);
}
void DAuthorisationAccessWindow::draw_column_header_cb(void* self, void*, Range* area, int) {
  static_cast<DAuthorisationAccessWindow*>(self)->DrawColumnHeader(area);
}
void DAuthorisationAccessWindow::click_cell_cb(void* self, void* rowData, int index, int kind) {
  static_cast<DAuthorisationAccessWindow*>(self)->ClickCell(rowData, index, kind);
}
void DAuthorisationAccessWindow::refresh_cb(void* self) { static_cast<DAuthorisationAccessWindow*>(self)->refreshAll(); }
