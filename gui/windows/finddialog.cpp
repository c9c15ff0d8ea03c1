// The find dialog.

#include "finddialog.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "arrayview.h"
#include "basedataserver.h"
#include "cursor.h"
#include "filesystemtree.h"
#include "filterengine.h"
#include "findresults.h"
#include "guiutil.h"
#include "help.h"
#include "identity.h"
#include "informcodes.h"
#include "int64.h"
#include "messagebox.h"
#include "motifapplication.h"
#include "motifborderlineform.h"
#include "motifbutton.h"
#include "motifdialogboxactionarea.h"
#include "motificon.h"
#include "motiflabel.h"
#include "motiflabelform.h"
#include "motiflineform.h"
#include "motifoptionmenu.h"
#include "motiftext.h"
#include "nls.h"
#include "rcmap.h"
#include "setdatedialog.h"
#include "soup.h"
#include "statusbar.h"

namespace {

// Lets the user enter criteria for name, size, dates, owner, group and type, and applies them in
// one of two ways. Filter writes them into the caller's filterEngine and reloads or filters the
// tree itself; Search writes them into a separate searchEngine, runs it under a progress window
// and opens a results window. Both paths first resolve the start directory with ciGetStartNode and
// then copy the fields with ciPutSettings. While a search runs, its activity callback handles
// pending events, so buttons can fire in the middle of it; busy and the two file-wide flags keep
// such calls from nesting.
enum : int {
  kMsgModified = 15680,
  kMsgAccessed = 15681,
  kMsgRetrieveDate = 15682,
  kMsgBackupDate = 15683,
  kMsgSearch = 15684,
  kMsgFilter = 15685,
  kMsgCancel = 15686,
  kMsgStartDir = 15688,
  kMsgName = 15689,
  kMsgSize = 15690,
  kMsgOwner = 15691,
  kMsgGroup = 15692,
  kMsgType = 15693,
  kMsgAnyDate = 15703,
  kMsgSetDate = 15704,
  kMsgStop = 15712,
  kMsgProgressTitle = 15713,
  kMsgProgressDir = 15714,
  kMsgProgressExamined = 15715,
  kMsgProgressMatched = 15716,
  kMsgNoStartDir = 15717,
  kMsgFilterSelected = 15719,
  kMsgNothingFound = 15721,
  kMsgOnDay = 15731,
  kMsgBefore = 15732,
  kMsgAfter = 15733,
  kMsgBetween = 15734,
  kMsgHelp = 15820,
};

// The largest unsigned 64-bit number, 20 digits long; SizeAdjustCb uses both its value and its
// length.
constexpr char kLargestSize[] = "18446744073709551615";
// First text of the progress labels, which gives them a width when the window is arranged, before
// any path is known.
constexpr char kBlanks[] = "                               ";  // 31
constexpr int kSizeColumns = 10, kPictureMargin = 4;
// The progress labels are drawn at most this often: a search of a large
// tree spends its time walking, not redrawing. Stop is seen within it.
constexpr long long kProgressIntervalMs = 100;

// One search and one date dialog at a time, whichever dialog asks.
bool searchRunning = false;
bool dateDialogOpen = false;

// The function behind the Set Date buttons, shared by all find dialogs. ciSetDateDialog replaces
// it, and a null argument there brings back the standard one.
DFindDateDialog dateDialog = DSetDateDialog::ciDoSetDateDialog;

// The message number serves both as the heading in the dialog and as the window title. Operations
// not listed get the backup text.
int titleOf(int operation) {
  switch (operation) {
    case cliArchive: return 15710;
    case cliArchiveDelete: return 15743;
    case cliRestore: return 15709;
    case cliRetrieve: return 15711;
    default: return 15708;
  }
}

// Keeps the remembered start directory of each operation apart; see startDirKey.
const char* keySuffix(int operation) {
  switch (operation) {
    case cliArchive: return ".Archive";
    case cliArchiveDelete: return ".ArchiveDelete";
    case cliRestore: return ".Restore";
    case cliRetrieve: return ".Retrieve";
    default: return ".Backup";
  }
}

// The steady clock does not jump when the system time is changed, so the difference of two
// readings is a true interval.
long long nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Does nothing when no cursor object is registered. Every path that turns the cursor on has to
// turn it off again, early returns included.
void spin(zqBool_t on) {
  if (auto* cursor = static_cast<DCursor*>(gSoup[SOUP_CURSOR])) cursor->ciSpinCursor(on);
}

// Null when there is no application object, so callers test the result before they read or store.
DcgBaseDataServer* preferences() {
  MotifApplication* app = ciSoupApplication();
  return app ? static_cast<DcgBaseDataServer*>(app->getBaseDataServer()) : nullptr;
}

// Hands the control back so that it can be created, added and stored in one expression. A control
// that is null stays null in its field, which is why later code tests the fields.
template <class T>
T* add(MotifLineForm* form, T* c) {
  if (form && c) *form += c;
  return c;
}

// kind picks the list of choices: 0 for the name, 1 for the size and 2 for the type. current is
// the mode to show as chosen.
void fillMenu(MotifOptionMenu* menu, unsigned char kind, int current) {
  unsigned short count = 0;
  const MenuChoicesNLS_t* choices = DcgFilterEngine::cgGetCriteria(kind, &count);
  DGuiUtil::ciFillPopupMenuFromMenuChoices(menu, choices, count, static_cast<unsigned short>(current));
}

// value starts at -1, so a missing menu, or one that yields no choice, gives the fallback.
int menuValue(MotifOptionMenu* menu, int fallback) {
  int value = -1;
  if (menu) menu->getActualOption(nullptr, 0, &value);
  return value < 0 ? fallback : value;
}

}  // namespace

