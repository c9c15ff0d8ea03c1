// The restore selection window driven by XTest against the stand-in, on a
// tree that zqvc backed up, changed and backed up again: versions marked by
// their selection symbols and restored by the Restore button to another
// place and to their own, the destination chosen in its dialog; inactive
// versions asked for from the tool bar; a point in time chosen in its
// dialog; the menus, the options dialog, the layout kept in the
// preferences, the close entry; versions found by the find dialog, a
// backup date set in its date dialog, and restored, with the information
// window of a version; and a screenshot.
#include "restorefixture.h"

#include <Xm/PushB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "arrayview.h"
#include "attrib.h"
#include "columnheader.h"
#include "datetime.h"
#include "dialogdriver.h"
#include "filterengine.h"
#include "finddialog.h"
#include "findresults.h"
#include "motifbutton.h"
#include "motifdialogboxactionarea.h"
#include "motiffileselection.h"
#include "motificonbutton.h"
#include "motiflabel.h"
#include "motiftext.h"
#include "objinformation.h"
#include "motifmenu.h"
#include "motifpanedform.h"
#include "motifradiobox.h"
#include "motifsimpledialog.h"
#include "pitrestore.h"
#include "restorebytree.h"
#include "restoredestination.h"
#include "restoreoptionsdialog.h"
#include "setdatedialog.h"
#include "viewclicks.h"

namespace {

using namespace restoretest;
using wintest::OnDialog;

void pressNamed(MotifDialogShell* dialog, const char* name) {
  MotifDialogBoxActionArea* area = dialog->getActionArea();
  for (int i = 0; i < area->getButtonCount(); i++)
    if (std::strcmp(XtName(area->buttons[i]->widget), name) == 0) {
      XmPushButtonCallbackStruct activate{};
      activate.reason = XmCR_ACTIVATE;
      XtCallCallbacks(area->buttons[i]->widget, XmNactivateCallback, &activate);
      return;
    }
  ADD_FAILURE() << "no button " << name;
}

void pressIndex(MotifDialogShell* dialog, int i) {
  XmPushButtonCallbackStruct activate{};
  activate.reason = XmCR_ACTIVATE;
  XtCallCallbacks(dialog->getActionArea()->buttons[i]->widget, XmNactivateCallback, &activate);
}

void choose(MotifRadioBox* box, int i) { XmToggleButtonSetState(box->buttons[i]->widget, True, True); }

// Answers every message box with one of its buttons while it lives.
struct Boxes {
  explicit Boxes(int button = 0) : button(button) { arm(); }
  // The driver of each box stays until this object goes: the next one is
  // armed from inside the last one's own call.
  void arm() {
    drivers.push_back(std::make_unique<OnDialog<MotifSimpleDialog>>(
        [this](MotifSimpleDialog* box) {
          texts.push_back(wintest::labelTexts(box->getForm()->widget));
          arm();
          pressIndex(box, button);
        },
        [this](MotifSimpleDialog* box) { pressIndex(box, button); }, 400));
  }
  int button;
  std::vector<std::string> texts;
  std::vector<std::unique_ptr<OnDialog<MotifSimpleDialog>>> drivers;
};

class RestoreWindow : public RestoreFixture, protected wintest::ViewClicks {
 protected:
  DRestoreByTree* open() {
    signOn();
    controller = new DcgRestoreController(&parent, &app, &app, session);
    EXPECT_EQ(controller->cgListenToInforms(INF_SHOW, nullptr), 0);
    auto* w = dynamic_cast<DRestoreByTree*>(controller->cgGetWindow());
    EXPECT_NE(w, nullptr);
    if (!w) return nullptr;
    EXPECT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(w->shellWidget()); }));
    EXPECT_TRUE(ready(w->treeView, w->listView));
    return w;
  }
  DcgServerFileSystemTree* tree() { return controller->cgGetTree(); }
  bool click(DArrayView* v, const std::string& name, int x) { return ViewClicks::click(tree(), v, name, x); }
  // The test's file space opened in the tree view, src below it, and src's
  // files in the list.
  bool openSrc(DRestoreByTree* w) {
    const std::string space = base.string();
    if (!click(w->treeView, space, expanderX(2))) return false;
    if (!click(w->treeView, "/src", expanderX(3))) return false;
    return click(w->treeView, "/src", folderX(3));
  }
  // The Restore button, the destination dialog answered by where(), and
  // the end box; the box's text.
  std::string restore(DRestoreByTree* w, const std::function<void(DRestoreDestinationDialog*)>& where) {
    OnDialog<DRestoreDestinationDialog> destination(
        [&](DRestoreDestinationDialog* d) {
          where(d);
          pressNamed(d, "res21207");
        },
        [](DRestoreDestinationDialog* d) { pressNamed(d, "res1033"); });
    Boxes boxes;
    zqgui::click(w->restoreButton->widget);
    EXPECT_TRUE(zqgui::pumpUntil([&] { return !boxes.texts.empty(); }, 30000));
    EXPECT_TRUE(destination.ran());
    // The progress window keeps the run's end until it is closed.
    DcgActivityController* a = controller->cgGetActivity();
    if (auto* p = a ? dynamic_cast<DRestActivityWindow*>(a->cgGetWindow()) : nullptr) zqgui::click(p->stopButton->widget);
    EXPECT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(w->shellWidget()); }, 3000)) << "back after the run";
    return boxes.texts.empty() ? "" : boxes.texts[0];
  }
  static std::function<void(DRestoreDestinationDialog*)> into(const fs::path& dir, int path) {
    return [dir, path](DRestoreDestinationDialog* d) {
      choose(d->locationChoice, DRestoreDestinationDialog::kDirectory);
      d->directoryEntry->setFilename(dir.c_str());
      choose(d->pathChoice, path);
    };
  }
  static void ownPlace(DRestoreDestinationDialog* d) {
    choose(d->locationChoice, DRestoreDestinationDialog::kOwnLocation);
  }
  // The rows of name in the list view.
  std::vector<int> rows(DRestoreByTree* w, const std::string& name) {
    std::vector<int> out;
    for (int i = 0; i < w->listView->getNumberOfCells(); i++)
      if (name == tree()->cgGetNodeName(w->listView->model.dataAt(i))) out.push_back(i);
    return out;
  }
  // The answer to the rebuild question, from the tool bar's button.
  void activeButton(DRestoreByTree* w, int button) {
    Boxes boxes(button);
    zqgui::click(w->activeButton->widget);
    EXPECT_TRUE(zqgui::pumpUntil([&] { return !boxes.texts.empty(); }, 5000));
    zqgui::settle();
  }
};

