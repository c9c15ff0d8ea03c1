// The archive selection window and its controller against the stand-in:
// files marked by XTest and archived with a new description and with one
// picked from the selector, bound to a management class chosen in the
// options dialog; what the stand-in stored, and the archive tree over it
// by description and by file space; the run's progress window and an
// unreadable file in its failed list; a forced option locked; the server's
// question refused, which closes the window from a timer; the menus; files
// found by the find dialog and archived, the information window of a file
// to archive; and a screenshot.
#include "selectionwindowfixture.h"

#include <Xm/List.h>
#include <Xm/TextF.h>
#include <sys/stat.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "activityhigh.h"
#include "archivebytree.h"
#include "archivecontroller.h"
#include "archivedescriptionselector.h"
#include "archiveoptionsdialog.h"
#include "archiveverbs.h"
#include "attrib.h"
#include "backupverbs.h"
#include "date.h"
#include "failedlistview.h"
#include "filterengine.h"
#include "finddialog.h"
#include "findresults.h"
#include "filespaceverbs.h"
#include "motifbutton.h"
#include "motiflabel.h"
#include "motificonbutton.h"
#include "motiflist.h"
#include "motifmenu.h"
#include "motifoptionmenu.h"
#include "motiftext.h"
#include "nls.h"
#include "objinformation.h"
#include "policyobject.h"
#include "serverrtrvfilesystemtree.h"
#include "txnverbs.h"

