// The find dialog and the find results window over a local tree of real
// files and over the stand-in's backup tree: a search by each criterion
// (a file above 4 GB, special files, dates, owner and group among them),
// the size limit kept whole, the results sorted by each column and
// selected for the operation, a filter applied and lifted, a search that
// finds nothing and one that is stopped; and the information window of
// what the trees hold.
#include "windowfixture.h"

#include <Xm/PushB.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arrayview.h"
#include "attrib.h"
#include "backupverbs.h"
#include "basedataserver.h"
#include "basewindow.h"
#include "disktree.h"
#include "filespaceverbs.h"
#include "fsregister.h"
#include "filterengine.h"
#include "finddialog.h"
#include "findresults.h"
#include "appstate.h"
#include "corrctable.h"
#include "sesscheck.h"
#include "identity.h"
#include "informcodes.h"
#include "listdrawingengines.h"
#include "motifapplication.h"
#include "motifdrawingarea.h"
#include "motificon.h"
#include "motiflabel.h"
#include "motiflineform.h"
#include "motifmenu.h"
#include "motifoptionmenu.h"
#include "motifpanedform.h"
#include "motiftext.h"
#include "objinformation.h"
#include "objectname.h"
#include "optobject.h"
#include "serverfilesystemtree.h"
#include "signon.h"
#include "standin.h"
#include "tempfiles.h"
#include "testshell.h"
#include "txnverbs.h"

namespace {

using namespace apptest;
using Names = std::vector<std::string>;

// The owner of the dialog as a selection window is: a tree view, its file
// list, and the informs it hears.
class OwnerWindow : public DBaseWindow {
 public:
  explicit OwnerWindow(MotifApplication* app) : DBaseWindow(app, app, "res20000") {
    // The tree view goes into pane 0 and the file list into pane 1. Each is added to its pane's
    // form before that form is arranged. The views have no data yet; wire gives it to them.
    MotifLineForm* form = getForm();
    panes = new MotifPanedForm(form, "panes", 'R');
    *form += panes;
    tree = new DHierArrayView(panes->getForm(0), "res20001", app);
    *panes->getForm(0) += tree;
    panes->getForm(0)->Arrange(-2);
    list = new DListArrayView(panes->getForm(1), "res20002", app);
    *panes->getForm(1) += list;
    panes->getForm(1)->Arrange(-2);
    form->Arrange(panes);
  }
  // Connects both views to one tree, in an order that matters: owner and data first, then the
  // links between the views, their draw functions and columns, and the fill last, since it needs
  // all of these.
  void wire(DcgBaseTree* t) {
    tree->ciInitialize(this);
    list->ciInitialize(this);
    tree->ciInstallDataStorage(t);
    list->ciInstallDataStorage(t);
    tree->ciSetFileListView(list);
    list->ciSetDirTreeView(tree);
    tree->setDrawFunction(DHierArrayView::draw_cell_cb, tree);
    list->setDrawFunction(DListArrayView::draw_cell_cb, list);
    tree->ciAddColHeader(new DcgColHeadItem("Path", 300, SORT_ARROW_DOWN, COL_NAME));
    list->ciAddColHeader(new DcgColHeadItem("Name", 200, SORT_ARROW_DOWN, COL_NAME));
    tree->ciForceSizeRecalc();
    list->ciForceSizeRecalc();
    tree->ciFillListFromTree();
  }
  // Keeps just the codes in the order they come, so a test can count how often the dialog or the
  // results told their owner something.
  void ciListenToInforms(unsigned short code, void*) override { informs.push_back(code); }
  MotifPanedForm* panes;
  DHierArrayView* tree;
  DListArrayView* list;
  std::vector<int> informs;
};

// What the date dialog would give back.
struct PlannedDates {
  nfDate from{}, to{};
  unsigned char mode = 1;
} planned;
// Takes the place of the date dialog: it copies the planned bounds and mode to the caller and
// returns at once, so no window waits for a user. The caller must provide room for two dates.
int plannedDateDialog(MotifComponent*, nfDate* dates, char*, unsigned char* criterion) {
  dates[0] = planned.from;
  dates[1] = planned.to;
  *criterion = planned.mode;
  return 0;
}

// Builds noon of the given day, with the year split into two bytes, high byte first: 2024 is
// 0x07E8, which gives 7 and 232.
nfDate day(int y, int m, int d) {
  nfDate x{};
  x.year[0] = static_cast<unsigned char>(y >> 8);
  x.year[1] = static_cast<unsigned char>(y & 0xff);
  x.mon = static_cast<unsigned char>(m), x.day = static_cast<unsigned char>(d), x.hour = 12;
  return x;
}

// Noon in the machine's own time zone, as seconds. With tm_isdst at -1 mktime decides about summer
// time, so the result falls on the intended local day all year round.
time_t localSeconds(int y, int m, int d) {
  struct tm t {};
  t.tm_year = y - 1900, t.tm_mon = m - 1, t.tm_mday = d, t.tm_hour = 12, t.tm_isdst = -1;
  return mktime(&t);
}

void setTimes(const std::string& path, time_t mtime, time_t atime) {
  // The system call wants the access time first and the modification time second, the reverse of
  // this function's parameters. lutimes works on the path without opening it, so a pipe can be
  // given its times without waiting for a writer.
  timeval tv[2] = {{atime, 0}, {mtime, 0}};
  ASSERT_EQ(lutimes(path.c_str(), tv), 0) << path;
}

void makeFile(const std::string& path, off_t size, time_t mtime, time_t atime) {
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  // Sparse: a file above 4 GB costs no disk.
  ASSERT_EQ(ftruncate(fd, size), 0);
  close(fd);
  // The times are set last, because giving the file its size changes its modification time to now.
  setTimes(path, mtime, atime);
}

// Presses a button of the next message box, and keeps what it said. Only
// a message box is pressed: the progress and results windows come and go
// while it waits.
class Box {
 public:
  // Remembers how many shells exist now, so that only windows opened later are looked at. It must
  // be made before the call that may show a message box, as that call does not return until the
  // box is answered. Buttons count from 1.
  explicit Box(int button = 1) : button_(button), shells_(zqgui::app().shellCount) {
    timer_ = XtAppAddTimeOut(zqgui::app().appContext, 30, tick, this);
  }
  ~Box() {
    // A timer still waiting would otherwise fire with a pointer to an object that is gone.
    if (timer_) XtRemoveTimeOut(timer_);
  }
  // The running timer holds the address of this one object, so a copy would remove a timer that
  // does not belong to it.
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;
  bool shown = false;
  std::string text;