TEST_F(RestoreWindow, MarkedByTheirSymbolsAndRestoredElsewhereAndInPlace) {
  makeTree();
  DRestoreByTree* w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(XtIsSensitive(w->restoreButton->widget)) << "nothing is marked yet";
  ASSERT_TRUE(openSrc(w));
  EXPECT_GE(ViewClicks::rowOf(tree(), w->listView, "/old.txt"), 0);
  ASSERT_TRUE(click(w->treeView, "/a", symbolX()));
  EXPECT_TRUE(XtIsSensitive(w->restoreButton->widget));
  EXPECT_TRUE(XtIsSensitive(w->estimateButton->widget));
  ASSERT_TRUE(click(w->listView, "/old.txt", symbolX()));
  ASSERT_TRUE(click(w->listView, "/link", symbolX()));
  ASSERT_TRUE(click(w->listView, "/link", symbolX()));  // and unmarked again

  fs::path other = base.parent_path() / (base.filename().string() + "-elsewhere");
  std::string box = restore(w, into(other, DRestoreDestinationDialog::kPartialPath));
  EXPECT_NE(box.find("QRV5017I"), std::string::npos) << box;
  auto got = listing(other);
  for (const char* name : {"a/one.txt", "a/b/two.txt"}) EXPECT_EQ(got[name], secondListing[name]) << name;
  EXPECT_EQ(got["old.txt"], secondListing["old.txt"]);
  EXPECT_EQ(got.count("link"), 0u);
  fs::remove_all(other);

  // Lost at home, brought back in place from the file space's mark (a
  // click on a partly marked node unmarks it, the next marks it whole).
  fs::remove_all(root / "a");
  fs::remove(root / "old.txt");
  void* space = tree()->cgGetChild(tree()->cgGetRoot());
  for (int i = 0; i < 2 && tree()->cgGetSelectionState(space) != zqSelSelected; i++)
    ASSERT_TRUE(click(w->treeView, base.string(), symbolX()));
  ASSERT_EQ(tree()->cgGetSelectionState(space), zqSelSelected);
  // What is still there is replaced: the prompt about it comes later.
  DcgRestOptions* options = controller->cgGetOptions();
  options->prompt = 0;
  options->replace = 1;
  box = restore(w, ownPlace);
  EXPECT_NE(box.find("QRV5017I"), std::string::npos) << box;
  EXPECT_EQ(listing(root), secondListing);
}

