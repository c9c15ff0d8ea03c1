// The backup selection window driven by XTest against the stand-in: a
// directory and two files marked by their selection symbols and backed up
// by the Backup button, a second run that sends nothing, the buttons that
// follow the marks, a forced option locked in the options dialog, the
// layout kept in the preferences store, the menus, files found by the find
// dialog and backed up, the information window, and a screenshot.
#include "selectionwindowfixture.h"

#include <cstdlib>

#include "arrayview.h"
#include "backupoptionsdialog.h"
#include "columnheader.h"
#include "filterengine.h"
#include "finddialog.h"
#include "findresults.h"
#include "objinformation.h"
#include "listdrawingenginebase.h"
#include "motifbutton.h"
#include "motifdrawingarea.h"
#include "motifdrawingcontext.h"
#include "motificonbutton.h"
#include "motiflabel.h"
#include "motifmenu.h"
#include "motifoptionmenu.h"
#include "motifpanedform.h"
#include "motiftext.h"
#include "viewclicks.h"
#include "xinput.h"

namespace {

using namespace backuptest;

class BackupWindow : public WindowFixture {};

TEST_F(BackupWindow, MarkedByTheirSymbolsAndBackedUpOnce) {
  start();
  DBackupByTree* w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(sensitive(w->backupButton)) << "nothing is marked yet";
  EXPECT_FALSE(sensitive(w->estimateButton));
  ASSERT_TRUE(openSpace(w));
  EXPECT_GE(rowOf(w->listView, "/one.txt"), 0);
  // The label counts the three files directly in the file space: one.txt, two.txt and other.txt.
  EXPECT_NE(std::string(w->countLabel->getLabel()).find("3 "), std::string::npos) << w->countLabel->getLabel();

  // A marked directory alone is enough to enable both buttons.
  ASSERT_TRUE(click(w->treeView, "/dir", symbolX()));
  EXPECT_TRUE(sensitive(w->backupButton));
  EXPECT_TRUE(sensitive(w->estimateButton));
  ASSERT_TRUE(click(w->listView, "/one.txt", symbolX()));
  ASSERT_TRUE(click(w->listView, "/two.txt", symbolX()));
  ASSERT_TRUE(click(w->listView, "/other.txt", symbolX()));
  // A second click on the symbol takes the mark away, so this file must be missing from what is
  // stored.
  ASSERT_TRUE(click(w->listView, "/other.txt", symbolX()));  // and unmarked again

  bool hiddenAtTheEnd = false;
  {
    Boxes boxes;
    // Looked at while the message box is up, because the window comes back later and a check after
    // the run could not tell that it had been hidden.
    boxes.onBox = [&] { hiddenAtTheEnd = !shown(window()); };
    zqgui::click(w->backupButton->widget);
    // The long limit covers the whole backup, whose closing message is the first box expected.
    ASSERT_TRUE(zqgui::pumpUntil([&] { return !boxes.texts.empty(); }, 20000));
    EXPECT_EQ(boxes.texts[0], text(5014));
  }
  EXPECT_TRUE(hiddenAtTheEnd);
  // Three marks give six objects, as the marked directory brings its subdirectory and their files
  // along. In the log's form dir and sub come with a 2 and the text files with a 1.
  EXPECT_EQ(inserted(), (std::set<std::string>{"2 / dir", "2 /dir/ sub", "1 /dir/ a.txt", "1 /dir/sub/ b.txt",
                                                "1 / one.txt", "1 / two.txt"}));
  // The marks went with the backup; the window is back once the progress
  // window is closed.
  closeProgress();
  EXPECT_TRUE(zqgui::pumpUntil([&] { return shown(window()); }, 2000));
  // No selection at the root means that no mark is left in the tree below it.
  EXPECT_EQ(tree()->cgGetSelectionState(tree()->cgGetRoot()), zqSelNone);
  EXPECT_FALSE(sensitive(w->backupButton));
  // The logged event must give the same number as the six objects stored.
  EXPECT_NE(event("14954").find(" 6"), std::string::npos) << event("14954");

  // The same marks again: nothing changed, nothing is sent.
  size_t before = srv->log().size();
  // The marks have to be set again, since the first backup cleared them and the button is disabled
  // without any.
  ASSERT_TRUE(click(w->treeView, "/dir", symbolX()));
  ASSERT_TRUE(click(w->listView, "/one.txt", symbolX()));
  ASSERT_TRUE(click(w->listView, "/two.txt", symbolX()));
  {
    Boxes boxes;
    zqgui::click(w->backupButton->widget);
    ASSERT_TRUE(zqgui::pumpUntil([&] { return !boxes.texts.empty(); }, 20000));
  }
  EXPECT_TRUE(inserted(before).empty());
  // Counted over the whole log: still the six of the first run.
  EXPECT_EQ(zqtest::count(srv->log(), "in", "BackIns"), 6u);
}

TEST_F(BackupWindow, AForcedOptionIsShownLockedInTheOptionsDialog) {
  // Forces option 149 to NO for NODE1; the lock must show both in the window's options and in the
  // dialog.
  start({"--forced-option", "NODE1:149=NO"});
  DBackupByTree* w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->ciGetOptions().lockMask & BA_LOCK_COMPRESSION, BA_LOCK_COMPRESSION);
  Widget optionsButton = XtNameToWidget(w->getForm()->widget, "*res20004");
  ASSERT_NE(optionsButton, nullptr);
  struct Seen {
    int shells;
    // The starting values are the opposite of what is expected for each field, so a callback that
    // never finds the dialog makes the checks fail.
    bool shown = false, compression = true, memory = false;
  } seen{app.shellCount};
  // The timer looks at the dialog from the event loop while it is up. The results are copied into
  // Seen, because the checks run after the dialog has been dismissed.
  XtIntervalId timer = XtAppAddTimeOut(
      app.appContext, 50,
      [](XtPointer data, XtIntervalId*) {
        auto* s = static_cast<Seen*>(data);
        // The number of shells taken before the click lets newestShell look for one opened since,
        // and the cast makes sure it is the options dialog.
        auto* d = dynamic_cast<DBackupOptionsDialog*>(wintest::newestShell(s->shells));
        if (!d) return;
        s->shown = true;
        s->compression = XtIsSensitive(d->compression->widget);
        s->memory = XtIsSensitive(d->memoryEfficient->widget);
        d->state = DBackupOptionsDialog::kCancel;
      },
      &seen);
  zqgui::click(optionsButton);
  zqgui::pumpUntil([&] { return seen.shown; }, 3000);
  zqgui::pumpFor(100);
  XtRemoveTimeOut(timer);
  EXPECT_TRUE(seen.shown);
  EXPECT_FALSE(seen.compression);
  // An option that is not forced stays usable, so the lock hits one field and not the dialog as a
  // whole.
  EXPECT_TRUE(seen.memory);
}