void DFindDialog::ciSetDateDialog(DFindDateDialog dialog) { dateDialog = dialog ? dialog : DSetDateDialog::ciDoSetDateDialog; }

// operation and extended are settled first, because they decide which rows are built. The fields
// are filled last, by ciGetInitialSettings, once all of them exist.
DFindDialog::DFindDialog(MotifComponent* parent, DcgFilterEngine* engine)
    : DBaseWindow(parent, ciSoupApplication(), "res2900"), parentComponent(parent), filterEngine(engine) {
  DcgFileSystemTree* tree = engine ? engine->cgGetBaseTree() : nullptr;
  operation = tree ? tree->cgGetOperationType() : cliBackup;
  // Decides whether the owner, group and type rows exist. ciGetInitialSettings and ciPutSettings
  // test the same flag, so criteria without a row are neither shown nor overwritten.
  extended = psGetpswdA() != 0 || operation == cliArchive ? bTrue : bFalse;
  std::snprintf(modDate.label, sizeof modDate.label, "%s", DGuiUtil::ciGetNLSMessage(kMsgModified));
  std::snprintf(accDate.label, sizeof accDate.label, "%s", DGuiUtil::ciGetNLSMessage(kMsgAccessed));
  // The text is set for every operation, but the row that shows it is built only for restore and
  // retrieve.
  std::snprintf(insDate.label, sizeof insDate.label, "%s",
                DGuiUtil::ciGetNLSMessage(operation == cliRetrieve ? kMsgRetrieveDate : kMsgBackupDate));

  MotifDialogBoxActionArea* buttons = getActionArea();
  buttons->AddButton("res2910", kMsgSearch, SearchButtonCb, this, 0);
  buttons->AddButton("res2911", kMsgFilter, FilterButtonCb, this, 0);
  buttons->AddButton("res1033", kMsgCancel, CancelButtonCb, this, 1);
  buttons->AddButton("res2900", kMsgHelp, DUnxHelp::HelpButtonCb, this, 0);
  buttons->setDefaultButton(0);
  buttons->Arrange();

  MotifLineForm* row = nullptr;
  getForm()->addRowForm(row, "find");
  MotifLineForm *pictureColumn = nullptr, *column = nullptr;
  if (row) {
    row->addColumnForm(pictureColumn, "picture");
    row->addColumnForm(column, "criteria");
  }
  if (pictureColumn) {
    pictureColumn->setMargin(kPictureMargin);
    add(pictureColumn, new ("DFindDialog", "MotifIcon", "picture") MotifIcon(pictureColumn, "picture", "search", application));
    pictureColumn->Arrange(-2);
  }
  if (column) {
    add(column, new ("DFindDialog", "MotifLabelForm", "heading") MotifLabelForm(column, "heading", titleOf(operation), 'L'));
    column->addCharSpace(0.5f);
    MotifLineForm* block = nullptr;
    column->addColumnForm(block, "rows");
    if (block) {
      block->setBorderAndMargin(1, 5);
      if (MotifLineForm* r = addRow(block, "res2901", DGuiUtil::ciGetNLSMessage(kMsgStartDir))) {
        startDirField = add(r, new ("DFindDialog", "MotifTextLine", "start") MotifTextLine(r, "res2901", nullptr, nullptr));
        r->Arrange(-2);
      }
      if (MotifLineForm* r = addRow(block, "res2902", DGuiUtil::ciGetNLSMessage(kMsgName))) {
        nameMenu = add(r, new ("DFindDialog", "MotifOptionMenu", "name") MotifOptionMenu(r, "res2902", ""));
        patternField = add(r, new ("DFindDialog", "MotifTextLine", "pattern") MotifTextLine(r, "res2902", nullptr, nullptr));
        r->Arrange(-2);
      }
      if (MotifLineForm* r = addRow(block, "res2903", DGuiUtil::ciGetNLSMessage(kMsgSize))) {
        sizeMenu = add(r, new ("DFindDialog", "MotifOptionMenu", "size") MotifOptionMenu(r, "res2903", ""));
        sizeField = add(r, new ("DFindDialog", "MotifIntField", "size")
                               MotifIntField(r, "res2903", kSizeColumns, 0, nullptr, nullptr));
        if (sizeField) {
          // SizeAdjustCb corrects what was typed; ciPutSettings calls adjustNumber before it reads
          // the field.
          sizeField->setAdjustCB(SizeAdjustCb, this);
          sizeField->setRangeCheck(1);
        }
        r->Arrange(-2);
      }
      addDateRow(block, "res2904", &modDate, SetModDateCb);
      addDateRow(block, "res2906", &accDate, SetAccDateCb);
      // ciPutSettings stores these dates under the same condition; the two tests have to stay
      // alike.
      if (operation == cliRestore || operation == cliRetrieve) addDateRow(block, "res2908", &insDate, SetInsDateCb);
      if (extended) {
        block->addSeparator('S');
        if (MotifLineForm* r = addRow(block, "res2912", DGuiUtil::ciGetNLSMessage(kMsgOwner))) {
          ownerField = add(r, new ("DFindDialog", "MotifTextLine", "owner") MotifTextLine(r, "res2912", nullptr, nullptr));
          r->Arrange(-2);
        }
        if (MotifLineForm* r = addRow(block, "res2913", DGuiUtil::ciGetNLSMessage(kMsgGroup))) {
          groupField = add(r, new ("DFindDialog", "MotifTextLine", "group") MotifTextLine(r, "res2913", nullptr, nullptr));
          r->Arrange(-2);
        }
        if (MotifLineForm* r = addRow(block, "res2914", DGuiUtil::ciGetNLSMessage(kMsgType))) {
          typeMenu = add(r, new ("DFindDialog", "MotifOptionMenu", "type") MotifOptionMenu(r, "res2914", ""));
          r->Arrange(-2);
        }
      }
      // Every field begins where the widest caption ends.
      int widest = 0;
      // Two passes are needed, since the widest caption is known only after all are measured:
      // widths of 40, 75 and 60 all become 75.
      for (int i = 0; i < captionCount; ++i) widest = std::max(widest, captionLabels[i]->getWidth());
      for (int i = 0; i < captionCount; ++i) captionLabels[i]->setFixedWidth(widest);
      block->Arrange(-2);
    }
    column->Arrange(-2);
  }
  if (row) row->Arrange(-2);
  getForm()->Arrange(-2);

  ciGetInitialSettings();
  DUnxHelp::InstallHelpCallback(widget);
  setTitel(titleOf(operation));
  setWMStyle(0, 0, 0, 0);
  setApplicationModal();
}