namespace {

using namespace backuptest;

constexpr const char* kArchivePolicy =
    "set node=NODE1 default=STANDARD\n"
    "class name=STANDARD number=1\n"
    "backup number=11\n"
    "archive number=12 retain=365\n"
    "class name=LONG number=3\n"
    "archive number=32 retain=nolimit\n";

// Runs play on the newest window of type T once it shows, from a timer
// inside the modal loop of the code under test.
template <class T>
struct WhenShown {
  std::function<void(T*)> play;
  int shells = zqgui::app().shellCount;
  bool ran = false;
  XtIntervalId timer = XtAppAddTimeOut(zqgui::app().appContext, 50, tick, this);
  ~WhenShown() {
    if (timer) XtRemoveTimeOut(timer);
  }
  static void tick(XtPointer data, XtIntervalId*) {
    auto* self = static_cast<WhenShown*>(data);
    self->timer = 0;
    if (auto* w = dynamic_cast<T*>(wintest::newestShell(self->shells))) {
      self->ran = true;
      self->play(w);
      return;
    }
    self->timer = XtAppAddTimeOut(zqgui::app().appContext, 50, tick, self);
  }
};

class ArchiveWindow : public WindowFixture {
 protected:
  // The stand-in with the archive policy (it replaces the fixture's) and
  // descriptions answered per file space, and the archive controller.
  void startArchive(const std::vector<std::string>& extra = {}) {
    policyPath = archivePolicy.path();
    std::vector<std::string> args = {"--desc-number", "filespace"};
    args.insert(args.end(), extra.begin(), extra.end());
    start(args);
    if (HasFatalFailure()) return;
    delete controller;
    controller = new DcgArchiveController(&parent, &app, nullptr, session);
  }
  DArchiveByTree* openArchive() { return dynamic_cast<DArchiveByTree*>(open(INF_ARCHIVE_SHOW)); }
  DcgArchiveController* archive() { return static_cast<DcgArchiveController*>(controller); }
  // Copies of /other/kept, archived before the window opens, one under
  // each description.
  void archivedBefore(const std::vector<const char*>& descriptions) {
    unsigned char info[8] = {};
    ASSERT_EQ(cuFSAdd(session, "/other", "EXT4", info, 8, '/', 0, 0, 2048000, 0, 1536000), 0);
    std::vector<unsigned char> rec = servertest::wireRecord(false);
    ASSERT_EQ(cuBeginTxn(session), 0);
    for (const char* description : descriptions) {
      fileSpec_t* f = fmNewFileSpec("/other", "", "/kept");
      fmSetfsID(f, 1);
      int rc =
          cuArchIns(session, f, 1, 1, 12, "root", description, rec.data(), ATTR_WIRE_SIZE, 0, 0, MEDIA_WAIT_NO);
      fmDeleteFileSpec(f);
      ASSERT_EQ(rc, 0);
    }
    ASSERT_EQ(cuEndTxnCommit(session), 0);
  }
  // The archive copies the log shows committed, as "type hl ll|description|class".
  std::set<std::string> archived(size_t from = 0) const {
    std::map<std::string, std::vector<std::string>> byTxn;
    std::set<std::string> out;
    auto log = srv->log();
    for (size_t i = from; i < log.size(); ++i) {
      const zqtest::VerbLine& l = log[i];
      if (l.is("in", "ArchIns"))
        byTxn[l.get("txn")].push_back(l.get("type") + " " + l.get("hl") + " " + l.get("ll") + "|" +
                                      l.get("description") + "|" + l.get("class"));
      if (l.is("out", "EndTxn") && l.get("vote") == "1")
        for (const std::string& o : byTxn[l.get("txn")]) out.insert(o);
    }
    return out;
  }
  // The run's detailed progress window, titled for an archive.
  DActivityHigh* progress() {
    DcgActivityController* a = controller->cgGetActivity();
    auto* w = a ? dynamic_cast<DActivityHigh*>(a->cgGetWindow()) : nullptr;
    EXPECT_NE(w, nullptr) << "no progress window";
    if (!w) return nullptr;
    char* title = nullptr;
    XtVaGetValues(w->shellWidget(), XtNtitle, &title, nullptr);
    EXPECT_STREQ(title, dUnxTextGet(15195));
    return w;
  }
  // Presses the window's archive button and the boxes the run shows: the
  // first box's text. The selection window is back once the progress
  // window is closed, unless keep leaves that window open.
  std::string archiveNow(DArchiveByTree* w, bool keep = false) {
    Boxes boxes;
    zqgui::click(w->backupButton->widget);
    EXPECT_TRUE(zqgui::pumpUntil([&] { return !boxes.texts.empty(); }, 20000));
    if (!keep && progress()) {
      closeProgress();
      EXPECT_TRUE(zqgui::pumpUntil([&] { return shown(window()); }, 2000));
    }
    return boxes.texts.empty() ? "" : boxes.texts[0];
  }
  // The options button: the one of the window's two "res22004" that is
  // not the filter indicator.
  Widget optionsButton(DArchiveByTree* w) {
    std::function<Widget(Widget)> find = [&](Widget at) -> Widget {
      if (!std::strcmp(XtName(at), "res22004") && at != w->filterButton->widget) return at;
      if (!XtIsComposite(at)) return nullptr;
      WidgetList kids = nullptr;
      Cardinal n = 0;
      XtVaGetValues(at, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
      for (Cardinal i = 0; i < n; i++)
        if (Widget found = find(kids[i])) return found;
      return nullptr;
    };
    return find(w->getForm()->widget);
  }
  std::string fieldText(DArchiveByTree* w) {
    char text[300] = "";
    w->descriptionField->getText(text, sizeof text);
    return text;
  }
  std::string today() {
    char d[256];
    return GenDefaultArchDescription(d, sizeof d);
  }

  zqtest::TempFile archivePolicy{kArchivePolicy};
};

// Names below node, directories first, each "name" or "name{...}".
std::string dump(DcgServerRtrvFileSystemTree& t, void* node) {
  std::string out;
  for (void* c = t.cgGetChild(node); c; c = t.cgGetSibling(c)) {
    EXPECT_EQ(t.cgLoadNode(c, bFalse, bFalse), 0);
    out += std::string(out.empty() ? "" : " ") + t.cgGetNodeName(c) + "{" + dump(t, c) + "}";
  }
  for (void* p = t.cgGetPet(node); p; p = t.cgGetSibling(p)) out += std::string(out.empty() ? "" : " ") + t.cgGetNodeName(p);
  return out;
}

TEST_F(ArchiveWindow, MarkedFilesAreArchivedWithTheirDescriptionAndClass) {
  startArchive();
  archivedBefore({"year end"});
  DArchiveByTree* w = openArchive();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(fieldText(w), today());
  EXPECT_TRUE(sensitive(w->selectDescriptionButton));
  ASSERT_TRUE(openSpace(w));
  ASSERT_TRUE(click(w->treeView, "/dir", symbolX()));
  ASSERT_TRUE(click(w->listView, "/one.txt", symbolX()));
  EXPECT_TRUE(sensitive(w->backupButton));

  // A new description, its trailing blanks not kept, and the class LONG
  // chosen in the options dialog.
  w->descriptionField->setText("first run   ");
  {
    WhenShown<DArchiveOptionsDialog> dialog;
    dialog.play = [](DArchiveOptionsDialog* d) {
      zqgui::click(d->overrideBox->widget);
      zqgui::pumpFor(100);
      d->classMenu->setActualOption(2);  // DEFAULT, then LONG
      zqgui::click(XtNameToWidget(d->getActionArea()->widget, "*res1032"));
    };
    Widget options = optionsButton(w);
    ASSERT_NE(options, nullptr);
    zqgui::click(options);
    ASSERT_TRUE(zqgui::pumpUntil([&] { return dialog.ran; }, 3000));
    zqgui::pumpFor(200);
  }
  EXPECT_EQ(w->ciGetArchiveOptions().overrideClass, 1);
  EXPECT_EQ(archiveNow(w), text(5021));
  EXPECT_EQ(archived(), (std::set<std::string>{"1 / kept|year end|1", "2 / dir|first run|3", "2 /dir/ sub|first run|3",
                                               "1 /dir/ a.txt|first run|3", "1 /dir/sub/ b.txt|first run|3",
                                               "1 / one.txt|first run|3"}));
  // The bindings are the policy's own again after the run.
  PolicyObject* p = session->sessGetPolicy(session);
  EXPECT_EQ(p->psqGetOverRideMC(p, PSQ_ARCH_MC), &optGetOptionP(optionObjectP)->archMC);

  // A description picked from the selector, the class override off again.
  size_t before = srv->log().size();
  ASSERT_TRUE(click(w->listView, "/two.txt", symbolX()));
  {
    WhenShown<DArchiveDescriptionSelector> selector;
    std::vector<std::string> offered;
    selector.play = [&](DArchiveDescriptionSelector* s) {
      offered = wintest::listItems(s->list->getListWidget());
      XmListSelectPos(s->list->getListWidget(), 2, True);
    };
    zqgui::click(w->selectDescriptionButton->widget);
    ASSERT_TRUE(zqgui::pumpUntil([&] { return selector.ran; }, 3000));
    zqgui::pumpFor(200);
    EXPECT_EQ(offered, (std::vector<std::string>{today(), "year end"}));
  }
  EXPECT_EQ(fieldText(w), "year end");
  w->arOptions.overrideClass = 0;
  EXPECT_EQ(archiveNow(w), text(5021));
  EXPECT_EQ(archived(before), std::set<std::string>{"1 / two.txt|year end|1"});

  // The archive tree shows the copies by description, then by file space.
  DcgServerRtrvFileSystemTree t(session);
  void* machine = t.cgInsSibling(nullptr, t.cgCreateMachineNode(const_cast<char*>("NODE1"), zqSelNone));
  ASSERT_EQ(t.cgLoadNode(machine, bFalse, bFalse), 0);
  EXPECT_EQ(dump(t, machine), "year end{" + root + "{/two.txt} /other{/kept}} first run{" + root +
                                  "{/dir{/sub{/b.txt} /a.txt} /one.txt}}");
}

TEST_F(ArchiveWindow, AnUnreadableFileIsListedAsFailedAndTheRestIsArchived) {
  startArchive();
  DArchiveByTree* w = openArchive();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(openSpace(w));
  ASSERT_TRUE(click(w->listView, "/one.txt", symbolX()));
  ASSERT_TRUE(click(w->listView, "/two.txt", symbolX()));
  ASSERT_EQ(chmod((root + "/two.txt").c_str(), 0), 0);
  std::string box;
  {
    NoModeOverride noOverride;
    box = archiveNow(w, true);
  }
  char oneFailed[512];
  nlsnprintf(oneFailed, sizeof oneFailed, 5028, "1");
  EXPECT_EQ(box, oneFailed);
  EXPECT_EQ(archived(), std::set<std::string>{"1 / one.txt|" + today() + "|1"});
  DActivityHigh* high = progress();
  ASSERT_NE(high, nullptr);
  int shells = app.shellCount;
  XtCallCallbacks(high->viewFailedButton->widget, XmNactivateCallback, nullptr);
  auto* list = dynamic_cast<DFailedListView*>(wintest::newestShell(shells));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->listBox->getNumberOfCells(), 1);
  char out[DReasonListBox::kTextRoom];
  auto* row = static_cast<FailedObjInfo*>(list->listBox->model.dataAt(0));
  EXPECT_NE(std::string(DReasonListBox::ciCellText(row, REASON_COL_NAME, out)).find("two.txt"), std::string::npos);
  // Closing the progress takes the failed list with it; the file that
  // failed stays marked for another try.
  closeProgress();
  ASSERT_TRUE(zqgui::pumpUntil([&] { return shown(window()); }, 2000));
  EXPECT_EQ(controller->cgGetActivity(), nullptr);
  EXPECT_TRUE(sensitive(w->backupButton));
}

TEST_F(ArchiveWindow, AForcedOptionIsLockedInTheOptionsDialog) {
  startArchive({"--forced-option", "NODE1:149=NO"});
  DArchiveByTree* w = openArchive();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->ciGetArchiveOptions().lockMask & CG_AR_LOCK_COMPRESSION, CG_AR_LOCK_COMPRESSION);
  bool compression = true, deleteFiles = false;
  {
    WhenShown<DArchiveOptionsDialog> dialog;
    dialog.play = [&](DArchiveOptionsDialog* d) {
      compression = sensitive(d->compressionBox);
      deleteFiles = sensitive(d->deleteFilesBox);
      d->result = DArchiveOptionsDialog::kCancel;
    };
    zqgui::click(optionsButton(w));
    ASSERT_TRUE(zqgui::pumpUntil([&] { return dialog.ran; }, 3000));
    zqgui::pumpFor(100);
  }
  EXPECT_FALSE(compression);
  EXPECT_TRUE(deleteFiles);
}

