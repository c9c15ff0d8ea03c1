// The client file-system table: against findmnt and df on this machine and
// in a private mount namespace, and its entries, kinds, cluster rule,
// duplicate names and slots over descriptions of our own.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "corrctable.h"
#include "fsinfo.h"
#include "mountns.h"
#include "objectname.h"
#include "sessfixture.h"

namespace {

// Checks the client file-system table in two ways: filled from the machine and compared with what
// findmnt and df print, and filled by hand with descriptions whose flags and names the test
// chooses. The comparison is done by agreement(), which gathers every difference into one text
// instead of asserting, so it can also run inside the callback for a private mount namespace and
// hand its findings out. The other tests share the fixture's table and put entries in through
// add() or the table's own calls. File specs are collected in the fixture and stay alive until the
// table has been deleted.
std::string run(const std::string& cmd) { return zqtest::shellOutput(cmd); }

// Widened before the shift, since shifting a 32-bit value by 32 is undefined. For example hi 1 and
// lo 5 give 4294967301.
uint64_t u64(zqUint64_t v) { return (static_cast<uint64_t>(v.hi) << 32) | v.lo; }

std::string upper(std::string s) {
  // toupper is undefined for negative values other than EOF, hence the step through unsigned char.
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct Fs {
  std::string type;
  uint64_t size = 0, used = 0;
};

// findmnt's local file systems by mount point: what a table of kind 1 must
// hold (names with escapes left out on both sides).
std::map<std::string, Fs> findmntLocal() {
  std::map<std::string, Fs> out;
  // Raw output writes blanks in a name as \x escapes, so splitting at white space keeps the
  // columns apart; -b gives plain bytes and -n drops the heading.
  std::istringstream in(run("findmnt -rn -b -o TARGET,FSTYPE,SIZE,USED 2>/dev/null"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::string target, type;
    Fs fs;
    // A line without readable size and used figures fails to parse and is left out, as is a target
    // with an escape, which would not equal the real path.
    if (!(f >> target >> type >> fs.size >> fs.used) || target.find("\\x") != std::string::npos) continue;
    // The engine's own classification decides what is local, as findmnt has no such notion.
    if (DetermineMntType(type.c_str()) != FS_TYPE_LOCAL) continue;
    fs.type = upper(type);
    // A mount point listed twice keeps its last line.
    out[target] = fs;
  }
  return out;
}

// df's size and used bytes of the file system at a mount point.
std::pair<uint64_t, uint64_t> df(const std::string& dir) {
  unsigned long long size = 0, used = 0;
  // tail drops df's heading. If the command gives nothing, both figures stay 0 and show up as a
  // size difference.
  std::sscanf(run("df -B1 --output=size,used '" + dir + "' | tail -1").c_str(), "%llu %llu", &size, &used);
  return {size, used};
}

// Compares a table filled with kind 1 with findmnt and df; the mount points
// of skip (the views) are not expected. A message of what differs, or "".
std::string agreement(const std::set<std::string>& skip, uint64_t drift) {
  corrCTable_t* t = new_CorrCTable();
  if (!t) return "no table";
  std::string why;
  // Other programs write meanwhile: the table's figure must lie within the
  // drift of the readings taken before and after it.
  auto earlier = findmntLocal();
  // A failure is noted, and the comparison goes on to show what the table holds all the same.
  if (int rc = t->ctGetTable(t, CT_KIND_LOCAL)) why += "ctGetTable " + std::to_string(rc) + "; ";
  auto want = findmntLocal();
  std::set<std::string> seen;
  // The drift is added on either side and never subtracted, because the values are unsigned and a
  // small reading minus the drift would wrap around. With readings of 100 and 120 MiB and a drift
  // of 64 MiB, values from 36 to 184 MiB pass.
  auto within = [drift](uint64_t v, uint64_t a, uint64_t b) {
    return v + drift >= std::min(a, b) && v <= std::max(a, b) + drift;
  };
  for (_CorrCInfo* e = t->ctGetNextItem(t, nullptr, CT_KIND_ANY); e; e = t->ctGetNextItem(t, e, CT_KIND_ANY)) {
    std::string name = t->ctGetFilespaceAccess(t, e);
    seen.insert(name);
    auto w = want.find(name);
    if (w == want.end()) {
      why += "not in findmnt: " + name + "; ";
      continue;
    }
    auto [size, used] = df(name);
    if (w->second.type != t->ctGetFilespaceType(t, e)) why += "type of " + name + "; ";
    // Sizes get no allowance: writing files changes the used bytes, not the size of the file
    // system.
    if (u64(e->capacity) != w->second.size || u64(e->capacity) != size) why += "size of " + name + "; ";
    // A file system mounted after the first reading has no earlier figure, so the later one serves
    // for both ends.
    auto e0 = earlier.find(name);
    uint64_t before = e0 == earlier.end() ? w->second.used : e0->second.used;
    if (!within(u64(e->occupancy), before, w->second.used) || !within(u64(e->occupancy), before, used))
      why += "used of " + name + "; ";
    if (std::string(t->ctGetFilespaceName(t, e)) != name) why += "name of " + name + "; ";
  }
  // The reverse direction: the walk above finds entries too many, this finds those that are
  // lacking.
  for (const auto& [name, fs] : want)
    if (!seen.count(name) && !skip.count(name)) why += "missing: " + name + "; ";
  // findmnt lists a bind mount like any other target, so a view taken into the table would pass
  // the walk above and has to be looked for by name.
  for (const auto& name : skip)
    if (seen.count(name)) why += "a view became a file space: " + name + "; ";
  delete_CorrCTable(t);
  return why;
}

class ClientTable : public SessTest {
 protected:
  void SetUp() override {
    SessTest::SetUp();
    // A fatal failure in the base SetUp only leaves that function, so it has to be asked for here
    // before going on.
    if (HasFatalFailure()) return;
    t = new_CorrCTable();
    ASSERT_NE(t, nullptr);
  }
  void TearDown() override {
    delete_CorrCTable(t);
    for (fileSpec_t* s : specs) fmDeleteFileSpec(s);
    SessTest::TearDown();
  }
  // An entry from a description of our own.
  _CorrCInfo* add(const char* name, const char* access, int remote = 0, int removable = 0, int cluster = 0) {
    // Zeroed first, so that fields not set below have a known value.
    fsInfo_t fi{};
    std::snprintf(fi.fsName, sizeof fi.fsName, "%s", name);
    std::snprintf(fi.fsType, sizeof fi.fsType, "EXT4");
    fi.fsDelimiter = '/';
    fi.fsOne1 = fi.fsOne2 = 1;
    fi.fsRemote = static_cast<uint32_t>(remote);
    fi.fsRemovable = static_cast<uint32_t>(removable);
    // This element carries the mark for a cluster disk, which ctIsClusterDisk and the cluster rule
    // read back.
    fi.fsReserved2[1] = static_cast<uint32_t>(cluster);
    fi.fsCapacity = 2048000;
    fi.fsOccupancy = 1536000;
    // The spec holds the access name while the description holds the file space name. The two may
    // differ, which the duplicate and search tests rely on.
    fileSpec_t* spec = fmNewFileSpec(access, "", "");
    specs.push_back(spec);
    _CorrCInfo* id = nullptr;
    EXPECT_EQ(0, AddCorrItem(t, &fi, spec, &id));
    // Adding also links the spec to its new entry.
    EXPECT_EQ(id, spec->corrEntry);
    return id;
  }
  std::vector<std::string> names(int kinds) {
    std::vector<std::string> v;
    for (_CorrCInfo* e = t->ctGetNextItem(t, nullptr, kinds); e; e = t->ctGetNextItem(t, e, kinds))
      v.push_back(e->accessName);
    return v;
  }
  corrCTable_t* t = nullptr;
  std::vector<fileSpec_t*> specs;
};

TEST_F(ClientTable, AgreesWithFindmntAndDfHere) {
  if (run("findmnt -V 2>/dev/null").empty()) GTEST_SKIP() << "findmnt not available";
  // The root may be written to meanwhile.
  EXPECT_EQ("", agreement({}, 64ull << 20));
}

TEST_F(ClientTable, AgreesWithFindmntAndDfWithATmpfsAnExt2ImageAndABindMount) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for mounts";
  std::string d = dir + "/mnt", img = dir + "/e2.img";
  mkdir(d.c_str(), 0755);
  for (const char* sub : {"/tmp", "/e2", "/bind"}) mkdir((d + sub).c_str(), 0755);
  if (std::system(("truncate -s 3M " + img + " && mkfs.ext2 -q -b 1024 " + img + " >/dev/null 2>&1").c_str()))
    GTEST_SKIP() << "mkfs.ext2 not available";
  std::string said;
  // The mounts are made in a private namespace, so the machine's own mounts stay as they are. The
  // callback's code tells a mount that could not be made from a finished comparison, and the text
  // carries the differences.
  int rc = zqtest::inMountNamespace(said, [&](std::string& out) {
    if (mount("tmpfs", (d + "/tmp").c_str(), "tmpfs", 0, "size=2m") != 0) return zqtest::kNoMount;
    if (std::system(("mount -o loop " + img + " " + d + "/e2 2>/dev/null").c_str()) != 0) return zqtest::kNoMount;
    mkdir((d + "/e2/sub").c_str(), 0755);
    std::FILE* f = std::fopen((d + "/e2/sub/data").c_str(), "w");
    if (f) {
      std::fputs(std::string(300000, 'x').c_str(), f);
      std::fclose(f);
    }
    // Written out before the readings start, so that findmnt, the table and df see the same use of
    // the image.
    sync();
    // The same file system under a second mount point: a view that must not be counted again.
    if (mount((d + "/e2/sub").c_str(), (d + "/bind").c_str(), nullptr, MS_BIND, nullptr) != 0) return zqtest::kNoMount;
    out = agreement({d + "/bind"}, 64ull << 20);
    // The image is a file space of its own, the tmpfs none.
    corrCTable_t* t = new_CorrCTable();
    // A fresh table, because agreement() has already deleted its own.
    t->ctGetTable(t, CT_KIND_LOCAL);
    bool image = t->ctFindItem(t, nullptr, nullptr, (d + "/e2").c_str()) != nullptr;
    bool memory = t->ctFindItem(t, nullptr, nullptr, (d + "/tmp").c_str()) != nullptr;
    delete_CorrCTable(t);
    if (!image) out += "the image is missing; ";
    if (memory) out += "the tmpfs is a file space; ";
    return 0;
  });
  // Missing rights or loop devices say nothing about the table, so they skip the test instead of
  // failing it.
  if (rc == zqtest::kNoNamespace || rc == zqtest::kNoMount) GTEST_SKIP() << "mounts are not available here";
  EXPECT_EQ(0, rc);
  EXPECT_EQ("", said);
}

TEST_F(ClientTable, KindsAndTheClusterRule) {
  add("/l", "/l");
  add("/c", "/c", 0, 0, 1);
  add("/n", "/n", 1);
  add("/r", "/r", 0, 1);
  struct Case {
    int cluster, kinds;
    std::vector<std::string> want;
  };
  // /c is neither remote nor removable, so only the cluster rule keeps it out of the first case.
  // On a cluster node it is the other way round: /c alone is left, even when every kind is asked
  // for.
  for (const Case& c : {
           Case{0, CT_KIND_LOCAL, {"/l"}},  // an ordinary node leaves cluster disks alone
           Case{0, CT_KIND_REMOTE, {"/n"}},
           Case{0, CT_KIND_REMOVABLE, {"/r"}},
           Case{0, CT_KIND_ANY, {"/l", "/n", "/r"}},
           Case{1, CT_KIND_LOCAL, {"/c"}},  // a cluster node works on its cluster disks alone
           Case{1, CT_KIND_REMOTE | CT_KIND_REMOVABLE, {}},
           Case{1, CT_KIND_ANY, {"/c"}},
       }) {
    // Changed after the entries were added: the rule works while walking, not while adding, which
    // is why the count below is still 4.
    options()->bClusterNode = c.cluster;
    EXPECT_EQ(c.want, names(c.kinds)) << c.cluster << " " << c.kinds;
  }
  options()->bClusterNode = 0;
  EXPECT_EQ(4, t->ctGetNumEntries(t));
}

TEST_F(ClientTable, TheSameNameUnderTwoAccessNamesIsADuplicate) {
  _CorrCInfo* a = add("/data", "/data");
  _CorrCInfo* other = add("/other", "/other");
  EXPECT_EQ(0u, a->dupName);
  _CorrCInfo* b = add("/data", "/srv/data");
  // Adding the second entry also marks the first one, which was already in the table.
  EXPECT_EQ(1u, a->dupName);
  EXPECT_EQ(1u, b->dupName);
  EXPECT_EQ(0u, other->dupName);
  EXPECT_EQ(b, CheckDupFSNameEntryInCorrT(t, a, nullptr, CT_KIND_ANY));
  EXPECT_EQ(a, CheckDupFSNameEntryInCorrT(t, b, nullptr, CT_KIND_ANY));
  // The third argument is where the search starts, and that entry itself is not looked at.
  EXPECT_EQ(nullptr, CheckDupFSNameEntryInCorrT(t, a, b, CT_KIND_ANY));  // nothing after b
  // The kinds filter the candidates: b is local, so it does not count among remote ones.
  EXPECT_EQ(nullptr, CheckDupFSNameEntryInCorrT(t, a, nullptr, CT_KIND_REMOTE));
}

TEST_F(ClientTable, Slots) {
  _CorrCInfo* e = add("/data", "/data");
  EXPECT_EQ(e, t->ctGetcorrCID(t, e));
  EXPECT_STREQ("/data", t->ctGetFilespaceName(t, e));
  EXPECT_STREQ("/data", t->ctGetFilespaceAccess(t, e));
  EXPECT_STREQ("EXT4", t->ctGetFilespaceType(t, e));
  EXPECT_EQ(2048000u, u64(e->capacity));
  EXPECT_EQ(1536000u, u64(e->occupancy));
  EXPECT_EQ(0u, t->ctGetAssociatedFsID(t, e));
  EXPECT_EQ(42u, t->ctSetAssociatedFsID(t, e, 42));
  EXPECT_EQ(42u, t->ctGetAssociatedFsID(t, e));
  EXPECT_EQ(0u, t->ctIsClusterDisk(t, e));
  EXPECT_EQ(1u, t->ctIsClusterDisk(t, add("/c", "/c", 0, 0, 1)));
  // Filled with z so that the fourth byte shows that exactly three are written.
  char letter[4] = {'z', 'z', 'z', 'z'};
  t->ctGetDriveLetter(t, e, letter);
  EXPECT_EQ('\0', letter[0]);  // no drive letters here
  EXPECT_EQ(':', letter[1]);
  EXPECT_EQ('\0', letter[2]);
  EXPECT_EQ('z', letter[3]);
  EXPECT_EQ(nullptr, t->ctGetFilespaceName(t, nullptr));
  EXPECT_STREQ("", e->olderName);

  // Emptied for its deletion, the table takes no more entries.
  EXPECT_EQ(0, t->ctRemTable(t));
  EXPECT_EQ(0, t->ctGetNumEntries(t));
  fsInfo_t fi{};
  // The refusal comes from the emptied table, not from the spec, which was accepted earlier. From
  // here on e must not be used.
  EXPECT_EQ(RC_NO_MEMORY, AddCorrItem(t, &fi, specs[0], nullptr));
}

TEST_F(ClientTable, FindItem) {
  _CorrCInfo* a = add("/a", "/a");
  _CorrCInfo* b = add("/b", "/b-access");
  // The order of precedence: an entry that is given wins over a name, even one that belongs to
  // another entry.
  EXPECT_EQ(a, t->ctFindItem(t, a, "/b", nullptr));  // the entry itself wins
  EXPECT_EQ(b, t->ctFindItem(nullptr, b, nullptr, nullptr));  // without looking at any list
  EXPECT_EQ(b, t->ctFindItem(t, nullptr, "/b", nullptr));
  EXPECT_EQ(nullptr, t->ctFindItem(t, nullptr, "/b-access", nullptr));  // a name is not an access name
  EXPECT_EQ(b, t->ctFindItem(t, nullptr, nullptr, "/b-access"));
  EXPECT_EQ(nullptr, t->ctFindItem(t, nullptr, nullptr, "/none"));
  EXPECT_EQ(nullptr, t->ctFindItem(t, nullptr, nullptr, nullptr));
  // The message comes from the last search, which had nothing to look for; an unknown name alone
  // just gives null.
  EXPECT_NE(std::string::npos, errorLog().find("without a number or a name")) << errorLog();
}

TEST_F(ClientTable, CheckAddFileSpaceAddsOnceAndDescribesRealFileSystems) {
  fileSpec_t* spec = fmNewFileSpec(dir.c_str(), "/x", "/y");
  specs.push_back(spec);
  _CorrCInfo *first = nullptr, *second = nullptr;
  ASSERT_EQ(0, t->ctCheckAddFileSpace(t, spec, &first));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, spec->corrEntry);
  fileSpec_t* again = fmNewFileSpec(dir.c_str(), "", "");
  specs.push_back(again);
  // The same file space with other names below it: the call succeeds again but hands back the
  // existing entry.
  ASSERT_EQ(0, t->ctCheckAddFileSpace(t, again, &second));
  EXPECT_EQ(first, second);
  EXPECT_EQ(1, t->ctGetNumEntries(t));
  struct statvfs v;
  ASSERT_EQ(0, statvfs(dir.c_str(), &v));
  // f_blocks counts units of f_frsize, so 1000 blocks of 4096 make 4096000 bytes.
  EXPECT_EQ(static_cast<uint64_t>(v.f_blocks) * v.f_frsize, u64(first->capacity));
  struct stat sb;
  ASSERT_EQ(0, stat(dir.c_str(), &sb));
  EXPECT_EQ(sb.st_ino, first->rootInode);

  fileSpec_t* missing = fmNewFileSpec((dir + "/no/such/dir").c_str(), "", "");
  specs.push_back(missing);
  _CorrCInfo* none = nullptr;
  // A path that does not exist returns an error, leaves the caller's pointer alone and adds no
  // entry.
  EXPECT_EQ(124, t->ctCheckAddFileSpace(t, missing, &none));
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(1, t->ctGetNumEntries(t));
}

TEST_F(ClientTable, ReadAgainTheTableKeepsItsEntries) {
  ASSERT_EQ(0, t->ctGetTable(t, CT_KIND_LOCAL));
  int n = t->ctGetNumEntries(t);
  ASSERT_GT(n, 0);
  _CorrCInfo* first = t->ctGetNextItem(t, nullptr, CT_KIND_ANY);
  ASSERT_EQ(0, t->ctGetTable(t, CT_KIND_LOCAL));
  EXPECT_EQ(n, t->ctGetNumEntries(t));
  // The same address, not just an equal entry: pointers held from before the second reading stay
  // valid.
  EXPECT_EQ(first, t->ctGetNextItem(t, nullptr, CT_KIND_ANY));
  EXPECT_EQ(nullptr, t->ctGetNextItem(t, nullptr, CT_KIND_REMOVABLE));
}

}  // namespace