// The progress window, the results window and the search engine were made by this dialog and go
// with it. filterEngine came from the caller and is left alone.
DFindDialog::~DFindDialog() {
  endProgress();
  delete resultsWindow;
  delete searchEngine;
}

// Returns a row that holds its caption and a gap; the caller adds the fields and arranges it. The
// caption is also noted in captionLabels for the common width. When that array is full, the
// caption is still shown but keeps its own width.
MotifLineForm* DFindDialog::addRow(MotifLineForm* block, const char* name, const char* caption) {
  MotifLineForm* r = nullptr;
  block->addRowForm(r, name);
  if (!r) return nullptr;
  auto* label = add(r, new ("DFindDialog", "MotifLabel", "caption") MotifLabel(r, name, caption, 'R'));
  if (label && captionCount < static_cast<int>(std::size(captionLabels))) captionLabels[captionCount++] = label;
  r->addCharSpace(1);
  return r;
}

// The label starts as a blank and gets its text from showDate. spec has to live as long as the
// dialog, since its labelWidget is used again after each change of date.
void DFindDialog::addDateRow(MotifLineForm* block, const char* name, DDateSpec* spec, MotifCallback cb) {
  MotifLineForm* r = addRow(block, name, spec->label);
  if (!r) return;
  spec->labelWidget = add(r, new ("DFindDialog", "MotifLabel", "date") MotifLabel(r, name, " ", 'L'));
  add(r, new ("DFindDialog", "MotifPushButton", "date") MotifPushButton(r, name, kMsgSetDate, cb, this));
  r->Arrange(spec->labelWidget);
}