TEST_F(ArchiveWindow, ARefusedQuestionClosesTheWindowAfterTheOpeningInform) {
  startArchive({"--desc-confirm", "1"});
  archivedBefore({"year end", "monthly"});
  int rc = 0;
  {
    Boxes boxes;
    boxes.buttons = {2, 1};  // no, then the stop's message
    rc = controller->cgListenToInforms(INF_ARCHIVE_SHOW, nullptr);
    EXPECT_EQ(boxes.texts.size(), 2u);
  }
  EXPECT_EQ(rc, RC_ABORT_BY_USER);
  // Still there when the inform returns: it closes from a timer.
  EXPECT_NE(window(), nullptr);
  EXPECT_TRUE(parent.codes.empty());
  ASSERT_TRUE(zqgui::pumpUntil([&] { return !parent.codes.empty(); }, 2000));
  EXPECT_EQ(parent.codes, std::vector<unsigned short>{INF_ARCHIVE_CLOSED});
  EXPECT_EQ(window(), nullptr);
}

TEST_F(ArchiveWindow, TheMenusWorkOnTheDescriptionAndTheCloseEntryClosesTheWindow) {
  startArchive({"--func-bits", "5"});
  DArchiveByTree* w = openArchive();
  ASSERT_NE(w, nullptr);
  // Without the description query there is nothing to choose from.
  EXPECT_FALSE(sensitive(w->selectDescriptionButton));
  EXPECT_EQ(fieldText(w), today());
  EXPECT_EQ(w->typeMenu, nullptr);
  for (int id : {BBT_MENU_FILE_0, BBT_MENU_FILE_1, BBT_MENU_FILE_2}) EXPECT_TRUE(XtIsSensitive(w->menu->getWidget(id)));
  // Cut and paste from the menu work on the description field.
  w->descriptionField->setText("spring files");
  zqgui::click(w->descriptionField->widget);
  zqgui::settle();
  XmTextFieldSetSelection(w->descriptionField->widget, 0, 7, XtLastTimestampProcessed(app.display));
  zqgui::settle();
  w->MenuSelected(BBT_MENU_FILE_0);
  zqgui::settle();
  EXPECT_EQ(fieldText(w), "files");
  XmTextFieldSetInsertionPosition(w->descriptionField->widget, 5);
  w->MenuSelected(BBT_MENU_FILE_2);
  EXPECT_TRUE(zqgui::pumpUntil([&] { return fieldText(w) == "filesspring "; }, 2000)) << fieldText(w);
  // A description longer than the server keeps is cut to 254 characters.
  w->descriptionField->setText(std::string(300, 'd').c_str());
  EXPECT_EQ(std::string(w->ciGetArchiveOptions().description), std::string(254, 'd'));
  w->MenuSelected(BBT_MENU_CLOSE);
  ASSERT_TRUE(zqgui::pumpUntil([&] { return !parent.codes.empty(); }, 2000));
  EXPECT_EQ(parent.codes, std::vector<unsigned short>{INF_ARCHIVE_CLOSED});
  EXPECT_EQ(window(), nullptr);
}

