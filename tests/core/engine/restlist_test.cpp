// The restore list from the stand-in for a backed-up tree: where each
// preserve-path setting puts each object, with and without a destination
// and wildcards; the IFNEWER and REPLACE-no filters; hard-link groups;
// FILESONLY; and the list's growth.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "enginetest.h"
#include "restfixture.h"

using namespace resttest;
using txntest::textBytes;

namespace {

// The tests share one path: back up some objects, let prepare make obj and spec with its defaults,
// override single spec fields, then build the list and compare its targets. The overrides have to
// come after prepare, which sets preservePath, replace and wildcards itself, and before build,
// which finalises the spec and queries the server. Nothing is written to the destination here.
class RestListTest : public RestTest {
 protected:
  // backUpTree works in the order given and takes a trailing slash as the mark of a directory, so
  // parents stand before their contents.
  void backUpSample() {
    file("a/b/f1", textBytes(100));
    file("a/b/c/f2", textBytes(200));
    file("a/g", textBytes(300));
    backUpTree({"a/", "a/b/", "a/b/c/", "a/b/f1", "a/b/c/f2", "a/g"});
  }
  // The targets, below prefix when given.
  std::set<std::string> relTargets(const std::string& prefix) {
    std::set<std::string> out;
    // A target outside prefix is kept whole behind a "!", so a misplaced object breaks the set
    // comparison instead of looking like a relative name. With an empty prefix the comparison
    // matches every path and nothing is cut off.
    for (const auto& t : targets()) out.insert(t.compare(0, prefix.size(), prefix) == 0 ? t.substr(prefix.size()) : "!" + t);
    return out;
  }
};

TEST_F(RestListTest, EachPreservePathPutsEachObjectWhereItBelongs) {
  struct Case {
    const char* operand;
    bool subdirs;
    int preserve;
    bool dest;
    std::set<std::string> targets;  // below the destination, or the file space
  } cases[] = {
      // One file without wildcards or SUBDIR lands in the destination itself.
      {"a/b/f1", false, PRESERVE_SUBTREE, true, {"/f1"}},
      {"a/b/f1", false, PRESERVE_NOBASE, true, {"/f1"}},
      {"a/b/f1", false, PRESERVE_NONE, true, {"/f1"}},
      {"a/b/f1", false, PRESERVE_COMPLETE, true, {"/a", "/a/b", "/a/b/f1"}},
      // Subtree keeps the operand's last directory.
      {"a/b/*", true, PRESERVE_SUBTREE, true, {"/b", "/b/f1", "/b/c", "/b/c/f2"}},
      {"a/b/*", false, PRESERVE_SUBTREE, true, {"/b", "/b/f1", "/b/c"}},
      {"a/b/f*", false, PRESERVE_SUBTREE, true, {"/b", "/b/f1"}},
      // Without the base the contents of a/b go straight into the destination.
      {"a/b/*", true, PRESERVE_NOBASE, true, {"/f1", "/c", "/c/f2"}},
      {"a/b/*", true, PRESERVE_COMPLETE, true, {"/a", "/a/b", "/a/b/f1", "/a/b/c", "/a/b/c/f2"}},
      {"a/b/*", true, PRESERVE_NONE, true, {"/f1", "/f2"}},
      // Without a destination every object goes back where it was; the
      // directories that exist are not asked for again.
      {"a/b/*", true, PRESERVE_SUBTREE, false, {"/a/b/f1", "/a/b/c", "/a/b/c/f2"}},
      {"a/b/f1", false, PRESERVE_SUBTREE, false, {"/a/b/f1"}},
  };
  ASSERT_TRUE(start());
  backUpSample();
  std::string d = dir + "/dest";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.operand) + (c.subdirs ? " subdir" : "") + " preserve " + std::to_string(c.preserve) +
                 (c.dest ? " to dest" : ""));
    // The slash at the end makes prepare take the whole of d as a directory path. Without it
    // "dest" would be split off as the target's file name.
    prepare(c.operand, c.dest ? (d + "/").c_str() : nullptr);
    spec.subdirs = c.subdirs;
    spec.preservePath = c.preserve;
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(spec.found, 1);
    EXPECT_EQ(relTargets(c.dest ? d : ""), c.targets);
    // prepare overwrites obj without freeing it, so the round's object and spec are released here.
    // This also empties rrec, and targets() cannot be called afterwards because obj is null.
    dropRestore();
  }
}