// Shows the dialog and returns at once; the buttons do the rest from the event loop. A null engine
// is refused here because the handlers use filterEngine without testing it.
DFindDialog* DFindDialog::ciCreateFindDialog(MotifComponent* parent, DBaseWindow* owner, DcgFilterEngine* engine) {
  if (!parent) parent = ciSoupApplication();
  if (!parent || !engine) return nullptr;
  auto* d = new ("DFindDialog::ciCreateFindDialog", "DFindDialog", "dialog") DFindDialog(parent, engine);
  if (!d) return nullptr;
  d->ownerWindow = owner;
  d->manage();
  return d;
}

// view may be null: the filter handler then skips the list and the refresh.
void DFindDialog::ciSetDirListbox(DHierArrayView* view, unsigned int number) {
  dirTreeView = view;
  dirTreeNumber = number;
}

// Passes on selection changes only, and names this dialog as the sender.
void DFindDialog::ciListenToInforms(unsigned short code, void*) {
  if (code == INF_SELECTION_CHANGED && ownerWindow) ownerWindow->ciListenToInforms(INF_SELECTION_CHANGED, this);
}

// Gives for example "FindStartPath.Restore". The longest key, for archive delete, has 27
// characters and fits the 64 bytes the callers provide.
void DFindDialog::startDirKey(char* out, int room) const {
  std::snprintf(out, static_cast<size_t>(room), "FindStartPath%s", keySuffix(operation));
}

// Fills the start field from the first source that yields something: the given node, the directory
// remembered for this operation, the working directory, then "/". Only a given node also moves the
// engine's start node; the other texts are looked up later by ciGetStartNode.
void DFindDialog::ciSetStartNode(void* handle) {
  if (!startDirField) return;
  if (handle) {
    filterEngine->cgSetStartNode(handle);
    char path[CG_QUALIFIED_ROOM] = "";
    filterEngine->cgGetStartDir(path, bFalse);
    startDirField->setText(path);
    return;
  }
  char key[64], value[DcgBaseDataServer::kValueSize] = "";
  startDirKey(key, sizeof key);
  if (DcgBaseDataServer* store = preferences(); store && store->getString(key, value) && value[0]) {
    startDirField->setText(value);
    return;
  }
  char cwd[kDirRoom] = "";
  // getcwd returns null when it fails, for instance when the path does not fit the buffer.
  startDirField->setText(getcwd(cwd, sizeof cwd) ? cwd : "/");
}

// An empty field leaves the remembered directory as it was.
void DFindDialog::saveStartDirectory() {
  if (!startDirField) return;
  char text[kDirRoom] = "";
  startDirField->getText(text, sizeof text);
  if (!text[0]) return;
  char key[64];
  startDirKey(key, sizeof key);
  if (DcgBaseDataServer* store = preferences()) store->setString(key, text);
}

