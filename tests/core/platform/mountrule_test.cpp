// Which mounts show a tree of their own: bind mounts, second mounts of a
// device, btrfs subvolumes, mounts laid over others. First over a mount
// table and kernel list of our own, then with real mounts in a private
// mount namespace.
#include "fsinfo.h"

#include "objectname.h"
#include "mountns.h"
#include "pool.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct Row {
  int id, parent;
  const char* device;  // major:minor
  const char* root;
  const char* dir;     // below the test's directory, or "/"
  const char* type;
  int view;            // what the rule makes of it
};

// Items of the mount list by mount point, in the list's order; a mount point
// that comes twice keeps its first item under its name and the second under
// the name and "#2".
std::map<std::string, const mountListItem_t*> itemsOf(const mountListState_t& st) {
  std::map<std::string, const mountListItem_t*> m;
  for (int i = 0; i < st.count; i++) {
    std::string name = st.items[i]->mountPoint;
    if (m.count(name)) name += "#2";
    m[name] = st.items[i];
  }
  return m;
}

class OwnTables : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zqmrXXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    t = tmpl;
    savedTable = fsMountTablePath;
    savedInfo = fsMountInfoPath;
  }
  void TearDown() override {
    fsMountTablePath = savedTable;
    fsMountInfoPath = savedInfo;
    std::system(("rm -rf " + t).c_str());
  }
  std::string at(const char* dir) const { return std::strcmp(dir, "/") == 0 ? "/" : t + dir; }
  // Writes both lists from rows; the kernel's list leaves out the rows of skip.
  void write(const std::vector<Row>& rows, std::set<std::string> skip = {}) {
    mounts = t + "/mounts";
    info = t + "/mountinfo";
    std::ofstream m(mounts), i(info);
    for (const Row& r : rows) {
      std::string dir = at(r.dir);
      std::filesystem::create_directories(dir);
      m << "src " << dir << " " << r.type << " rw 0 0\n";
      if (!skip.count(r.dir))
        i << r.id << " " << r.parent << " " << r.device << " " << r.root << " " << dir << " rw shared:1 - " << r.type
          << " src rw\n";
    }
    fsMountTablePath = mounts.c_str();
    fsMountInfoPath = info.c_str();
  }
  std::string t, mounts, info;
  const char* savedTable = nullptr;
  const char* savedInfo = nullptr;
};

TEST_F(OwnTables, EveryKindOfSecondMount) {
  const std::vector<Row> rows = {
      {10, 1, "8:1", "/", "/", "ext4", MOUNT_OWN_TREE},
      {11, 10, "8:2", "/", "/data", "ext4", MOUNT_OWN_TREE},
      {12, 10, "8:2", "/sub", "/view", "ext4", MOUNT_VIEW},           // a bind mount of a directory
      {13, 10, "8:2", "/", "/chroot", "ext4", MOUNT_VIEW},            // the whole file system again
      {14, 11, "8:2", "/sub", "/data/sub", "ext4", MOUNT_COVERED},    // bound onto itself
      {15, 10, "8:3", "/@", "/a", "btrfs", MOUNT_OWN_TREE},           // subvolumes of one btrfs
      {16, 10, "8:3", "/@home", "/b", "btrfs", MOUNT_OWN_TREE},
      {17, 10, "8:3", "/", "/c", "btrfs", MOUNT_OWN_TREE},            // its top, mounted later
      {18, 10, "8:3", "/@/x", "/d", "btrfs", MOUNT_VIEW},
      {19, 10, "8:4", "/", "/over", "ext4", MOUNT_COVERED},           // a later mount on top of it
      {20, 19, "8:5", "/", "/over", "ext4", MOUNT_OWN_TREE},
      {21, 10, "8:6", "/", "/p/q", "ext4", MOUNT_COVERED},            // under a later sibling above it
      {22, 10, "8:7", "/", "/p", "ext4", MOUNT_OWN_TREE},
      {26, 21, "8:9", "/", "/p/q/r", "ext4", MOUNT_COVERED},          // standing on a covered mount
      {23, 10, "8:2", "/gone\\040(deleted)", "/ghost", "ext4", MOUNT_OWN_TREE},  // its source is gone
      {24, 11, "8:8", "/", "/data/hide", "ext4", MOUNT_OWN_TREE},
      {25, 10, "8:2", "/hide", "/under", "ext4", MOUNT_OWN_TREE},     // what it shows is hidden in /data
      {27, 10, "8:6", "/", "/again", "ext4", MOUNT_OWN_TREE},         // the covered one's device: not a view
      {30, 10, "8:10", "/", "/solo", "ext4", MOUNT_OWN_TREE},
      {31, 10, "8:10", "/", "/unlisted", "ext4", MOUNT_OWN_TREE},     // not in the kernel's list
  };
  write(rows, {"/unlisted"});
  mountListState_t st{};
  st.pool = mpCreate(16);
  ASSERT_EQ(static_cast<int>(rows.size()), GetMountList(&st));
  auto items = itemsOf(st);
  for (const Row& r : rows) {
    std::string name = at(r.dir);
    if (r.id == 20) name += "#2";
    ASSERT_TRUE(items.count(name)) << name;
    EXPECT_EQ(static_cast<uint32_t>(r.view), items[name]->view) << name;
    if (r.view != MOUNT_OWN_TREE) {
      EXPECT_TRUE(items[name]->excluded) << name;
    }
  }
  mpDestroy(st.pool);

  // No view or covered mount is a file space; a view marks its mount point
  // by name, a covered one marks nothing.
  std::set<std::string> spaces;
  char** list = GetFSList(FS_TYPE_LOCAL);
  for (char** p = list; p && *p; p++) spaces.insert(*p);
  FreeFSList(list);
  for (const Row& r : rows)
    if (r.id != 19) {
      EXPECT_EQ(r.view == MOUNT_OWN_TREE, spaces.count(at(r.dir)) == 1) << r.dir;
    }

  int pool = mpCreate(16);
  mountEntry_t* e = nullptr;
  ASSERT_EQ(0, fsGetMountEntries(&e, pool));
  std::map<std::string, int> byName;
  for (; e; e = e->next) byName[e->mountPoint] += e->compareByName ? 100 : 1;
  EXPECT_EQ(100, byName[at("/view")]);
  EXPECT_EQ(100, byName[at("/d")]);
  EXPECT_EQ(0, byName.count(at("/data/sub")));
  EXPECT_EQ(1, byName[at("/data")]);
  EXPECT_EQ(1, byName[at("/over")]);  // the top mount only
  mpDestroy(pool);
}