// The backed-up file's own time has to lie between the two fixed local times, 1000000000 and
// 2000000000, for the older and newer rows to mean what they say.
TEST_F(RestListTest, IfNewerAndReplaceNoLeaveExistingTargetsOut) {
  struct Case {
    const char* what;
    bool ifNewer;
    int replace;
    time_t localMtime;  // 0: the target is missing
    bool listed;
  } cases[] = {
      {"ifnewer, local file newer", true, REPLACE_YES, 2000000000, false},
      {"ifnewer, local file older", true, REPLACE_YES, 1000000000, true},
      {"ifnewer, no local file", true, REPLACE_YES, 0, true},
      {"replace no, target there", false, REPLACE_NO, 1000000000, false},
      {"replace no, no target", false, REPLACE_NO, 0, true},
      {"replace yes, target there", false, REPLACE_YES, 1000000000, true},
      {"replace prompt, target there: asked when written", false, REPLACE_PROMPT, 1000000000, true},
  };
  ASSERT_TRUE(start());
  file("f", textBytes(100));
  backUpTree({"f"});
  std::string d = dir + "/dest";
  std::filesystem::create_directories(d);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one target, so the file of the round before must go first: "ifnewer, no local
    // file" follows a row that left one. Removing a missing file is no error.
    std::filesystem::remove(d + "/f");
    if (c.localMtime) {
      std::ofstream(d + "/f") << "local";
      struct timespec t[2] = {{c.localMtime, 0}, {c.localMtime, 0}};
      // The temporary stream is closed at the end of its own statement, so its write is done
      // before the time is set and cannot move it again.
      utimensat(AT_FDCWD, (d + "/f").c_str(), t, 0);
    }
    prepare("f", (d + "/").c_str());
    spec.ifNewer = c.ifNewer;
    spec.replace = static_cast<uint8_t>(c.replace);
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(obj->count, c.listed ? 1u : 0u);
    // An object left out is reported once through the callback, while a listed one gives no report
    // at this stage, not even with REPLACE_PROMPT.
    auto asked = rrec.with(REST_CB_EXISTS);
    if (c.listed) {
      EXPECT_TRUE(asked.empty());
    } else {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].rc, 0);
      // The report says REPLACE_NO for an object dropped by ifNewer too, although the request
      // itself then has REPLACE_YES.
      EXPECT_EQ(asked[0].replaceState, REPLACE_NO);
      EXPECT_EQ(asked[0].name, "f");
    }
    dropRestore();
  }
}

// The callback stops the build at the first of two existing targets. The stop has to come back as
// build's result, and the same session must still carry a transaction afterwards.
TEST_F(RestListTest, AStopWhileTheListIsBuiltDrainsTheServersAnswers) {
  ASSERT_TRUE(start());
  file("f", textBytes(100));
  file("g", textBytes(100));
  backUpTree({"f", "g"});
  prepare("*", (dir + "/").c_str());
  spec.replace = REPLACE_NO;  // both targets exist: the originals' own directory
  // This replaces the destination given to prepare with the directory where f and g still stand,
  // so that both would be reported if the build went on.
  fmSetPathName(spec.dest, root.c_str());
  rrec.answer = [](int msg, int, rCallBackData*) { return msg == REST_CB_EXISTS ? int{RC_ABORT_BY_USER} : int{RC_CONTINUE}; };
  EXPECT_EQ(build(), RC_ABORT_BY_USER);
  EXPECT_EQ(rrec.with(REST_CB_EXISTS).size(), 1u);
  // The session is usable again: the rest of the stream was read.
  EXPECT_EQ(cuBeginTxn(s), 0);
  uint8_t vote = TXN_VOTE_COMMIT, reason = 0;
  EXPECT_EQ(cuEndTxn(s, &vote, &reason), 0);
}

