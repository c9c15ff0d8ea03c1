// zqv as a user meets it, against the stand-in: signed on at start-up
// through its password window, every button and menu entry of the main
// window opening its window or dialog and closing it again, then backups
// and an archive of a tree chosen in the selection windows, checked in the
// stand-in's store, a backup with the connection dropped, and last the
// program ended from its File menu.
#include "zqvprogram.h"

#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "activitywindow.h"
#include "restactivitywindow.h"
#include "applicationcontroller.h"
#include "archivebytree.h"
#include "archivedeletebytree.h"
#include "archivedeletecontroller.h"
#include "date.h"
#include "pitrestore.h"
#include "restorebytree.h"
#include "restorecontroller.h"
#include "retrievebytree.h"
#include "retrievecontroller.h"
#include "restoredestination.h"
#include "setdatedialog.h"
#include "motifradiobox.h"
#include "motiffileselection.h"
#include "motiflabel.h"
#include "arrayview.h"
#include "motiftext.h"
#include "backupbytree.h"
#include "backupcontroller.h"
#include "clientfilesystemtree.h"
#include "guienv.h"
#include "guiutil.h"
#include "help.h"
#include "hubcontroller.h"
#include "hubviews.h"
#include "motif3linepushbutton.h"
#include "motifdialogboxactionarea.h"
#include "motifdialogshell.h"
#include "motificonbutton.h"
#include "motifbutton.h"
#include "motifmenu.h"
#include "progclient.h"
#include "treelisting.h"
#include "zqvapplication.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using namespace zqvprog;

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  zqtest::spit(p, text);
}

std::string errorLog() { return zqtest::slurp(Program::get().dir / "zqverror.log"); }

class Zqv : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(p.signedOn);
    ASSERT_TRUE(Program::running());
    ASSERT_NE(main(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return shown(main()->shellWidget()); }));
  }
  DHubNormalView* main() const { return p.mainWindow(); }
  Widget entry(int id) const { return main()->menu->getWidget(id); }
  DcgBaseController* child(DcgChildKind kind) const { return p.root()->cgGetChild(kind); }
  DBackupByTree* backupWindow() const {
    auto* c = dynamic_cast<DcgBackupController*>(child(CHILD_BACKUP));
    return c ? dynamic_cast<DBackupByTree*>(c->cgGetWindow()) : nullptr;
  }
  DRestoreByTree* restoreWindow() const {
    auto* c = dynamic_cast<DcgRestoreController*>(child(CHILD_RESTORE));
    return c ? dynamic_cast<DRestoreByTree*>(c->cgGetWindow()) : nullptr;
  }
  DArchiveByTree* archiveWindow() const {
    auto* c = dynamic_cast<DcgBackupController*>(child(CHILD_ARCHIVE));
    return c ? dynamic_cast<DArchiveByTree*>(c->cgGetWindow()) : nullptr;
  }
  DRetrieveByTree* retrieveWindow() const {
    auto* c = dynamic_cast<DcgRetrieveController*>(child(CHILD_RETRIEVE));
    return c ? dynamic_cast<DRetrieveByTree*>(c->cgGetWindow()) : nullptr;
  }
  DArchiveDeleteByTree* deleteWindow() const {
    auto* c = dynamic_cast<DcgArchiveDeleteController*>(child(CHILD_ARCHIVE_DELETE));
    return c ? dynamic_cast<DArchiveDeleteByTree*>(c->cgGetWindow()) : nullptr;
  }

  Program& p = Program::get();
};

// One entry of the tour: what opens it, the widget its window holds (the
// window's own name where it has one), and the button of the window's
// button row that closes it.
struct TourStop {
  const char* what;
  std::function<void(Zqv*)> open;
  const char* window;
  int closeButton;  // 0-based, in the window's button row; -1: its File menu's Close
  const char* notYet = nullptr;  // the window is not in the program yet
  const char* picture = nullptr;  // the README's picture of the window
};

