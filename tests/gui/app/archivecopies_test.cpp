// The retrieve and archive delete windows driven by XTest against the
// stand-in on archives that zqvc made: copies marked by their selection
// symbols and retrieved elsewhere and in place (compared with the archived
// tree, content and status), a single copy of one description, a
// destination that is a link under FOLLOWSYMBOLIC NO; copies marked in
// the archive delete window deleted after the question and the store read
// again; find without a highlighted directory, the delete window's own
// menu ids, a close that waits for the caller; and a picture of the
// retrieve window.
#include "archivecopiesfixture.h"

#include "backupfixture.h"

#include <Xm/PushB.h>
#include <Xm/ToggleB.h>

#include <cstdlib>
#include <set>

#include "archivecopiesbytree.h"
#include "archivedeletebytree.h"
#include "archivedeletecontroller.h"
#include "activitycontroller.h"
#include "activitywindow.h"
#include "restactivitywindow.h"
#include "arrayview.h"
#include "layoutwindow.h"
#include "dialogdriver.h"
#include "motifdialogboxactionarea.h"
#include "motificonbutton.h"
#include "motiflabel.h"
#include "motiffileselection.h"
#include "motifradiobox.h"
#include "motifsimpledialog.h"
#include "nls.h"
#include "rcmap.h"
#include "restoredestination.h"
#include "retrievebytree.h"
#include "retrievecontroller.h"
#include "serverrtrvfilesystemtree.h"
#include "viewclicks.h"

