/*
 * Checks how mount tables are read and how file systems are classified, described and used to
 * split paths. Most cases point fsMountTablePath at a table written by the test, whose mount
 * points are real directories, so that they can be described as well. Exclusion and virtual mount
 * points come in through option hooks, and server file spaces through session hooks. Both are
 * process-wide and are reset after use. The last group reads the system's own table and compares
 * it with findmnt, df and statvfs, mounting what it needs in a private namespace.
 */
#include "fsinfo.h"

#include "objectname.h"
#include "pool.h"
#include "psseams.h"
#include "mountns.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Takes over the list and frees it, so the caller must not use it again. Sorting makes comparisons
// independent of table order, and a null list gives an empty vector.
std::vector<std::string> names(char** list) {
  std::vector<std::string> v;
  for (char** p = list; p && *p; p++) v.push_back(*p);
  FreeFSList(list);
  std::sort(v.begin(), v.end());
  return v;
}

std::string run(const std::string& cmd) { return zqtest::shellOutput(cmd); }

TEST(MountType, LinuxTypesMapToKinds) {
  struct Case {
    const char* type;
    int code;
  };
  // Local types give 1, network types 2 and optical discs 4. Everything else here, unknown and
  // empty names included, gives 256. The first three are separate bits, so a mask of 7 asks for
  // them together.
  for (const Case& c : {Case{"ext4", 1}, Case{"xfs", 1}, Case{"btrfs", 1}, Case{"fuseblk", 1}, Case{"nfs", 2},
                        Case{"nfs4", 2}, Case{"cifs", 2}, Case{"fuse.sshfs", 2}, Case{"iso9660", 4}, Case{"udf", 4},
                        Case{"proc", 256}, Case{"sysfs", 256}, Case{"cgroup2", 256}, Case{"devtmpfs", 256},
                        Case{"overlay", 256}, Case{"tmpfs", 256}, Case{"swap", 256}, Case{"madeupfs", 256},
                        Case{"", 256}})
    EXPECT_EQ(c.code, DetermineMntType(c.type)) << c.type;
}

TEST(MountType, SupportedTypes) {
  // A delimiter of slash or zero is accepted with known type names. A backslash is refused even
  // for a type that is otherwise supported.
  EXPECT_EQ(1, fsIsFSTypeSupported('/', "EXT4"));
  EXPECT_EQ(1, fsIsFSTypeSupported(0, "NFS"));
  EXPECT_EQ(0, fsIsFSTypeSupported('/', "NTWFS"));
  EXPECT_EQ(0, fsIsFSTypeSupported('/', "NDS"));
  EXPECT_EQ(0, fsIsFSTypeSupported('\\', "EXT4"));
}

// A mount table of our own over real directories, so that the file systems
// can also be described.
class FakeTable : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zqfsXXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    t = tmpl;
    // Pairs such as /home and /home2, or /net and /netex, share their first letters without one
    // holding the other, to catch matching by plain text prefix. /home/ann and /home2 are not in
    // the table and become virtual mount points below.
    for (const char* d : {"/home", "/home/ann", "/home2", "/net", "/netex", "/cd", "/swap", "/proc", "/weird"})
      mkdir((t + d).c_str(), 0755);
    table = t + "/mounts";
    std::ofstream(table) << "/dev/sda1 / ext4 rw 0 0\n"
                         << "/dev/sda2 " << t << "/home ext4 rw,relatime 0 0\n"
                         << "srv:/x " << t << "/net nfs4 rw 0 0\n"
                         << "srv:/y " << t << "/netex nfs rw 0 0\n"
                         << "/dev/sr0 " << t << "/cd iso9660 ro 0 0\n"
                         << "/swapfile " << t << "/swap swap sw 0 0\n"
                         << "proc " << t << "/proc proc rw 0 0\n"
                         << "weird " << t << "/weird madeupfs rw 0 0\n";
    savedPath = fsMountTablePath;
    // The pointer refers to the member string, so table must stay unchanged while the path is in
    // use.
    fsMountTablePath = table.c_str();
    // The hooks are plain function pointers, made from lambdas that cannot capture. What they need
    // is therefore kept in statics and filled anew for each test.
    static std::string excluded;
    excluded = t + "/netex";
    static std::vector<std::string> vmpStore;
    static std::vector<const char*> vmps;
    vmpStore = {t + "/home/ann", t + "/home2"};
    // These point into the strings of vmpStore, so they have to be set again after it is assigned.
    // The null ends the list.
    vmps = {vmpStore[0].c_str(), vmpStore[1].c_str(), nullptr};
    psOptionHooks_t hooks{};
    // 0 excludes the file system and 3 keeps it.
    hooks.checkFsExclude = [](const char* fs) { return excluded == fs ? 0 : 3; };
    hooks.virtualMountPoints = [] { return static_cast<const char* const*>(vmps.data()); };
    psSetOptionHooks(&hooks);
  }
  // The old path is put back before the table it replaced is deleted.
  void TearDown() override {
    fsMountTablePath = savedPath;
    psSetOptionHooks(nullptr);
    std::system(("rm -rf " + t).c_str());
  }
  std::string t, table;
  const char* savedPath = nullptr;
};