// With ZQV_SCREENSHOT_DIR set, the window's picture for the README goes
// there as name.xwd; nothing compares it.
void picture(MotifDialogShell* s, const char* name) {
  const char* dir = std::getenv("ZQV_SCREENSHOT_DIR");
  if (!dir || !name) return;
  pumpFor(300);
  std::string cmd = "xwd -silent -display " + zqgui::displayName() + " -id " + std::to_string(XtWindow(s->shellWidget())) +
                    " -out '" + dir + "/" + name + ".xwd'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace

// The main window's buttons, its menus' entries and the small view's
// buttons, each opening its window or dialog, which closes again without a
// message box, an error log line or a leak; the main window is back after
// each.
TEST_F(Zqv, EveryButtonAndMenuEntryOpensItsWindowAndClosesIt) {
  write(p.spaces[2] + "/a.txt", "tour\n");
  auto menuEntry = [](int id) { return [id](Zqv* t) { ASSERT_TRUE(chooseMenuEntry(t->entry(id))); }; };
  auto bigButton = [](int i) { return [i](Zqv* t) { click(t->main()->buttons[i]->button->widget); }; };
  const TourStop stops[] = {
      {"File > Connection information", menuEntry(HUB_MENU_CONNECTION), "res3700", 0, nullptr,
       "zqv-connection-information"},
      {"Backup button", bigButton(0), "res20000", -1},
      {"Actions > Backup", menuEntry(HUB_MENU_BACKUP), "res20000", -1},
      {"Utilities > Change password", menuEntry(HUB_MENU_PASSWORD), "res2200", 1, nullptr, "zqv-change-password"},
      {"Utilities > Access rules", menuEntry(HUB_MENU_ACCESS_RULES), "res2300", 1},
      {"Utilities > Act for another node", menuEntry(HUB_MENU_SET_USER), "res2400", 2, nullptr, "zqv-set-user"},
      {"Utilities > Preferences", menuEntry(HUB_MENU_PREFERENCES), "res24111", 1},
      {"Help > Contents", menuEntry(HELP_MENU_CONTENTS), "HelpDialogCloseButton", 0, nullptr, "zqv-help"},
      {"Help > Help on this window", menuEntry(HELP_MENU_WINDOW), "HelpDialogCloseButton", 0},
      {"Help > Getting started", menuEntry(HELP_MENU_GETTING_STARTED), "HelpDialogCloseButton", 0},
      {"Getting started button", bigButton(4), "HelpDialogCloseButton", 0},
      {"Help > About", menuEntry(HELP_MENU_ABOUT), "aboutPicture", 0, nullptr, "zqv-about"},
      {"Restore button", bigButton(1), "res21000", -1},
      {"Archive button", bigButton(2), "res22000", -1},
      {"Retrieve button", bigButton(3), "res23000", -1},
      {"Actions > Restore", menuEntry(HUB_MENU_RESTORE), "res21000", -1},
      {"Actions > Archive", menuEntry(HUB_MENU_ARCHIVE), "res22000", -1},
      {"Actions > Retrieve", menuEntry(HUB_MENU_RETRIEVE), "res23000", -1},
      {"Utilities > Display policy information", menuEntry(HUB_MENU_MGMT_CLASSES), "res2500", 0},
      {"Utilities > Delete archive copies", menuEntry(HUB_MENU_ARCHIVE_DELETE), "res25000", -1},
      {"Utilities > Delete file spaces", menuEntry(HUB_MENU_FILESPACE_DELETE), "res2600", 1},
  };
  // Help > Books runs the BOOKS option's command, which these options do
  // not set: the entry stays greyed out.
  EXPECT_FALSE(XtIsSensitive(entry(HELP_MENU_BOOKS)));
  std::vector<std::string> waiting;
  for (const TourStop& stop : stops) {
    SCOPED_TRACE(stop.what);
    if (stop.notYet) {
      waiting.push_back(std::string(stop.what) + " (" + stop.notYet + ")");
      continue;
    }
    Boxes boxes;
    bool opened = false;
    WhenShown closer(stop.window, [&](MotifDialogShell* s) {
      opened = true;
      pumpFor(200);  // drawn, as a user sees it
      picture(s, stop.picture);
      if (stop.closeButton >= 0) {
        click(s->getActionArea()->buttons[stop.closeButton]->widget);
      } else if (auto* w = dynamic_cast<DBackupByTree*>(s)) {
        chooseMenuEntry(w->menu->getWidget(BBT_MENU_CLOSE));
      }
    });
    stop.open(this);
    EXPECT_TRUE(pumpUntil([&] { return closer.done(); }));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(pumpUntil([&] { return !shownWith(stop.window) && shown(main()->shellWidget()); }));
    pumpFor(100);
    EXPECT_EQ(boxes.all(), "");
  }
  // With no interrupted restore on the server the restartable restores
  // entry says so in a box, and the main window stays.
  {
    Boxes boxes;
    ASSERT_TRUE(chooseMenuEntry(entry(HUB_MENU_RESTARTABLE)));
    EXPECT_TRUE(pumpUntil([&] { return !boxes.texts.empty() && shown(main()->shellWidget()); }));
    EXPECT_EQ(boxes.all(), DGuiUtil::ciGetNLSMessage(5147) + std::string("\n"));
  }
  // The domain's backup opens its progress window, runs and says so.
  {
    Boxes boxes;
    ASSERT_TRUE(chooseMenuEntry(entry(HUB_MENU_BACKUP_DOMAIN)));
    EXPECT_TRUE(pumpUntil([&] { return !boxes.texts.empty(); }, 60000));
    EXPECT_TRUE(closeProgressWindow());
    EXPECT_TRUE(pumpUntil([&] { return shown(main()->shellWidget()); }));
    EXPECT_EQ(boxes.all(), DGuiUtil::ciGetNLSMessage(5014) + std::string("\n"));
    auto stored = storedObjects(p.server->storeDir(), "backup", p.spaces[2]);
    EXPECT_EQ(stored.count("/ a.txt"), 1u);
  }
  // The small view and back: its buttons open what the normal view's do.
  {
    click(main()->getActionArea()->buttons[0]->widget);
    auto* hub = dynamic_cast<DcgHubController*>(child(CHILD_HUB));
    ASSERT_NE(hub, nullptr);
    auto* small = dynamic_cast<DHubSmallView*>(hub->cgGetSmallView());
    ASSERT_TRUE(pumpUntil([&] { return small || (small = dynamic_cast<DHubSmallView*>(hub->cgGetSmallView())); }));
    ASSERT_TRUE(pumpUntil([&] { return shown(small->shellWidget()) && !shown(main()->shellWidget()); }));
    picture(small, "zqv-small-view");
    // Backup, Restore, Archive, Retrieve: the windows that are there.
    const char* windows[] = {"res20000", "res21000", "res22000", "res23000"};
    for (int i = 0; i < 4; i++) {
      SCOPED_TRACE(i);
      if (!windows[i]) continue;
      WhenShown closer(windows[i], [&](MotifDialogShell* s) {
        chooseMenuEntry(dynamic_cast<DBackupByTree*>(s)->menu->getWidget(BBT_MENU_CLOSE));
      });
      click(small->buttons[i]->widget);
      EXPECT_TRUE(pumpUntil([&] { return closer.done(); }));
      EXPECT_TRUE(pumpUntil([&] { return !shownWith(windows[i]) && shown(small->shellWidget()); }));
    }
    click(small->getActionArea()->buttons[1]->widget);
    EXPECT_TRUE(pumpUntil([&] { return shown(main()->shellWidget()) && !shown(small->shellWidget()); }));
  }
  EXPECT_EQ(errorLog(), "");
#if defined(__SANITIZE_ADDRESS__)
  // What every window left behind once it closed, and nothing more.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
  for (const std::string& w : waiting) std::printf("not in the program yet, so not opened: %s\n", w.c_str());
}

namespace {

// The scenario's steps as a user takes them.
class Scenario : public Zqv {
 protected:
  // Opens the backup window from the main window's button.
  DBackupByTree* openBackupWindow() {
    click(main()->buttons[0]->button->widget);
    DBackupByTree* w = nullptr;
    EXPECT_TRUE(pumpUntil([&] { return (w = backupWindow()) && shown(w->shellWidget()); }));
    return w;
  }
  // Marks the whole file space of space in the window's tree: its file
  // systems opened, the space's selection symbol clicked.
  bool markSpace(DBackupByTree* w, const std::string& space) {
    Rows rows(w->treeView);
    DcgFileSystemTree* t = w->tree;
    void* group = nullptr;
    for (void* g = t->cgGetChild(t->cgGetRoot()); g; g = t->cgGetSibling(g))
      if (t->cgGetNodeType(g) == NODE_LOCAL_GROUP) group = g;
    if (!group) return false;
    if (rows.rowOf(space) < 0 && !rows.click(t->cgGetNodeName(group), rows.expanderX(2))) return false;
    if (!pumpUntil([&] { return rows.rowOf(space) >= 0; })) return false;
    return rows.click(space, rows.symbolX());
  }
  // Presses the window's run button (Backup, Archive, Restore) and
  // answers the result (and the dialog a step opens first), then closes
  // the progress window; the texts of the boxes shown. The selection
  // window closes with the progress window (the default options), or is
  // closed from its File menu; the main window is back.
  std::string run(Widget button, const std::function<DBackupByTree*()>& current) {
    Boxes boxes;
    EXPECT_TRUE(XtIsSensitive(button));
    click(button);
    EXPECT_TRUE(pumpUntil([&] { return !boxes.texts.empty(); }, 60000));
    EXPECT_TRUE(closeProgressWindow());
    EXPECT_TRUE(pumpUntil([&] { return shown(main()->shellWidget()) || (current() && shown(current()->shellWidget())); }));
    if (DBackupByTree* still = current(); still && shown(still->shellWidget())) {
      EXPECT_TRUE(chooseMenuEntry(still->menu->getWidget(BBT_MENU_CLOSE)));
    }
    EXPECT_TRUE(pumpUntil([&] { return !current() && shown(main()->shellWidget()); }));
    pumpFor(200);
    return boxes.all();
  }
  // Marks the file space of space in the restore window's tree, where the
  // server's file spaces stand below the machine.
  bool markServerSpace(DBackupByTree* w, const std::string& space) {
    Rows rows(w->treeView);
    if (!pumpUntil([&] { return rows.rowOf(space) >= 0; })) return false;
    return rows.click(space, rows.symbolX());
  }
  // A restore or retrieve: its button, the destination dialog (of that
  // name) answered with a directory of its own (the paths below the file
  // space kept), the result, the progress window.
  std::string into(Widget button, const char* dialog, const fs::path& dir,
                   const std::function<DBackupByTree*()>& current) {
    WhenShown destination(dialog, [&](MotifDialogShell* s) {
      auto* d = dynamic_cast<DRestoreDestinationDialog*>(s);
      click(d->locationChoice->buttons[DRestoreDestinationDialog::kDirectory]->widget);
      pumpFor(50);
      d->directoryEntry->setFilename(dir.c_str());
      click(d->pathChoice->buttons[DRestoreDestinationDialog::kPartialPath]->widget);
      pumpFor(50);
      click(d->okButton->widget);
    });
    std::string told = run(button, current);
    EXPECT_TRUE(destination.done());
    return told;
  }
  std::string restoreInto(DRestoreByTree* r, const fs::path& dir) {
    return into(r->restoreButton->widget, "res21200", dir, [&]() -> DBackupByTree* { return restoreWindow(); });
  }
  std::string backUp(DBackupByTree* w) {
    return run(w->backupButton->widget, [&] { return backupWindow(); });
  }
  // The objects of the tree at space as the store names them ("hl ll",
  // the space itself "/ ") with what their data must end in: a file's
  // content, a link's target (or, followed, its file's content).
  static std::map<std::string, std::string> treeObjects(const std::string& space, bool followLinks = false) {
    std::map<std::string, std::string> out = {{"/ ", ""}};
    for (const auto& e : fs::recursive_directory_iterator(space)) {
      fs::path rel = e.path().lexically_relative(space);
      std::string parent = rel.parent_path().empty() ? "/" : "/" + rel.parent_path().string() + "/";
      out[parent + " " + rel.filename().string()] = e.is_symlink() && !followLinks ? fs::read_symlink(e.path()).string()
                                                    : e.is_regular_file() ? zqtest::fileText(e.path())
                                                                          : "";
    }
    return out;
  }
  static bool endsIn(const std::string& data, const std::string& content) {
    return data.size() >= content.size() && data.compare(data.size() - content.size(), content.size(), content) == 0;
  }
  // The store's backup versions of space's objects against the tree as it
  // is now: every object's latest version is active and holds its data;
  // objects that went have none active; named ones have that many
  // versions. A failure names the object.
  void expectStoreHolds(const std::string& space, const std::map<std::string, size_t>& versions = {}) {
    auto stored = storedObjects(p.server->storeDir(), "backup", space);
    auto want = treeObjects(space);
    for (const auto& [key, content] : want) {
      auto it = stored.find(key);
      if (it == stored.end()) {
        ADD_FAILURE() << key << " is not in the store";
        continue;
      }
      EXPECT_EQ(it->second.back().state, 1) << key;
      EXPECT_TRUE(endsIn(it->second.back().data, content)) << key << " holds other data";
    }
    for (const auto& [key, all] : stored) {
      if (!want.count(key)) {
        EXPECT_EQ(all.back().state, 2) << key << " went, and is still active";
      }
      auto n = versions.find(key);
      if (n != versions.end()) {
        EXPECT_EQ(all.size(), n->second) << key;
      }
    }
  }
  // The store's archive copies of space: one of every object of the tree,
  // with the description and the data; nothing else. Archive follows
  // symbolic links (ARCHSYMLINKASFILE's default) and keeps the file.
  void expectArchived(const std::string& space, const std::string& description) {
    auto stored = storedObjects(p.server->storeDir(), "archive", space);
    auto want = treeObjects(space, true);
    std::set<std::string> names, wanted;
    for (const auto& [key, all] : stored) names.insert(key);
    for (const auto& [key, content] : want) {
      wanted.insert(key);
      auto it = stored.find(key);
      if (it == stored.end()) continue;
      EXPECT_EQ(it->second.size(), 1u) << key;
      EXPECT_EQ(it->second.back().description, description) << key;
      EXPECT_TRUE(endsIn(it->second.back().data, content)) << key << " holds other data";
    }
    EXPECT_EQ(names, wanted);
  }
};

}  // namespace

// Sign-on was the start-up's; now a tree is chosen in the backup window and
// backed up, changed, and backed up again: the store holds one active
// version of every object, an inactive one of what changed or went. Then
// an earlier version is restored elsewhere, the tree archived with a
// description typed in the archive window, the copy retrieved elsewhere
// and deleted from the server.
TEST_F(Scenario, BackedUpChangedRestoredArchivedRetrievedAndDeleted) {
  const std::string space = p.spaces[0];
  write(space + "/docs/readme.txt", "The scenario's tree.\n");
  write(space + "/docs/notes/one.txt", "note one\n");
  write(space + "/src/numbers.txt", std::string(20000, '7'));
  write(space + "/gone.txt", "to be deleted\n");
  fs::create_directory(space + "/empty");
  symlink("docs/readme.txt", (space + "/link").c_str());

  DBackupByTree* w = openBackupWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(shown(main()->shellWidget()));
  ASSERT_TRUE(markSpace(w, space));
  EXPECT_EQ(backUp(w), DGuiUtil::ciGetNLSMessage(5014) + std::string("\n"));
  expectStoreHolds(space);
  auto firstListing = zqtest::treeListing(space);
  // Half an hour after the first backup's last version went in: the
  // stand-in's clock goes an hour on with each change, so the second
  // backup comes later.
  std::string last;
  for (const auto& [key, all] : storedObjects(p.server->storeDir(), "backup", space)) last = std::max(last, all.back().inserted);
  zqDate_t between{};
  unsigned short year = 0;
  unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
  ASSERT_EQ(std::sscanf(last.c_str(), "%hu-%u-%uT%u:%u:%u", &year, &month, &day, &hour, &minute, &second), 6) << last;
  ASSERT_LT(hour, 23u) << "the half hour stays in the day";
  between = zqDate_t{year, static_cast<unsigned char>(month), static_cast<unsigned char>(day),
                     static_cast<unsigned char>(minute >= 30 ? hour + 1 : hour),
                     static_cast<unsigned char>((minute + 30) % 60), static_cast<unsigned char>(second)};

  // Changed by the user between the runs.
  write(space + "/docs/notes/one.txt", "note one, longer now\n");
  write(space + "/docs/notes/two.txt", "note two\n");
  fs::remove(space + "/gone.txt");
  chmod((space + "/src/numbers.txt").c_str(), 0600);
  w = openBackupWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(markSpace(w, space));
  EXPECT_EQ(backUp(w), DGuiUtil::ciGetNLSMessage(5014) + std::string("\n"));
  // What did not change was not sent again.
  expectStoreHolds(space, {{"/docs/notes/ one.txt", 2}, {"/ gone.txt", 1}, {"/docs/ readme.txt", 1}, {"/ docs", 1}});

  // An earlier version restored elsewhere from the restore window: the
  // point in time between the two backups set in its dialog, the file
  // space marked, a directory of its own chosen as the destination; what
  // comes back is the tree as the first backup saw it.
  {
    click(main()->buttons[1]->button->widget);
    DRestoreByTree* r = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (r = restoreWindow()) && shown(r->shellWidget()); }));
    nfDate date{};
    dateZqdateToNfdate(&between, &date);
    WhenShown pit("res21500", [&](MotifDialogShell* s) {
      auto* d = dynamic_cast<DPitRestore*>(s);
      d->dateLine->ciPutDateSettings(&date);
      if (!d->toggle->getState()) click(d->toggle->widget);
      pumpFor(50);
      click(named(s, "res1032"));
    });
    click(r->pitButton->widget);
    ASSERT_TRUE(pumpUntil([&] { return pit.done() && std::strcmp(r->pitLabel->getLabel(), " ") != 0; }));
    pumpFor(200);
    ASSERT_TRUE(markServerSpace(r, space));
    fs::path elsewhere = p.dir / "restored";
    EXPECT_EQ(restoreInto(r, elsewhere), DGuiUtil::ciGetNLSMessage(5017) + std::string("\n"));
    // The mode change went to the version in place (the server updates
    // the active version's attributes): the earlier version has the new mode.
    firstListing["src/numbers.txt"] = zqtest::treeListing(space)["src/numbers.txt"];
    EXPECT_EQ(zqtest::treeListing(elsewhere), firstListing);
  }

  // Archived with a description typed into the archive window.
  click(main()->buttons[2]->button->widget);
  DArchiveByTree* a = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (a = archiveWindow()) && shown(a->shellWidget()); }));
  ASSERT_TRUE(markSpace(a, space));
  typeInto(a->descriptionField->widget, "scenario copy 1");
  char typed[100] = "";
  a->descriptionField->getText(typed, sizeof typed);
  EXPECT_STREQ(typed, "scenario copy 1");
  EXPECT_EQ(run(a->backupButton->widget, [&]() -> DBackupByTree* { return archiveWindow(); }),
            DGuiUtil::ciGetNLSMessage(5021) + std::string("\n"));
  expectArchived(space, "scenario copy 1");

  // The archive copy retrieved into a directory of its own from the
  // retrieve window, its description marked: what comes back is the tree
  // as it was archived, the link as the file it names.
  {
    click(main()->buttons[3]->button->widget);
    DRetrieveByTree* t = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (t = retrieveWindow()) && shown(t->shellWidget()); }));
    Rows rows(t->treeView);
    ASSERT_TRUE(pumpUntil([&] { return rows.rowOf("scenario copy 1") >= 0; }));
    ASSERT_TRUE(rows.click("scenario copy 1", rows.symbolX()));
    fs::path copy = p.dir / "retrieved";
    EXPECT_EQ(into(t->backupButton->widget, "res23200", copy, [&]() -> DBackupByTree* { return retrieveWindow(); }),
              DGuiUtil::ciGetNLSMessage(5024) + std::string("\n"));
    auto want = zqtest::treeListing(space), got = zqtest::treeListing(copy);
    want.erase("link");
    EXPECT_EQ(zqtest::fileText(copy / "link"), zqtest::fileText(fs::path(space) / "docs/readme.txt"));
    got.erase("link");
    EXPECT_EQ(got, want);
  }

  // And deleted from the server in the archive delete window, after its
  // question.
  {
    ASSERT_TRUE(chooseMenuEntry(entry(HUB_MENU_ARCHIVE_DELETE)));
    DArchiveDeleteByTree* d = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (d = deleteWindow()) && shown(d->shellWidget()); }));
    Rows rows(d->treeView);
    ASSERT_TRUE(pumpUntil([&] { return rows.rowOf("scenario copy 1") >= 0; }));
    ASSERT_TRUE(rows.click("scenario copy 1", rows.symbolX()));
    Boxes boxes;
    click(d->backupButton->widget);
    ASSERT_TRUE(pumpUntil([&] { return boxes.texts.size() >= 2; }, 60000));
    EXPECT_NE(boxes.texts[1].find(DGuiUtil::ciGetNLSMessage(5138)), std::string::npos) << boxes.all();
    EXPECT_TRUE(closeProgressWindow());
    EXPECT_TRUE(pumpUntil([&] { return shown(main()->shellWidget()) || (deleteWindow() && shown(deleteWindow()->shellWidget())); }));
    if (DArchiveDeleteByTree* still = deleteWindow(); still && shown(still->shellWidget())) {
      EXPECT_TRUE(chooseMenuEntry(still->menu->getWidget(BBT_MENU_CLOSE)));
    }
    EXPECT_TRUE(pumpUntil([&] { return !deleteWindow() && shown(main()->shellWidget()); }));
    EXPECT_TRUE(storedObjects(p.server->storeDir(), "archive", space).empty()) << "the copies are gone";
  }
  EXPECT_EQ(errorLog(), "");
}

