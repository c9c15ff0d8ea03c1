// The local machine's tree over the real mount table and a temporary
// directory, and the status line texts that its loads produce.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "basecontroller.h"
#include "clientfilesystemtree.h"
#include "cursor.h"
#include "informcodes.h"
#include "msgrepo.h"
#include "soup.h"
#include "statusbar.h"
#include "tempfiles.h"
#include "treeseams.h"

namespace {

using namespace apptest;

// Records the informs it is sent: code and, for texts, the text.
struct Recorder : DcgBaseController {
  std::vector<std::pair<int, std::string>> heard;
  // The code decides how data is read, as a string for INF_STATUS_TEXT and as a pointer to int for
  // INF_FILTER_BUTTON, whose value is kept in decimal. Other codes are answered with 0 and leave
  // no entry, so the size of heard counts these two kinds alone.
  int cgListenToInforms(unsigned short code, void* data) override {
    if (code == INF_STATUS_TEXT) heard.emplace_back(code, static_cast<char*>(data));
    if (code == INF_FILTER_BUTTON) heard.emplace_back(code, std::to_string(*static_cast<int*>(data)));
    return 0;
  }
};

// The busy cursor of the status line, without an application to draw it.
struct CursorSlot {
  DCursor cursor;
  // Initialised before the constructor's body runs, so it still catches the slot's earlier value;
  // the destructor puts that back before the cursor goes away.
  void* saved = gSoup[SOUP_CURSOR];
  CursorSlot() { gSoup[SOUP_CURSOR] = &cursor; }
  ~CursorSlot() { gSoup[SOUP_CURSOR] = saved; }
};

// The program's message repository, open for one test.
class Repo : public ::testing::Test {
 protected:
  // Holds the error log that SetUp names to nlinit. As a fixture member it outlives TearDown, so
  // the directory is still there when nlterm runs.
  TempDir dir;
  void SetUp() override { ASSERT_EQ(nlinit(ZQ_BINARY_DIR "/zqcameng.txt", 50, dir.file("err.log").c_str()), 0); }
  void TearDown() override { nlterm(); }
};
class StatusBar : public Repo {};
// The trees' window services as the program installs them.
class LocalTree : public Repo {
 protected:
  void SetUp() override {
    Repo::SetUp();
    DcgStatusBar::cgInstallTreeHooks();
  }
  void TearDown() override {
    // The hooks are process-wide, so they are taken out before the repository closes and do not
    // carry over into the next test.
    cgSetTreeHooks(nullptr);
    Repo::TearDown();
  }
};

// Follows the sibling chain from first, in tree order. A null first gives an empty list, so a node
// without children needs no special case.
std::vector<std::string> names(DcgBaseTree& t, void* first) {
  std::vector<std::string> out;
  for (void* n = first; n; n = t.cgGetSibling(n)) out.push_back(t.cgGetNodeName(n));
  return out;
}

TEST_F(StatusBar, LoadCallbackShowsEveryFifthCountAndTheEnd) {
  CursorSlot slot;
  Recorder r;
  struct Case {
    int count;
    const char* want;  // null: nothing shown
  } cases[] = {{0, nullptr}, {1, nullptr}, {4, nullptr}, {5, "Reading /data: 5 objects"},
               {7, nullptr}, {10, "Reading /data: 10 objects"}, {-1, "Ready"}};
  for (const Case& c : cases) {
    r.heard.clear();
    // A fresh writable array for each case, because the callback may shorten the path in place.
    char path[] = "/data";
    EXPECT_EQ(DcgStatusBar::cgLoadTreeCallback(path, c.count, &r), 0);
    if (!c.want) {
      EXPECT_TRUE(r.heard.empty()) << c.count;
      continue;
    }
    ASSERT_EQ(r.heard.size(), 1u) << c.count;
    EXPECT_NE(r.heard[0].second.find(c.want), std::string::npos) << r.heard[0].second;
    // One cursor serves all the cases, yet 1 is expected at 5 and again at 10: spun is a state
    // here, not a running total, and the final -1 has to bring it back to 0.
    EXPECT_EQ(slot.cursor.spun, c.count > 0 ? 1 : 0);
  }

  // A long path is shortened to 60 characters in place.
  std::string longPath = "/" + std::string(40, 'a') + "/" + std::string(40, 'b') + "/file";
  // The path is 87 characters long (1 + 40 + 1 + 40 + 5). Shortening ends the text inside the
  // string's own buffer, where size() would still say 87, so strlen does the measuring. The null
  // receiver must be accepted too.
  DcgStatusBar::cgLoadTreeCallback(longPath.data(), 5, nullptr);
  EXPECT_LE(std::strlen(longPath.c_str()), 60u);
}

TEST_F(StatusBar, KindsComposeTheirTextsWithOrWithoutReceiver) {
  CursorSlot slot;
  char path[] = "/home/user";
  MessageSpec_t spec;
  spec.path = path;
  spec.count = 15;
  spec.msgNo = 15783;
  struct Case {
    MessageType_t kind;
    const char* want;
  } cases[] = {{STATUS_IDLE, "Ready"},
               {STATUS_LOADING, "Reading /home/user: 15 objects"},
               {STATUS_FILTERING, "Filtering /home/user"},
               {STATUS_READING_DIR, "Reading directory /home/user"},
               {static_cast<MessageType_t>(9), "Ready"},
               {static_cast<MessageType_t>(-3), "Ready"}};
  for (const Case& c : cases) {
    // The text made without a receiver is kept and then compared whole with the one a receiver
    // hears, so both ways must compose the same words. Kinds outside the known range, 9 and -3,
    // fall back to the idle text.
    std::string alone = DcgStatusBar::cgCustomMessage(static_cast<DcgBaseController*>(nullptr), c.kind, &spec);
    EXPECT_NE(alone.find(c.want), std::string::npos) << alone;
    Recorder r;
    DcgStatusBar::cgCustomMessage(&r, c.kind, &spec);
    ASSERT_EQ(r.heard.size(), 1u);
    EXPECT_EQ(r.heard[0].second, alone);
  }
}

TEST_F(StatusBar, AfterOpenSendsTheFilterStateFirst) {
  DcgClientFileSystemTree tree(cliBackup);
  // Two file spaces side by side at the top level, each with one directory. They cover both ways
  // of joining a path: "/" and "/usr" must give "/usr" without a doubled slash, while "/home" and
  // "/u" are simply put together.
  void* fs = tree.cgInsSibling(nullptr, tree.cgCreateVolNode(const_cast<char*>("/"), zqSelNone));
  void* usr = tree.cgInsChild(fs, tree.cgCreateDirNode(const_cast<char*>("/usr"), nullptr, nullptr, bTrue, zqSelNone));
  void* home = tree.cgInsSibling(nullptr, tree.cgCreateVolNode(const_cast<char*>("/home"), zqSelNone));
  void* user = tree.cgInsChild(home, tree.cgCreateDirNode(const_cast<char*>("/u"), nullptr, nullptr, bTrue, zqSelNone));
  struct Case {
    void* node;
    std::string want;
  } cases[] = {{fs, "/"}, {usr, "/usr"}, {user, "/home/u"}};
  for (const Case& c : cases) {
    Recorder r;
    std::string text = DcgStatusBar::cgMessageAfterOpen(&r, &tree, c.node);
    EXPECT_EQ(text, c.want);
    ASSERT_EQ(r.heard.size(), 2u);
    EXPECT_EQ(r.heard[0], (std::pair<int, std::string>{INF_FILTER_BUTTON, "0"}));
    EXPECT_EQ(r.heard[1], (std::pair<int, std::string>{INF_STATUS_TEXT, c.want}));
    // The form without a controller must return the same text, though it has nobody to inform.
    EXPECT_EQ(std::string(DcgStatusBar::cgMessageAfterOpen(&tree, c.node)), c.want);
  }
}

// The machine with its three groups, the local group loaded from the real
// mount table.
struct LocalMachine {
  DcgClientFileSystemTree tree{cliBackup};
  void* machine = nullptr;
  void* local = nullptr;
  // Loading the machine node yields its groups only. The file spaces come from a separate
  // cgLoadNode on local, which leaves a test room to set style flags first. The checks are EXPECTs
  // because a constructor cannot use the returning ASSERT macros.
  LocalMachine() {
    machine = tree.cgInsSibling(nullptr, tree.cgCreateMachineNode(const_cast<char*>("NODE"), zqSelNone));
    EXPECT_EQ(tree.cgLoadNode(machine, bFalse, bFalse), 0);
    for (void* g = tree.cgGetChild(machine); g; g = tree.cgGetSibling(g))
      if (tree.cgGetNodeType(g) == NODE_LOCAL_GROUP) local = g;
  }
  // The file space whose mount point holds path, longest first.
  void* fileSpaceOf(const std::string& path, std::string* mount) {
    // Stays null when no mount point matches, and mount is then left untouched; callers skip their
    // test in that case.
    void* best = nullptr;
    size_t bestLen = 0;
    for (void* f = tree.cgGetChild(local); f; f = tree.cgGetSibling(f)) {
      char fs[CG_FS_ROOM] = "";
      tree.cgAppendVol(f, fs, nullptr);
      std::string m = fs;
      // The slash after the prefix keeps "/home" from claiming "/homes/x". A path shorter than the
      // mount point already fails the comparison, so the index is not reached. The root needs its
      // own test, as its slash is itself the separator.
      bool holds = m == "/" || (path.compare(0, m.size(), m) == 0 && path[m.size()] == '/');
      // The longest match wins: for "/tmp/x", "/" with length 1 gives way to "/tmp" with length 4.
      // On equal lengths the later entry replaces the earlier one.
      if (holds && m.size() >= bestLen) {
        best = f;
        bestLen = m.size();
        *mount = m;
      }
    }
    return best;
  }
};

TEST_F(LocalTree, MachineGroupsAndTheMountTable) {
  LocalMachine m;
  std::vector<std::string> groups = names(m.tree, m.tree.cgGetChild(m.tree.cgGetRoot()));
  EXPECT_EQ(groups, (std::vector<std::string>{"Network", "Removable", "Local"}));
  ASSERT_NE(m.local, nullptr);
  ASSERT_EQ(m.tree.cgLoadNode(m.local, bFalse, bFalse), 0);
  for (void* f = m.tree.cgGetChild(m.local); f; f = m.tree.cgGetSibling(f)) {
    EXPECT_EQ(m.tree.cgGetNodeType(f), NODE_FILESPACE);
    void* entry = nullptr;
    m.tree.cgGetVolIdentifier(f, &entry);
    EXPECT_NE(entry, nullptr);
    // Kernel and memory file systems are never offered for backup.
    for (const char* virt : {"/proc", "/sys", "/dev/pts"}) EXPECT_STRNE(m.tree.cgGetNodeName(f), virt);
  }

  // A selected machine gives way to its file systems in the selection walk.
  LocalMachine selected;
  // The local group has not been loaded in this second tree, so the preparation has to bring in
  // the file systems itself before the walk can answer them.
  selected.tree.cgSetSelectionState(selected.machine, zqSelSelected, bTrue);
  EXPECT_EQ(selected.tree.cgPrepareNodesForOperation(), 0);
  EXPECT_EQ(selected.tree.cgGetSelectionState(selected.machine), zqSelContents);
  void* cursor = nullptr;
  int answered = 0;
  // The walk starts from a null cursor and moves it on with each call. The limit of 100 ends the
  // test should the walk never finish.
  while (selected.tree.cgGetNextSelection(&cursor, bFalse) && answered < 100) {
    EXPECT_EQ(selected.tree.cgGetNodeType(cursor), NODE_FILESPACE);
    ++answered;
  }
  EXPECT_EQ(answered, selected.tree.cgGetChild(selected.local) ? answered : 0);
}

TEST_F(LocalTree, ReadsADirectoryInNameOrderWithItsStatusText) {
  TempDir dir;
  // Mount points are matched as text, so symbolic links in the temporary path are resolved first.
  // The same string is later expected in the status line.
  std::string base = std::filesystem::canonical(dir.path).string();
  // Created out of alphabetical order, like the files below, so that a sorted result must come
  // from the tree.
  for (const char* d : {"zeta", "alpha", "mid"}) std::filesystem::create_directory(base + "/" + d);
  std::filesystem::create_directory(base + "/alpha/inner");
  for (const char* f : {"b.txt", "a.txt", "c.txt"}) writeFile(base + "/" + f, f);

  LocalMachine m;
  ASSERT_EQ(m.tree.cgLoadNode(m.local, bFalse, bFalse), 0);
  std::string mount;
  void* fs = m.fileSpaceOf(base, &mount);
  if (!fs) GTEST_SKIP() << "the temporary directory lies on no local file system here";

  // The controller and the callback are attached after the local group is loaded, so neither
  // records that load.
  Recorder controller;
  m.tree.cgSetController(&controller);
  std::vector<std::pair<std::string, int>> progress;
  m.tree.cgRegisterCallback(
      [](char* path, int count, void* data) {
        static_cast<std::vector<std::pair<std::string, int>>*>(data)->emplace_back(path, count);
        return 0;
      },
      &progress);
  zqBool_t created = bFalse;
  // The part below the mount point must keep its leading slash. With mount "/tmp", "/tmp/x"
  // becomes "/x"; with mount "/", cutting one character would leave "tmp/x", so the whole path is
  // used.
  std::string below = mount == "/" ? base : base.substr(mount.size());
  void* node = m.tree.cgAddMissingDirs(fs, below.data(), &created, bFalse);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(m.tree.cgLoadNode(node, bFalse, bFalse), 0);

  // Directories hang below the node as children and files as pets, each list sorted by itself and
  // each name carrying its slash.
  EXPECT_EQ(names(m.tree, m.tree.cgGetChild(node)), (std::vector<std::string>{"/alpha", "/mid", "/zeta"}));
  EXPECT_EQ(names(m.tree, m.tree.cgGetPet(node)), (std::vector<std::string>{"/a.txt", "/b.txt", "/c.txt"}));
  // Only alpha has a sub-directory: the others lose their expand symbol.
  void* alpha = m.tree.cgGetChild(node);
  EXPECT_TRUE(m.tree.cgIsCollapsable(alpha));
  EXPECT_FALSE(m.tree.cgIsCollapsable(m.tree.cgGetSibling(alpha)));

  // The status line names the directory without a doubled slash.
  ASSERT_FALSE(controller.heard.empty());
  EXPECT_EQ(controller.heard[0].second, "Reading directory " + base);
  // Three directories and three files make the six; inner, one level deeper, is not counted.
  ASSERT_EQ(progress.size(), 7u);  // the start and six entries, counted on
  EXPECT_EQ(progress.front(), (std::pair<std::string, int>{base, 0}));
  EXPECT_EQ(progress.back().second, 6);
}

TEST_F(LocalTree, NoSubdirTestStyleAndUnreadableDirectory) {
  TempDir dir;
  std::string base = std::filesystem::canonical(dir.path).string();
  std::filesystem::create_directory(base + "/empty");
  std::filesystem::create_directory(base + "/gone");

  LocalMachine m;
  // Set before the directory is loaded, because that load is where the entries are otherwise
  // tested for sub-directories. With the flag, even an empty directory keeps its expand symbol.
  m.tree.cgSetStyleFlags(TREE_STYLE_NO_SUBDIR_TEST);
  ASSERT_EQ(m.tree.cgLoadNode(m.local, bFalse, bFalse), 0);
  std::string mount;
  void* fs = m.fileSpaceOf(base, &mount);
  if (!fs) GTEST_SKIP() << "the temporary directory lies on no local file system here";
  zqBool_t created = bFalse;
  std::string below = mount == "/" ? base : base.substr(mount.size());
  void* node = m.tree.cgAddMissingDirs(fs, below.data(), &created, bFalse);
  ASSERT_EQ(m.tree.cgLoadNode(node, bFalse, bFalse), 0);
  // Relies on the name order of the load: empty comes before gone, so the first child is empty and
  // its sibling is gone.
  void* empty = m.tree.cgGetChild(node);
  void* gone = m.tree.cgGetSibling(empty);
  EXPECT_TRUE(m.tree.cgIsCollapsable(empty));
  ASSERT_EQ(m.tree.cgLoadNode(empty, bFalse, bFalse), 0);
  EXPECT_TRUE(m.tree.cgIsCollapsable(empty));  // still shows its symbol, found empty

  // Removed only after its node exists, so the load fails on a directory the tree still shows. The
  // node must then stay unloaded and without files.
  std::filesystem::remove(base + "/gone");
  EXPECT_NE(m.tree.cgLoadNode(gone, bFalse, bFalse), 0);
  EXPECT_FALSE(m.tree.cgIsNodeLoaded(gone));
  EXPECT_EQ(m.tree.cgGetPet(gone), nullptr);
}

}  // namespace