TEST_F(FakeTable, MountListKindsAndVirtualMountPoints) {
  mountListState_t st{};
  st.pool = mpCreate(16);
  // Eight lines of the table and two virtual mount points.
  ASSERT_EQ(10, GetMountList(&st));
  auto find = [&](const std::string& mp) -> mountListItem_t* {
    for (int i = 0; i < st.count; i++)
      if (mp == st.items[i]->mountPoint) return st.items[i];
    return nullptr;
  };
  // swap and proc are excluded by their type, netex by the option hook.
  EXPECT_TRUE(find(t + "/swap")->excluded);
  EXPECT_TRUE(find(t + "/proc")->excluded);
  EXPECT_TRUE(find(t + "/netex")->excluded);
  EXPECT_FALSE(find(t + "/net")->excluded);
  EXPECT_FALSE(find(t + "/weird")->excluded);  // kept, but of no kind
  // A virtual mount point takes the device and type of the file system
  // holding it; /home2 is not inside /home.
  mountListItem_t* ann = find(t + "/home/ann");
  ASSERT_NE(nullptr, ann);
  EXPECT_TRUE(ann->isVirtual);
  EXPECT_STREQ("/dev/sda2", ann->special);
  mountListItem_t* home2 = find(t + "/home2");
  ASSERT_NE(nullptr, home2);
  EXPECT_STREQ("/dev/sda1", home2->special);
  EXPECT_STREQ("ext4", home2->fsType);
  mpDestroy(st.pool);

  // The mask 7 takes local, network and disc file systems. The excluded ones are absent, and so is
  // weird, whose type has kind 256.
  EXPECT_EQ((std::vector<std::string>{"/", t + "/cd", t + "/home", t + "/home/ann", t + "/home2", t + "/net"}),
            names(GetFSList(7)));
  EXPECT_EQ((std::vector<std::string>{"/", t + "/home", t + "/home/ann", t + "/home2"}), names(GetFSList(1)));
  EXPECT_EQ((std::vector<std::string>{t + "/cd"}), names(GetFSList(4)));
  // A mask that asks for nothing gives a null list.
  EXPECT_EQ(nullptr, GetFSList(0));
}

