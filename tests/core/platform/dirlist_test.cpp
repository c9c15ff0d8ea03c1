/*
 * Makes real directory trees in a scratch directory, lists them, and checks the entry lists that
 * come back against find, fixed names or the set of names created. The entries live in pools, so a
 * list can be read only until its pool is destroyed. Time-outs, policy hooks, name order and the
 * status program are process-wide settings: a test puts them in place before it lists, and the
 * fixture resets them afterwards. Cases that need an unprivileged user or a private mount run in a
 * forked child, which reports failed checks as bits of its exit status.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

#include "attrib.h"
#include "dirlist.h"
#include "fioseams.h"
#include "fiotest.h"
#include "fsseams.h"
#include "nfsstat.h"
#include "platopts.h"
#include "pool.h"

namespace {

using fiotest::spit;

// Follows the next links and keeps list order, so comparing the result checks sorting as well as
// content. A null head gives an empty vector.
std::vector<std::string> names(const DirEntNode* e) {
  std::vector<std::string> out;
  for (; e; e = e->next) out.emplace_back(e->name);
  return out;
}

// The reference listing comes from find. LC_ALL=C makes sort compare bytes, the same order the
// default name compare is expected to give. The arguments stand first on the command line because
// -L has to come before the rest of the expression. The depth limits drop the directory itself and
// anything deeper than one level.
std::vector<std::string> findNames(const std::string& dir, const std::string& args) {
  std::string cmd = "cd '" + dir + "' && find " + args + " -mindepth 1 -maxdepth 1 -printf '%P\\n' | LC_ALL=C sort";
  std::vector<std::string> out;
  FILE* p = popen(cmd.c_str(), "r");
  char line[512];
  while (fgets(line, sizeof line, p)) {
    std::string s(line);
    // fgets keeps the newline, which is not part of the name.
    s.pop_back();
    out.push_back(s);
  }
  pclose(p);
  return out;
}

// Serves as the archSymlinkAsFile reader; 1 turns the following of links on.
int archFollow() { return 1; }

// Holds one pool for directory entries and one for the others. Both last for the whole test, so
// lists from several calls to list() can be in use together.
class DirList : public fiotest::Scratch {
 protected:
  void SetUp() override {
    Scratch::SetUp();
    dirPool = mpCreate(16);
    objPool = mpCreate(16);
  }
  // These settings would otherwise carry over into the next test. The compare setting goes back to
  // 1 because a later test expects 1 as the previous value when it changes it. The base class
  // comes last, since it shuts down the core that was started before the pools were made.
  void TearDown() override {
    mpDestroy(dirPool);
    mpDestroy(objPool);
    fioSetOptionReaders(nullptr);
    fioSetPolicyHooks(nullptr);
    psSetFsLookups(nullptr);
    psCleanUpatExit();
    psSetOptionReaders(nullptr);
    unsetenv("ZQV_DIR");
    fioSetCompare(1);
    Scratch::TearDown();
  }
  // Lists one directory, whose whole path is the middle part of the name record while the last
  // part is empty. The record can be deleted before returning because the entries are in the
  // fixture's pools. A null dirs asks for the non-directories alone, and the same variable passed
  // twice asks for one mixed list.
  int list(const std::string& where, DirEntNode** dirs, DirEntNode** objs, int operation = FIO_OP_SELECTIVE) {
    fileSpec_t* spec = fmNewFileSpec("/", where.c_str(), "");
    spec->mountEntry = mountEntries;
    int rc = fioGetDirEntries2(nullptr, dirPool, objPool, spec, dirs, objs, operation, 1, 1, 1, 0);
    fmDeleteFileSpec(spec);
    return rc;
  }
  // Three directories and seven other entries, mixing upper case, lower case and dot names, with
  // links to a file, to a directory and to nothing. t/dira/inner lies one level down and must not
  // be listed. A failed ASSERT here leaves only this helper, not the calling test.
  void makeTree() {
    ASSERT_EQ(mkdir(path("t").c_str(), 0755), 0);
    for (const char* d : {"t/dirB", "t/dira", "t/.hidden"}) ASSERT_EQ(mkdir(path(d).c_str(), 0755), 0);
    for (const char* f : {"t/file1", "t/File2", "t/dira/inner", "t/.dot"}) spit(path(f), "x");
    ASSERT_EQ(symlink("file1", path("t/tofile").c_str()), 0);
    ASSERT_EQ(symlink("dira", path("t/todir").c_str()), 0);
    ASSERT_EQ(symlink("gone", path("t/dangling").c_str()), 0);
    ASSERT_EQ(mkfifo(path("t/fifo").c_str(), 0644), 0);
  }
  int dirPool = -1, objPool = -1;
  void* mountEntries = nullptr;
};

TEST_F(DirList, MatchesFindOnARealTree) {
  makeTree();
  DirEntNode* dirs = nullptr;
  DirEntNode* objs = nullptr;
  ASSERT_EQ(list(path("t"), &dirs, &objs), 0);
  // Links are not followed here, so todir counts as a non-directory. In byte order the directories
  // are .hidden, dirB, dira, since B sorts before a.
  EXPECT_EQ(names(dirs), findNames(path("t"), "-type d"));
  EXPECT_EQ(names(objs), findNames(path("t"), "! -type d"));
  for (DirEntNode* e = objs; e; e = e->next) {
    EXPECT_EQ(e->flags, 0) << e->name;
    EXPECT_EQ(e->delimiter, '/');
  }

  // Archive with links taken as files: links followed, the dangling one listed as a link.
  fioOptionReaders r{};
  r.archSymlinkAsFile = archFollow;
  fioSetOptionReaders(&r);
  ASSERT_EQ(list(path("t"), &dirs, &objs, FIO_OP_ARCHIVE), 0);
  // With -L, todir moves to the directories and tofile counts as the file it points to. dangling
  // has no target to follow, so find also keeps it among the non-directories.
  EXPECT_EQ(names(dirs), findNames(path("t"), "-L -type d"));
  EXPECT_EQ(names(objs), findNames(path("t"), "-L ! -type d"));
  for (DirEntNode* e = objs; e; e = e->next) {
    if (std::string(e->name) == "dangling") {
      EXPECT_EQ(e->attributes.typeFlags, ATTR_TYPE_SYMLINK);
    }
  }

  // One mixed list: a single sorted sequence.
  DirEntNode* all = nullptr;
  // Both list heads are the same variable, which makes the call build one list instead of two.
  ASSERT_EQ(list(path("t"), &all, &all), 0);
  EXPECT_EQ(names(all), findNames(path("t"), ""));
}

TEST_F(DirList, EmptyMissingAndSortOrders) {
  ASSERT_EQ(mkdir(path("e").c_str(), 0755), 0);
  // The heads start as a pointer that is not null, so finding null afterwards proves that the call
  // wrote them for an empty directory.
  DirEntNode* dirs = reinterpret_cast<DirEntNode*>(1);
  DirEntNode* objs = reinterpret_cast<DirEntNode*>(1);
  EXPECT_EQ(list(path("e"), &dirs, &objs), 0);
  EXPECT_EQ(dirs, nullptr);
  EXPECT_EQ(objs, nullptr);
  EXPECT_EQ(list(path("nothere"), &dirs, &objs), RC_FIO_NO_DIR);
  EXPECT_EQ(objs, nullptr);

  for (const char* f : {"e/c", "e/B", "e/a"}) spit(path(f), "x");
  ASSERT_EQ(list(path("e"), nullptr, &objs), 0);
  // Setting 1 orders by byte value: B is 0x42 and a is 0x61, so B comes first. Setting 2 ignores
  // case and gives a, B, c.
  EXPECT_EQ(names(objs), (std::vector<std::string>{"B", "a", "c"}));
  // The call returns the setting that was in force before it: 1 here, and 2 at the next change
  // below.
  EXPECT_EQ(fioSetCompare(2), 1);
  ASSERT_EQ(list(path("e"), nullptr, &objs), 0);
  EXPECT_EQ(names(objs), (std::vector<std::string>{"a", "B", "c"}));
  EXPECT_EQ(fioSetCompare(7), 2);

  fileSpec_t* spec = fmNewFileSpec("/", path("e").c_str(), "");
  // The directory holds three files and no subdirectory. With 0 as second argument the answer is
  // 0, and with 1 it is 1.
  EXPECT_EQ(fioDoSubdirsExist(spec, 0), 0);
  EXPECT_EQ(fioDoSubdirsExist(spec, 1), 1);
  fmDeleteFileSpec(spec);
}

// Directory exclude hook: 0 leaves the directory out and 3 keeps it. The length test comes first
// because size() - 5 would wrap round for a shorter string and make compare throw. A path ending
// in /t/dirB gives 0, one ending in /t/dira gives 3.
int excludeDirB(void*, const char* p, int) {
  std::string s(p);
  return s.size() >= 5 && s.compare(s.size() - 5, 5, "/dirB") == 0 ? 0 : 3;
}
// Counts calls of both bind hooks together, so it has to be set to 0 before a listing whose calls
// are to be counted.
int bound = 0;
int countBind(void*, DirEntNode*, const char*, int) { return ++bound, 0; }
int countFileBind(void*, DirEntNode*, const char*, int) { return ++bound, 0; }

TEST_F(DirList, DirectoryExcludesAndBinding) {
  makeTree();
  // The hooks are given in the order directory exclude, directory bind, file bind.
  fioPolicyHooks hooks{excludeDirB, countBind, countFileBind};
  fioSetPolicyHooks(&hooks);
  DirEntNode* dirs = nullptr;
  DirEntNode* objs = nullptr;
  bound = 0;
  ASSERT_EQ(list(path("t"), &dirs, &objs, FIO_OP_INCREMENTAL), 0);
  EXPECT_EQ(names(dirs), (std::vector<std::string>{".hidden", "dira"}));
  // dirB is excluded before it is bound, so two directories and seven other entries make nine
  // calls.
  EXPECT_EQ(bound, 2 + static_cast<int>(names(objs).size()));
  bound = 0;
  ASSERT_EQ(list(path("t"), &dirs, &objs, FIO_OP_LIST_UNBOUND), 0);
  EXPECT_EQ(bound, 2);  // files are not bound for this operation
}

// Runs as the plain user because root passes permission checks. With mode 0644 others may read the
// names in u but may not reach the entries, so their status cannot be read. The directory closed
// has mode 0700 and cannot even be opened.
TEST_F(DirList, UnreadableEntriesAreFlaggedNotDropped) {
  ASSERT_EQ(mkdir(path("u").c_str(), 0755), 0);
  for (const char* f : {"u/one", "u/two"}) spit(path(f), "x");
  ASSERT_EQ(mkdir(path("u/sub").c_str(), 0755), 0);
  chmod(path("u").c_str(), 0644);  // names readable, entries not searchable
  ASSERT_EQ(mkdir(path("closed").c_str(), 0700), 0);
  std::string u = path("u"), closed = path("closed");
  int rc = asPlainUser([&] {
    int pool = mpCreate(16);
    fileSpec_t* spec = fmNewFileSpec("/", u.c_str(), "");
    DirEntNode* objs = nullptr;
    DirEntNode* dirs = nullptr;
    // The child can hand back only an exit status, so each failed check sets its own bit: a result
    // of 6, for example, means wrong names (2) and an entry without the failed flag (4). The
    // highest sum is 31, well clear of the 200 that asPlainUser uses when it cannot change user.
    int bits = 0;
    if (fioGetDirEntries2(nullptr, pool, pool, spec, &dirs, &objs, FIO_OP_INCREMENTAL, 1, 1, 1, 0) != 0) bits |= 1;
    if (names(objs) != std::vector<std::string>{"one", "sub", "two"}) bits |= 2;
    for (DirEntNode* e = objs; e; e = e->next)
      if (!(e->flags & DIRENT_FAILED)) bits |= 4;
    // Without a status there is no telling files from directories, so the three entries are
    // expected in both lists.
    if (names(dirs) != names(objs)) bits |= 8;
    fmDeleteFileSpec(spec);
    spec = fmNewFileSpec("/", closed.c_str(), "");
    if (fioGetDirEntries2(nullptr, pool, pool, spec, &dirs, &objs, FIO_OP_INCREMENTAL, 1, 1, 1, 0) != RC_ACCESS_DENIED)
      bits |= 16;
    fmDeleteFileSpec(spec);
    mpDestroy(pool);
    return bits;
  });
  EXPECT_EQ(rc, 0);
}

// Time-out readers. Zero selects direct status calls, five seconds goes through the status
// process, and one second keeps the wait short when that process hangs.
int oneSecond() { return 1; }
int zeroSeconds() { return 0; }
int fiveSeconds() { return 5; }

TEST_F(DirList, SortsAwkwardNamesAsTheNameCompareDoes) {
  // Names that share long beginnings, end inside or just past a run of eight
  // bytes, differ only in case, or hold bytes above 0x7f.
  const std::string p = "same-prefix-long-";
  // The shared beginning is 17 bytes long. Adding abcdefg makes 24, which ends exactly on a run of
  // eight, and abcdefgh makes 25, one byte past it. The set also drops duplicates, which could not
  // exist twice in a directory.
  std::set<std::string> prefixed = {p, p.substr(0, p.size() - 1), p + "a", p + "ab", p + "abcdefg", p + "abcdefgh",
                                    p + "abcdefghi", p + "abcdefgh0", p + "abcdefgH", p + "ABCDEFGH", p + "Abc",
                                    p + "abcdefghijklmnopqr", p + "abcdefghijklmnopqR", p + "\xc3\xa9t\xc3\xa9",
                                    p + "\x7f", p + "~", p + "_", p + "Z", p + "z", p + "0"};
  // A fixed seed gives the same names in each run, so a failure can be repeated.
  std::mt19937 rng(7);
  const std::string letters = "aAbB_~.0";
  for (int i = 0; i < 400; ++i) {
    std::string n = p;
    // Adds 0 to 20 letters. Names drawn twice are merged by the set, so there may be fewer than
    // 400 new ones.
    for (int k = static_cast<int>(rng() % 21); k > 0; --k) n += letters[rng() % letters.size()];
    prefixed.insert(n);
  }
  std::set<std::string> mixed = prefixed;
  // These differ from the others within the first byte. 0xff has to sort last, which fails if
  // bytes are compared as signed.
  for (const char* n : {"a", "B", "b", "A", "\xff"}) mixed.insert(n);

  struct Case {
    const char* dir;
    const std::set<std::string>* names;
    int setting;
  } cases[] = {{"p1", &prefixed, 1}, {"p2", &prefixed, 2}, {"m1", &mixed, 1}, {"m2", &mixed, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dir));
    ASSERT_EQ(mkdir(path(c.dir).c_str(), 0755), 0);
    for (const std::string& n : *c.names) spit(path(c.dir) + "/" + n, "");
    fioSetCompare(c.setting);
    DirEntNode* objs = nullptr;
    ASSERT_EQ(list(path(c.dir), nullptr, &objs), 0);
    std::vector<std::string> got = names(objs);
    // std::string compares bytes as unsigned values, so the set is already in strcmp order for
    // names without null bytes.
    std::vector<std::string> want(c.names->begin(), c.names->end());  // strcmp order
    if (c.setting == 1) {
      EXPECT_EQ(got, want);
    } else {
      // Names equal but for case may come in either order.
      std::vector<std::string> sortedGot = got;
      // Sorting a copy checks that no name was lost or doubled. The loop after it checks the order
      // of neighbours, letting equal pairs such as those ending in abcdefgh and ABCDEFGH stand
      // either way round.
      std::sort(sortedGot.begin(), sortedGot.end());
      EXPECT_EQ(sortedGot, want);
      for (std::size_t i = 1; i < got.size(); ++i)
        EXPECT_LE(strcasecmp(got[i - 1].c_str(), got[i].c_str()), 0) << got[i - 1] << " before " << got[i];
    }
  }
}

TEST_F(DirList, BothStatusRoutesAgreeAndNeitherGrowsTheSpec) {
  ASSERT_EQ(mkdir(path("g").c_str(), 0755), 0);
  // The number at the end keeps names distinct while the run of x varies their length from 1 to
  // 40. Number 41, for example, becomes entry-xx41.
  for (int i = 0; i < 3000; ++i) spit(path("g/entry-" + std::string(1 + i % 40, 'x') + std::to_string(i)), "abc");
  ASSERT_EQ(mkdir(path("g/sub").c_str(), 0755), 0);

  // Without a status process the entries are read relative to the directory;
  // with one, by their full names through it.
  struct Route {
    // The direct route comes first, while ZQV_DIR is still unset from SetUp. A program directory
    // is given only for the route that uses the status process.
    int (*timeout)();
    const char* program;
  } routes[] = {{zeroSeconds, nullptr}, {fiveSeconds, ZQVSTAT_ANSWER_DIR}};
  std::vector<std::vector<std::string>> seen;
  for (const Route& r : routes) {
    SCOPED_TRACE(r.program ? r.program : "direct");
    psOptionReaders readers{};
    readers.nfsTimeout = r.timeout;
    psSetOptionReaders(&readers);
    if (r.program) setenv("ZQV_DIR", r.program, 1);
    fileSpec_t* spec = fmNewFileSpec("/", path("g").c_str(), "");
    mpPoolInfo before{}, after{};
    // The record has a pool of its own. Its block count is taken before and after, so names built
    // in it during 3001 status reads would show up as growth.
    ASSERT_EQ(mpGetPoolInfo(spec->pool, &before), 0);
    int pool = mpCreate(16);
    DirEntNode* all = nullptr;
    // Lists twice with one record, so growth on a repeated use is seen too. Each round starts with
    // a fresh entry pool, and the rows below come from the second.
    for (int round = 0; round < 2; ++round) {
      mpDestroy(pool);
      pool = mpCreate(16);
      ASSERT_EQ(fioGetDirEntries2(nullptr, pool, pool, spec, &all, &all, FIO_OP_INCREMENTAL, 1, 1, 1, 0), 0);
    }
    ASSERT_EQ(mpGetPoolInfo(spec->pool, &after), 0);
    EXPECT_EQ(after.blockCount, before.blockCount);
    // The last name part must come back empty, with no entry name left in the record.
    EXPECT_STREQ(spec->ll, "");
    EXPECT_EQ(zqvNFSStatusPid() > 0, r.program != nullptr);
    std::vector<std::string> rows;
    for (DirEntNode* e = all; e; e = e->next) {
      const Attrib& a = e->attributes;
      // One text row per entry puts name, type, size, inode, mode, time and flags into a single
      // comparison, so a difference between the routes in one of them fails the test.
      rows.push_back(std::string(e->name) + " " + std::to_string(a.typeFlags) + " " + std::to_string(a.size.lo) +
                     " " + std::to_string(a.dep.inode) + " " + std::to_string(a.dep.mode) + " " +
                     std::to_string(a.dep.mtime) + " " + std::to_string(e->flags));
    }
    EXPECT_EQ(rows.size(), 3001u);
    seen.push_back(rows);
    mpDestroy(pool);
    fmDeleteFileSpec(spec);
  }
  EXPECT_EQ(seen[0], seen[1]);
}

TEST_F(DirList, LargeListingOfManyNameLengthsKeepsEveryEntryWhole) {
  // Past a megabyte the entries are carved from larger pieces of the pool:
  // each must keep its own name and attributes.
  ASSERT_EQ(mkdir(path("big").c_str(), 0755), 0);
  std::vector<std::string> made;
  for (int i = 0; i < 6000; ++i) {
    // The name starts with the file's number, which also decides its size of 0 to 4 bytes. The
    // expected size can then be worked out from the name alone: 1234-nnn... must be 4 bytes long.
    // The run of n gives names up to 199 bytes longer than their number and dash.
    made.push_back(std::to_string(i) + "-" + std::string(i % 200, 'n'));
    spit(path("big/" + made.back()), std::string(i % 5, 'd'));
  }
  std::sort(made.begin(), made.end());
  int pool = mpCreate(16);
  fileSpec_t* spec = fmNewFileSpec("/", path("big").c_str(), "");
  DirEntNode* dirs = nullptr;
  DirEntNode* objs = nullptr;
  ASSERT_EQ(fioGetDirEntries2(nullptr, pool, pool, spec, &dirs, &objs, FIO_OP_INCREMENTAL, 1, 1, 1, 0), 0);
  EXPECT_EQ(names(objs), made);
  for (DirEntNode* e = objs; e; e = e->next) {
    // stoi stops at the dash and returns the file's number.
    ASSERT_EQ(e->attributes.size.lo, static_cast<uint32_t>(std::stoi(e->name) % 5)) << e->name;
    ASSERT_EQ(e->flags, 0) << e->name;
  }
  fmDeleteFileSpec(spec);
  mpDestroy(pool);
}

std::string renameFrom, renameTo;
// File bind hook that renames the directory being listed at its first call. Clearing renameFrom
// makes later calls do nothing and tells the test that the hook ran.
int renameOnFirstFile(void*, DirEntNode*, const char*, int) {
  if (!renameFrom.empty()) {
    rename(renameFrom.c_str(), renameTo.c_str());
    renameFrom.clear();
  }
  return 0;
}

TEST_F(DirList, EntriesAreReadInTheDirectoryThatWasOpened) {
  // Renamed while it is listed: the open directory is still the one read.
  ASSERT_EQ(mkdir(path("r").c_str(), 0755), 0);
  for (const char* f : {"r/f1", "r/f2", "r/f3", "r/f4", "r/f5"}) spit(path(f), "x");
  psOptionReaders readers{};
  // Zero selects status calls relative to the open directory. Full names would no longer lead to
  // the files after the rename.
  readers.nfsTimeout = zeroSeconds;
  psSetOptionReaders(&readers);
  fioPolicyHooks hooks{nullptr, nullptr, renameOnFirstFile};
  fioSetPolicyHooks(&hooks);
  renameFrom = path("r");
  renameTo = path("moved");
  DirEntNode* objs = nullptr;
  ASSERT_EQ(list(path("r"), nullptr, &objs, FIO_OP_INCREMENTAL), 0);
  // Shows that the rename was attempted during the listing. Otherwise the checks below could pass
  // without testing anything.
  EXPECT_TRUE(renameFrom.empty());
  EXPECT_EQ(names(objs), (std::vector<std::string>{"f1", "f2", "f3", "f4", "f5"}));
  for (DirEntNode* e = objs; e; e = e->next) {
    EXPECT_EQ(e->flags, 0) << e->name;
    EXPECT_EQ(e->attributes.size.lo, 1u) << e->name;
  }
}

TEST_F(DirList, StatusTimeOutKeepsTheEntryFlagged) {
  // An entry whose status cannot be had must stay listed, or an
  // incremental backup would expire it and everything under it.
  ASSERT_EQ(mkdir(path("s").c_str(), 0755), 0);
  spit(path("s/slow"), "x");
  psOptionReaders readers{};
  readers.nfsTimeout = oneSecond;
  psSetOptionReaders(&readers);
  // Selects the status program that hangs, so the one-second time-out has to end the wait.
  setenv("ZQV_DIR", ZQVSTAT_HANG_DIR, 1);
  DirEntNode* dirs = nullptr;
  DirEntNode* objs = nullptr;
  EXPECT_EQ(list(path("s"), &dirs, &objs, FIO_OP_INCREMENTAL), 0);
  unsetenv("ZQV_DIR");
  psCleanUpatExit();
  psSetOptionReaders(nullptr);
  EXPECT_EQ(names(objs), std::vector<std::string>{"slow"});
  // Stops here on an empty list, because the next line reads the first entry.
  ASSERT_NE(objs, nullptr);
  EXPECT_EQ(objs->flags & DIRENT_FAILED, DIRENT_FAILED);
  // The kind of the entry is unknown as well, so it stands in both lists.
  EXPECT_EQ(names(dirs), std::vector<std::string>{"slow"});
}

// A directory is a mount point when /proc/self/mounts names it.
int mountSubKind(const void*, const char* fullName, uint64_t, uint64_t) {
  // Reads device and mount point, then getline takes the rest of the line so that the next pass
  // starts on a new entry.
  std::ifstream in("/proc/self/mounts");
  std::string dev, where, rest;
  while (in >> dev >> where && std::getline(in, rest))
    if (where == fullName) return ATTR_SUB_LOCALROOT;
  return ATTR_SUB_PLAIN;
}

TEST_F(DirList, MountPointIsInNeitherList) {
  ASSERT_EQ(mkdir(path("m").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(path("m/mnt").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(path("m/plain").c_str(), 0755), 0);
  spit(path("m/file"), "x");
  std::string m = path("m");
  // The child lists the directory with the tmpfs in place, and mnt must appear in neither list.
  // Set-up failures use 100 and 101, apart from the check bits, which add up to 7 at most.
  pid_t pid = fork();
  if (pid == 0) {
    // A private mount namespace: the tmpfs is seen by this child only.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(100);
    if (mount("tmpfs", (m + "/mnt").c_str(), "tmpfs", 0, "size=1m") != 0) _exit(101);
    psFsLookups l{mountSubKind, nullptr};
    psSetFsLookups(&l);
    int pool = mpCreate(16);
    fileSpec_t* spec = fmNewFileSpec("/", m.c_str(), "");
    spec->mountEntry = &l;
    DirEntNode* dirs = nullptr;
    DirEntNode* objs = nullptr;
    int bits = fioGetDirEntries2(nullptr, pool, pool, spec, &dirs, &objs, FIO_OP_INCREMENTAL, 1, 1, 1, 0) ? 1 : 0;
    if (names(dirs) != std::vector<std::string>{"plain"}) bits |= 2;
    if (names(objs) != std::vector<std::string>{"file"}) bits |= 4;
    // _exit leaves without running the fixture's TearDown in the child, which would delete the
    // scratch directory under the parent. The tmpfs goes away with the child's namespace.
    _exit(bits);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