// The argument is ignored: the node is set in filterEngine and, once it exists, in searchEngine,
// so both start at the same place. Null means that no start was found, and neither engine has been
// changed then.
void* DFindDialog::ciGetStartNode(DcgFilterEngine*) {
  DcgFileSystemTree* tree = filterEngine->cgGetBaseTree();
  void* node = nullptr;
  // For these two operations the node already set in the engine counts, and the text in the field
  // is not read.
  if (operation == cliArchiveDelete || operation == cliRetrieve) {
    node = filterEngine->cgGetStartNode();
  } else if (tree && startDirField) {
    char text[kDirRoom] = "";
    startDirField->getText(text, sizeof text);
    // An empty text gives no node, which the callers report as a missing start directory.
    node = text[0] ? tree->cgGetNodeFromDir(text, filterEngine->cgGetStartNode()) : nullptr;
  }
  if (!node) return nullptr;
  filterEngine->cgSetStartNode(node);
  if (searchEngine) searchEngine->cgSetStartNode(node);
  return node;
}

// Modes 2 and 3 use only the from date, mode 4 uses its day without the time, and mode 5 uses both
// ends. Any other mode reads as any date. out must have room for 512 bytes.
void DFindDialog::DateToString(const DDateSpec* spec, char* out) {
  char fromDate[DATE_TEXT_SIZE] = "", fromTime[DATE_TEXT_SIZE] = "", toDate[DATE_TEXT_SIZE] = "",
       toTime[DATE_TEXT_SIZE] = "";
  dateFmt(&spec->from, fromDate, fromTime);
  dateFmt(&spec->to, toDate, toTime);
  constexpr int room = 512;
  switch (spec->mode) {
    case 2: nlsnprintf(out, room, kMsgBefore, fromDate, fromTime); break;
    case 3: nlsnprintf(out, room, kMsgAfter, fromDate, fromTime); break;
    case 4: nlsnprintf(out, room, kMsgOnDay, fromDate); break;
    case 5: nlsnprintf(out, room, kMsgBetween, fromDate, fromTime, toDate, toTime); break;
    default: nlsnprintf(out, room, kMsgAnyDate); break;
  }
}

void DFindDialog::showDate(DDateSpec* spec) {
  char text[512] = "";
  DateToString(spec, text);
  if (spec->labelWidget) spec->labelWidget->setLabel(text);
}

// Once a search engine exists its criteria are shown, otherwise those of the filter engine. mode
// is reused as the out parameter of each getter, so each menu is filled before the next getter
// overwrites it.
void DFindDialog::ciGetInitialSettings() {
  DcgFilterEngine* e = searchEngine ? searchEngine : filterEngine;
  if (!e) return;
  unsigned char mode = 1;
  const char* mask = e->cgGetFileMask(&mode);
  fillMenu(nameMenu, 0, mode);
  if (patternField) patternField->setText(mask);
  zqUint64_t size = e->cgGetSpecSize(&mode);
  fillMenu(sizeMenu, 1, mode);
  // All 64 bits: a limit above 4 GB must read back as it was stored.
  char digits[32];
  std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(I64toU64(size)));
  // The qualified call uses the setter of the plain text field, which takes the digits as a
  // string.
  if (sizeField) sizeField->MotifTextLine::setText(digits);
  e->cgGetModDates(&modDate.from, &modDate.to, &modDate.mode);
  e->cgGetAccDates(&accDate.from, &accDate.to, &accDate.mode);
  e->cgGetInsDates(&insDate.from, &insDate.to, &insDate.mode);
  for (DDateSpec* s : {&modDate, &accDate, &insDate}) showDate(s);
  if (extended) {
    if (ownerField) ownerField->setText(e->cgGetSpecUser());
    if (groupField) groupField->setText(e->cgGetSpecGroup());
    fillMenu(typeMenu, 2, e->cgGetSpecType());
  }
}