TEST_F(RestoreWindow, InactiveVersionsAndAPointInTimeChosenInItsDialog) {
  makeTree();
  DRestoreByTree* w = open();
  ASSERT_NE(w, nullptr);
  // Declined: nothing changes.
  activeButton(w, 1);
  EXPECT_EQ(w->showInactive, 0);
  EXPECT_EQ(controller->cgGetShowInactive(), 0);
  EXPECT_EQ(w->activeEntry->getIndicatorState(), 0);
  // Agreed: the lists are read again with the inactive versions.
  activeButton(w, 0);
  EXPECT_EQ(w->showInactive, 1);
  EXPECT_EQ(controller->cgGetShowInactive(), 1);
  EXPECT_EQ(w->activeEntry->getIndicatorState(), 1);
  ASSERT_TRUE(openSrc(w));
  std::vector<int> both = rows(w, "/old.txt");
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(rows(w, "/gone.txt").size(), 1u);
  auto mtime = [&](int row) { return tree()->cgGetDataItem(w->listView->model.dataAt(row))->attrib->dep.mtime; };
  int older = mtime(both[0]) < mtime(both[1]) ? both[0] : both[1];
  press(w->listView, older, symbolX());
  fs::path out1 = base.parent_path() / (base.filename().string() + "-inactive");
  restore(w, into(out1, DRestoreDestinationDialog::kNoPath));
  EXPECT_EQ(read(out1 / "old.txt"), "first version");
  fs::remove_all(out1);
  activeButton(w, 0);
  EXPECT_EQ(controller->cgGetShowInactive(), 0);

  // The point in time between the two backups, set in its dialog.
  EXPECT_STREQ(w->pitLabel->getLabel(), " ");
  EXPECT_TRUE(XtIsSensitive(w->pitButton->widget)) << "the stand-in offers it";
  nfDate between;
  dateZqdateToNfdate(&betweenBackups, &between);
  OnDialog<DPitRestore> pit(
      [&](DPitRestore* d) {
        d->dateLine->ciPutDateSettings(&between);
        d->toggle->setState(1);
        pressNamed(d, "res1032");
      },
      [](DPitRestore* d) { pressNamed(d, "res1033"); });
  zqgui::click(w->pitButton->widget);
  // The label is set and the tree rebuilt in one call, after the dialog's
  // own loop has ended.
  ASSERT_TRUE(zqgui::pumpUntil(
      [&] { return pit.ran() && std::strcmp(w->pitLabel->getLabel(), " ") != 0 && controller->cgGetTree(); }, 5000));
  zqgui::settle();
  ASSERT_TRUE(openSrc(w));
  EXPECT_EQ(rows(w, "/old.txt").size(), 1u);
  EXPECT_EQ(rows(w, "/gone.txt").size(), 1u) << "deleted since, there then";
  ASSERT_TRUE(click(w->treeView, base.string(), symbolX()));
  fs::path out2 = base.parent_path() / (base.filename().string() + "-pit");
  restore(w, into(out2, DRestoreDestinationDialog::kPartialPath));
  EXPECT_EQ(read(out2 / "src" / "old.txt"), "first version");
  EXPECT_EQ(read(out2 / "src" / "gone.txt"), "soon deleted");
  fs::remove_all(out2);
}