 private:
  static void tick(XtPointer self, XtIntervalId*) {
    auto* me = static_cast<Box*>(self);
    MotifApplication& a = zqgui::app();
    // Xt timers fire once, so this id is used up. Clearing it keeps the destructor from removing a
    // timer that no longer exists, should no new one be started.
    me->timer_ = 0;
    // Goes from the newest shell down, to meet the box on top first, and stops at the shells that
    // were there before.
    for (int i = a.shellCount - 1; i >= me->shells_ && i >= 0; --i) {
      auto* box = dynamic_cast<MotifSimpleDialog*>(a.shells[i]);
      // Other kinds of windows, and boxes not yet on the screen, are passed over; the next tick
      // looks again.
      if (!box || !zqgui::viewable(box->shellWidget())) continue;
      me->shown = true;
      // The text is read before the button is pressed, since pressing it can take the box and its
      // labels down.
      me->text = wintest::labelTexts(box->getForm()->widget);
      XmPushButtonCallbackStruct activate{};
      activate.reason = XmCR_ACTIVATE;
      XtCallCallbacks(box->getActionArea()->buttons[me->button_ - 1]->widget, XmNactivateCallback, &activate);
      // Returning without a new timer makes a Box good for one message box. A second one would
      // need a Box of its own.
      return;
    }
    me->timer_ = XtAppAddTimeOut(a.appContext, 30, tick, me);
  }
  int button_;
  int shells_;
  XtIntervalId timer_ = 0;
};

// The password file's use as the test needs it, given back afterwards.
struct PasswordUse {
  // Saved by the initializer before the constructor sets its own value. As a member of the fixture
  // it takes effect before SetUp runs, so the dialog is built with its owner, group and type rows.
  uint32_t saved = psGetExtP()->pswdAuthorized;
  PasswordUse() { psGetExtP()->pswdAuthorized = 1; }
  ~PasswordUse() { psGetExtP()->pswdAuthorized = saved; }
};

// The dialog and results over one tree, its owner window shown.
class FindTest : public wintest::WindowTest {
 protected:
  // A store of its own for each test, so that the start directory the dialog keeps can be read
  // back without touching the store of the common fixture.
  DcgBaseDataServer prefs{nullptr};
  PasswordUse passwordUse;
  // The fixture owns the owner window and the dialog and deletes them in TearDown. The tree is
  // only borrowed; the derived fixtures own it.
  OwnerWindow* owner = nullptr;
  DFindDialog* dialog = nullptr;
  DcgFileSystemTree* fileTree = nullptr;

  void SetUp() override {
    WindowTest::SetUp();
    MotifSetStoreOps(DcgBaseDataServer::toolkitOps());
    // Must come before a dialog is created, so that what the dialog reads and keeps goes to this
    // test's store.
    app.setBaseDataServer(&prefs);
    DFindDialog::ciSetDateDialog(plannedDateDialog);
  }
  void TearDown() override {
    // The dialog goes before the owner window it was created on. Both pointers may still be null
    // if SetUp ended early, which delete allows.
    delete dialog;
    delete owner;
    zqgui::settle();
    DFindDialog::ciSetDateDialog(nullptr);
    // The application outlives the fixture, so it gets the common store back before this one is
    // destroyed.
    app.setBaseDataServer(&store);
    WindowTest::TearDown();
  }
  // Shows the owner window over the tree and opens the dialog on the tree's own filter engine. The
  // derived fixtures call it last in their SetUp, when the tree has its start node.
  void open(DcgFileSystemTree* t, void* start) {
    fileTree = t;
    // The drawing engines are added before the views are wired, since filling and drawing the list
    // needs one for each kind of node.
    t->cgAddDrawingEngine(NODE_FILESPACE, new DListDrawingDirectory);
    t->cgAddDrawingEngine(NODE_DIRECTORY, new DListDrawingDirectory);
    t->cgAddDrawingEngine(NODE_FILE, new DListDrawingFile);
    owner = new OwnerWindow(&app);
    owner->wire(t);
    owner->manageAt(40, 40, 700, 400);
    dialog = DFindDialog::ciCreateFindDialog(owner, owner, t->cgGetFilterEngine());
    ASSERT_NE(dialog, nullptr);
    dialog->ciSetDirListbox(owner->tree, 0);
    dialog->ciSetStartNode(start);
    // Being managed is not yet being on the screen. The events are pumped until the window really
    // shows, as later checks ask for exactly that.
    ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(dialog->shellWidget()); }));
  }
  // Every criterion back to matching everything.
  void clearCriteria() {
    dialog->nameMenu->setActualOption(FILTER_MASK_ALL);
    dialog->patternField->setText("");
    dialog->sizeMenu->setActualOption(FILTER_SIZE_AT_LEAST);
    // The qualified call uses the plain text line's setText and passes by any version of the size
    // field's own, so the text goes in just as given.
    dialog->sizeField->MotifTextLine::setText("");
    for (DDateSpec* s : {&dialog->modDate, &dialog->accDate, &dialog->insDate}) s->mode = FILTER_DATE_ANY;
    // These rows exist only when the dialog was built with the password file usable, so each
    // pointer is checked.
    if (dialog->ownerField) dialog->ownerField->setText("");
    if (dialog->groupField) dialog->groupField->setText("");
    if (dialog->typeMenu) dialog->typeMenu->setActualOption(FILTER_TYPE_ANY);
  }
  // Takes the way of a user who presses the date button: the plan is laid out first, then the
  // handler calls the planned dialog and stores its answer in the given row.
  void setDate(DDateSpec* spec, unsigned char mode, nfDate from, nfDate to) {
    planned = {from, to, mode};
    dialog->HandleSetDateButton(spec);
  }
  DFindResults* results() { return dialog->resultsWindow; }
  Names rows() {
    Names out;
    DListArrayView* v = results()->listView;
    // Gives the rows in the order shown, which the sort test relies on. Each name loses its
    // leading delimiter, so "/small.txt" becomes "small.txt".
    for (int i = 0; i < v->getNumberOfCells(); i++) out.push_back(fileTree->cgGetNodeName(v->model.dataAt(i)) + 1);
    return out;
  }
  // A search whose answer box, if one comes, is pressed; the rows found.
  Names search(int* rc = nullptr, std::string* boxText = nullptr) {
    int got;
    // The Box has to exist before the search starts, because a search without a match waits for
    // its message box to be answered.
    Box box;
    got = dialog->HandleSearchButton();
    if (rc) *rc = got;
    if (boxText) *boxText = box.shown ? box.text : "";
    // A failed search leaves no rows of its own, and before the first success there may be no
    // results window, so both cases give an empty list.
    if (got != 0 || !results()) return {};
    Names names = rows();
    // Sorted, so that a test of what was found does not depend on the column the list is sorted
    // by.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Sorts as a user would, with a real pointer click on the heading of the wanted column. The
  // heading must be on the screen for the click to reach it.
  void clickHeader(DListArrayView* v, cgColItemType_t type) {
    int x = 0;
    DcgColumnHeaderList* cols = v->ciGetColumnList();
    // The list keeps one iterator for everybody, so it is set back before the loop and once more
    // after it, as the loop may leave it halfway.
    cols->cgPrimeIterator();
    while (DcgColHeadItem* c = cols->cgGetNextColumn()) {
      if (c->itemType == type) {
        // Aims at the middle of the column, after the widths of the visible ones before it. With
        // widths of 100 and 60 the second column is hit at 100 + 30 = 130; a hidden column takes
        // no room and adds nothing.
        x += static_cast<int>(c->width) / 2;
        break;
      }
      if (c->visible) x += static_cast<int>(c->width);
    }
    cols->cgPrimeIterator();
    Position rx = 0, ry = 0;
    zqgui::rootPosition(v->headerArea->widget, static_cast<Position>(x),
                        static_cast<Position>(v->getColumnHeight() - 2), &rx, &ry);
    Display* d = app.display;
    zqgui::movePointer(d, rx, ry);
    // The press and the release go through the X server and come back as ordinary events, so they
    // are flushed out and then pumped before the rows are read.
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    zqgui::settle();
    zqgui::pumpFor(50);
  }
};