namespace {

using namespace archivetest;
using wintest::OnDialog;

void pressIndex(MotifDialogShell* dialog, int i) {
  XmPushButtonCallbackStruct activate{};
  activate.reason = XmCR_ACTIVATE;
  XtCallCallbacks(dialog->getActionArea()->buttons[i]->widget, XmNactivateCallback, &activate);
}

void choose(MotifRadioBox* box, int i) { XmToggleButtonSetState(box->buttons[i]->widget, True, True); }

// Answers each message box with the 1-based button of its turn (the first
// once the list is used up), and keeps their texts.
struct Boxes : backuptest::Boxes {
  explicit Boxes(std::vector<int> answers = {}) { buttons = std::move(answers); }
};

std::string identifier(int msgNo) {
  char id[16];
  std::snprintf(id, sizeof id, "QRV%04d", msgNo);
  return id;
}

class ArchiveCopies : public ArchiveCopiesFixture, protected wintest::ViewClicks {
 protected:
  void TearDown() override {
    delete retrieve;
    retrieve = nullptr;
    delete archiveDelete;
    archiveDelete = nullptr;
    ArchiveCopiesFixture::TearDown();
  }
  template <class W>
  W* shown(W* w) {
    EXPECT_NE(w, nullptr);
    if (!w) return nullptr;
    EXPECT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(w->shellWidget()); }));
    EXPECT_TRUE(ready(w->treeView, w->listView));
    return w;
  }
  DRetrieveByTree* openRetrieve() {
    signOn();
    retrieve = new DcgRetrieveController(&parent, &app, &app, session);
    EXPECT_EQ(retrieve->cgListenToInforms(INF_SHOW, nullptr), 0);
    return shown(dynamic_cast<DRetrieveByTree*>(retrieve->cgGetWindow()));
  }
  DArchiveDeleteByTree* openDelete() {
    signOn();
    archiveDelete = new DcgArchiveDeleteController(&parent, &app, &app, session);
    EXPECT_EQ(archiveDelete->cgListenToInforms(INF_SHOW, nullptr), 0);
    return shown(dynamic_cast<DArchiveDeleteByTree*>(archiveDelete->cgGetWindow()));
  }
  // The run's progress window as the user closes it, when there is one:
  // its Stop button reads Close once the run has ended. A retrieve shows
  // the restore's progress window, an archive delete the backup's.
  template <class C>
  static void closeProgress(C* c) {
    DcgActivityController* a = c ? c->cgGetActivity() : nullptr;
    DBaseWindow* view = a ? dynamic_cast<DBaseWindow*>(a->cgGetWindow()) : nullptr;
    MotifComponent* stop = nullptr;
    if (auto* w = dynamic_cast<DActivityWindow*>(view)) stop = w->stopButton;
    if (auto* w = dynamic_cast<DRestActivityWindow*>(view)) stop = w->stopButton;
    if (stop) XtCallCallbacks(stop->widget, XmNactivateCallback, nullptr);
  }
  static DcgFileSystemTree* treeOf(DArchiveCopiesByTree* w) { return w->tree; }
  // The path of names from a child of the machine down, each opened on
  // the way; the last one's files shown in the list.
  bool openPath(DArchiveCopiesByTree* w, const std::vector<std::string>& names) {
    DcgFileSystemTree* t = w->tree;
    for (size_t i = 0; i < names.size(); i++) {
      const int level = static_cast<int>(i) + 2;
      const int row = rowOf(t, w->treeView, names[i]);
      if (row < 0) return false;
      if (i + 1 < names.size() && rowOf(t, w->treeView, names[i + 1]) < 0) press(w->treeView, row, expanderX(level));
      if (i + 1 == names.size()) press(w->treeView, row, folderX(level));
    }
    return true;
  }
  // The path below the file space as the tree shows it: its descriptions,
  // the file space, src and what lies below it.
  std::vector<std::string> toSrc(const std::string& description) {
    return {description, base.string(), "/src"};
  }
  // The Retrieve button, the destination dialog answered by where(), and
  // the end box's text.
  std::string runRetrieve(DRetrieveByTree* w, const std::function<void(DRestoreDestinationDialog*)>& where) {
    OnDialog<DRestoreDestinationDialog> destination(
        [&](DRestoreDestinationDialog* d) {
          where(d);
          pressIndex(d, 0);
        },
        [](DRestoreDestinationDialog* d) { pressIndex(d, 1); });
    Boxes boxes;
    zqgui::click(w->backupButton->widget);
    EXPECT_TRUE(zqgui::pumpUntil([&] { return !boxes.texts.empty(); }, 30000));
    EXPECT_TRUE(destination.ran());
    closeProgress(retrieve);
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
  DcgRetrieveController* retrieve = nullptr;
  DcgArchiveDeleteController* archiveDelete = nullptr;
};

TEST_F(ArchiveCopies, MarkedInTheRetrieveWindowAndRetrievedElsewhereAndInPlace) {
  makeArchives();
  DRetrieveByTree* w = openRetrieve();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(XtIsSensitive(w->backupButton->widget)) << "nothing is marked yet";
  // The description marked whole: everything archived under it.
  ASSERT_TRUE(click(w->tree, w->treeView, "first", symbolX()));
  EXPECT_TRUE(XtIsSensitive(w->backupButton->widget));
  fs::path other = base.parent_path() / (base.filename().string() + "-elsewhere");
  std::string box = runRetrieve(w, into(other, DRestoreDestinationDialog::kPartialPath));
  EXPECT_NE(box.find(identifier(5024)), std::string::npos) << box;
  EXPECT_EQ(listing(other / "src"), archived);
  fs::remove_all(other);

  // Lost at home, brought back to its own place from the same mark.
  fs::remove_all(root);
  box = runRetrieve(w, ownPlace);
  EXPECT_NE(box.find(identifier(5024)), std::string::npos) << box;
  EXPECT_EQ(listing(root), archived);
}