TEST_F(BackupWindow, TheLayoutIsReadAndKeptInThePreferences) {
  // Must be stored before the window is opened, since the columns are set up from these keys.
  prefs.setInt("BackupWindow.Fileview.Size.Visible", 0);
  prefs.setInt("BackupWindow.Fileview.Created.Width", 33);
  prefs.setInt("BackupWindow.Fileview.Modified.Width", 120);  // outside 1 to 99
  prefs.setInt("BackupWindow.Doubleview.Divider", 30);
  start();
  DBackupByTree* w = open();
  ASSERT_NE(w, nullptr);
  // The preferences hold widths in characters and the columns hold pixels, so the expected values
  // are multiplied by the average character width.
  const unsigned cw = static_cast<unsigned>(app.getAverageCharWidth());
  struct Col {
    cgColItemType_t type;
    unsigned width;
    int visible;
  };
  std::vector<Col> cols;
  DcgColumnHeaderList* list = w->listView->ciGetColumnList();
  // The list keeps its own position, which has to be set back before the walk.
  list->cgPrimeIterator();
  for (DcgColHeadItem* c = list->cgGetNextColumn(); c; c = list->cgGetNextColumn())
    cols.push_back({c->itemType, c->width, c->visible});
  ASSERT_EQ(cols.size(), 5u);
  EXPECT_EQ(cols[0].type, COL_NAME);
  EXPECT_EQ(cols[1].type, COL_SIZE);
  EXPECT_EQ(cols[1].visible, 0);
  // The "Created" key holds the modified date's column, "Modified" the
  // accessed date's.
  EXPECT_EQ(cols[2].type, COL_MODIFIED);
  EXPECT_EQ(cols[2].width, 33 * cw);
  EXPECT_EQ(cols[3].type, COL_ACCESSED);
  // 120 is cut to the upper limit of 99 and not replaced by a default.
  EXPECT_EQ(cols[3].width, 99 * cw);
  EXPECT_EQ(cols[4].type, COL_MGMT_CLASS);
  EXPECT_EQ(w->panes->getScaleValue(), 30);

  // Closed: the layout goes back under the same keys.
  prefs.setInt("BackupWindow.Fileview.Created.Width", 1);
  controller->cgListenToInforms(INF_BACKUP_CLOSE, w);
  ASSERT_TRUE(zqgui::pumpUntil([&] { return window() == nullptr; }, 2000));
  int value = -1;
  prefs.getInt("BackupWindow.Fileview.Created.Width", &value);
  EXPECT_EQ(value, 33);
  prefs.getInt("BackupWindow.Fileview.Size.Visible", &value);
  EXPECT_EQ(value, 0);
  prefs.getInt("BackupWindow.Dirview.Directory.Width", &value);
  // This key was not set by the test, so closing also writes columns that still have their default
  // width.
  EXPECT_EQ(value, 50);
}