TEST_F(ArchiveWindow, AnEmptyDescriptionBecomesTheDefaultOfTheDay) {
  startArchive();
  DArchiveByTree* w = openArchive();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(openSpace(w));
  ASSERT_TRUE(click(w->listView, "/one.txt", symbolX()));
  w->descriptionField->setText("");
  EXPECT_EQ(archiveNow(w), text(5021));
  EXPECT_EQ(archived(), std::set<std::string>{"1 / one.txt|" + today() + "|1"});
}

TEST_F(ArchiveWindow, FilesFoundByTheFindDialogAreArchived) {
  startArchive();
  DArchiveByTree* w = openArchive();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(openSpace(w));
  w->treeView->setToHighlight(rowOf(w->treeView, "/dir"), 1);
  zqgui::click(XtNameToWidget(w->getForm()->widget, "*res2900"));
  ASSERT_TRUE(zqgui::pumpUntil([&] { return shown(w->findDialog); }));
  auto* d = dynamic_cast<DFindDialog*>(w->findDialog);
  ASSERT_NE(d, nullptr);
  // An archive window asks for owner, group and type whether or not the
  // password file may be read; the owner by the name of whoever runs this.
  ASSERT_NE(d->ownerField, nullptr);
  const struct passwd* me = getpwuid(geteuid());
  ASSERT_NE(me, nullptr);
  d->ownerField->setText(me->pw_name);
  d->nameMenu->setActualOption(FILTER_MASK_ENDS);
  d->patternField->setText(".txt");
  zqgui::click(d->getActionArea()->buttons[0]->widget);  // Search
  ASSERT_TRUE(zqgui::pumpUntil([&] { return d->resultsWindow && shown(d->resultsWindow); }));
  DFindResults* r = d->resultsWindow;
  char* title = nullptr;
  XtVaGetValues(r->shellWidget(), XtNtitle, &title, nullptr);
  EXPECT_STREQ(title, dUnxTextGet(15802));
  std::set<std::string> found;
  for (int i = 0; i < r->listView->getNumberOfCells(); ++i)
    found.insert(tree()->cgGetNodeName(r->listView->model.dataAt(i)));
  EXPECT_EQ(found, (std::set<std::string>{"/a.txt", "/b.txt"}));

  // Selected in the results: the window's Archive button follows, and
  // the run archives those two alone.
  EXPECT_FALSE(sensitive(w->backupButton));
  for (int i = 0; i < r->listView->getNumberOfCells(); ++i) r->listView->setToHighlight(i, 1);
  DFindResults::select_cb(nullptr, r, nullptr);
  ASSERT_TRUE(zqgui::pumpUntil([&] { return sensitive(w->backupButton); }));
  r->HandleClose();
  w->descriptionField->setText("found");
  EXPECT_EQ(archiveNow(w), text(5021));
  // Directories go to the class of the longest retention.
  EXPECT_EQ(archived(), (std::set<std::string>{"2 / dir|found|3", "2 /dir/ sub|found|3", "1 /dir/ a.txt|found|1",
                                               "1 /dir/sub/ b.txt|found|1"}));

  // The information window names the archive date and the class a file
  // would be archived with.
  w->listView->setToHighlight(rowOf(w->listView, "/one.txt"), 1);
  zqgui::click(XtNameToWidget(w->getForm()->widget, "*res2700"));
  ASSERT_TRUE(zqgui::pumpUntil([&] { return shown(w->information); }));
  auto* info = dynamic_cast<DObjInformation*>(w->information);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->values[0]->getLabel(), "one.txt");
  EXPECT_STREQ(info->captions[6]->getLabel(), dUnxTextGet(15671));
  PolicyObject* p = session->sessGetPolicy(session);
  const pmMgmtClass* defaultClass = p->psqGetMC(p, "", 0);
  ASSERT_NE(defaultClass, nullptr);
  EXPECT_STREQ(info->values[8]->getLabel(), defaultClass->name);
}

TEST_F(ArchiveWindow, Screenshot) {
  const char* out = std::getenv("ZQV_SCREENSHOT");
  if (!out) GTEST_SKIP() << "ZQV_SCREENSHOT not set";
  startArchive();
  DArchiveByTree* w = openArchive();
  ASSERT_NE(w, nullptr);
  w->manageAt(40, 40, 980, 600);
  zqgui::pumpFor(200);
  ASSERT_TRUE(openSpace(w));
  ASSERT_TRUE(click(w->treeView, "/dir", expanderX(4)));
  ASSERT_TRUE(click(w->treeView, "/dir", symbolX()));
  ASSERT_TRUE(click(w->listView, "/one.txt", symbolX()));
  w->descriptionField->setText("Project files, spring");
  zqgui::pumpFor(500);
  std::string cmd = "xwd -silent -display " + zqgui::displayName() + " -id " +
                    std::to_string(XtWindow(w->shellWidget())) + " -out '" + out + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