// Collects the lines that the progress windows show while it lives.
class Watch {
 public:
  explicit Watch(std::set<std::string>& lines) : lines_(lines) { tick(this, nullptr); }
  ~Watch() {
    if (timer_) XtRemoveTimeOut(timer_);
  }

 private:
  static void tick(XtPointer self, XtIntervalId*) {
    auto* me = static_cast<Watch*>(self);
    for (MotifDialogShell* s : shownShells())
      if (dynamic_cast<DActivityWindow*>(s) || dynamic_cast<DRestActivityWindow*>(s)) {
        std::string all = labelTexts(s->widget), line;
        for (std::istringstream in(all); std::getline(in, line);) me->lines_.insert(line);
      }
    me->timer_ = XtAppAddTimeOut(Program::get().app->appContext, 10, tick, me);
  }
  std::set<std::string>& lines_;
  XtIntervalId timer_ = 0;
};

// The connection dropped in the middle of a backup: the progress window
// and the error log say so, the program reconnects and sends the
// transaction that was cut again, and says the run completed only once the
// store holds all of it; the next run completes too.
TEST_F(Scenario, AConnectionDroppedInMidBackup) {
  const std::string space = p.spaces[1];
  for (int i = 0; i < 12; i++)
    write(space + "/dir" + std::to_string(i % 3) + "/file" + std::to_string(i), std::string(100 * i, 'a' + i));
  // The first connection after the restart drops on its third object.
  ASSERT_TRUE(p.restartServer({"--conn", "1", "--drop-on", "BackIns:3"}));
  DBackupByTree* w = openBackupWindow();
  size_t logged = errorLog().size();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(markSpace(w, space));
  std::set<std::string> progress;
  {
    Watch watch(progress);
    EXPECT_EQ(backUp(w), DGuiUtil::ciGetNLSMessage(5014) + std::string("\n"));
  }
  // The progress window said so while it reconnected.
  EXPECT_EQ(progress.count(DGuiUtil::ciGetNLSMessage(15188)), 1u);
  EXPECT_EQ(progress.count(DGuiUtil::ciGetNLSMessage(15187)), 1u);
  auto log = p.server->log();
  EXPECT_EQ(zqtest::count(log, "ev", "drop"), 1u);
  // Nothing of the cut transaction went in; all of it came again.
  std::set<std::string> withObjects;
  for (const auto& l : log) {
    std::string txn = std::to_string(l.conn) + ":" + l.get("txn");
    if (l.is("in", "BackIns")) withObjects.insert(txn);
    if (l.is("out", "EndTxn") && l.get("vote") == "1" && withObjects.count(txn)) {
      EXPECT_EQ(l.conn, 2) << l.raw;
    }
  }
  // The error log tells the user what happened.
  std::string told = errorLog().substr(logged);
  for (int msg : {1809, 1810}) EXPECT_NE(told.find(DGuiUtil::ciGetNLSMessage(msg)), std::string::npos) << told;
  expectStoreHolds(space);

  w = openBackupWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(markSpace(w, space));
  EXPECT_EQ(backUp(w), DGuiUtil::ciGetNLSMessage(5014) + std::string("\n"));
  expectStoreHolds(space);
}