TEST_F(FakeTable, DescriptionsCarryKindAndType) {
  fsInfo_t fi{};
  ASSERT_EQ(0, GetFSInfo((t + "/net").c_str(), &fi));
  // The description carries the type name in upper case, while the mount list keeps it as the
  // table has it.
  EXPECT_STREQ("NFS4", fi.fsType);
  EXPECT_EQ(1u, fi.fsRemote);
  // The drive type is 2 for the network file system, 5 for the disc and 0 for a local one.
  EXPECT_EQ(2u, fi.fsDriveType);
  EXPECT_EQ(t + "/net", fi.fsName);
  ASSERT_EQ(0, GetFSInfo((t + "/cd").c_str(), &fi));
  EXPECT_STREQ("ISO9660", fi.fsType);
  EXPECT_EQ(1u, fi.fsRemovable);
  EXPECT_EQ(5u, fi.fsDriveType);
  ASSERT_EQ(0, GetFSInfo((t + "/home/ann").c_str(), &fi));
  EXPECT_STREQ("EXT4", fi.fsType);
  // The values are unsigned, and a zero sum is taken to mean that the three are zero.
  EXPECT_EQ(0u, fi.fsRemote + fi.fsRemovable + fi.fsDriveType);
  struct stat st;
  ASSERT_EQ(0, stat((t + "/home/ann").c_str(), &st));
  // The description of a virtual mount point has the inode and device of its own directory.
  EXPECT_EQ(st.st_ino, fi.fsInode);
  EXPECT_EQ(st.st_dev, fi.fsDevice);
  EXPECT_EQ(RC_NOT_FOUND, GetFSInfo((t + "/missing").c_str(), &fi));

  // The file-space list passes over what it cannot describe; the mount
  // entries hold the excluded ones too.
  rmdir((t + "/cd").c_str());
  FileSpaceList* list = new_FileSpaceList(7);
  ASSERT_NE(nullptr, list);
  std::set<std::string> seen;
  while (list->fsGetNextFileSpace(list, &fi, nullptr) == 0) seen.insert(fi.fsName);
  // Asking again after the end must give the same answer.
  EXPECT_EQ(RC_FINISHED, list->fsGetNextFileSpace(list, &fi, nullptr));
  delete_FileSpaceList(list);
  EXPECT_EQ((std::set<std::string>{"/", t + "/home", t + "/home/ann", t + "/home2", t + "/net"}), seen);

  int pool = mpCreate(16);
  mountEntry_t* entries = nullptr;
  ASSERT_EQ(0, fsGetMountEntries(&entries, pool));
  std::set<std::string> ents;
  for (mountEntry_t* e = entries; e; e = e->next) {
    // The virtual mount point's flag is tested only if its entry turns up, so the count of names
    // after the loop has to confirm that it did.
    ents.insert(e->mountPoint);
    if (t + "/netex" == e->mountPoint) {
      EXPECT_EQ(1u, e->remote);
    }
    if (t + "/home/ann" == e->mountPoint) {
      EXPECT_EQ(1u, e->isVirtual);
    }
  }
  EXPECT_TRUE(ents.count(t + "/netex"));
  EXPECT_TRUE(ents.count(t + "/home/ann"));  // the virtual mount point's check above ran
  EXPECT_TRUE(ents.count(t + "/swap"));
  // cd was removed above, so its entry cannot be described and is passed over here too.
  EXPECT_FALSE(ents.count(t + "/cd"));
  mpDestroy(pool);
}

