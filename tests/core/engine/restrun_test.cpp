// Running restore lists against the stand-in: a tree of every kind of
// object comes back equal; batches by the byte and object limits in the
// server's order; one failed object sends the rest of its batch one at a
// time; a lost session is reopened; links are made last and never written
// through; and archive copies are deleted, with the final flush's code
// reaching the caller.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "restfixture.h"
#include "restrun.h"
#include "reststream.h"
#include "sesscheck.h"

using namespace resttest;
using txntest::randomBytes;
using txntest::textBytes;

namespace fs = std::filesystem;

namespace {

class RestRunTest : public RestTest {
 protected:
  // The list of operand built with subdirectories into d, every owner's.
  void listFor(const std::string& operand, const std::string& d, int function = REST_FUNC_RESTORE) {
    prepare(operand, (d + "/").c_str(), function);
    spec.subdirs = 1;
    spec.owner[0] = 0;
    ASSERT_EQ(build(), 0);
  }
  // The count of every retrieve request, in order.
  std::vector<int> requests() {
    std::vector<int> out;
    for (const auto& l : lines("in", "ObjRtrv")) out.push_back(static_cast<int>(l.num("count")));
    return out;
  }
  std::vector<std::string> begun() {
    std::vector<std::string> out;
    for (const auto& l : lines("out", "BeginObjData")) out.push_back(l.get("ll"));
    return out;
  }
};

TEST_F(RestRunTest, ATreeOfEveryKindComesBackEqual) {
  ASSERT_TRUE(start({"--compression", "yes"}));
  everyKindTree();
  std::string t = root + "/t";

  std::string d = dest();
  listFor("t/*", d);
  EXPECT_EQ(rpDoIt(obj, &spec), 0);
  EXPECT_EQ(failures(), 0);
    // diff cannot compare FIFOs and devices and says so even when both are alike.
  EXPECT_EQ(zqtest::shellOutput("diff -r --no-dereference '" + t + "' '" + d + "/t' | grep -v -E 'is a (fifo|character special file) while file .* is a (fifo|character special file)$'"), "");
  EXPECT_EQ(listing(root), listing(d));
  d += "/t";
  // The further names are links to the first, not copies.
  struct stat a, b;
  ASSERT_EQ(stat((d + "/h1").c_str(), &a), 0);
  ASSERT_EQ(stat((d + "/sub/h2").c_str(), &b), 0);
  EXPECT_EQ(a.st_ino, b.st_ino);
  EXPECT_EQ(zqtest::shellOutput("find '" + d + "' -name '.zqv*'"), "");
  // The run started and ended once, and the list is gone.
  EXPECT_EQ(rrec.with(REST_CB_START).size(), 1u);
  ASSERT_EQ(rrec.with(REST_CB_END).size(), 1u);
  EXPECT_EQ(rrec.with(REST_CB_END)[0].rc, 0);
  EXPECT_EQ(obj->count, 0u);
}

TEST_F(RestRunTest, BatchesKeepToTheByteAndObjectLimitsInTheServersOrder) {
  struct Case {
    const char* what;
    uint32_t byteLimit;
    const char* maxObjects;
    std::vector<int> requests;
  } cases[] = {
      {"the limit taken exactly", 3000, "256", {3, 3, 1}},
      {"a byte under it", 2999, "256", {2, 2, 2, 1}},
      {"the object limit", 1u << 30, "3", {3, 3, 1}},
      {"one object a transaction", 1u << 30, "1", {1, 1, 1, 1, 1, 1, 1}},
      {"a first object over the limit goes alone", 500, "256", {1, 1, 1, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The server's order is the reverse of the names' order.
    ASSERT_TRUE(start({"--restore-order", "reverse", "--max-objects", c.maxObjects}));
    for (int i = 0; i < 7; ++i) file("b/f" + std::to_string(i), textBytes(1000));
    backUpTree({"b/f0", "b/f1", "b/f2", "b/f3", "b/f4", "b/f5", "b/f6"});
    options()->maxTxnByteLimit = c.byteLimit;
    std::string d = dir + "/dest" + std::to_string(&c - cases);
    fs::create_directories(d);
    listFor("b/*", d);
    ASSERT_EQ(obj->count, 7u);
    EXPECT_EQ(rpDoIt(obj, &spec), 0);
    EXPECT_EQ(requests(), c.requests);
    EXPECT_EQ(begun(), (std::vector<std::string>{"f6", "f5", "f4", "f3", "f2", "f1", "f0"}));
    for (int i = 0; i < 7; ++i) EXPECT_EQ(readFile(d + "/b/f" + std::to_string(i)), readFile(root + "/b/f0")) << i;
    EXPECT_EQ(failures(), 0);
    dropRestore();
    srv.reset();
    fs::remove_all(root + "/b");
  }
}

TEST_F(RestRunTest, AFailedObjectSendsTheRestOfItsBatchOneAtATime) {
  // The connection's second object streamed ends with reason 4.
  ASSERT_TRUE(start({"--object-end", "2=4"}));
  for (int i = 0; i < 5; ++i) file("b/f" + std::to_string(i), textBytes(700 + i));
  backUpTree({"b/f0", "b/f1", "b/f2", "b/f3", "b/f4"});
  std::string d = dest();
  listFor("b/*", d);
  EXPECT_EQ(rpDoIt(obj, &spec), 0);
  // The first came in the batch; the second and those after it alone.
  EXPECT_EQ(requests(), (std::vector<int>{5, 1, 1, 1, 1}));
  for (int i = 0; i < 5; ++i) {
    std::string n = "b/f" + std::to_string(i);
    EXPECT_EQ(readFile(d + "/b/f" + std::to_string(i)), readFile(root + "/" + n)) << n;
  }
  EXPECT_EQ(rrec.with(REST_CB_RESTORED).size(), 5u);
  EXPECT_EQ(failures(), 0);
}

TEST_F(RestRunTest, AnObjectWithoutItsDataIsReportedNotLost) {
  ASSERT_TRUE(start({"--object-end", "2=5"}));
  for (int i = 0; i < 3; ++i) file("b/f" + std::to_string(i), textBytes(900));
  file("b/empty", {});
  backUpTree({"b/empty", "b/f0", "b/f1", "b/f2"});
  std::string d = dest();
  listFor("b/*", d);
  EXPECT_EQ(rpDoIt(obj, &spec), 0);
  // The empty file is made empty; the second object, which has data, is
  // reported failed and counted; the stream goes on for the rest.
  auto failed = rrec.with(REST_CB_FAILED);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].rc, RC_NO_DATA);
  EXPECT_EQ(failed[0].name, "f0");
  EXPECT_EQ(obj->noDataObjects, 1u);
  EXPECT_FALSE(fs::exists(d + "/b/f0"));
  EXPECT_TRUE(fs::exists(d + "/b/empty"));
  EXPECT_EQ(readFile(d + "/b/f2"), readFile(root + "/b/f2"));
  EXPECT_EQ(requests(), (std::vector<int>{4}));
}

TEST_F(RestRunTest, ALostSessionIsReopenedAndTheBatchGoesOn) {
  options()->commRestartDuration = 1;
  options()->commRestartInterval = 0;
  sessSetReopenSecondMs(10);
  ASSERT_TRUE(start({"--conn", "1", "--drop-on-sent", "Data:3"}));
  for (int i = 0; i < 6; ++i) file("b/f" + std::to_string(i), randomBytes(20000, static_cast<unsigned>(i)));
  backUpTree({"b/f0", "b/f1", "b/f2", "b/f3", "b/f4", "b/f5"});
  std::string d = dest();
  listFor("b/*", d);
  EXPECT_EQ(rpDoIt(obj, &spec), 0);
  EXPECT_EQ(rrec.with(REST_CB_REOPEN_START).size(), 1u);
  EXPECT_EQ(rrec.with(REST_CB_REOPENED).size(), 1u);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(readFile(d + "/b/f" + std::to_string(i)), readFile(root + "/b/f" + std::to_string(i))) << i;
  // What the first connection finished is not asked for again.
  auto req = lines("in", "ObjRtrv");
  ASSERT_EQ(req.size(), 2u);
  EXPECT_EQ(req[0].num("count"), 6);
  EXPECT_LT(req[1].num("count"), 6);
  EXPECT_EQ(req[1].conn, 2);
  EXPECT_EQ(failures(), 0);
}

TEST_F(RestRunTest, WithoutReconnectionALostSessionEndsTheRunWithItsCode) {
  options()->commRestartDuration = 0;
  ASSERT_TRUE(start({"--drop-on-sent", "Data:1"}));
  file("b/f0", textBytes(5000));
  file("b/f1", textBytes(6000));
  backUpTree({"b/f0", "b/f1"});
  std::string d = dest();
  listFor("b/*", d);
  int rc = rpDoIt(obj, &spec);
  EXPECT_LT(rc, 0);
  ASSERT_EQ(rrec.with(REST_CB_END).size(), 1u);
  EXPECT_EQ(rrec.with(REST_CB_END)[0].rc, rc);
  EXPECT_EQ(obj->count, 0u);
  // Nothing half-written is left behind.
  EXPECT_EQ(zqtest::shellOutput("find '" + d + "' -type f"), "");
}

TEST_F(RestRunTest, ALinkSplitsTheBatchesAndIsMadeAfterTheFiles) {
  ASSERT_TRUE(start());
  file("b/f0", textBytes(100));
  fs::create_directories(root + "/b");
  fs::create_symlink("f0", root + "/b/f1");
  file("b/f2", textBytes(200));
  file("b/f3", textBytes(300));
  backUpTree({"b/f0"});
  makeList();
  ASSERT_EQ(backUp("b/f1", nullptr, BA_OBJ_SYMLINK), 0);
  ASSERT_EQ(tlEnd(list), 0);
  tlDeleteTransaction(list);
  list = nullptr;
  backUpTree({"b/f2", "b/f3"});
  std::string d = dest();
  listFor("b/*", d);
  EXPECT_EQ(rpDoIt(obj, &spec), 0);
  // f0, then f2 and f3 together, then the link alone, last.
  EXPECT_EQ(requests(), (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(begun(), (std::vector<std::string>{"f0", "f2", "f3", "f1"}));
  EXPECT_EQ(fs::read_symlink(d + "/b/f1"), "f0");
}

TEST_F(RestRunTest, AServersLinkToEtcWithFilesBelowItChangesNothingOutside) {
  // The stand-in answers, beside b/zqvprobe, a link b/lnk to an etc of the
  // test's own (the real /etc changes under other tests running beside this
  // one) and b/lnk/zqvprobe after it.
  std::string box = dir + "/box";
  std::string etcDir = box + "/etc";
  fs::create_directories(etcDir);
  std::ofstream(etcDir + "/passwd") << "root:x:0:0:root:/root:/bin/sh\n";
  std::ofstream(etcDir + "/group") << "root:x:0:\n";
  ASSERT_TRUE(start({"--hostile", "link-parent", "--link-target", etcDir}));
  file("b/zqvprobe", textBytes(321));
  backUpTree({"b/zqvprobe"});
  std::string d = box + "/dest";
  fs::create_directories(d);
  fs::create_directories(box + "/beside");
  std::ofstream(box + "/beside/keep") << "kept";
  // The listing holds the directory's own mode, owner and times.
  auto etc = [&] {
    return zqtest::shellOutput("ls -la --time-style=+%s '" + etcDir + "' | md5sum; md5sum '" + etcDir + "/passwd'");
  };
  auto sums = [&] {
    return zqtest::shellOutput("cd '" + box + "' && find . -path ./dest -prune -o -print | sort | xargs md5sum 2>/dev/null");
  };
  const std::string etcBefore = etc(), boxBefore = sums();
  listFor("b/*", d);
  ASSERT_EQ(targets().count(d + "/b/lnk/zqvprobe"), 1u);
  rpDoIt(obj, &spec);
  EXPECT_FALSE(fs::exists(etcDir + "/zqvprobe"));
  EXPECT_EQ(etc(), etcBefore);
  EXPECT_EQ(sums(), boxBefore);
  // The file went into a real directory; the link, made last, could not
  // replace it and was reported.
  EXPECT_EQ(readFile(d + "/b/lnk/zqvprobe"), readFile(root + "/b/zqvprobe"));
  EXPECT_FALSE(fs::is_symlink(d + "/b/lnk"));
  EXPECT_EQ(begun().back(), "lnk");
  bool linkFailed = false;
  for (const auto& e : rrec.with(REST_CB_FAILED)) linkFailed |= e.name == "lnk";
  EXPECT_TRUE(linkFailed);
}

TEST_F(RestRunTest, AReplaceAllAnswerToALinkReplacesLaterFilesWithoutAsking) {
  ASSERT_TRUE(start());
  fs::create_directories(root + "/b");
  fs::create_symlink("target-text", root + "/b/a-link");
  makeList();
  ASSERT_EQ(backUp("b/a-link", nullptr, BA_OBJ_SYMLINK), 0);
  ASSERT_EQ(tlEnd(list), 0);
  tlDeleteTransaction(list);
  list = nullptr;
  file("b/z1", textBytes(100));
  file("b/z2", textBytes(200));
  backUpTree({"b/z1", "b/z2"});
  std::string d = dest();
  fs::create_directories(d + "/b");
  for (const char* n : {"a-link", "z1", "z2"}) std::ofstream(d + "/b/" + n) << "old";
  prepare("b/a-link", (d + "/").c_str());
  spec.subdirs = 1;
  spec.replace = REPLACE_PROMPT;
  ASSERT_EQ(build(), 0);
  rrec.answer = [](int msg, int, rCallBackData*) { return msg == REST_CB_EXISTS ? int{RC_REPLACE_ALL} : int{RC_CONTINUE}; };
  EXPECT_EQ(rpDoIt(obj, &spec), 0);
  EXPECT_EQ(fs::read_symlink(d + "/b/a-link"), "target-text");
  EXPECT_EQ(spec.replace, REPLACE_YES);
  ASSERT_EQ(rrec.with(REST_CB_EXISTS).size(), 1u);
  // The same request for the files: replaced, nobody asked.
  ASSERT_EQ(fmSetFileName(spec.source, "/z*"), 0);
  spec.wildcards = 1;
  ASSERT_EQ(build(), 0);
  EXPECT_EQ(rpDoIt(obj, &spec), 0);
  EXPECT_EQ(rrec.with(REST_CB_EXISTS).size(), 1u);
  EXPECT_EQ(readFile(d + "/b/z1"), readFile(root + "/b/z1"));
  EXPECT_EQ(readFile(d + "/b/z2"), readFile(root + "/b/z2"));
}

TEST_F(RestRunTest, AVolumeMountIsWaitedForOrSkippedAsTheProgramSays) {
  struct Case {
    const char* what;
    int reply;  // to callback 8
    std::vector<long> mediaWait;  // of each request
    bool restored;
  } cases[] = {
      {"wait: asked again, letting the server wait", MEDIA_MODE_ASK, {1, 2}, true},
      {"skip it", MEDIA_MODE_SKIP_ASK, {1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The first object streamed ends: a volume must be mounted.
    ASSERT_TRUE(start({"--object-end", "1=9"}));
    file("b/f", textBytes(500));
    backUpTree({"b/f"});
    std::string d = dir + "/dest" + std::to_string(&c - cases);
    fs::create_directories(d);
    listFor("b/f", d);
    obj->mediaMode = MEDIA_MODE_ASK;
    rrec.answer = [&](int msg, int, rCallBackData*) { return msg == REST_CB_MOUNT ? c.reply : int{RC_CONTINUE}; };
    EXPECT_EQ(rpDoIt(obj, &spec), 0);
    std::vector<long> waits;
    for (const auto& l : lines("in", "ObjRtrv")) waits.push_back(l.num("media-wait"));
    EXPECT_EQ(waits, c.mediaWait);
    EXPECT_EQ(fs::exists(d + "/b/f") || fs::exists(d + "/f"), c.restored);
    EXPECT_EQ(rrec.with(REST_CB_MOUNT).size(), 1u);
    EXPECT_EQ(rrec.with(REST_CB_MOUNT_WAIT).size(), c.restored ? 1u : 0u);
    if (!c.restored) {
      ASSERT_EQ(failures(), 1);
      EXPECT_EQ(rrec.with(REST_CB_FAILED)[0].rc, RC_OBJ_SKIPPED);
    }
    dropRestore();
    srv.reset();
  }
}

class ArchDelTest : public RestRunTest {
 protected:
  // Archives each name (relative to the file space) as one copy.
  void archive(const std::vector<std::string>& names) {
    makeList(TL_TXN_ARCHIVE);
    for (const auto& n : names) {
      fileSpec_t* f = TxnTest::spec(n);
      Attrib a = bound(f, nullptr, true);
      ASSERT_EQ(tlArchFile(list, BA_OBJ_ARCH_FILE, f, &a, "year end"), 0) << n;
    }
    ASSERT_EQ(tlEnd(list), 0);
    tlDeleteTransaction(list);
    list = nullptr;
  }
  std::vector<std::string> archived() {
    std::vector<std::string> out;
    for (auto& row : store("SELECT CAST(ll AS TEXT) FROM objects WHERE kind='archive' ORDER BY id")) out.push_back(row[0]);
    return out;
  }
  void deleteList(const std::string& operand) {
    prepare(operand, nullptr, REST_FUNC_ARCH_DELETE);
    spec.owner[0] = 0;
    ASSERT_EQ(build(), 0);
  }
};

TEST_F(ArchDelTest, EveryCopyOnTheListGoesChainedNamesTooButNotThosePassedOver) {
  ASSERT_TRUE(start());
  file("x/a", textBytes(100));
  file("x/b", textBytes(200));
  file("x/h1", textBytes(300));
  ASSERT_EQ(link((root + "/x/h1").c_str(), (root + "/x/h2").c_str()), 0);
  archive({"x/a", "x/b", "x/h1", "x/h2"});
  archive({"x/a"});  // a second copy of the same file
  ASSERT_EQ(archived().size(), 5u);
  deleteList("x/*");
  // Both names of the linked file share one slot; the picker left b out.
  ASSERT_EQ(obj->count + obj->linkCount, 5u);
  for (uint32_t i = 0; i < obj->count; ++i)
    if (std::string(obj->list[i]->ll) == "/b") obj->list[i]->done = 1;
  EXPECT_EQ(rpDoArDel(obj, &spec, txntest::Recorder::callback, &rec), 0);
  EXPECT_EQ(archived(), (std::vector<std::string>{"b"}));
  EXPECT_EQ(lines("in", "ArchDel").size(), 4u);
  EXPECT_EQ(obj->count, 0u);
  // An empty list makes no transaction list and sends nothing.
  size_t before = srv->log().size();
  EXPECT_EQ(rpDoArDel(obj, &spec, txntest::Recorder::callback, &rec), 0);
  EXPECT_EQ(srv->log().size(), before);
}

TEST_F(ArchDelTest, AFailedFinalFlushReachesTheCaller) {
  // The second EndTxn the client sends ends the deletes; the connection
  // goes with it and is not reopened.
  ASSERT_TRUE(start({"--drop-on", "EndTxn:2"}));
  file("x/a", textBytes(100));
  file("x/b", textBytes(200));
  archive({"x/a", "x/b"});
  deleteList("x/*");
  int rc = rpDoArDel(obj, &spec, txntest::Recorder::callback, &rec);
  EXPECT_NE(rc, 0);
  EXPECT_LT(rc, 0);
  EXPECT_EQ(archived().size(), 2u);
  EXPECT_EQ(obj->count, 0u);
  EXPECT_EQ(obj->running, 0);
}

TEST_F(RestRunTest, AnEmptyListOrAStopAtTheStartRestoresNothing) {
  ASSERT_TRUE(start());
  file("b/f", textBytes(100));
  backUpTree({"b/f"});
  std::string d = dest();
  prepare("b/nothing-here", (d + "/").c_str());
  EXPECT_EQ(build(), 0);
  EXPECT_EQ(obj->count, 0u);
  EXPECT_EQ(rpDoIt(obj, &spec), 0);
  EXPECT_TRUE(rrec.events.empty());
  dropRestore();
  listFor("b/*", d);
  ASSERT_EQ(obj->count, 1u);
  rrec.answer = [](int msg, int, rCallBackData*) { return msg == REST_CB_START ? int{RC_ABORT_BY_USER} : int{RC_CONTINUE}; };
  EXPECT_EQ(rpDoIt(obj, &spec), RC_ABORT_BY_USER);
  EXPECT_EQ(obj->count, 0u);
  EXPECT_TRUE(rrec.with(REST_CB_END).empty());
  EXPECT_TRUE(lines("in", "ObjRtrv").empty());
}

// What happens to a directory between two of its objects: removed, it is
// made again for the next; put aside with a link to elsewhere in its place,
// nothing reaches the link's target.
class RestDirChangeTest : public RestRunTest {
 protected:
  void changeAfterTheFirst(bool link) {
    ASSERT_TRUE(start());
    for (const char* f : {"c/f1", "c/f2", "c/f3"}) file(f, textBytes(200));
    backUpTree({"c/f1", "c/f2", "c/f3"});
    const std::string box = dir + "/box", d = box + "/dest";
    fs::create_directories(d);
    fs::create_directories(box + "/outside");
    bool changed = false;
    rrec.answer = [&](int msg, int, rCallBackData*) {
      if (msg == REST_CB_RESTORED && !changed) {
        changed = true;
        if (link) {
          fs::rename(d + "/c", box + "/aside");
          fs::create_symlink(box + "/outside", d + "/c");
        } else {
          fs::remove_all(d + "/c");
        }
      }
      return int{RC_CONTINUE};
    };
    listFor("c/*", d);
    rpDoIt(obj, &spec);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(fs::is_empty(box + "/outside"));
    EXPECT_EQ(zqtest::shellOutput("find '" + box + "' -name '.zqv*'"), "");
    if (!link) {
      // The first went with its directory; the others are there again.
      EXPECT_EQ(failures(), 0);
      EXPECT_EQ(std::distance(fs::directory_iterator(d + "/c"), fs::directory_iterator()), 2);
    }
  }
};

TEST_F(RestDirChangeTest, RemovedBetweenItsObjectsItIsMadeAgain) { changeAfterTheFirst(false); }
TEST_F(RestDirChangeTest, ALinkInItsPlaceCarriesNothingOutside) { changeAfterTheFirst(true); }

// Entries made here, for the orders and the choice of versions.
struct Entries {
  std::vector<RestListEntry> store;
  std::vector<RestListEntry*> list;
  explicit Entries(size_t n) : store(n) {}
  RestListEntry& at(size_t i, const char* hl, const char* ll, int kind, int year, uint32_t order = 0) {
    RestListEntry& e = store[i];
    e.fsID = 1;
    e.hl = const_cast<char*>(hl);
    e.ll = const_cast<char*>(ll);
    e.destFs = e.destHl = e.destLl = const_cast<char*>("");
    e.attrib.typeFlags = static_cast<uint16_t>(kind);
    e.attrib.serverDate.year[0] = static_cast<uint8_t>(year >> 8);
    e.attrib.serverDate.year[1] = static_cast<uint8_t>(year);
    e.restOrder[4] = order;
    return e;
  }
  void done() {
    for (auto& e : store) list.push_back(&e);
  }
  std::string kept() const {
    std::string out;
    for (auto* e : list)
      if (!e->done) out += std::string(e->ll + 1) + ":" + std::to_string(e->attrib.serverDate.year[1]) + " ";
    return out;
  }
};

TEST(RestOrder, VersionsAndCopiesKeptAndTheServersOrder) {
  struct Case {
    const char* what;
    int mode;
    const char* kept;
  } cases[] = {
      {"latest: the newest version of each name", 0, "dir:30 file:20 "},
      {"archive: every copy of a file, one of a directory", 1, "dir:30 file:20 file:10 file:5 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Entries e(6);
    e.at(0, "/a", "/file", ATTR_KIND_FILE, 10);
    e.at(1, "/a", "/dir", ATTR_KIND_DIR, 20);
    e.at(2, "/a", "/file", ATTR_KIND_FILE, 20);
    e.at(3, "/a", "/dir", ATTR_KIND_DIR, 30);
    e.at(4, "/a", "/file", ATTR_KIND_FILE, 5);
    e.at(5, "/a", "/dir", ATTR_KIND_DIR, 1);
    e.done();
    std::sort(e.list.begin(), e.list.end(), [](auto* a, auto* b) { return SortCmpUnique(a, b) < 0; });
    MakeUnique(e.list.data(), static_cast<uint32_t>(e.list.size()), c.mode);
    EXPECT_EQ(e.kept(), c.kept);
  }
  // Names equal for the collation but not byte for byte stay apart, so
  // that equal ones are neighbours.
  Entries t(3);
  t.at(0, "/a", "/x", ATTR_KIND_FILE, 1);
  t.at(1, "/a", "/X", ATTR_KIND_FILE, 2);
  t.at(2, "/a", "/x", ATTR_KIND_FILE, 3);
  EXPECT_LT(SortCmpUnique(&t.store[1], &t.store[0]), 0);
  EXPECT_LT(SortCmpUnique(&t.store[2], &t.store[0]), 0);
  // The five words compare unsigned, the first first.
  t.store[0].restOrder[0] = 0x80000000u;
  t.store[1].restOrder[0] = 1;
  t.store[1].restOrder[4] = 0xFFFFFFFFu;
  EXPECT_GT(SortCmp(&t.store[0], &t.store[1]), 0);
  EXPECT_EQ(SortCmp(&t.store[2], &t.store[2]), 0);
}

// The sort of a pick list gives SortCmpUnique's order, under a byte
// collation (where it sorts by the names' first bytes) and another: names
// that share long beginnings or are short, bytes above 0x7F, one path in
// two copies, file spaces and dates.
TEST(RestOrder, PickListSortFollowsSortCmpUnique) {
  static const char* const paths[] = {"/a", "/b", "/a/deeper/and/longer/than/sixteen", "/\xc3\xa9t\xc3\xa9"};
  static std::string copies[2] = {"/b", "/a"};  // same texts as paths 1 and 0, other pointers
  std::vector<std::string> names;
  std::mt19937 rng(7);
  const std::string letters = "aAz0-.\x7f\x80\xff";
  for (int i = 0; i < 600; ++i) {
    std::string n = "/";
    if (i % 3 == 0) n += "file-0000";  // alike up to the second eight bytes
    if (i % 3 == 1) n += "file-000000000000";  // the first sixteen bytes alike
    for (size_t k = rng() % 6; k > 0; --k) n += letters[rng() % letters.size()];
    names.push_back(n);
  }
  for (const char* locale : {"C", "C.utf8"}) {
    std::string before = std::setlocale(LC_COLLATE, nullptr);
    if (!std::setlocale(LC_COLLATE, locale)) continue;
    SCOPED_TRACE(locale);
    Entries e(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      size_t p = rng() % 6;
      const char* hl = p < 4 ? paths[p] : copies[p - 4].c_str();
      RestListEntry& x = e.at(i, hl, names[i].c_str(), ATTR_KIND_FILE, static_cast<int>(rng() % 4));
      x.fsID = 1 + rng() % 2;
      x.attrib.serverDate.day = static_cast<uint8_t>(rng() % 3);
    }
    e.done();
    RestoreObj_t obj{};
    obj.list = e.list.data();
    obj.count = static_cast<uint32_t>(e.list.size());
    rpSortUnique(&obj);
    std::set<RestListEntry*> seen(e.list.begin(), e.list.end());
    EXPECT_EQ(seen.size(), names.size());
    for (size_t i = 1; i < e.list.size(); ++i)
      ASSERT_LE(SortCmpUnique(e.list[i - 1], e.list[i]), 0)
          << i << ": " << e.list[i - 1]->hl << e.list[i - 1]->ll << " before " << e.list[i]->hl << e.list[i]->ll;
    std::setlocale(LC_COLLATE, before.c_str());
  }
}

}  // namespace
