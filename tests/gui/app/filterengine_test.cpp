// The file tree's filter and search: each criterion over names, sizes,
// types and dates, and the walks that hide, deselect and mark.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include <unistd.h>
#include <string>
#include <vector>

#include "attrib.h"
#include "filesystemtree.h"
#include "filterengine.h"
#include "identity.h"
#include "queryresp.h"

namespace {

// A tree built by hand: nothing is read, every node counts as loaded.
class MemTree : public DcgFileSystemTree {
 public:
  explicit MemTree(cliFuncState_t op) : DcgFileSystemTree(op) {}
  // Any load that the engine asks for ends here with 0 and adds no nodes, so the walks meet just
  // what dir and file have inserted.
  int cgGetNodeEntries(void*, unsigned char) override { return 0; }

  // Without a parent: a file space.
  void* dir(void* parent, const char* name) {
    Attrib a{};
    a.typeFlags = ATTR_KIND_DIR;
    // The create calls take a non-const char pointer, hence the casts. A directory is made with
    // its attributes, a file space without them.
    DcgBaseNode* r = parent ? cgCreateDirNode(const_cast<char*>(name), &a, nullptr, bTrue, zqSelNone)
                            : cgCreateVolNode(const_cast<char*>(name), zqSelNone);
    // The loaded flag marks the node as complete, and the visible flag gives a filter something to
    // take away. Without the second, a check that a file was hidden would prove nothing.
    r->flags |= NODE_LOADED | NODE_VISIBLE;
    return parent ? cgInsChild(parent, r) : cgInsSibling(nullptr, r);
  }
  // Adds a file to the parent's list of pets, which is separate from its list of child
  // directories. The size is in bytes, although the filter counts in KB. A server attribute is
  // needed just where an insertion date is tested.
  void* file(void* parent, const char* name, uint64_t size = 0, unsigned kind = ATTR_KIND_FILE,
             const ServerAttrib* sa = nullptr) {
    Attrib a{};
    a.size = U64toI64(size);
    a.typeFlags = static_cast<uint16_t>(kind);
    DcgBaseNode* r = cgCreateFileNode(const_cast<char*>(name), &a, const_cast<ServerAttrib*>(sa), zqSelNone);
    r->flags |= NODE_VISIBLE;
    return cgInsPet(parent, r);
  }
};

// Packs a date with the high byte of the year first: 2020 is 0x07E4, so year[0] is 7 and year[1]
// is 228. Minutes and seconds stay zero, and the hour can be set so that two dates share a day but
// differ in time.
nfDate day(int y, int m, int d, int h = 12) {
  nfDate x{};
  x.year[0] = static_cast<unsigned char>(y >> 8);
  x.year[1] = static_cast<unsigned char>(y & 0xff);
  x.mon = static_cast<unsigned char>(m), x.day = static_cast<unsigned char>(d), x.hour = static_cast<unsigned char>(h);
  return x;
}

// One row of the table: first the settings given to the engine, then the file they are tried on.
// Rows are filled by position, so a field added or moved here shifts the values of all the rows.
// In the rows below, a size, type or date mode of 1 with a size of 0 leaves that criterion open.
struct Criterion {
  const char* what;
  cliFuncState_t op;
  const char* mask;
  unsigned char maskMode;
  uint64_t sizeKb;
  unsigned char sizeMode;
  unsigned char type;
  unsigned char dateMode;
  nfDate from, to;
  // the file
  const char* name;
  // Bytes, against sizeKb above: 3000 bytes divided by 1024 gives 2 whole KB, so the row that asks
  // for exactly 2 matches, while 4096 bytes are 4 KB and fail an upper limit of 2.
  uint64_t bytes;
  unsigned kind;
  // Becomes the insertion date in the server attributes. The last two rows set a date that would
  // fail the criterion and still expect a match, as the tree's operation decides whether this date
  // counts.
  nfDate inserted;
  bool matches;
};

TEST(FilterEngine, CriteriaOverNamesSizesTypesAndDates) {
  // The three dates lie a month apart, so before, after and between have one clear answer each; d0
  // is all zero and fills the places where no date is tested.
  const nfDate d0{}, jan = day(2020, 1, 10), feb = day(2020, 2, 10), mar = day(2020, 3, 10);
  const Criterion cases[] = {
      {"begins: pattern longer than name", cliBackup, "abc", 3, 0, 1, 1, 1, d0, d0, "/ab", 0, 1, d0, false},
      {"begins: leading slash skipped", cliBackup, "abc", 3, 0, 1, 1, 1, d0, d0, "/abc.txt", 0, 1, d0, true},
      {"ends", cliBackup, ".txt", 4, 0, 1, 1, 1, d0, d0, "/abc.txt", 0, 1, d0, true},
      {"ends: not at the end", cliBackup, "abc", 4, 0, 1, 1, 1, d0, d0, "/abc.txt", 0, 1, d0, false},
      {"contains", cliBackup, "c.t", 5, 0, 1, 1, 1, d0, d0, "/abc.txt", 0, 1, d0, true},
      {"equals is case-sensitive", cliBackup, "ABC", 6, 0, 1, 1, 1, d0, d0, "/abc", 0, 1, d0, false},
      {"wildcard *.c", cliBackup, "*.c", 2, 0, 1, 1, 1, d0, d0, "/x.c", 0, 1, d0, true},
      {"wildcard *.c not .cc", cliBackup, "*.c", 2, 0, 1, 1, 1, d0, d0, "/x.cc", 0, 1, d0, false},
      {"wildcard ?", cliBackup, "a?c", 2, 0, 1, 1, 1, d0, d0, "/abc", 0, 1, d0, true},
      {"empty mask matches all", cliBackup, "", 3, 0, 1, 1, 1, d0, d0, "/zz", 0, 1, d0, true},
      {"unknown mask mode", cliBackup, "a", 9, 0, 1, 1, 1, d0, d0, "/a", 0, 1, d0, false},
      {"size at least 1 KB: 1023 bytes", cliBackup, "", 1, 1, 1, 1, 1, d0, d0, "/f", 1023, 1, d0, false},
      {"size at least 1 KB: 1024 bytes", cliBackup, "", 1, 1, 1, 1, 1, d0, d0, "/f", 1024, 1, d0, true},
      {"size equal rounds down", cliBackup, "", 1, 2, 2, 1, 1, d0, d0, "/f", 3000, 1, d0, true},
      {"size at most", cliBackup, "", 1, 2, 3, 1, 1, d0, d0, "/f", 4096, 1, d0, false},
      {"size beyond 4 GB", cliBackup, "", 1, 5u << 20, 1, 1, 1, d0, d0, "/f", 6ull << 30, 1, d0, true},
      {"type: no special files", cliBackup, "", 1, 0, 1, 2, 1, d0, d0, "/p", 0, ATTR_KIND_SPECIAL, d0, false},
      {"type: only special files", cliBackup, "", 1, 0, 1, 3, 1, d0, d0, "/p", 0, ATTR_KIND_SPECIAL, d0, true},
      {"type: only special, plain file", cliBackup, "", 1, 0, 1, 3, 1, d0, d0, "/p", 0, 1, d0, false},
      {"date before", cliRestore, "", 1, 0, 1, 1, 2, feb, feb, "/f", 0, 1, jan, true},
      {"date after", cliRestore, "", 1, 0, 1, 1, 3, feb, feb, "/f", 0, 1, jan, false},
      {"date same day ignores time", cliRestore, "", 1, 0, 1, 1, 4, day(2020, 2, 10, 1), feb, "/f", 0, 1, feb, true},
      {"date between, bounds reversed", cliRetrieve, "", 1, 0, 1, 1, 5, mar, jan, "/f", 0, 1, feb, true},
      {"date between, outside", cliRestore, "", 1, 0, 1, 1, 5, jan, feb, "/f", 0, 1, mar, false},
      {"dates never exclude on a local tree", cliBackup, "", 1, 0, 1, 1, 2, jan, jan, "/f", 0, 1, mar, true},
      {"dates never exclude on an archive tree", cliArchive, "", 1, 0, 1, 1, 2, jan, jan, "/f", 0, 1, mar, true},
  };
  // Each row gets its own tree and engine, so that no criterion left from one row can decide the
  // next.
  for (const Criterion& c : cases) {
    MemTree t(c.op);
    ServerAttrib sa{};
    sa.insDate = c.inserted;
    void* root = t.dir(nullptr, "/");
    void* f = t.file(root, c.name, c.bytes, c.kind, &sa);
    DcgFilterEngine e(&t);
    e.cgSetFileMask(c.mask, c.maskMode);
    e.cgSetSpecSize(U64toI64(c.sizeKb), c.sizeMode);
    e.cgSetSpecType(c.type);
    // All four criteria are set in every row, even those left open, since a match needs all of
    // them to agree.
    e.cgSetInsDates(&c.from, &c.to, c.dateMode);
    EXPECT_EQ(bool(e.NodeMatches(t.cgGetDataItem(f), bFalse)), c.matches) << c.what;
  }
}

// A hostile pattern against a long name ends quickly and does not match.
TEST(FilterEngine, WildcardOnLongNameStaysBounded) {
  MemTree t(cliBackup);
  void* root = t.dir(nullptr, "/");
  // The name holds no b, and the mask built below ends in one, so the match can fail only after
  // the stars have been tried. A matcher that went back over every way to share out the letters
  // among the stars would not finish in reasonable time.
  std::string name = "/" + std::string(200000, 'a');
  void* f = t.file(root, name.c_str());
  DcgFilterEngine e(&t);
  std::string mask(254, '*');
  // The mask becomes *a*a, then a run of stars, then b. Its 254 characters stay under the limit of
  // 255 that the end of this test checks, so the closing b is not cut off.
  mask[1] = 'a', mask[3] = 'a', mask[253] = 'b';
  e.cgSetFileMask(mask.c_str(), FILTER_MASK_WILDCARD);
  EXPECT_FALSE(e.NodeMatches(t.cgGetDataItem(f), bFalse));
  std::string tooLong(1000, 'x');
  e.cgSetFileMask(tooLong.c_str(), FILTER_MASK_EQUALS);
  // A mask that is too long is cut to 255 characters instead of being refused: 1000 go in and 255
  // are kept.
  EXPECT_EQ(std::strlen(e.cgGetFileMask(nullptr)), 255u);
}

// Two directories, one with a .c and a .h file, the other with 25 .h files. The members are
// initialised in the order they are declared, so the tree must stay first and each directory must
// stand before its files.
struct Fixture {
  MemTree t{cliBackup};
  void* root = t.dir(nullptr, "/fs");
  void* d1 = t.dir(root, "/d1");
  void* d2 = t.dir(root, "/d2");
  void* a = t.file(d1, "/a.c");
  void* b = t.file(d1, "/b.h");
  std::vector<void*> many;
  Fixture() {
    // With the two files of d1 this makes 27, enough for progress reports at 10 and at 20. A
    // search that is not stopped would therefore report more than once.
    for (int i = 0; i < 25; i++) many.push_back(t.file(d2, ("/n" + std::to_string(i) + ".h").c_str()));
  }
  // The tree's own engine, the same object on each call, so criteria set in one step of a test
  // still hold in the next.
  DcgFilterEngine& e() { return *t.cgGetFilterEngine(); }
};

TEST(FilterEngine, FilterHidesDeselectsAndLiftingRepairsSelection) {
  Fixture f;
  f.t.cgSetSelectionState(f.d1, zqSelSelected, bTrue);
  // Selecting the directory must have reached its files first, or the later check that the hidden
  // file lost its selection would pass without proof.
  ASSERT_EQ(f.t.cgGetSelectionState(f.b), zqSelSelected);
  f.e().cgSetStartNode(f.root);
  f.e().cgSetFileMask("*.c", FILTER_MASK_WILDCARD);
  ASSERT_EQ(f.e().cgDoFilter(f.root), 0);
  EXPECT_TRUE(f.t.cgIsNodeVisible(f.a));
  EXPECT_FALSE(f.t.cgIsNodeVisible(f.b));
  // A file that is hidden must not stay selected, as the user could no longer see that it takes
  // part in the operation.
  EXPECT_EQ(f.t.cgGetSelectionState(f.b), zqSelNone);
  EXPECT_TRUE(f.t.cgNodeIsFiltered(f.b));
  // The same filter again gives the same result.
  ASSERT_EQ(f.e().cgDoFilter(f.root), 0);
  EXPECT_TRUE(f.t.cgIsNodeVisible(f.a));

  ASSERT_EQ(f.e().cgReset(), 0);
  EXPECT_TRUE(f.t.cgIsNodeVisible(f.b));
  // The reset shows b.h again but does not give back its selection. With a.c still selected and
  // b.h not, the directory is partly selected, where before the filter it was selected as a whole.
  EXPECT_EQ(f.t.cgGetSelectionState(f.d1), zqSelPartial);
  EXPECT_FALSE(f.t.cgNodeIsFiltered(f.b));
}

TEST(FilterEngine, SearchMarksMatchesAndStopsOnRequest) {
  Fixture f;
  f.e().cgSetStartNode(f.root);
  f.e().cgSetFileMask("a.c", FILTER_MASK_EQUALS);
  EXPECT_EQ(f.e().cgDoSearch(), 0);
  EXPECT_TRUE(f.t.cgIsMatch(f.a));
  // A match also marks the directories above it up to the start node, while d2, which holds no
  // match, stays unmarked.
  EXPECT_TRUE(f.t.cgIsMatch(f.d1));
  EXPECT_TRUE(f.t.cgIsMatch(f.root));
  EXPECT_FALSE(f.t.cgIsMatch(f.d2));

  f.e().cgSetFileMask("nothing", FILTER_MASK_EQUALS);
  EXPECT_EQ(f.e().cgDoSearch(), RC_FILTER_NO_MATCH);
  // The search that finds nothing must also clear the marks of the one before it, on the files and
  // on the directories above them.
  for (void* n : {f.root, f.d1, f.d2, f.a, f.b}) EXPECT_FALSE(f.t.cgIsMatch(n));

  // A stop at the first report ends the search; the next filter still
  // reaches every directory.
  int calls = 0;
  f.e().cgActivityCallback(
      [](char* dir, unsigned examined, unsigned, void* data) -> zqBool_t {
        // The directory text handed to the callback is kept to 50 characters, and a report comes
        // only at multiples of ten examined objects.
        EXPECT_LE(std::strlen(dir), 50u);
        EXPECT_EQ(examined % 10, 0u);
        ++*static_cast<int*>(data);
        return bFalse;
      },
      &calls);
  f.e().cgSetFileMask("", FILTER_MASK_ALL);
  f.e().cgDoSearch();
  EXPECT_EQ(calls, 1);
  // The callback is taken away before the filter runs, since its answer of false would be a
  // request to stop again.
  f.e().cgActivityCallback(nullptr, nullptr);
  f.e().cgSetFileMask(".c", FILTER_MASK_ENDS);
  ASSERT_EQ(f.e().cgDoFilter(f.root), 0);
  EXPECT_TRUE(f.t.cgIsNodeVisible(f.a));
  for (void* n : f.many) EXPECT_FALSE(f.t.cgIsNodeVisible(n));
}

// Seconds of a local date, as the file system would keep them.
int64_t localSeconds(int y, int m, int d) {
  struct tm t {};
  // tm counts years from 1900 and months from 0, so 10 January 2020 is 120, 0 and 10. Noon keeps
  // the time well inside its day, and -1 lets mktime find out whether summer time applies.
  t.tm_year = y - 1900, t.tm_mon = m - 1, t.tm_mday = d, t.tm_hour = 12, t.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&t));
}