// The caller chooses the engine, so a search leaves the criteria of filterEngine untouched. Menus
// that are missing or have no choice count as mode 1.
void DFindDialog::ciPutSettings(DcgFilterEngine* e) {
  if (!e) return;
  char text[kTextRoom] = "";
  if (patternField) patternField->getText(text, sizeof text);
  e->cgSetFileMask(text, static_cast<unsigned char>(menuValue(nameMenu, 1)));
  int sizeMode = menuValue(sizeMenu, 1);
  char digits[MotifIntFieldAdjustSize] = "";
  if (sizeField) {
    // Adjusting comes first, so that the text read next is the corrected number.
    sizeField->adjustNumber();
    sizeField->getText(digits, sizeof digits);
  }
  // An empty or missing size field is stored as 0 with mode 1, whatever the size menu shows.
  if (!digits[0]) {
    std::snprintf(digits, sizeof digits, "0");
    sizeMode = 1;
  }
  e->cgSetSpecSize(ChtoI64(digits, 10), static_cast<unsigned char>(sizeMode));
  e->cgSetModDates(&modDate.from, &modDate.to, modDate.mode);
  e->cgSetAccDates(&accDate.from, &accDate.to, accDate.mode);
  if (operation == cliRestore || operation == cliRetrieve) e->cgSetInsDates(&insDate.from, &insDate.to, insDate.mode);
  if (extended) {
    e->cgSetSpecType(static_cast<unsigned char>(menuValue(typeMenu, 1)));
    // Cleared so that a missing field stores an empty string and not the name pattern still in the
    // buffer.
    text[0] = '\0';
    if (ownerField) ownerField->getText(text, sizeof text);
    e->cgSetSpecUser(text);
    text[0] = '\0';
    if (groupField) groupField->getText(text, sizeof text);
    e->cgSetSpecGroup(text);
  }
}

// Edits the text in place; the buffer must hold MotifIntFieldAdjustSize bytes. Anything with a
// minus sign becomes 0. The upper test goes by length, not value: up to 19 digits stay as typed,
// since even 9999999999999999999 fits 64 bits, while 20 characters or more become the largest
// size.
void DFindDialog::SizeAdjustCb(char* text, void*) {
  if (!text) return;
  if (std::strchr(text, '-')) std::snprintf(text, MotifIntFieldAdjustSize, "0");
  else if (std::strlen(text) >= std::strlen(kLargestSize)) std::snprintf(text, MotifIntFieldAdjustSize, "%s", kLargestSize);
}

// dateDialogOpen stops a second date dialog from any find dialog, and busy blocks Search, Filter
// and Cancel of this one meanwhile. The date dialog works on copies that are written back without
// a look at its reply, so on cancel it has to leave them unchanged.
void DFindDialog::HandleSetDateButton(DDateSpec* spec) {
  if (dateDialogOpen || !spec) return;
  dateDialogOpen = true;
  busy = 1;
  nfDate dates[2] = {spec->from, spec->to};
  unsigned char mode = spec->mode;
  dateDialog(this, dates, spec->label, &mode);
  spec->from = dates[0];
  spec->to = dates[1];
  spec->mode = mode;
  busy = 0;
  dateDialogOpen = false;
  showDate(spec);
}

// Returns 0 also when there is no start directory or the user declines; any other value is the
// code from loading or filtering.
int DFindDialog::HandleFilterButton() {
  DcgFileSystemTree* tree = filterEngine->cgGetBaseTree();
  spin(bTrue);
  void* start = tree ? ciGetStartNode(filterEngine) : nullptr;
  // start is null as well when there is no tree, so from here on tree needs no further test.
  if (!start) {
    msgAlertBoxNLS(kMsgNoStartDir, MSG_STYLE_INFORMATION, nullptr);
    spin(bFalse);
    return 0;
  }
  void* root = tree->cgGetRoot();
  // Asked before the criteria or the list are touched, so that declining leaves both as they were.
  if (root && tree->cgGetSelectionState(root) != zqSelNone &&
      msgAlertBoxNLS(kMsgFilterSelected, MSG_STYLE_QUESTION, nullptr) == 0) {
    spin(bFalse);
    return 0;
  }
  ciPutSettings(filterEngine);
  DListArrayView* list = dirTreeView ? dirTreeView->ciGetFileListView() : nullptr;
  void *shownDir = nullptr, *shownKey = nullptr;
  // The directory on show is noted before the list is emptied, because it is needed to refill the
  // list after the filter has run.
  if (list) {
    shownDir = list->ciGetCachedTreeIndex();
    shownKey = list->ciGetCachedTreeHandle();
    list->ciRemoveAllItems();
    list->Refresh();
  }
  saveStartDirectory();
  ciHideWindow();
  int rc;
  // A start node that is not loaded yet is filtered while loading; only one already in memory
  // needs a separate filter run.
  if (!tree->cgIsNodeLoaded(start)) {
    // The tree filters what it loads.
    rc = tree->cgLoadNode(start, bTrue, bFalse);
  } else {
    char path[CG_QUALIFIED_ROOM] = "";
    filterEngine->cgGetStartDir(path, bFalse);
    MessageSpec_t spec;
    spec.path = path;
    DcgStatusBar::cgCustomMessage(ownerWindow, STATUS_FILTERING, &spec);
    rc = filterEngine->cgDoFilter(nullptr);
  }
  // A failed run is reset before the views are redrawn below, and the message follows once they
  // are up to date.
  if (rc != 0) filterEngine->cgReset();
  if (dirTreeView) {
    dirTreeView->ciUpdateStatusBar(dirTreeView->ciGetLastNode());
    dirTreeView->Refresh();
  }
  // Refills the list only if it was showing a directory before.
  if (list && shownDir) list->ciAddItemsFromDir(shownDir, shownKey);
  spin(bFalse);
  if (rc != 0) msgAlertBoxNLS(static_cast<unsigned short>(DpsRCMap::ciMap(rc)), MSG_STYLE_WARNING, nullptr);
  return rc;
}