TEST_F(BackupWindow, TheMenusAndTheBackupTypes) {
  start();
  DBackupByTree* w = open();
  ASSERT_NE(w, nullptr);
  // These entries depend on marks, and nothing is marked yet.
  for (int id : {BBT_MENU_FILE_0, BBT_MENU_FILE_1, BBT_MENU_FILE_2}) EXPECT_FALSE(XtIsSensitive(w->menu->getWidget(id)));
  EXPECT_TRUE(XtIsSensitive(w->menu->getWidget(BBT_MENU_CLOSE)));
  // The three backup types, once however often the options come.
  EXPECT_EQ(w->typeMenu->count, 3);
  // Options can be handed over more than once; a second time must not add the entries again.
  w->ciInitializeOptions(controller->cgGetOptions());
  EXPECT_EQ(w->typeMenu->count, 3);
  EXPECT_STREQ(w->typeMenu->entries[2]->text, text(15006).c_str());
  ASSERT_TRUE(openSpace(w));
  w->MenuSelected(BBT_MENU_SORT_DATE);
  EXPECT_EQ(w->listView->ciGetSortState(), SORT_BY_MODIFIED);
  // The entries act as one group: the indicator of the chosen order is on and that of the earlier
  // one goes off.
  EXPECT_EQ(w->sortEntries[2]->getIndicatorState(), 1);
  EXPECT_EQ(w->sortEntries[0]->getIndicatorState(), 0);
  w->MenuSelected(BBT_MENU_SORT_SIZE);
  EXPECT_EQ(w->listView->ciGetSortState(), SORT_BY_SIZE);
  EXPECT_EQ(w->sortEntries[1]->getIndicatorState(), 1);
  EXPECT_EQ(w->sortEntries[2]->getIndicatorState(), 0);
  w->typeMenu->setActualOption(2);
  // The menu was set by code and not by a click, so the test calls the handler that carries the
  // choice into the options.
  w->OptionMenuChanged();
  EXPECT_EQ(w->ciGetOptions().backupTypeIndex, 2);
}