// The password file's use as the test needs it, given back afterwards.
struct PasswordUse {
  // The initializer reads the old value before the constructor's body overwrites it. The setting
  // is shared by the whole process, so without the destructor later tests would run with this
  // one's choice.
  uint32_t saved = psGetExtP()->pswdAuthorized;
  explicit PasswordUse(bool usable) { psGetExtP()->pswdAuthorized = usable ? 1 : 0; }
  ~PasswordUse() { psGetExtP()->pswdAuthorized = saved; }
};

TEST(FilterEngine, OwnerGroupAndFurtherDates) {
  PasswordUse usable(true);
  const nfDate d0{}, feb = day(2020, 2, 10);
  const int64_t jan = localSeconds(2020, 1, 10), mar = localSeconds(2020, 3, 10);
  struct Case {
    const char* what;
    const char* owner;
    const char* group;
    unsigned char modMode, accMode;
    // Passed as both bounds, which is enough here because no row uses the mode that needs two
    // different dates.
    nfDate from;
    uint32_t uid, gid;
    int64_t mtime, atime;
    bool matches;
  } cases[] = {
      {"no criteria", "", "", 1, 1, d0, 54321, 54321, jan, jan, true},
      {"owner by name", "root", "", 1, 1, d0, 0, 7, jan, jan, true},
      {"owner by name, other file", "root", "", 1, 1, d0, 54321, 7, jan, jan, false},
      {"owner by number no user has", "54321", "", 1, 1, d0, 54321, 7, jan, jan, true},
      {"owner unknown by name", "nosuchuser-zq", "", 1, 1, d0, 54321, 7, jan, jan, false},
      {"owner number beyond any id", "99999999999", "", 1, 1, d0, 1410065407u, 7, jan, jan, false},
      {"group by name", "", "root", 1, 1, d0, 7, 0, jan, jan, true},
      {"group by number", "", "54321", 1, 1, d0, 7, 54321, jan, jan, true},
      {"group unknown by name", "", "nosuchgroup-zq", 1, 1, d0, 7, 0, jan, jan, false},
      {"modified before", "", "", 2, 1, feb, 7, 7, jan, mar, true},
      {"modified after", "", "", 3, 1, feb, 7, 7, jan, mar, false},
      {"accessed after", "", "", 1, 3, feb, 7, 7, jan, mar, true},
      {"accessed on the day", "", "", 1, 4, feb, 7, 7, jan, localSeconds(2020, 2, 10), true},
      {"accessed before", "", "", 1, 2, feb, 7, 7, jan, mar, false},
  };
  for (const Case& c : cases) {
    MemTree t(cliBackup);
    void* root = t.dir(nullptr, "/");
    void* f = t.file(root, "/f", 10);
    Attrib* a = t.cgGetDataItem(f)->attrib;
    // The attributes are changed through the node after it was inserted; NodeMatches runs later
    // and so sees these values.
    a->dep.uid = c.uid, a->dep.gid = c.gid, a->dep.mtime = c.mtime, a->dep.atime = c.atime;
    DcgFilterEngine e(&t);
    e.cgSetSpecUser(c.owner);
    e.cgSetSpecGroup(c.group);
    e.cgSetModDates(&c.from, &c.from, c.modMode);
    e.cgSetAccDates(&c.from, &c.from, c.accMode);
    EXPECT_EQ(bool(e.NodeMatches(t.cgGetDataItem(f), bFalse)), c.matches) << c.what;
    // The engine must call itself fully wildcarded exactly when no criterion narrows it. For the
    // row "modified before" the mode is 2, so restricts is true and the engine has to say no.
    const bool restricts = c.owner[0] || c.group[0] || c.modMode != 1 || c.accMode != 1;
    EXPECT_EQ(bool(e.cgIsFullyWildcarded()), !restricts) << c.what;
  }

  // A filter by owner hides the other files; a reset brings everything back.
  MemTree t(cliBackup);
  void* root = t.dir(nullptr, "/fs");
  void* mine = t.file(root, "/mine");
  void* theirs = t.file(root, "/theirs");
  // The other file keeps the uid 0 of its zeroed attributes, which is root, so just this one fails
  // the owner criterion.
  t.cgGetDataItem(theirs)->attrib->dep.uid = 54321;
  DcgFilterEngine& e = *t.cgGetFilterEngine();
  e.cgSetStartNode(root);
  e.cgSetSpecUser("root");
  ASSERT_EQ(e.cgDoFilter(root), 0);
  EXPECT_TRUE(t.cgIsNodeVisible(mine));
  EXPECT_FALSE(t.cgIsNodeVisible(theirs));
  ASSERT_EQ(e.cgReset(), 0);
  EXPECT_TRUE(t.cgIsNodeVisible(theirs));
  // The reset forgets the criterion itself as well as showing the files, so a later filter does
  // not start from the old owner.
  EXPECT_STREQ(e.cgGetSpecUser(), "");
}