// A mount of the table that the kernel's list does not show (read between
// two changes) stays a tree of its own, and a kernel list that cannot be
// read leaves every mount one.
TEST_F(OwnTables, WithoutTheKernelListEveryMountIsItsOwn) {
  write({{10, 1, "8:1", "/", "/", "ext4", 0}, {11, 10, "8:1", "/", "/x", "ext4", 0}});
  fsMountInfoPath = "/nonexistent/mountinfo";
  mountListState_t st{};
  st.pool = mpCreate(16);
  ASSERT_EQ(2, GetMountList(&st));
  for (int i = 0; i < st.count; i++) EXPECT_EQ(static_cast<uint32_t>(MOUNT_OWN_TREE), st.items[i]->view);
  mpDestroy(st.pool);
}

bool sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

struct Walk {
  int pool = mpCreate(16);
  mountEntry_t* entries = nullptr;
  Walk() { fsGetMountEntries(&entries, pool); }
  ~Walk() { mpDestroy(pool); }
  // The sub-kind the attribute reader gives the directory at path.
  int subKind(const std::string& path) const {
    struct stat sb;
    if (stat(path.c_str(), &sb) != 0) return -1;
    return fsMountDirSubKind(entries, path.c_str(), sb.st_dev, sb.st_ino);
  }
};

uint32_t viewOf(const std::string& dir, int nth = 1) {
  mountListState_t st{};
  st.pool = mpCreate(16);
  GetMountList(&st);
  uint32_t v = 99;
  for (int i = 0; i < st.count; i++)
    if (dir == st.items[i]->mountPoint && --nth == 0) v = st.items[i]->view;
  mpDestroy(st.pool);
  return v;
}

bool isFileSpace(const std::string& dir) {
  bool found = false;
  char** list = GetFSList(FS_TYPE_LOCAL);
  for (char** p = list; p && *p; p++) found = found || dir == *p;
  FreeFSList(list);
  return found;
}

class RealMounts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for mounts";
    char tmpl[] = "/tmp/zqmnXXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    t = tmpl;
    img = t + ".img";
  }
  void TearDown() override {
    if (t.empty()) return;
    std::remove(img.c_str());
    std::system(("rm -rf " + t).c_str());
  }
  void expectRan(int rc) {
    if (rc == zqtest::kNoNamespace || rc == zqtest::kNoMount) GTEST_SKIP() << "mounts are not available here (" << rc << ")";
    EXPECT_EQ(0, rc);
  }
  std::string t, img;
};

// Each check that fails names itself by its number.
#define CHECK(n, cond) \
  if (!(cond)) return n