TEST_F(BackupWindow, FilesFoundByTheFindDialogAreBackedUp) {
  start();
  DBackupByTree* w = open();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(openSpace(w));
  // The find dialog starts at the directory highlighted in the tree.
  w->treeView->setToHighlight(rowOf(w->treeView, "/dir"), 1);
  zqgui::click(XtNameToWidget(w->getForm()->widget, "*res2900"));
  ASSERT_TRUE(zqgui::pumpUntil([&] { return shown(w->findDialog); }));
  auto* d = dynamic_cast<DFindDialog*>(w->findDialog);
  ASSERT_NE(d, nullptr);
  char start[DFindDialog::kDirRoom] = "";
  d->startDirField->getText(start, sizeof start);
  EXPECT_EQ(std::string(start), root + "/dir");
  d->nameMenu->setActualOption(FILTER_MASK_ENDS);
  d->patternField->setText(".txt");
  zqgui::click(d->getActionArea()->buttons[0]->widget);  // Search
  // The results window may not exist until the search has run, so the pointer is tested first.
  ASSERT_TRUE(zqgui::pumpUntil([&] { return d->resultsWindow && shown(d->resultsWindow); }));
  DFindResults* r = d->resultsWindow;
  std::set<std::string> found;
  for (int i = 0; i < r->listView->getNumberOfCells(); ++i) found.insert(tree()->cgGetNodeName(r->listView->model.dataAt(i)));
  // The search goes down into /dir/sub but not above its start, so one.txt is left out although
  // its name matches. A set is used because the row order does not matter.
  EXPECT_EQ(found, (std::set<std::string>{"/a.txt", "/b.txt"}));

  // Selected in the results: the window's Backup button follows.
  EXPECT_FALSE(sensitive(w->backupButton));
  // Highlights every result row; the tool bar function called next turns the highlighted rows into
  // marks.
  for (int i = 0; i < r->listView->getNumberOfCells(); ++i) r->listView->setToHighlight(i, 1);
  DFindResults::select_cb(nullptr, r, nullptr);  // the tool bar button
  ASSERT_TRUE(zqgui::pumpUntil([&] { return sensitive(w->backupButton); }));
  // The marks belong to the tree, not to the results window, so they survive its closing.
  r->HandleClose();
  std::string said = backUp();
  EXPECT_NE(said.find(text(5014)), std::string::npos) << said;
  std::set<std::string> stored = inserted();
  EXPECT_TRUE(stored.count("1 /dir/ a.txt")) << said;
  EXPECT_TRUE(stored.count("1 /dir/sub/ b.txt"));
  // Matches the pattern but lies outside the searched directory, so it was neither found nor
  // marked.
  EXPECT_FALSE(stored.count("1 / one.txt"));

  // The information window shows the file highlighted in the list.
  closeProgress();
  ASSERT_TRUE(zqgui::pumpUntil([&] { return shown(window()); }, 2000));
  w->listView->setToHighlight(rowOf(w->listView, "/one.txt"), 1);
  zqgui::click(XtNameToWidget(w->getForm()->widget, "*res2700"));
  ASSERT_TRUE(zqgui::pumpUntil([&] { return shown(w->information); }));
  auto* info = dynamic_cast<DObjInformation*>(w->information);
  ASSERT_NE(info, nullptr);
  // Shown without the leading slash that names carry in the list.
  EXPECT_STREQ(info->values[0]->getLabel(), "one.txt");
  EXPECT_STREQ(info->values[3]->getLabel(), root.c_str());
}

TEST_F(BackupWindow, Screenshot) {
  const char* out = std::getenv("ZQV_SCREENSHOT");
  // Runs only on request, because it needs an output path and the xwd program.
  if (!out) GTEST_SKIP() << "ZQV_SCREENSHOT not set";
  start();
  DBackupByTree* w = open();
  ASSERT_NE(w, nullptr);
  // A fixed position and size keep pictures from different runs comparable.
  w->manageAt(40, 40, 980, 560);
  zqgui::pumpFor(200);
  ASSERT_TRUE(openSpace(w));
  ASSERT_TRUE(click(w->treeView, "/dir", expanderX(4)));
  ASSERT_TRUE(click(w->treeView, "/dir", symbolX()));
  ASSERT_TRUE(click(w->listView, "/one.txt", symbolX()));
  // Lets the pending redraws finish, as xwd copies what is on the screen at that moment.
  zqgui::pumpFor(500);
  std::string cmd = "xwd -silent -display " + zqgui::displayName() + " -id " +
                    std::to_string(XtWindow(w->shellWidget())) + " -out '" + out + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