// Four names give a count of 2, the head of the link group and "plain", and a linkCount of 2 for
// the names behind the head. targets() follows the chains and so still finds four paths.
TEST_F(RestListTest, FurtherNamesOfAHardLinkedFileAreChainedBehindTheFirst) {
  ASSERT_TRUE(start());
  file("h1", textBytes(100));
  ASSERT_EQ(link((root + "/h1").c_str(), (root + "/h2").c_str()), 0);
  ASSERT_EQ(link((root + "/h1").c_str(), (root + "/h3").c_str()), 0);
  file("plain", textBytes(50));
  backUpTree({"h1", "h2", "h3", "plain"});
  std::string d = dir + "/dest";
  prepare("*", (d + "/").c_str());
  ASSERT_EQ(build(), 0);
  EXPECT_EQ(obj->count, 2u);
  EXPECT_EQ(obj->linkCount, 2u);
  EXPECT_EQ(relTargets(d), (std::set<std::string>{"/h1", "/h2", "/h3", "/plain"}));
  // The walk starts at nextLink, so heads are not counted and the sum must agree with linkCount.
  int chained = 0;
  for (uint32_t i = 0; i < obj->count; ++i)
    for (RestListEntry* e = obj->list[i]->nextLink; e; e = e->nextLink) ++chained;
  EXPECT_EQ(chained, 2);
}

TEST_F(RestListTest, FilesOnlyAddsNoDirectories) {
  ASSERT_TRUE(start());
  backUpSample();
  std::string d = dir + "/dest";
  // volInfo must make no difference to the result, so both settings expect the same set.
  for (bool volInfo : {false, true}) {
    prepare("a/b/*", (d + "/").c_str());
    spec.subdirs = 1;
    spec.filesOnly = 1;
    spec.volInfo = volInfo;
    ASSERT_EQ(build(), 0);
    // The directories /b and /b/c are missing as entries, yet the files keep them in their target
    // paths.
    EXPECT_EQ(relTargets(d), (std::set<std::string>{"/b/f1", "/b/c/f2"}));
    dropRestore();
  }
}

TEST_F(RestListTest, ANameTooLongForItsBufferIsRefusedNeverCut) {
  ASSERT_TRUE(start());
  file("a/long", textBytes(10));
  file("a/short", textBytes(10));
  // A file system name cannot be 300 bytes long on Linux, so the object is backed up under a short
  // name and renamed in the store. The hex of 300 zero bytes is 600 digits, and each pair becomes
  // one "x".
  backUpTree({"a/long", "a/short"});
  // 300 bytes: more than the 257 of a low-level name.
  zqtest::execute(srv->storeDir(),
                  "UPDATE objects SET ll = CAST(replace(hex(zeroblob(300)), '00', 'x') AS BLOB) "
                  "WHERE CAST(ll AS TEXT) = 'long'");
  std::string d = dir + "/dest";
  prepare("a/*", (d + "/").c_str());
  // The refused object does not fail the build: it is reported through the callback, and the list
  // goes on with the other one.
  ASSERT_EQ(build(), 0);
  EXPECT_EQ(relTargets(d), (std::set<std::string>{"/a/short"}));
  ASSERT_EQ(rrec.with(REST_CB_FAILED).size(), 1u);
  EXPECT_EQ(rrec.with(REST_CB_FAILED)[0].rc, RC_PROTOCOL_ERROR);
}