TEST_F(RestoreWindow, MenusOptionsLayoutAndClose) {
  prefs.setInt("RestoreWindow.Fileview.Backedup.Width", 33);
  prefs.setInt("RestoreWindow.Fileview.Accessed.Visible", 0);
  makeTree();
  DRestoreByTree* w = open();
  ASSERT_NE(w, nullptr);
  for (int id : {BBT_MENU_FILE_0, BBT_MENU_FILE_1, BBT_MENU_FILE_2}) EXPECT_TRUE(XtIsSensitive(w->menu->getWidget(id)));
  EXPECT_EQ(w->activeEntry->getIndicatorState(), 0);
  // Six columns, the backup date's at its stored width.
  const unsigned cw = static_cast<unsigned>(app.getAverageCharWidth());
  std::vector<DcgColHeadItem*> cols;
  DcgColumnHeaderList* list = w->listView->ciGetColumnList();
  list->cgPrimeIterator();
  for (DcgColHeadItem* c = list->cgGetNextColumn(); c; c = list->cgGetNextColumn()) cols.push_back(c);
  ASSERT_EQ(cols.size(), 6u);
  EXPECT_EQ(cols[4]->itemType, COL_SERVER_DATE);
  EXPECT_EQ(cols[4]->width, 33 * cw);
  EXPECT_EQ(cols[3]->itemType, COL_ACCESSED);
  EXPECT_EQ(cols[3]->visible, 0);

  // Sorting by the backup date lights the date entry.
  ASSERT_TRUE(openSrc(w));
  w->SortFiles(SORT_BY_SERVER_DATE);
  EXPECT_EQ(w->sortEntries[2]->getIndicatorState(), 1);
  EXPECT_EQ(w->sortEntries[0]->getIndicatorState(), 0);

  // The options dialog works on a copy: OK brings it back, Cancel not.
  for (bool ok : {true, false}) {
    OnDialog<DRestoreOptionsDialog> dialog(
        [&](DRestoreOptionsDialog* d) {
          choose(d->typesChoice, ok ? DRestoreOptionsDialog::kFilesOnly : DRestoreOptionsDialog::kDirectoriesOnly);
          pressNamed(d, ok ? "res1032" : "res1033");
        },
        [](DRestoreOptionsDialog* d) { pressNamed(d, "res1033"); });
    w->HandleRestoreOptionsButton();
    EXPECT_TRUE(dialog.ran());
    EXPECT_EQ(controller->cgGetOptions()->filesOnly, 1);
    EXPECT_EQ(controller->cgGetOptions()->directoriesOnly, 0);
  }

  // Asked for the flag it has: nothing asked, nothing rebuilt.
  DcgServerFileSystemTree* before = tree();
  {
    Boxes boxes;
    w->HandleActiveInactive(bFalse, 0);
    zqgui::pumpFor(300);
    EXPECT_TRUE(boxes.texts.empty());
  }
  EXPECT_EQ(tree(), before);

  // A server without a point in time: the button is insensitive.
  zqBool_t off = 0;
  w->ciInitializeWindowItems(controller->cgGetPointInTime(), &off, 0);
  EXPECT_FALSE(XtIsSensitive(w->pitButton->widget));
  EXPECT_STREQ(w->pitLabel->getLabel(), " ");

  // Close from the menu: the window goes, the layout is kept, the parent told.
  prefs.setInt("RestoreWindow.Fileview.Backedup.Width", 1);
  w->MenuSelected(BBT_MENU_CLOSE);
  ASSERT_TRUE(zqgui::pumpUntil([&] { return controller->cgGetWindow() == nullptr; }, 2000));
  EXPECT_EQ(parent.codes, std::vector<unsigned short>{INF_RESTORE_CLOSED});
  int value = -1;
  prefs.getInt("RestoreWindow.Fileview.Backedup.Width", &value);
  EXPECT_EQ(value, 33);
  prefs.getInt("RestoreWindow.Fileview.Accessed.Visible", &value);
  EXPECT_EQ(value, 0);
  prefs.getInt("RestoreWindow.Fileview.Modified.Width", &value);
  EXPECT_EQ(value, 20);
}

// The text fields named name below root (the arrows' forms carry the name
// too).
std::vector<Widget> textFields(Widget root, const char* name) {
  std::vector<Widget> out;
  std::function<void(Widget)> walk = [&](Widget w) {
    if (!std::strcmp(XtName(w), name) && XtClass(w) == xmTextFieldWidgetClass) out.push_back(w);
    if (!XtIsComposite(w)) return;
    WidgetList kids = nullptr;
    Cardinal n = 0;
    XtVaGetValues(w, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; i++) walk(kids[i]);
  };
  walk(root);
  return out;
}