// One file of the second description: exactly its copy, not the first
// description's of the same name. Then a destination that is a link.
TEST_F(ArchiveCopies, OneCopyOfADescriptionAndADestinationThatIsALink) {
  makeArchives();
  DRetrieveByTree* w = openRetrieve();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(openPath(w, toSrc("second")));
  ASSERT_TRUE(click(w->tree, w->listView, "/top.txt", symbolX()));
  fs::path out = base / "out";
  std::string box = runRetrieve(w, into(out, DRestoreDestinationDialog::kNoPath));
  EXPECT_NE(box.find(identifier(5024)), std::string::npos) << box;
  EXPECT_EQ(zqtest::slurp(out / "top.txt"), "second top");
  EXPECT_EQ(listing(out).size(), 1u);

  fs::create_directories(base / "real");
  fs::create_symlink(base / "real", base / "link");
  ASSERT_EQ(o->followsym, 2) << "FOLLOWSYMBOLIC NO by default";
  size_t before = srv->log().size();
  box = runRetrieve(w, into(base / "link", DRestoreDestinationDialog::kNoPath));
  EXPECT_NE(box.find(identifier(DpsRCMap::ciMap(RC_DEST_IS_LINK))), std::string::npos) << box;
  EXPECT_TRUE(fs::is_empty(base / "real"));
  EXPECT_EQ(countIn("ArchQry", before) + countIn("ObjRtrv", before), 0u) << "refused before the server is asked";
  // With FOLLOWSYMBOLIC YES it goes through the link.
  o->followsym = 1;
  box = runRetrieve(w, into(base / "link", DRestoreDestinationDialog::kNoPath));
  EXPECT_NE(box.find(identifier(5024)), std::string::npos) << box;
  EXPECT_EQ(zqtest::slurp(base / "real" / "top.txt"), "second top");
}

TEST_F(ArchiveCopies, FindNeedsAHighlightedDirectoryAndCloseWaitsForTheCaller) {
  makeArchives();
  DRetrieveByTree* w = openRetrieve();
  ASSERT_NE(w, nullptr);
  {
    Boxes boxes;
    w->MenuSelected(BBT_MENU_FIND);
    ASSERT_TRUE(zqgui::pumpUntil([&] { return !boxes.texts.empty(); }, 5000));
    EXPECT_NE(boxes.texts[0].find(DGuiUtil::ciGetNLSMessage(15000)), std::string::npos) << boxes.texts[0];
    EXPECT_EQ(w->findDialog, nullptr);
  }
  // The close entry hides the window at once; it goes, and the parent
  // hears of it, once the menu's own call has returned.
  w->MenuSelected(BBT_MENU_CLOSE);
  EXPECT_FALSE(zqgui::viewable(w->shellWidget()));
  EXPECT_NE(retrieve->cgGetWindow(), nullptr);
  EXPECT_TRUE(parent.codes.empty());
  ASSERT_TRUE(zqgui::pumpUntil([&] { return !parent.codes.empty(); }, 2000));
  EXPECT_EQ(retrieve->cgGetWindow(), nullptr);
  EXPECT_EQ(retrieve->cgGetTree(), nullptr);
  EXPECT_EQ(parent.codes, std::vector<unsigned short>{INF_RETRIEVE_CLOSED});
}