// A local tree over a temporary directory: the machine, its local group
// and one file space, the directory itself, as the backup window's tree
// shows a file system.
class FindLocal : public FindTest {
 protected:
  TempDir files;
  std::string base;
  std::unique_ptr<DiskTree> tree;
  void* fs = nullptr;
  // Only root may give files to other owners, so the files' owners and the cases that depend on
  // them follow this flag.
  bool root = geteuid() == 0;

  void SetUp() override {
    FindTest::SetUp();
    // The temporary directory may lie behind a symbolic link. The resolved path is used
    // throughout, since the tests compare it with what the window and the store show.
    base = std::filesystem::canonical(files.path).string();
    std::filesystem::create_directory(base + "/sub");
    makeFile(base + "/small.txt", 10, localSeconds(2020, 1, 10), localSeconds(2020, 1, 10));
    // 2000 bytes are one whole KB, and the access time is two years after the modification time.
    // That lets this file tell the size, modified and accessed criteria apart.
    makeFile(base + "/notes.txt", 2000, localSeconds(2021, 6, 1), localSeconds(2023, 5, 5));
    makeFile(base + "/big.iso", 5LL << 30, localSeconds(2022, 3, 1), localSeconds(2022, 3, 1));
    makeFile(base + "/sub/deep.c", 100, localSeconds(2022, 3, 1), localSeconds(2022, 3, 1));
    makeFile(base + "/sub/other.c", 30, localSeconds(2022, 3, 1), localSeconds(2022, 3, 1));
    // A pipe stands for the special files, as any user can make one.
    ASSERT_EQ(mkfifo((base + "/sub/pipe").c_str(), 0644), 0);
    setTimes(base + "/sub/pipe", localSeconds(2022, 3, 1), localSeconds(2022, 3, 1));
    if (root) {
      ASSERT_EQ(chown((base + "/sub/deep.c").c_str(), 54321, 54321), 0);
      ASSERT_EQ(chown((base + "/sub/other.c").c_str(), 0, 54322), 0);
    }
    tree = std::make_unique<DiskTree>();
    auto loaded = [](DcgBaseNode* r) {
      // The machine and the group are built by hand, so they are flagged as loaded and the tree
      // does not try to read them. The file space below gets no such flags and is read from disk
      // when a search or filter reaches it.
      r->flags |= NODE_LOADED | NODE_DIRS_LOADED | NODE_FILES_LOADED | NODE_VISIBLE;
      return r;
    };
    void* machine = tree->cgInsSibling(nullptr, loaded(tree->cgCreateMachineNode(const_cast<char*>("NODE1"), zqSelNone)));
    void* group = tree->cgInsChild(machine, loaded(tree->cgCreateLocalNode(const_cast<char*>("Local"), zqSelNone)));
    fs = tree->cgInsChild(group, tree->cgCreateVolNode(base.data(), zqSelNone));
    ASSERT_NE(fs, nullptr);
    open(tree.get(), fs);
  }
  void TearDown() override {
    // The windows go first, since their views and the dialog still refer to the tree.
    FindTest::TearDown();
    tree.reset();
  }
};