TEST_F(RestoreWindow, VersionsFoundByTheFindDialogAreRestored) {
  makeTree();
  DRestoreByTree* w = open();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(openSrc(w));
  // The criterion the dialog starts with: backed up after 09:00 of the
  // day of both backups.
  zqDate_t nine{2030, 6, 1, 9, 0, 0};
  nfDate from;
  dateZqdateToNfdate(&nine, &from);
  tree()->cgGetFilterEngine()->cgSetInsDates(&from, &from, FILTER_DATE_AFTER);
  zqgui::click(XtNameToWidget(w->getForm()->widget, "*res2900"));
  ASSERT_TRUE(zqgui::pumpUntil([&] { return w->findDialog && zqgui::viewable(w->findDialog->shellWidget()); }));
  auto* d = dynamic_cast<DFindDialog*>(w->findDialog);
  ASSERT_NE(d, nullptr);
  char start[DFindDialog::kDirRoom] = "";
  d->startDirField->getText(start, sizeof start);
  EXPECT_EQ(std::string(start), root.string()) << "the directory highlighted in the tree";

  // The date dialog moves the hour to 11:00, between the two backups.
  {
    OnDialog<MotifDialogShell> dates(
        [](MotifDialogShell* dd) {
          std::vector<Widget> hours = textFields(dd->widget, "res3013");
          ASSERT_EQ(hours.size(), 2u);
          XmTextFieldSetString(hours[0], const_cast<char*>("11"));
          pressNamed(dd, "res1032");
        },
        [](MotifDialogShell* dd) { pressNamed(dd, "res1033"); });
    DFindDialog::SetInsDateCb(nullptr, d, nullptr);
    EXPECT_TRUE(dates.ran());
  }
  EXPECT_EQ(d->insDate.mode, FILTER_DATE_AFTER);
  EXPECT_EQ(d->insDate.from.hour, 11);
  zqgui::click(d->getActionArea()->buttons[0]->widget);  // Search
  ASSERT_TRUE(zqgui::pumpUntil([&] { return d->resultsWindow && zqgui::viewable(d->resultsWindow->shellWidget()); }));
  DFindResults* r = d->resultsWindow;
  ASSERT_EQ(r->listView->getNumberOfCells(), 1) << "only what the second backup sent";
  EXPECT_STREQ(tree()->cgGetNodeName(r->listView->model.dataAt(0)), "/old.txt");

  // Selected in the results, restored elsewhere alone.
  r->listView->setToHighlight(0, 1);
  DFindResults::select_cb(nullptr, r, nullptr);
  ASSERT_TRUE(zqgui::pumpUntil([&] { return XtIsSensitive(w->restoreButton->widget); }));
  r->HandleClose();
  fs::path other = base.parent_path() / (base.filename().string() + "-found");
  std::string box = restore(w, into(other, DRestoreDestinationDialog::kNoPath));
  EXPECT_NE(box.find("QRV5017I"), std::string::npos) << box;
  EXPECT_EQ(read(other / "old.txt"), "second version");
  EXPECT_EQ(listing(other).size(), 1u);
  fs::remove_all(other);

  // The information window shows the version's backup date.
  std::vector<int> old = rows(w, "/old.txt");
  ASSERT_EQ(old.size(), 1u);
  w->listView->setToHighlight(old[0], 1);
  zqgui::click(XtNameToWidget(w->getForm()->widget, "*res2700"));
  ASSERT_TRUE(zqgui::pumpUntil([&] { return w->information && zqgui::viewable(w->information->shellWidget()); }));
  auto* info = dynamic_cast<DObjInformation*>(w->information);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->values[0]->getLabel(), "old.txt");
  EXPECT_STREQ(info->captions[6]->getLabel(), dUnxTextGet(15670));
  EXPECT_NE(std::string(info->values[7]->getLabel()).find("12:00"), std::string::npos) << info->values[7]->getLabel();
}

TEST_F(RestoreWindow, Screenshot) {
  const char* out = std::getenv("ZQV_SCREENSHOT");
  if (!out) GTEST_SKIP() << "ZQV_SCREENSHOT not set";
  makeTree();
  DRestoreByTree* w = open();
  ASSERT_NE(w, nullptr);
  w->manageAt(40, 40, 980, 560);
  zqgui::pumpFor(200);
  ASSERT_TRUE(openSrc(w));
  ASSERT_TRUE(click(w->treeView, "/a", symbolX()));
  ASSERT_TRUE(click(w->listView, "/old.txt", symbolX()));
  zqgui::pumpFor(500);
  std::string cmd = "xwd -silent -display " + zqgui::displayName() + " -id " +
                    std::to_string(XtWindow(w->shellWidget())) + " -out '" + out + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