// The table is parsed whole at each reading: the mount entries of an
// option value read it once, not once more for each file system described.
TEST_F(FakeTable, EachUseReadsTheTableOnce) {
  // Non-blocking, so that reading an empty queue fails and ends the counting loop instead of
  // waiting.
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // Closes are watched too: they keep two opens in a row from being merged
  // into one event.
  ASSERT_GE(inotify_add_watch(watch, table.c_str(), IN_OPEN | IN_CLOSE), 0);
  // Counts the opens of the table since the last call. Reading takes the events off the queue, so
  // each use starts from zero.
  auto opens = [&] {
    int n = 0;
    alignas(inotify_event) char buf[4096];
    // Events vary in length: the next one starts after the fixed part plus the len bytes of name
    // that follow it.
    for (ssize_t r; (r = read(watch, buf, sizeof buf)) > 0;)
      for (char* p = buf; p < buf + r; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
        n += (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) != 0;
    return n;
  };
  int pool = mpCreate(16);
  mountEntry_t* entries = nullptr;
  ASSERT_EQ(0, fsGetMountEntries(&entries, pool));
  int described = 0;
  for (mountEntry_t* e = entries; e; e = e->next) described++;
  // Shows that several file systems were described, without which a single open would prove
  // nothing.
  EXPECT_GE(described, 5);
  EXPECT_EQ(1, opens());
  mpDestroy(pool);
  fsInfo_t fi{};
  ASSERT_EQ(0, GetFSInfo((t + "/home").c_str(), &fi));
  EXPECT_EQ(1, opens());
  close(watch);
}

TEST_F(FakeTable, LocalPathsSplitAtMountPoints) {
  struct Case {
    std::string path, fs, rest;
  };
  // A mount point matches only at a path boundary, so /homework/y goes to the root and not to
  // /home. The longest match wins, as with /home/ann/x. An excluded file system is no place to
  // split, so /netex/q goes to the root, where the rest is the whole path.
  const Case cases[] = {
      {t + "/home/bob/x", t + "/home", "/bob/x"},
      {t + "/homework/y", "/", t + "/homework/y"},
      {t + "/home", t + "/home", ""},
      {t + "/home/", t + "/home", "/"},
      {t + "/home/ann/x", t + "/home/ann", "/x"},
      {t + "/home2/z", t + "/home2", "/z"},
      {t + "/netex/q", "/", t + "/netex/q"},
      {"/", "/", "/"},
      {"relative", "unchanged", "relative"},
  };
  for (const Case& c : cases) {
    // fs starts with a marker because a relative path must leave it untouched. The last case
    // expects the marker back and the path whole in rest.
    char fs[FS_NAME_SIZE] = "unchanged", rest[PATH_MAX];
    ASSERT_EQ(0, psParseLocalFS(c.path.c_str(), fs, rest, nullptr)) << c.path;
    EXPECT_EQ(c.fs, fs) << c.path;
    EXPECT_EQ(c.rest, rest) << c.path;
  }
  // The volume name record learns the file space.
  volSpec_t* vol = fmNewVolSpec("");
  // The split must also store the file space name in the volume record, not just in the buffers.
  char fsv[FS_NAME_SIZE] = "", restv[PATH_MAX];
  ASSERT_EQ(0, psParseLocalFS((t + "/net/a").c_str(), fsv, restv, vol));
  EXPECT_EQ(t + "/net", vol->fs);
  fmDeleteVolSpec(vol);
  // A file name record is described by its file space.
  fileSpec_t* spec = fmNewFileSpec((t + "/cd").c_str(), "/x", "/y");
  fsInfo_t info{};
  ASSERT_EQ(0, fioStatFS(spec, &info));
  EXPECT_EQ(t + "/cd", info.fsName);
  EXPECT_EQ(5u, info.fsDriveType);
  fmDeleteFileSpec(spec);
  // Ten bytes more than rest can hold, so the call has to refuse the path.
  std::string longPath(PATH_MAX + 10, 'a');
  char fs[FS_NAME_SIZE], rest[PATH_MAX];
  EXPECT_EQ(RC_PATH_TOO_LONG, psParseLocalFS(longPath.c_str(), fs, rest, nullptr));
}

TEST(MountTable, LongOptionLinesStayOneEntry) {
  char tmpl[] = "/tmp/zqmtXXXXXX";
  int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  close(fd);
  // The options alone take 20000 bytes, more than a page. A reader with a fixed line buffer would
  // break this into several entries, and /b would no longer be the second of two.
  std::ofstream(tmpl) << "overlay /a overlay lowerdir=" << std::string(20000, 'l') << " 0 0\n"
                      << "/dev/y /b ext4 rw 0 0\n";
  const char* saved = fsMountTablePath;
  fsMountTablePath = tmpl;
  mountListState_t st{};
  st.pool = mpCreate(64);
  EXPECT_EQ(2, GetMountList(&st));
  if (st.count == 2) {
    EXPECT_STREQ("/b", st.items[1]->mountPoint);
  }
  mpDestroy(st.pool);
  fsMountTablePath = saved;
  std::remove(tmpl);
}

TEST(ServerPaths, ExplicitAndRegisteredFileSpaces) {
  psSessionHooks_t hooks{};
  // Registers /, /data and /data/deep, and nothing else, as file spaces of the server.
  hooks.isServerFileSpace = [](Sess_o*, void*, const char*, const char* fs) {
    return std::string(fs) == "/" || std::string(fs) == "/data" || std::string(fs) == "/data/deep" ? 1 : 0;
  };
  psSetSessionHooks(&hooks);
  // Clears the hooks when the test leaves, including an early exit, since they are process-wide.
  struct Reset {
    ~Reset() { psSetSessionHooks(nullptr); }
  } reset;
  struct Case {
    const char* path;
    int rc;
    const char *fs, *form, *rest;
  };
  // Braces name the file space outright, and a missing closing brace gives -1. Without braces the
  // longest registered name wins, so /data/deep/f splits after /data/deep. A wildcard may follow
  // the name directly, as in /data*, but /database/x does not belong to /data and goes to the
  // root. For the root the form is empty.
  const Case cases[] = {
      {"{/data}/x/y", 0, "/data", "/data", "/x/y"},
      {"{/data}:/x", 0, "/data", "/data", "/x"},
      {"{/}/etc/passwd", 0, "/", "", "/etc/passwd"},
      {"{/data/x", -1, "", "", ""},
      {"/data/deep/f", 0, "/data/deep", "/data/deep", "/f"},
      {"/data/x", 0, "/data", "/data", "/x"},
      {"/data*", 0, "/data", "/data", "*"},
      {"/database/x", 0, "/", "", "/database/x"},
  };
  for (const Case& c : cases) {
    // Cleared for each case, because the refused path is expected to leave all three empty.
    char fs[FS_NAME_SIZE] = "", form[FS_NAME_SIZE] = "", rest[PATH_MAX] = "";
    EXPECT_EQ(c.rc, psParseServerFS(nullptr, nullptr, nullptr, "NODE", c.path, fs, form, rest)) << c.path;
    EXPECT_STREQ(c.fs, fs) << c.path;
    EXPECT_STREQ(c.form, form) << c.path;
    EXPECT_STREQ(c.rest, rest) << c.path;
  }
}

// The real mount table, against findmnt.
TEST(RealTable, AgreesWithFindmnt) {
  std::string out = run("findmnt --kernel -n -r -o TARGET,FSTYPE 2>/dev/null");
  if (out.empty()) GTEST_SKIP() << "findmnt not available";
  // Multisets, because one directory can be mounted over several times with the same type and the
  // number of entries must agree.
  std::multiset<std::pair<std::string, std::string>> ref, mine;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t nl = out.find('\n', pos);
    // On a last line without newline the count becomes very large, and substr then stops at the
    // end of the text.
    std::string line = out.substr(pos, nl - pos);
    pos = nl == std::string::npos ? out.size() : nl + 1;
    size_t sp = line.find(' ');
    if (sp == std::string::npos || line.find("\\x") != std::string::npos) continue;  // escaped names
    ref.insert({line.substr(0, sp), line.substr(sp + 1)});
  }
  mountListState_t st{};
  st.pool = mpCreate(16);
  GetMountList(&st);
  // Names with blanks or backslashes are left out on this side as well, as findmnt writes them in
  // escaped form and they could not be compared as text.
  for (int i = 0; i < st.count; i++)
    if (!std::strpbrk(st.items[i]->mountPoint, " \t\\")) mine.insert({st.items[i]->mountPoint, st.items[i]->fsType});
  mpDestroy(st.pool);
  EXPECT_EQ(ref, mine);

  // The root file system is described as df sees it.
  fsInfo_t fi{};
  // An empty name stands for the root and comes back as a slash.
  ASSERT_EQ(0, GetFSInfo("", &fi));
  EXPECT_STREQ("/", fi.fsName);
  std::string df = run("df -B1 --output=size,used / | tail -1");
  unsigned long long size = 0, used = 0;
  ASSERT_EQ(2, std::sscanf(df.c_str(), "%llu %llu", &size, &used)) << df;
  // The size must agree to the byte, while the used space below may differ by 64 MiB.
  EXPECT_EQ(size, fi.fsCapacity);
  // The root may be written to meanwhile: allow a little drift.
  EXPECT_NEAR(static_cast<double>(used), static_cast<double>(fi.fsOccupancy), 64.0 * 1024 * 1024);
}