TEST_F(FindLocal, SearchesByEachCriterion) {
  EXPECT_STREQ(DGuiUtil::ciGetNLSMessage(15708), "Find Files to Back Up");
  ASSERT_NE(dialog->ownerField, nullptr) << "owner, group and type rows with the password file";
  struct Case {
    const char* what;
    // Sets just the criteria of its own row; the loop clears all others before it is called.
    std::function<void()> set;
    Names found;  // empty: nothing, with its box
    // Left out in most rows, where it stays false. The owner and group rows set it, as without
    // root the files keep the owner of whoever runs the test.
    bool needsRoot = false;
  } cases[] = {
      {"everything", [] {}, {"big.iso", "deep.c", "notes.txt", "other.c", "pipe", "small.txt"}},
      {"pattern",
       [&] {
         dialog->nameMenu->setActualOption(FILTER_MASK_WILDCARD);
         dialog->patternField->setText("*.c");
       },
       {"deep.c", "other.c"}},
      {"ends with",
       [&] {
         dialog->nameMenu->setActualOption(FILTER_MASK_ENDS);
         dialog->patternField->setText(".txt");
       },
       {"notes.txt", "small.txt"}},
      {"above 4 GB",
       [&] { dialog->sizeField->MotifTextLine::setText("4194305"); },  // 4 GB and 1 KB
       {"big.iso"}},
      {"exactly 1 KB",
       [&] {
         // Whole KB are compared: 2000 bytes divided by 1024 give 1, while the files of 10, 30 and
         // 100 bytes give 0.
         dialog->sizeMenu->setActualOption(FILTER_SIZE_EQUAL);
         dialog->sizeField->MotifTextLine::setText("1");
       },
       {"notes.txt"}},
      {"special files only", [&] { dialog->typeMenu->setActualOption(FILTER_TYPE_SPECIAL); }, {"pipe"}},
      {"no special files",
       [&] { dialog->typeMenu->setActualOption(FILTER_TYPE_NOT_SPECIAL); },
       {"big.iso", "deep.c", "notes.txt", "other.c", "small.txt"}},
      {"modified before 2021", [&] { setDate(&dialog->modDate, FILTER_DATE_BEFORE, day(2021, 1, 1), {}); },
       {"small.txt"}},
      {"modified between, bounds reversed",
       [&] { setDate(&dialog->modDate, FILTER_DATE_BETWEEN, day(2021, 12, 31), day(2021, 1, 1)); },
       {"notes.txt"}},
      {"accessed after 2023", [&] { setDate(&dialog->accDate, FILTER_DATE_AFTER, day(2023, 1, 1), {}); },
       {"notes.txt"}},
      {"owner by a number no user has", [&] { dialog->ownerField->setText("54321"); }, {"deep.c"}, true},
      {"owner unknown by name", [&] { dialog->ownerField->setText("nosuchuser-zq"); }, {}, true},
      {"group by number", [&] { dialog->groupField->setText("54322"); }, {"other.c"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !root) continue;
    // The dialog keeps its fields from one search to the next, so without this each row would add
    // its criteria to those before.
    clearCriteria();
    c.set();
    int rc = -1;
    std::string box;
    Names found = search(&rc, &box);
    EXPECT_EQ(found, c.found);
    if (c.found.empty()) {
      EXPECT_EQ(rc, RC_FILTER_NO_MATCH);
      EXPECT_NE(box.find("No object below the start directory matches"), std::string::npos) << box;
      EXPECT_TRUE(zqgui::viewable(dialog->shellWidget())) << "the dialog stays for another try";
    } else {
      EXPECT_EQ(rc, 0);
      EXPECT_FALSE(zqgui::viewable(dialog->shellWidget()));
      // A successful search has hidden the dialog and opened the results, so these are closed and
      // the dialog is shown again for the next row.
      results()->HandleClose();
      dialog->manage();
    }
  }
  // The start directory is kept for the next backup window's dialog.
  char kept[DcgBaseDataServer::kValueSize] = "";
  // The path is kept under a key that ends in the operation, so the backup and the restore dialog
  // remember their own start directories.
  ASSERT_TRUE(prefs.getString("FindStartPath.Backup", kept));
  EXPECT_EQ(std::string(kept), base);
}

TEST_F(FindLocal, TheSizeLimitIsShownAndKeptWhole) {
  // 5 GB as a number of KB wider than 32 bits: its low half would read 1 GB.
  DcgFilterEngine* e = tree->cgGetFilterEngine();
  e->cgSetSpecSize(U64toI64(5368709120ULL), FILTER_SIZE_AT_MOST);
  // The fields are filled from the engine when the dialog is created, so a new dialog is needed to
  // show a limit that was set behind the old one's back.
  delete dialog;
  dialog = DFindDialog::ciCreateFindDialog(owner, owner, e);
  char text[64] = "";
  dialog->sizeField->getText(text, sizeof text);
  EXPECT_STREQ(text, "5368709120");
  // Writes the fields back to the engine. With the checks around it this is the full round trip,
  // from number to text and back, without a loss.
  dialog->ciPutSettings(e);
  unsigned char mode = 0;
  EXPECT_EQ(I64toU64(e->cgGetSpecSize(&mode)), 5368709120ULL);
  EXPECT_EQ(mode, FILTER_SIZE_AT_MOST);

  // What the field makes of what is typed, as it loses the focus.
  struct Case {
    const char* typed;
    const char* shown;
    uint64_t kb;
  } cases[] = {{"-", "0", 0},
               {"12-3", "0", 0},
               {"1234567890123456789", "1234567890123456789", 1234567890123456789ULL},
               {"12345678901234567890", "18446744073709551615", ~0ULL},
               {"99999999999999999999999", "18446744073709551615", ~0ULL}};
  for (const Case& c : cases) {
    // The callback corrects the text in place, so it gets a buffer it may write to instead of the
    // literal in the table.
    char t[64];
    std::snprintf(t, sizeof t, "%s", c.typed);
    DFindDialog::SizeAdjustCb(t, dialog);
    EXPECT_STREQ(t, c.shown) << c.typed;
    dialog->sizeField->MotifTextLine::setText(c.typed);
    // Here the typed text goes to the engine without the correction first, and the engine must end
    // up with the same number. A value above 64 bits becomes the largest one, and text that is no
    // number becomes 0.
    dialog->ciPutSettings(e);
    EXPECT_EQ(I64toU64(e->cgGetSpecSize(nullptr)), c.kb) << c.typed;
  }
  // An empty field is size 0 with the first size criterion.
  dialog->sizeField->MotifTextLine::setText("");
  dialog->ciPutSettings(e);
  EXPECT_EQ(I64toU64(e->cgGetSpecSize(&mode)), 0u);
  // The mode was still the upper limit from above. With size 0 that would match next to nothing,
  // so an empty field also sets the mode back.
  EXPECT_EQ(mode, FILTER_SIZE_AT_LEAST);
}

TEST_F(FindLocal, ResultsSortByEachColumnAndSelectForTheBackup) {
  clearCriteria();
  ASSERT_EQ(search().size(), 6u);
  DFindResults* r = results();
  ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(r->shellWidget()); }));
  EXPECT_STREQ(r->status->getLabel(), ("6 objects found below " + base).c_str());
  // Narrow columns, so that every heading is on the screen.
  DcgColumnHeaderList* cols = r->listView->ciGetColumnList();
  cols->cgPrimeIterator();
  while (DcgColHeadItem* c = cols->cgGetNextColumn()) c->width = 10u * static_cast<unsigned>(app.getAverageCharWidth());
  cols->cgPrimeIterator();
  // The widths were changed directly in the column list. The layout is refreshed so that the
  // headings stand where clickHeader computes them.
  DFindResults::RefreshLayoutCb(r);
  zqgui::settle();
  struct Case {
    cgColItemType_t column;
    Names order;
  } cases[] = {
      {COL_SIZE, {"pipe", "small.txt", "other.c", "deep.c", "notes.txt", "big.iso"}},
      {COL_MODIFIED, {"small.txt", "notes.txt", "big.iso", "deep.c", "other.c", "pipe"}},
      {COL_ACCESSED, {"small.txt", "big.iso", "deep.c", "other.c", "pipe", "notes.txt"}},
      {COL_PATH, {"big.iso", "notes.txt", "small.txt", "deep.c", "other.c", "pipe"}},
      {COL_NAME, {"big.iso", "deep.c", "notes.txt", "other.c", "pipe", "small.txt"}},
  };
  for (const Case& c : cases) {
    // The rows run one after another on the same list, and the click brings the column's ascending
    // order each time. Where values tie, as for the four files of 1 March 2022, the expected rows
    // follow in name order.
    clickHeader(r->listView, c.column);
    EXPECT_EQ(rows(), c.order) << c.column;
  }
  // The menu's size order in the list's direction, its indicator set.
  r->MenuSelected(FINDRES_SORT_SIZE);
  EXPECT_EQ(rows(), cases[0].order);
  // Entry 1 is the size order and entry 0 another one; choosing the first must also clear the
  // second, as just one order can hold.
  EXPECT_EQ(r->sortEntries[1]->getIndicatorState(), 1);
  EXPECT_EQ(r->sortEntries[0]->getIndicatorState(), 0);

  // Selected here, selected in the tree, and the owner told.
  owner->informs.clear();
  // In size order row 0 is the pipe and row 5 the 5 GB file, the two ends of the list. One lies in
  // the subdirectory and the other directly in the file space.
  r->listView->setToHighlight(0, 1);
  r->listView->setToHighlight(5, 1);
  r->MenuSelected(FINDRES_SELECT);
  void* pipe = r->listView->model.dataAt(0);
  void* big = r->listView->model.dataAt(5);
  EXPECT_EQ(tree->cgGetSelectionState(pipe), zqSelSelected);
  EXPECT_EQ(tree->cgGetSelectionState(big), zqSelSelected);
  // Two rows were selected with one command, and the owner hears of it once, not once for each
  // row.
  EXPECT_EQ(std::count(owner->informs.begin(), owner->informs.end(), INF_SELECTION_CHANGED), 1);
  EXPECT_NE(tree->cgGetSelectionState(fs), zqSelNone);
  // A null cursor starts the walk over the selected nodes, and each call moves it on. The names
  // are sorted afterwards, as the walk goes in tree order.
  void* cursor = nullptr;
  Names chosen;
  while (tree->cgGetNextSelection(&cursor, bTrue)) chosen.push_back(tree->cgGetNodeName(cursor));
  std::sort(chosen.begin(), chosen.end());
  EXPECT_EQ(chosen, (Names{"/big.iso", "/pipe"}));
  r->MenuSelected(FINDRES_DESELECT);
  EXPECT_EQ(tree->cgGetSelectionState(pipe), zqSelNone);
  // With nothing selected below it any more, the file space loses its own selection state too.
  EXPECT_EQ(tree->cgGetSelectionState(fs), zqSelNone);

  // Information on the highlighted row follows the highlight.
  r->MenuSelected(FINDRES_INFO);
  ASSERT_NE(r->information, nullptr);
  EXPECT_STREQ(r->information->values[0]->getLabel(), "pipe");
  // Row 0 has to be taken out of the highlight first, since the window shows the first highlighted
  // row and row 5 is still highlighted as well.
  r->listView->setToHighlight(0, 0);
  r->listView->setToHighlight(1, 1);
  EXPECT_STREQ(r->information->values[0]->getLabel(), "small.txt");

  // One match is said so; Close forgets the marks, so a refill is empty.
  dialog->nameMenu->setActualOption(FILTER_MASK_EQUALS);
  dialog->patternField->setText("small.txt");
  EXPECT_EQ(search(), (Names{"small.txt"}));
  EXPECT_STREQ(r->status->getLabel(), ("One object found below " + base).c_str());
  r->HandleClose();
  EXPECT_FALSE(zqgui::viewable(r->shellWidget()));
  // Filling reads the marks left in the tree, not a list of its own, so after the close it finds
  // none and says so in its status line.
  r->FillListbox();
  EXPECT_EQ(r->listView->getNumberOfCells(), 0);
  EXPECT_STREQ(r->status->getLabel(), ("0 objects found below " + base).c_str());
}