// Closes a leftover progress window first, so that there is at most one and progressLabels belong
// to it.
void DFindDialog::showProgress() {
  endProgress();
  progressWindow = new ("DFindDialog", "DBaseWindow", "progress") DBaseWindow(this, application, "DBaseWindow");
  if (!progressWindow) return;
  MotifLineForm* form = progressWindow->getForm();
  for (MotifLabel*& l : progressLabels)
    l = add(form, new ("DFindDialog", "MotifLabel", "progress") MotifLabel(form, "progress", kBlanks, 'L'));
  form->Arrange(-2);
  MotifDialogBoxActionArea* buttons = progressWindow->getActionArea();
  buttons->AddButton("StopButton", kMsgStop, StopActivityCb, this, 1);
  buttons->Arrange();
  progressWindow->setTitel(kMsgProgressTitle);
  progressWindow->setApplicationModal();
  progressWindow->manage();
  // Zero makes the first report draw at once, without waiting for the interval.
  lastShown = 0;
}

// May be called when no window is open. The labels are set to null because they went with the
// window, and progress tests them before drawing.
void DFindDialog::endProgress() {
  if (!progressWindow) return;
  progressWindow->ciHideWindow();
  delete progressWindow;
  progressWindow = nullptr;
  for (MotifLabel*& l : progressLabels) l = nullptr;
}

// A path too long for the buffer is cut off by snprintf.
void DFindDialog::progress(const char* directory, unsigned examined, unsigned matched) {
  char line[1200];
  if (progressLabels[0]) {
    std::snprintf(line, sizeof line, " %s %s ", DGuiUtil::ciGetNLSMessage(kMsgProgressDir), directory ? directory : "");
    progressLabels[0]->setLabel(line);
  }
  if (progressLabels[1]) {
    std::snprintf(line, sizeof line, " %s %u ", DGuiUtil::ciGetNLSMessage(kMsgProgressExamined), examined);
    progressLabels[1]->setLabel(line);
  }
  if (progressLabels[2]) {
    std::snprintf(line, sizeof line, " %s %u ", DGuiUtil::ciGetNLSMessage(kMsgProgressMatched), matched);
    progressLabels[2]->setLabel(line);
  }
}

// Called by the engine during the search; the return value tells it whether to go on. Without a
// dialog in data the search simply continues.
zqBool_t DFindDialog::SearchActivityCb(char* directory, unsigned examined, unsigned matched, void* data) {
  auto* d = static_cast<DFindDialog*>(data);
  if (!d) return bTrue;
  MotifApplication* app = ciSoupApplication();
  // Input already read is handled at every report (the Stop button); the
  // labels and the display, which cost a round trip to the server, follow
  // at most every interval.
  if (app) app->ProcessAllEventsAndReturn();
  const long long now = nowMs();
  // With an interval of 100 ms, reports at 1000, 1050 and 1120 are drawn at 1000 and 1120. The one
  // at 1050 only handles events.
  if (d->lastShown == 0 || now - d->lastShown >= kProgressIntervalMs) {
    d->lastShown = now;
    d->progress(directory, examined, matched);
    if (app) app->Update(1);
  }
  // Read after the events were handled, so a press of Stop takes effect with this same report.
  return d->continueSearch;
}