TEST_F(RestListTest, EveryThousandthAnswerIsCounted) {
  ASSERT_TRUE(start());
  // In batches: every queued object holds a pool of its own.
  for (int batch = 0; batch < 5; ++batch) {
    std::vector<std::string> names;
    // The comparison adds 1 in the last batch alone: batch 0 runs from 0 to 399 and batch 4 from
    // 1600 to 2000, which makes 2001 files.
    for (int i = batch * 400; i < std::min(2001, (batch + 1) * 400 + (batch == 4)); ++i) {
      names.push_back("m/f" + std::to_string(i));
      file(names.back(), {});
    }
    backUpTree(names);
    // backUpTree has ended and deleted its list by now, so the file specs can go. Clearing the
    // vector leaves no freed pointer for later use.
    for (fileSpec_t* f : specs) fmDeleteFileSpec(f);
    specs.clear();
  }
  prepare("m/*", (dir + "/dest/").c_str());
  ASSERT_EQ(build(), 0);
  EXPECT_EQ(obj->count, 2001u);
  auto counted = rrec.with(REST_CB_QUERY_COUNT);
  // 2001 answers hold two full thousands, so the single one left over must not bring a third
  // report.
  EXPECT_EQ(counted.size(), 2u);
}

// The list without a server: entries plus chained names fill the slots.
class RestListGrowth : public EngineTest {};

// Chained names use up capacity although they do not raise count. The first entry and 1022 plain
// ones make 1023, the chained "/second" fills slot 1024, and the next addition doubles the array.
TEST_F(RestListGrowth, TheArrayGrowsWhenEntriesAndChainedNamesReachItsCapacity) {
  RestoreObj_t* obj = new_RestoreObj(nullptr, REST_TYPE_BACKUP, nullptr, nullptr);
  ASSERT_NE(obj, nullptr);
  RestSpec spec{};
  Attrib linked{};
  linked.typeFlags = ATTR_KIND_FILE | ATTR_TYPE_HARDLINKED;
  // Both linked names are added with this one Attrib, so they agree in inode and hard-link flag.
  // The plain entries have neither and stay apart.
  linked.dep.inode = 42;
  ServerAttrib sa{};
  ASSERT_EQ(rpAdd(obj, &spec, 1, "/d", "/first", 0, 9, 0, "/fs", "/d", "/first", &linked, &sa), 0);
  for (int i = 0; i < 1022; ++i) {
    Attrib a{};
    a.typeFlags = ATTR_KIND_FILE;
    std::string n = "/f" + std::to_string(i);
    ASSERT_EQ(rpAdd(obj, &spec, 1, "/d", n.c_str(), 0, 9, 0, "/fs", "/d", n.c_str(), &a, &sa), 0);
  }
  ASSERT_EQ(rpAdd(obj, &spec, 1, "/d", "/second", 0, 9, 0, "/fs", "/d", "/second", &linked, &sa), 0);
  EXPECT_EQ(obj->count, 1023u);
  EXPECT_EQ(obj->linkCount, 1u);
  EXPECT_EQ(obj->capacity, 1024u);
  Attrib a{};
  a.typeFlags = ATTR_KIND_FILE;
  ASSERT_EQ(rpAdd(obj, &spec, 1, "/d", "/last", 0, 9, 0, "/fs", "/d", "/last", &a, &sa), 0);
  EXPECT_EQ(obj->capacity, 2048u);
  // Read after the growth, this also shows that the first entry kept its place and its chain.
  EXPECT_STREQ(obj->list[0]->nextLink->ll, "/second");
  // Paths are interned: one copy for every entry of the directory.
  EXPECT_EQ(obj->list[1]->hl, obj->list[500]->hl);
  // Once running is set the list is closed, and a further addition is refused with a code.
  obj->running = 1;
  EXPECT_EQ(rpAdd(obj, &spec, 1, "/d", "/x", 0, 9, 0, "/fs", "/d", "/x", &a, &sa), RC_UNEXPECTED);
  delete_RestoreObj(obj);
}

}  // namespace