TEST_F(FindLocal, AFilterAppliedAndLiftedRepairsTheSelection) {
  // The start directory was never opened: the filter loads it.
  ASSERT_FALSE(tree->cgIsNodeLoaded(fs));
  clearCriteria();
  dialog->nameMenu->setActualOption(FILTER_MASK_ENDS);
  dialog->patternField->setText(".txt");
  // Ends without a message box, since nothing is selected yet that the filter could take away.
  EXPECT_EQ(dialog->HandleFilterButton(), 0);
  ASSERT_TRUE(tree->cgIsNodeLoaded(fs));
  // Looks through the files of one directory, which hang on its list of pets and are linked as
  // siblings. The name is given with its leading delimiter; null means that no such file was
  // loaded.
  auto byName = [&](void* dir, const char* name) -> void* {
    for (void* p = tree->cgGetPet(dir); p; p = tree->cgGetSibling(p))
      if (std::string(tree->cgGetNodeName(p)) == name) return p;
    return nullptr;
  };
  void* big = byName(fs, "/big.iso");
  void* notes = byName(fs, "/notes.txt");
  ASSERT_TRUE(big && notes);
  EXPECT_FALSE(tree->cgIsNodeVisible(big));
  EXPECT_TRUE(tree->cgIsNodeVisible(notes));

  // A filter over a selection asks first; the files it hides lose theirs.
  tree->cgSetSelectionState(fs, zqSelSelected, bTrue);
  dialog->manage();
  dialog->patternField->setText("small.txt");
  dialog->nameMenu->setActualOption(FILTER_MASK_EQUALS);
  {
    // The question waits for an answer inside the handler, so the Box must be ready before the
    // call. Its scope ends before the next box is expected.
    Box yes(1);
    EXPECT_EQ(dialog->HandleFilterButton(), 0);
    EXPECT_NE(yes.text.find("Filter anyway?"), std::string::npos) << yes.text;
  }
  EXPECT_EQ(tree->cgGetSelectionState(notes), zqSelNone);
  // The file the filter leaves visible keeps its selection; only the hidden ones lose theirs.
  EXPECT_EQ(tree->cgGetSelectionState(byName(fs, "/small.txt")), zqSelSelected);
  EXPECT_NE(std::find(owner->informs.begin(), owner->informs.end(), INF_STATUS_TEXT), owner->informs.end());

  // Lifted as the window's filter indicator lifts it: every file visible,
  // the directory no longer wholly selected.
  ASSERT_EQ(tree->cgGetFilterEngine()->cgReset(), 0);
  EXPECT_TRUE(tree->cgIsNodeVisible(notes));
  EXPECT_TRUE(tree->cgIsNodeVisible(big));
  // small.txt is still selected while the files the reset brought back are not, so the file space
  // is partly selected.
  EXPECT_EQ(tree->cgGetSelectionState(fs), zqSelPartial);

  // Cancel only hides the dialog; without a start directory nothing runs.
  dialog->manage();
  dialog->startDirField->setText("/no/such/start");
  {
    Box missing;
    // The handler gives 0 although no filter ran, so the message box is the only sign of the
    // missing directory.
    EXPECT_EQ(dialog->HandleFilterButton(), 0);
    EXPECT_NE(missing.text.find("start directory was not found"), std::string::npos) << missing.text;
  }
  DFindDialog::CancelButtonCb(nullptr, dialog, nullptr);
  EXPECT_FALSE(zqgui::viewable(dialog->shellWidget()));
}