// The flag is set anew for each run, or an earlier Stop would end the next search at its first
// report. The callback is taken out afterwards because the engine keeps living and would still
// hold a pointer to this dialog. No engine counts as nothing found.
int DFindDialog::ciRunSearch(DcgFilterEngine* engine) {
  if (!engine) return RC_FILTER_NO_MATCH;
  showProgress();
  continueSearch = bTrue;
  engine->cgActivityCallback(SearchActivityCb, this);
  int rc = engine->cgDoSearch();
  endProgress();
  engine->cgActivityCallback(nullptr, nullptr);
  return rc;
}

// searchRunning is shared by all find dialogs, because events handled during a search could start
// another one. It is set only after the early returns, so those need not clear it.
int DFindDialog::HandleSearchButton() {
  if (searchRunning) return 0;
  spin(bTrue);
  // Made at the first search and kept for later ones. It works on the same tree as filterEngine
  // but has its own criteria.
  if (!searchEngine)
    searchEngine = new ("DFindDialog", "DcgFilterEngine", "search") DcgFilterEngine(filterEngine->cgGetBaseTree());
  if (!searchEngine || !ciGetStartNode(searchEngine)) {
    msgAlertBoxNLS(kMsgNoStartDir, MSG_STYLE_INFORMATION, nullptr);
    spin(bFalse);
    return 0;
  }
  searchRunning = true;
  ciPutSettings(searchEngine);
  int rc = ciRunSearch(searchEngine);
  DcgStatusBar::cgCustomMessage(ownerWindow, STATUS_IDLE, nullptr);
  spin(bFalse);
  searchRunning = false;
  // The dialog stays open here so that the criteria can be changed, and the start directory is not
  // remembered.
  if (rc == RC_FILTER_NO_MATCH) {
    msgAlertBoxNLS(kMsgNothingFound, MSG_STYLE_INFORMATION, nullptr);
    return rc;
  }
  // Remembered even when the search failed with another code; in that case too the dialog stays
  // open.
  saveStartDirectory();
  if (rc != 0) {
    msgAlertBoxNLS(static_cast<unsigned short>(DpsRCMap::ciMap(rc)), MSG_STYLE_WARNING, nullptr);
    return rc;
  }
  ciHideWindow();
  // The results window is created once; later searches bring the same one back to the front.
  if (!resultsWindow) {
    resultsWindow = DFindResults::ciCreateFindResults(application, ownerWindow, filterEngine);
  } else {
    resultsWindow->ciShowWindow();
    resultsWindow->ciWindowToFront();
  }
  if (resultsWindow) {
    // Set after every search, for a new window as well as a reused one, so it has the current
    // directory view and filter engine.
    resultsWindow->findDialog = this;
    resultsWindow->ciSetDirListbox(dirTreeView);
    resultsWindow->ciSetFilterEngine(filterEngine);
  }
  return 0;
}

// Ignored while a date dialog of this find dialog is open.
void DFindDialog::SearchButtonCb(Widget, void* self, void*) {
  auto* d = static_cast<DFindDialog*>(self);
  if (!d->busy) d->HandleSearchButton();
}

void DFindDialog::FilterButtonCb(Widget, void* self, void*) {
  auto* d = static_cast<DFindDialog*>(self);
  if (!d->busy) d->HandleFilterButton();
}

// Only hides the window: the object and everything typed into it remain.
void DFindDialog::CancelButtonCb(Widget, void* self, void*) {
  auto* d = static_cast<DFindDialog*>(self);
  if (!d->busy) d->ciHideWindow();
}

// No test of busy is needed in the date callbacks, since HandleSetDateButton returns at once while
// a date dialog is open.
void DFindDialog::SetModDateCb(Widget, void* self, void*) {
  auto* d = static_cast<DFindDialog*>(self);
  d->HandleSetDateButton(&d->modDate);
}

void DFindDialog::SetAccDateCb(Widget, void* self, void*) {
  auto* d = static_cast<DFindDialog*>(self);
  d->HandleSetDateButton(&d->accDate);
}

void DFindDialog::SetInsDateCb(Widget, void* self, void*) {
  auto* d = static_cast<DFindDialog*>(self);
  d->HandleSetDateButton(&d->insDate);
}

// Only clears the flag. The search ends when SearchActivityCb next returns it to the engine, and
// ciRunSearch then closes the progress window.
void DFindDialog::StopActivityCb(Widget, void* self, void*) { static_cast<DFindDialog*>(self)->continueSearch = bFalse; }