// A description marked by its symbol in the archive delete window goes
// whole after the question; the window's own menu ids reach what they name.
TEST_F(ArchiveCopies, MarkedInTheDeleteWindowAndDeletedAfterTheQuestion) {
  makeArchives();
  DArchiveDeleteByTree* w = openDelete();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(std::string(w->statusLabel->getLabel()).find_first_not_of(' '), std::string::npos)
      << "no load texts while the tree loads";
  EXPECT_FALSE(XtIsSensitive(w->backupButton->widget));
  ASSERT_TRUE(click(w->tree, w->treeView, "second", symbolX()));
  ASSERT_TRUE(XtIsSensitive(w->backupButton->widget));
  {
    Boxes boxes;
    zqgui::click(w->backupButton->widget);
    ASSERT_TRUE(zqgui::pumpUntil([&] { return boxes.texts.size() >= 2; }, 30000));
    EXPECT_NE(boxes.texts[0].find(nlmessage(5140)), std::string::npos) << boxes.texts[0];
    EXPECT_NE(boxes.texts[1].find(identifier(5138)), std::string::npos) << boxes.texts[1];
    closeProgress(archiveDelete);
    ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(w->shellWidget()); }, 3000)) << "back after the run";
  }
  EXPECT_EQ(onServer(), (std::set<std::string>{"first /src/a/one.txt", "first /src/a/b/two.txt", "first /src/top.txt"}));

  // The layout dialog is 15 here, information 8.
  EXPECT_EQ(w->information, nullptr);
  w->MenuSelected(ADT_MENU_INFORMATION);
  EXPECT_EQ(w->layout->isManaged(), false);
  w->MenuSelected(ADT_MENU_LAYOUT);
  EXPECT_TRUE(zqgui::pumpUntil([&] { return w->layout->isManaged(); }, 2000));
  w->layout->unmanage();
}

// A server whose description answers name no file space: a description
// marked stands for no copy the tree has listed, so the retrieve and the
// delete say that nothing was done rather than that all went well.
class ArchiveCopiesCounted : public ArchiveCopies {
 protected:
  ArchiveCopiesCounted() { descNumber = "count"; }
};

TEST_F(ArchiveCopiesCounted, AMarkedDescriptionWithNothingListedDoesNothingAndSaysSo) {
  makeArchives();
  // The copies as zqvc lists them, which reads the file space whole: the
  // list below its heading (above it the server's clock).
  auto copies = [&] {
    EXPECT_EQ(zqvc->run({"query", "archive", root.string() + "/*", "-subdir=yes", "-password=PW"}), 0) << zqvc->output();
    const std::string out = zqvc->output();
    const size_t list = out.find("Archive Date");
    return list == std::string::npos ? out : out.substr(list);
  };
  const std::string before = copies();
  ASSERT_NE(before.find("two.txt"), std::string::npos) << before;
  {
    DRetrieveByTree* w = openRetrieve();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(click(w->tree, w->treeView, "first", symbolX()));
    fs::path other = base.parent_path() / (base.filename().string() + "-elsewhere");
    std::string box = runRetrieve(w, into(other, DRestoreDestinationDialog::kPartialPath));
    EXPECT_NE(box.find(identifier(5131)), std::string::npos) << box;
    EXPECT_FALSE(fs::exists(other / "src")) << "nothing was written";
    fs::remove_all(other);
    w->MenuSelected(BBT_MENU_CLOSE);
    ASSERT_TRUE(zqgui::pumpUntil([&] { return retrieve->cgGetWindow() == nullptr; }, 2000));
  }
  DArchiveDeleteByTree* w = openDelete();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(click(w->tree, w->treeView, "first", symbolX()));
  Boxes boxes;
  zqgui::click(w->backupButton->widget);
  ASSERT_TRUE(zqgui::pumpUntil([&] { return boxes.texts.size() >= 2; }, 30000));
  EXPECT_NE(boxes.texts[1].find(identifier(5137)), std::string::npos) << boxes.texts[1];
  closeProgress(archiveDelete);
  EXPECT_EQ(copies(), before) << "nothing was deleted";
}

TEST_F(ArchiveCopies, Screenshot) {
  const char* out = std::getenv("ZQV_SCREENSHOT");
  if (!out) GTEST_SKIP() << "ZQV_SCREENSHOT not set";
  makeArchives();
  DRetrieveByTree* w = openRetrieve();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(openPath(w, {"first", base.string(), "/src", "/a"}));
  ASSERT_TRUE(click(w->tree, w->listView, "/one.txt", symbolX()));
  zqgui::settle();
  zqgui::pumpFor(300);
  std::string cmd = "xwd -silent -display " + zqgui::displayName() + " -id " +
                    std::to_string(XtWindow(w->shellWidget())) + " -out '" + out + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