TEST_F(FindLocal, StopEndsTheSearchAtTheNextReport) {
  // With the three files at the top and the three already in the subdirectory this makes 66. A
  // search that missed the stop would find far more than the ten expected.
  for (int i = 0; i < 60; ++i) apptest::writeFile(base + "/sub/n" + std::to_string(i), "x");
  clearCriteria();
  // The Stop button pressed as the search reads its first directory.
  struct Press {
    // Handed to the tree's callback by address, so it must live until the callback is taken away
    // again.
    DFindDialog* dialog;
    bool pressed = false;
  } press{dialog};
  tree->cgRegisterCallback(
      [](char*, int, void* data) -> int {
        auto* p = static_cast<Press*>(data);
        // The tree calls back for each load, but the button is pressed once and not before the
        // progress window exists.
        if (!p->pressed && p->dialog->progressWindow) {
          p->pressed = true;
          XmPushButtonCallbackStruct activate{};
          activate.reason = XmCR_ACTIVATE;
          XtCallCallbacks(p->dialog->progressWindow->getActionArea()->buttons[0]->widget, XmNactivateCallback,
                          &activate);
        }
        return 0;
      },
      &press);
  int rc = -1;
  Names found = search(&rc);
  // The callback points to a local of this test, while the tree lives on into TearDown.
  tree->cgRegisterCallback(nullptr, nullptr);
  EXPECT_TRUE(press.pressed);
  // A search that was stopped is no failure: it gives 0 and shows what it had found so far.
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(found.size(), 10u) << "the files examined up to the first report";
  EXPECT_EQ(dialog->progressWindow, nullptr);
}

// What the information window shows, by its row: name, kind, size, path,
// modified, accessed, changed, backup or archive date, class, owner, group.
std::vector<std::string> shown(DObjInformation* w) {
  std::vector<std::string> out;
  for (MotifLabel* l : w->values) out.push_back(l->getLabel());
  return out;
}

TEST_F(FindLocal, InformationOfALocalFileANameOfItsOwnAndNothing) {
  // Each level has to be loaded before its children can be asked for, so the file space comes
  // first and then its one subdirectory.
  ASSERT_EQ(tree->cgLoadNode(fs, bFalse, bFalse), 0);
  void* sub = tree->cgGetChild(fs);
  ASSERT_EQ(tree->cgLoadNode(sub, bFalse, bFalse), 0);
  void* deep = nullptr;
  for (void* p = tree->cgGetPet(sub); p; p = tree->cgGetSibling(p))
    if (std::string(tree->cgGetNodeName(p)) == "/deep.c") deep = p;
  ASSERT_NE(deep, nullptr);
  DObjInformation* w = DObjInformation::ciCreateObjInformation(owner, owner, tree.get());
  ASSERT_NE(w, nullptr);
  w->ciSetData(tree->cgGetDataItem(deep), deep, tree.get());
  std::vector<std::string> v = shown(w);
  EXPECT_EQ(v[0], "deep.c") << "the leading delimiter is not shown";
  EXPECT_EQ(v[1], "File");
  EXPECT_NE(v[2].find("100"), std::string::npos) << v[2];
  EXPECT_EQ(v[3], base + "/sub");
  char when[DATE_TIME_TEXT_SIZE];
  const time_t mtime = localSeconds(2022, 3, 1);
  // The expected text comes from the same function that formats dates elsewhere, so the check
  // holds whatever form the locale gives them.
  EXPECT_EQ(v[4], dateTimeToString(&mtime, when));
  EXPECT_EQ(v[7], "-") << "a local file has no backup date";
  if (root) {
    // Ids this machine has no names for are shown as numbers.
    EXPECT_EQ(v[9], "54321");
    EXPECT_EQ(v[10], "54321");
  }
  // The captions are numbered one lower than the values: caption 6 stands beside value 7, the
  // backup date.
  EXPECT_STREQ(w->captions[6]->getLabel(), "Backed up:");
  ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(w->shellWidget()); }));
  zqgui::settle();
  // Compares what is really drawn on the screen, which is why the window has to be visible and its
  // events worked off first.
  EXPECT_TRUE(zqgui::showsSomewhere(w->picture->widget, zqgui::pictureImage("file32")));

  // The file space: its name without the delimiter, its file system's
  // type and use.
  static char type[] = "ext4";
  _CorrCInfo entry{};
  entry.fsType = type;
  entry.capacity = U64toI64(10ULL << 30);
  entry.percentUsed = 42;
  // The node is lent the address of a local. It is set back to null below, before the local ends,
  // as the tree is still in use after that.
  static_cast<DcgFileSpaceNode*>(tree->cgGetDataItem(fs))->entry = &entry;
  w->ciSetData(tree->cgGetDataItem(fs), fs, tree.get());
  v = shown(w);
  EXPECT_EQ(v[0], base.substr(1));
  EXPECT_EQ(v[1], "File system of type ext4");
  EXPECT_NE(v[2].find("10.00 GB, 42% in use"), std::string::npos) << v[2];
  EXPECT_EQ(w->volume, 1);
  static_cast<DcgFileSpaceNode*>(tree->cgGetDataItem(fs))->entry = nullptr;

  // A name of one delimiter stays; nothing shows "-" everywhere.
  DcgBaseNode slash;
  slash.type = NODE_DIRECTORY;
  slash.name = const_cast<char*>("/");
  // The window takes a node without a tree or a handle. The leading delimiter is dropped only if
  // something follows it, or this name would come out empty.
  w->ciSetData(&slash, nullptr, nullptr);
  EXPECT_EQ(shown(w)[0], "/");
  w->ciSetData(nullptr, nullptr, nullptr);
  EXPECT_EQ(shown(w), std::vector<std::string>(DObjInformation::kValues, "-"));
  EXPECT_EQ(w->volume, 0);
  zqgui::settle();
  EXPECT_TRUE(zqgui::showsSomewhere(w->picture->widget, zqgui::pictureImage("info32")));

  // An archive tree names the archive date.
  tree->cgSetOperationType(cliArchive);
  // The caption is chosen when data is set, so the same file is given again after the tree's
  // operation has changed.
  w->ciSetData(tree->cgGetDataItem(deep), deep, tree.get());
  EXPECT_STREQ(w->captions[6]->getLabel(), "Archived:");
  tree->cgSetOperationType(cliBackup);
  DObjInformation::close_button_cb(nullptr, w, nullptr);
  EXPECT_FALSE(w->isManaged());
  // The window was created on the owner window, so it is deleted here, before TearDown deletes the
  // owner.
  delete w;
}