// Without the password file a user sees only his own files in the backup
// trees, whatever else the criteria say; the archive tree shows them all.
TEST(FilterEngine, WithoutThePasswordFileOnlyOwnFilesOfABackupTree) {
  PasswordUse unusable(false);
  for (cliFuncState_t op : {cliBackup, cliArchive}) {
    MemTree t(op);
    void* root = t.dir(nullptr, "/fs");
    void* mine = t.file(root, "/mine");
    void* theirs = t.file(root, "/theirs");
    t.cgGetDataItem(mine)->attrib->dep.uid = static_cast<uint32_t>(getuid());
    // One more than the user's own id is sure to be a different owner, whichever user runs the
    // test.
    t.cgGetDataItem(theirs)->attrib->dep.uid = static_cast<uint32_t>(getuid()) + 1;
    DcgFilterEngine& e = *t.cgGetFilterEngine();
    // The limit to own files is no criterion of the user's, so the engine still calls itself fully
    // wildcarded although the filter below hides a file.
    EXPECT_TRUE(e.cgIsFullyWildcarded()) << op;
    e.cgSetStartNode(root);
    ASSERT_EQ(e.cgDoFilter(root), 0);
    EXPECT_TRUE(t.cgIsNodeVisible(mine)) << op;
    EXPECT_EQ(bool(t.cgIsNodeVisible(theirs)), op == cliArchive) << op;
  }
}

TEST(FilterEngine, OptionMenuChoices) {
  unsigned short n = 0;
  const MenuChoicesNLS_t* names = DcgFilterEngine::cgGetCriteria(0, &n);
  ASSERT_EQ(n, 6);
  EXPECT_EQ(names[5].msgNo, 15699);
  // An index without a menu gives null and also sets the count, which still held 6 from the call
  // above, to 0. A caller that loops up to the count then does nothing.
  EXPECT_EQ(DcgFilterEngine::cgGetCriteria(5, &n), nullptr);
  EXPECT_EQ(n, 0);
}

}  // namespace