template <class F>
int inNamespace(F fn) {
  // Bodies return the number of the first check that failed, or 0. The callers treat 77 and 78 as
  // a namespace or mount that cannot be had here, and skip.
  return zqtest::inMountNamespace(fn);
}

TEST(RealTable, TmpfsInAPrivateNamespace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace";
  char tmpl[] = "/tmp/zqnsXXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  std::string dir = tmpl;
  int rc = inNamespace([&] {
    // Mounted over an existing directory, so the real table gains one entry that only this
    // namespace sees.
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m") != 0) return 78;
    mountListState_t st{};
    st.pool = mpCreate(16);
    GetMountList(&st);
    const mountListItem_t* it = nullptr;
    for (int i = 0; i < st.count; i++)
      if (dir == st.items[i]->mountPoint) it = st.items[i];
    // The entry must be in the mount list with its type but marked as excluded.
    if (!it || std::strcmp(it->fsType, "tmpfs") != 0 || !it->excluded) return 1;
    for (const auto& n : names(GetFSList(7)))
      if (n == dir) return 2;  // memory file systems are no file spaces
    fsInfo_t fi{};
    if (GetFSInfo(dir.c_str(), &fi) != 0 || std::strcmp(fi.fsType, "TMPFS") != 0) return 3;
    // One megabyte is 1048576 bytes. The KB figure is expected half above the exact 1024.
    if (fi.fsCapacity != 1024 * 1024 || fi.fsCapacityKB != 1024.5) return 4;
    struct stat sb;
    stat(dir.c_str(), &sb);
    int pool = mpCreate(16);
    mountEntry_t* e = nullptr;
    fsGetMountEntries(&e, pool);
    bool found = false;
    // Exclusion does not keep it out of the mount entries. Device and inode must be those of the
    // mounted tmpfs, which stat sees in this namespace.
    for (; e; e = e->next)
      if (dir == e->mountPoint) found = e->device == sb.st_dev && e->inode == sb.st_ino;
    if (!found) return 5;
    // A path below it belongs to the file system that holds it.
    char fs[FS_NAME_SIZE] = "", rest[PATH_MAX];
    psParseLocalFS((dir + "/f").c_str(), fs, rest, nullptr);
    return std::string(fs) == dir ? 6 : 0;
  });
  // The mount was made in the other namespace, so here the directory is an ordinary empty one and
  // can be removed.
  rmdir(dir.c_str());
  if (rc == 77 || rc == 78) GTEST_SKIP() << "mount namespaces are not available";
  EXPECT_EQ(0, rc);
}