// The picture of the dialog in the README, taken only when ZQV_SCREENSHOT
// names a file; nothing compares it.
TEST_F(FindLocal, Screenshot) {
  const char* out = std::getenv("ZQV_SCREENSHOT");
  // An ordinary run is skipped and not failed, since the picture is no check of the dialog.
  if (!out) GTEST_SKIP() << "ZQV_SCREENSHOT not set";
  dialog->nameMenu->setActualOption(FILTER_MASK_WILDCARD);
  dialog->patternField->setText("*.c");
  setDate(&dialog->modDate, FILTER_DATE_BETWEEN, day(2022, 1, 1), day(2022, 12, 31));
  dialog->ownerField->setText("54321");
  zqgui::settle();
  // Gives the toolkit time to draw the fields just filled, as the window is copied as it stands on
  // the screen.
  zqgui::pumpFor(200);
  std::string cmd = "xwd -silent -display " + zqgui::displayName() + " -id " +
                    std::to_string(XtWindow(dialog->shellWidget())) + " -out '" + out + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

// The stand-in's backup versions of "/home" as the restore window shows
// them: one a day, one above 4 GB.
class FindServer : public FindTest {
 protected:
  TempDir policy;
  DcgAppState state;
  std::unique_ptr<zqtest::StandIn> srv;
  Sess_o* s = nullptr;
  optionObject* opt = nullptr;
  std::unique_ptr<DcgServerFileSystemTree> tree;

  void SetUp() override {
    FindTest::SetUp();
    // Gives two classes their numbers. The information test expects MONTHLY for a stored version,
    // so it can tell the class the version carries from the default one.
    apptest::writeFile(policy.file("policy"),
                       "set node=NODE1 default=STANDARD\nclass name=STANDARD number=1\nclass name=MONTHLY number=2\n");
    // The clock starts on 14 March 2024 at 9 and moves on by 86400 seconds, a day, with each
    // commit. The backup dates are therefore known in advance and do not depend on when the test
    // runs.
    srv = std::make_unique<zqtest::StandIn>(
        std::vector<std::string>{"--node", "NODE1=SECRET99", "--clock", "2024-03-14T09:00:00", "--clock-step", "86400",
                                 "--policy", policy.file("policy")},
        zqtest::StandIn::Store::Memory);
    ASSERT_TRUE(srv->ok()) << srv->error();
    opt = new_optionObject(ctGUIBackup, nullptr);
    optionObjectP = opt;
    clientOptions* o = optGetOptionP(opt);
    std::snprintf(o->tcpServerAddr, sizeof o->tcpServerAddr, "127.0.0.1");
    std::snprintf(o->machineName, sizeof o->machineName, "NODE1");
    o->commMethod = 1;
    o->passwordAccess = 0;
    o->tcpPortNum = srv->port();
    s = new_SessionObject(o);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(scFillStartUpFromOptions(s), 0);
    // The session is prepared in fixed steps: start values from the options, init, password, open
    // and check. The options must already be complete, as the first step copies from them.
    ASSERT_EQ(s->sessInit(s), 0);
    s->sessSetPassword(s, "secret99");
    ASSERT_EQ(OpenSess(s), 0);
    ASSERT_EQ(CheckSession(s, 1), 0);
    state.cgSetCurrentSession(s);
    // The windows find the session through this global entry, so it is set before any of them is
    // created.
    gSoup[SOUP_APP_STATE] = &state;
    unsigned char info[8] = {};
    ASSERT_EQ(0, cuFSAdd(s, "/home", "EXT4", info, 8, '/', 0, 0, 2048000, 0, 1536000));
    // The file space's own commit took the first day.
    store({{"/u", "/a.txt", 10, false}, {"", "/u", 0, true}});                                  // 2024-03-15 09:00
    store({{"/u", "/b.img", 6ULL << 30, false, 54322, 777, localSeconds(2023, 7, 1)}});        // 03-16
    store({{"/u", "/c.txt", 20, false}});                                                      // 03-17
    // The tree is made after the three commits, so its queries find all the versions.
    tree = std::make_unique<DcgServerFileSystemTree>(s, cliRestore);
    void* machine = tree->cgInsSibling(nullptr, tree->cgCreateMachineNode(const_cast<char*>("NODE1"), zqSelNone));
    ASSERT_EQ(tree->cgLoadNode(machine, bFalse, bFalse), 0);
    void* fs = tree->cgGetChild(machine);
    ASSERT_NE(fs, nullptr);
    open(tree.get(), fs);
  }
  void TearDown() override {
    FindTest::TearDown();
    // The tree holds the session, so it goes before the session ends, and the options go after it.
    // The globals are set to null so that the next test does not find old pointers.
    tree.reset();
    gSoup[SOUP_APP_STATE] = nullptr;
    wintest::endSession(s);
    delete_optionObject(opt);
    optionObjectP = nullptr;
  }
  struct Obj {
    const char* hl;
    const char* ll;
    uint64_t size;
    bool dir;
    // The defaults describe most of the objects, so just the version that the group and modified
    // cases look for spells out its own values.
    uint32_t uid = 54321, gid = 0;
    time_t mtime = 0;
  };
  // Sends all the objects of one call in a single transaction, so they share a backup date and the
  // clock moves by one day for each call.
  void store(const std::vector<Obj>& objs) {
    ASSERT_EQ(cuBeginTxn(s), 0);
    for (const Obj& o : objs) {
      Attrib a{};
      a.platform = ATTR_PLATFORM_CODE;
      a.layout = 1;
      a.size = U64toI64(o.size);
      a.typeFlags = (o.dir ? ATTR_KIND_DIR : ATTR_KIND_FILE) | ATTR_SUB_PLAIN | ATTR_TYPE_KNOWN;
      a.dep.version = 2;
      a.dep.mode = o.dir ? 040755 : 0100644;
      a.dep.uid = o.uid;
      a.dep.gid = o.gid;
      a.dep.mtime = static_cast<decltype(a.dep.mtime)>(o.mtime);
      // The record goes out in its wire form: the general part at the start, and the platform's
      // own part right behind it at the offset ATTR_WIRE_GENERIC.
      std::vector<unsigned char> rec(ATTR_WIRE_SIZE);
      AttribToNet(rec.data(), &a);
      AttribDepToNetDep(rec.data() + ATTR_WIRE_GENERIC, &a.dep);
      fileSpec_t* f = fmNewFileSpec("/home", o.hl, o.ll);
      fmSetfsID(f, 1);
      int rc = cuBackIns(s, f, o.dir ? 2 : 1, 2, 3, "root", rec.data(), ATTR_WIRE_SIZE, 0, 0, MEDIA_WAIT_NO);
      // The file specification is freed before the result is checked, since a failed ASSERT leaves
      // the function at once.
      fmDeleteFileSpec(f);
      ASSERT_EQ(rc, 0);
    }
    ASSERT_EQ(cuEndTxnCommit(s), 0);
  }
};

TEST_F(FindServer, SearchesTheBackupTreeAndSelectsForTheRestore) {
  EXPECT_NE(dialog->insDate.labelWidget, nullptr) << "the backup date row of a restore tree";
  struct Case {
    const char* what;
    std::function<void()> set;
    Names found;
  } cases[] = {
      {"everything", [] {}, {"a.txt", "b.img", "c.txt"}},
      {"above 4 GB", [&] { dialog->sizeField->MotifTextLine::setText("4194305"); }, {"b.img"}},
      {"pattern", [&] {
         dialog->nameMenu->setActualOption(FILTER_MASK_WILDCARD);
         dialog->patternField->setText("*.txt");
       }, {"a.txt", "c.txt"}},
      {"backed up after the first day",
       [&] { setDate(&dialog->insDate, FILTER_DATE_AFTER, day(2024, 3, 15), {}); },
       {"b.img", "c.txt"}},
      {"backed up on the last day", [&] { setDate(&dialog->insDate, FILTER_DATE_SAME_DAY, day(2024, 3, 17), {}); },
       {"c.txt"}},
      {"not special", [&] { dialog->typeMenu->setActualOption(FILTER_TYPE_NOT_SPECIAL); }, {"a.txt", "b.img", "c.txt"}},
      {"special only", [&] { dialog->typeMenu->setActualOption(FILTER_TYPE_SPECIAL); }, {}},
      {"modified in 2023", [&] { setDate(&dialog->modDate, FILTER_DATE_AFTER, day(2023, 1, 1), {}); }, {"b.img"}},
      // The owner and group the versions were backed up with, not names
      // of this machine.
      {"owner by number", [&] { dialog->ownerField->setText("54321"); }, {"a.txt", "c.txt"}},
      {"group by number", [&] { dialog->groupField->setText("777"); }, {"b.img"}},
      {"owner unknown by name", [&] { dialog->ownerField->setText("nosuchuser-zq"); }, {}},
  };
  ASSERT_NE(dialog->ownerField, nullptr);
  // The dates trace to the three commits: a.txt is from 15 March, b.img from the 16th and c.txt
  // from the 17th. After the 15th leaves the last two, although the times of day differ from the
  // noon of the criterion. The directory /u was stored as well but is not among the names, as a
  // search lists files.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialog->startDirField->setText("/home");
    clearCriteria();
    c.set();
    EXPECT_EQ(search(), c.found);
    // The window exists only from the first search that found something, and then it is kept for
    // the next ones.
    if (results()) results()->HandleClose();
    dialog->manage();
  }

  // The restore tree's results carry the backup date column.
  DcgColumnHeaderList* cols = results()->listView->ciGetColumnList();
  std::vector<std::string> titles;
  // Sets the shared iterator back to the first column, or titles passed by an earlier walk could
  // be missed.
  cols->cgPrimeIterator();
  while (DcgColHeadItem* c = cols->cgGetNextColumn()) titles.push_back(c->title);
  cols->cgPrimeIterator();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Backup Date"), titles.end());

  // A found version selected for the restore.
  dialog->startDirField->setText("/home/u");
  clearCriteria();
  dialog->sizeField->MotifTextLine::setText("4194305");
  // The search now starts one directory lower and must still reach the version directly inside its
  // start directory.
  ASSERT_EQ(search(), (Names{"b.img"}));
  results()->listView->setToHighlight(0, 1);
  results()->MenuSelected(FINDRES_SELECT);
  void* cursor = nullptr;
  Names chosen;
  while (tree->cgGetNextSelection(&cursor, bTrue)) chosen.push_back(tree->cgGetNodeName(cursor));
  EXPECT_EQ(chosen, (Names{"/b.img"}));
  char kept[DcgBaseDataServer::kValueSize] = "";
  // The last start directory used is the one kept, not the /home of the searches before it, and it
  // goes under the restore dialog's own key.
  ASSERT_TRUE(prefs.getString("FindStartPath.Restore", kept));
  EXPECT_STREQ(kept, "/home/u");
}