// The connection dropped in the middle of a restore: the progress window
// and the error log say so, the program reconnects and the server restarts the restore; it says
// the restore is complete once the tree is there whole, by content and a
// stat listing; the next restore completes too.
TEST_F(Scenario, AConnectionDroppedInMidRestore) {
  const std::string space = p.spaces[1];
  ASSERT_FALSE(storedObjects(p.server->storeDir(), "backup", space).empty()) << "the backup test stored it";
  // The first connection after the restart drops once its third object is sent.
  ASSERT_TRUE(p.restartServer({"--conn", "1", "--drop-on-sent", "BackInsNorm:3"}));
  auto restore = [&](const fs::path& into) {
    click(main()->buttons[1]->button->widget);
    DRestoreByTree* r = nullptr;
    EXPECT_TRUE(pumpUntil([&] { return (r = restoreWindow()) && shown(r->shellWidget()); }));
    if (!r || !markServerSpace(r, space)) return std::string("not marked");
    return restoreInto(r, into);
  };
  size_t logged = errorLog().size();
  std::set<std::string> progress;
  {
    Watch watch(progress);
    EXPECT_EQ(restore(p.dir / "restored-1"), DGuiUtil::ciGetNLSMessage(5017) + std::string("\n"));
  }
  EXPECT_EQ(progress.count(DGuiUtil::ciGetNLSMessage(15188)), 1u);
  EXPECT_EQ(progress.count(DGuiUtil::ciGetNLSMessage(15187)), 1u);
  std::string told = errorLog().substr(logged);
  for (int msg : {1809, 1810}) EXPECT_NE(told.find(DGuiUtil::ciGetNLSMessage(msg)), std::string::npos) << told;
  auto log = p.server->log();
  EXPECT_EQ(zqtest::count(log, "ev", "drop"), 1u);
  auto again = zqtest::find(log, "in", "NoQueryRestore", 2);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->get("restart"), "1");
  EXPECT_EQ(zqtest::treeListing(p.dir / "restored-1"), zqtest::treeListing(space));

  EXPECT_EQ(restore(p.dir / "restored-2"), DGuiUtil::ciGetNLSMessage(5017) + std::string("\n"));
  EXPECT_EQ(zqtest::treeListing(p.dir / "restored-2"), zqtest::treeListing(space));
}

// Last: File > Exit leaves the event loop and the program shuts down in
// order; the sanitizers' leak check at the process's end sees the rest.
class Ending : public Zqv {};
TEST_F(Ending, FromTheFileMenu) { EXPECT_TRUE(p.exitFromMenu()); }