TEST_F(RealMounts, BindMountsOfAnExt2Image) {
  if (!sh("truncate -s 4M " + img + " && mkfs.ext2 -q " + img)) GTEST_SKIP() << "mkfs.ext2 not available";
  expectRan(zqtest::inMountNamespace([&] {
    std::string data = t + "/data", view = t + "/view", again = t + "/again", self = data + "/self";
    std::string over = t + "/over";
    for (const auto& d : {data, view, again, over}) mkdir(d.c_str(), 0755);
    if (!sh("mount -o loop " + img + " " + data)) return zqtest::kNoMount;
    for (const auto& d : {data + "/sub", self}) mkdir(d.c_str(), 0755);
    std::ofstream(data + "/sub/f") << "x";
    if (!sh("mount --bind " + data + "/sub " + view) || !sh("mount --bind " + data + " " + again) ||
        !sh("mount --bind " + self + " " + self) || !sh("mount -t tmpfs a " + over))
      return zqtest::kNoMount;
    // mount(8) will not take a device twice; the kernel does.
    std::string device;
    device = zqtest::shellOutput("findmnt -no SOURCE " + data);
    device.resize(std::strcspn(device.c_str(), "\n"));
    if (mount(device.c_str(), over.c_str(), "ext2", 0, nullptr) != 0) return zqtest::kNoMount;

    CHECK(1, viewOf(data) == MOUNT_OWN_TREE && isFileSpace(data));
    CHECK(2, viewOf(view) == MOUNT_VIEW && !isFileSpace(view));
    CHECK(3, viewOf(again) == MOUNT_VIEW && !isFileSpace(again));
    CHECK(4, viewOf(self) == MOUNT_COVERED && !isFileSpace(self));
    CHECK(5, viewOf(over, 1) == MOUNT_COVERED);  // the tmpfs under the image
    // The image's device mounted a second time: a view of the first.
    CHECK(6, viewOf(over, 2) == MOUNT_VIEW && !isFileSpace(over));

    Walk w;
    CHECK(10, w.subKind(data) == 0x18);
    CHECK(11, w.subKind(data + "/sub") == 0x08);  // walked in /data, not hidden by the view
    CHECK(12, w.subKind(self) == 0x08);
    CHECK(13, w.subKind(view) == 0x18);           // the walk of / stops at the views
    CHECK(14, w.subKind(again) == 0x18);
    CHECK(15, w.subKind(over) == 0x18);

    // A path through a view belongs to no file space of the view's own.
    char fs[FS_NAME_SIZE] = "", rest[PATH_MAX];
    psParseLocalFS((view + "/f").c_str(), fs, rest, nullptr);
    CHECK(20, std::string(fs) != view);
    psParseLocalFS((data + "/sub/f").c_str(), fs, rest, nullptr);
    CHECK(21, std::string(fs) == data && std::string(rest) == "/sub/f");
    return 0;
  }));
}

TEST_F(RealMounts, BtrfsSubvolumes) {
  if (!sh("truncate -s 120M " + img + " && mkfs.btrfs -q -f " + img)) GTEST_SKIP() << "mkfs.btrfs not available";
  expectRan(zqtest::inMountNamespace([&] {
    std::string a = t + "/a", b = t + "/b", c = t + "/c", d = t + "/d";
    for (const auto& dir : {a, b, c, d}) mkdir(dir.c_str(), 0755);
    if (!sh("mount -o loop " + img + " " + c)) return zqtest::kNoMount;
    if (!sh("btrfs subvolume create " + c + "/@") || !sh("btrfs subvolume create " + c + "/@home")) return zqtest::kNoMount;
    mkdir((c + "/@/sub").c_str(), 0755);
    if (!sh("umount " + c) || !sh("mount -o loop,subvol=@ " + img + " " + a) ||
        !sh("mount -o loop,subvol=@home " + img + " " + b) || !sh("mount -o loop " + img + " " + c) ||
        !sh("mount --bind " + a + "/sub " + d))
      return zqtest::kNoMount;

    // Subvolumes share the device and differ in their roots.
    CHECK(1, viewOf(a) == MOUNT_OWN_TREE && isFileSpace(a));
    CHECK(2, viewOf(b) == MOUNT_OWN_TREE && isFileSpace(b));
    CHECK(3, viewOf(c) == MOUNT_OWN_TREE && isFileSpace(c));
    CHECK(4, viewOf(d) == MOUNT_VIEW && !isFileSpace(d));

    Walk w;
    // The top's walk leaves the subvolumes to their own file spaces.
    CHECK(10, w.subKind(c + "/@") == 0x18);
    CHECK(11, w.subKind(c + "/@home") == 0x18);
    CHECK(12, w.subKind(a + "/sub") == 0x08);
    CHECK(13, w.subKind(d) == 0x18);
    return 0;
  }));
}

}  // namespace