TEST(RealTable, Ext2ImageCapacity) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a loop mount";
  char tmpl[] = "/tmp/zqe2XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  // The image lies beside the directory and not in it, because the mount would hide it.
  std::string dir = tmpl, img = dir + ".img";
  // A fixed block size of 1024 makes the figures below predictable: 2 MiB hold 2048 such blocks.
  if (std::system(("truncate -s 2M " + img + " && mkfs.ext2 -q -b 1024 " + img + " >/dev/null 2>&1").c_str()) != 0) {
    std::remove(img.c_str());
    rmdir(dir.c_str());
    GTEST_SKIP() << "mkfs.ext2 not available";
  }
  int rc = inNamespace([&] {
    if (std::system(("mount -o loop " + img + " " + dir + " 2>/dev/null").c_str()) != 0) return 78;
    fsInfo_t fi{};
    if (GetFSInfo(dir.c_str(), &fi) != 0) return 1;
    struct statvfs v;
    statvfs(dir.c_str(), &v);
    if (std::strcmp(fi.fsType, "EXT2") != 0 || fi.fsBlockSize != 1024) return 2;
    // Occupancy is the total less f_bfree, so blocks set aside for root count as free. f_bavail
    // would give a larger figure.
    if (fi.fsCapacity != v.f_blocks * 1024ull || fi.fsOccupancy != (v.f_blocks - v.f_bfree) * 1024ull) return 3;
    // Whole-number division drops the fraction: 150 used of 2000 blocks is 7 percent.
    if (fi.fsPercntUsed != (v.f_blocks - v.f_bfree) * 100 / v.f_blocks) return 4;
    // A local file system is a file space, and paths below it split there.
    char fs[FS_NAME_SIZE] = "", rest[PATH_MAX];
    psParseLocalFS((dir + "/a/b").c_str(), fs, rest, nullptr);
    // Unlike the tmpfs, ext2 is a local type that is not excluded, so /a/b is split off below it.
    // The path need not exist for that.
    if (std::string(fs) != dir || std::string(rest) != "/a/b") return 5;
    return 0;
  });
  std::remove(img.c_str());
  rmdir(dir.c_str());
  // Loop devices are often missing in containers, so a failed mount skips the test and only a
  // numbered check fails it.
  if (rc == 77 || rc == 78) GTEST_SKIP() << "loop mounts are not available";
  EXPECT_EQ(0, rc);
}

}  // namespace