TEST_F(FindServer, InformationOfAVersionAndOfItsFileSpace) {
  void* fsNode = tree->cgGetChild(tree->cgGetRoot());
  // The file space and then the directory are loaded one after the other, as each is empty until
  // it has been asked for.
  ASSERT_EQ(tree->cgLoadNode(fsNode, bFalse, bFalse), 0);
  void* u = tree->cgGetChild(fsNode);
  ASSERT_EQ(tree->cgLoadNode(u, bFalse, bFalse), 0);
  void* a = tree->cgGetPet(u);
  ASSERT_NE(a, nullptr);
  ASSERT_STREQ(tree->cgGetNodeName(a), "/a.txt");
  DObjInformation* w = DObjInformation::ciCreateObjInformation(owner, owner, tree.get());
  ASSERT_NE(w, nullptr);
  w->ciSetData(tree->cgGetDataItem(a), a, tree.get());
  std::vector<std::string> v = shown(w);
  EXPECT_EQ(v[0], "a.txt");
  EXPECT_EQ(v[3], "/home/u");
  char when[DATE_TIME_TEXT_SIZE];
  nfDate stored = day(2024, 3, 15);
  stored.hour = 9;
  EXPECT_EQ(v[7], dateNfDateToString(&stored, when)) << "the version's backup date";
  EXPECT_EQ(v[8], "MONTHLY") << "the class of the number the version carries";
  EXPECT_EQ(v[9], "54321");
  EXPECT_STREQ(w->captions[6]->getLabel(), "Backed up:");

  // A file space never backed up completely has no date; one that was has.
  w->ciSetData(tree->cgGetDataItem(fsNode), fsNode, tree.get());
  EXPECT_STREQ(w->captions[6]->getLabel(), "Last complete backup:");
  EXPECT_EQ(shown(w)[7], "-");
  nfDate done{};
  // The call reports back the date the server has recorded, which then serves as the expected
  // value.
  ASSERT_EQ(fsIncrDateUpdate(s, 1, "/home", FS_UPD_BACK_COMPLETE, &done), 0);
  // The first tree read the file space before it had this date. A second tree asks the server
  // again, so the date comes from a fresh query.
  DcgServerFileSystemTree again(s, cliRestore);
  void* machine = again.cgInsSibling(nullptr, again.cgCreateMachineNode(const_cast<char*>("NODE1"), zqSelNone));
  ASSERT_EQ(again.cgLoadNode(machine, bFalse, bFalse), 0);
  void* fresh = again.cgGetChild(machine);
  w->ciSetData(again.cgGetDataItem(fresh), fresh, &again);
  EXPECT_EQ(shown(w)[7], dateNfDateToString(&done, when));
  // The window shows a node of the second tree, so it is emptied and deleted before that tree goes
  // out of scope.
  w->ciSetData(nullptr, nullptr, nullptr);
  delete w;
}

}  // namespace
