// The no-query restore against the stand-in: a tree of every kind comes
// back equal in the server's order; the options block the server keeps;
// the server's class and what is too large to hold; REPLACE no leaves
// existing files and links alone; a lost session is
// restarted at the object begun; a restore the server no longer has is
// started anew when the program says so; a link planted in the target
// carries nothing outside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "nqrestore.h"
#include "restfixture.h"
#include "sesscheck.h"

using namespace resttest;
using txntest::randomBytes;
using txntest::textBytes;

namespace fs = std::filesystem;

namespace {

class NqrTest : public RestTest {
 protected:
  // A no-query restore of operand with subdirectories, into d when given;
  // restartable goes on with the one the server remembers.
  int run(const std::string& operand, const std::string& d = "", int replace = REPLACE_YES, bool restartable = false) {
    prepare(operand, d.empty() ? nullptr : (d + "/").c_str());
    if (HasFatalFailure()) return -999;
    spec.subdirs = 1;
    spec.owner[0] = 0;
    spec.restartable = restartable ? 1 : 0;
    spec.replace = static_cast<uint8_t>(replace);
    rcSetOverWrite(&spec);
    EXPECT_EQ(rmInitFinalSpec(obj, &spec), 0);
    return nqrNoQryRestore(obj, &spec);
  }
  std::vector<std::string> restored() const {
    std::vector<std::string> out;
    for (const auto& e : rrec.with(REST_CB_RESTORED)) out.push_back(e.name);
    return out;
  }
};

TEST_F(NqrTest, ATreeOfEveryKindComesBackEqual) {
  ASSERT_TRUE(start({"--compression", "yes"}));
  everyKindTree();
  std::string t = root + "/t";

  std::string d = dest();
  EXPECT_EQ(run("t/*", d), 0);
  EXPECT_EQ(failures(), 0);
  EXPECT_EQ(zqtest::shellOutput("diff -r --no-dereference '" + t + "' '" + d + "/t' | grep -v -E 'is a (fifo|character special file) while file .* is a (fifo|character special file)$'"), "");
  EXPECT_EQ(listing(t), listing(d + "/t"));
  struct stat a, b;
  ASSERT_EQ(stat((d + "/t/h1").c_str(), &a), 0);
  ASSERT_EQ(stat((d + "/t/sub/h2").c_str(), &b), 0);
  EXPECT_EQ(a.st_ino, b.st_ino);
  EXPECT_EQ(zqtest::shellOutput("find '" + d + "' -name '.zqv*'"), "");
  auto req = lines("in", "NoQueryRestore");
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].get("restart"), "0");
  EXPECT_EQ(req[0].get("hl"), "/t/\x18");  // everything below t, as a pattern
  ASSERT_EQ(rrec.with(REST_CB_NQR_ACCEPTED).size(), 1u);
  ASSERT_EQ(rrec.with(REST_CB_END).size(), 1u);
  EXPECT_EQ(rrec.with(REST_CB_END)[0].rc, 0);
}

// The insert's class number names the class the object is restored with;
// an object the local file system cannot hold is left out (callback 14)
// and the rest of the stream goes on. The request carries the option's
// confirm size.
TEST_F(NqrTest, TheServersClassIsBoundAndAnObjectTooLargeIsLeftOut) {
  ASSERT_TRUE(start());
  file("z/a", textBytes(300));
  file("z/b", textBytes(400));
  makeList();
  ASSERT_EQ(backUp("z", nullptr, BA_OBJ_DIR), 0);
  ASSERT_EQ(backUp("z/a", "OTHER"), 0);
  ASSERT_EQ(backUp("z/b"), 0);
  ASSERT_EQ(tlEnd(list), 0);
  // A version whose attributes say 2^40 bytes, past what the file layer
  // takes, stored without data.
  Attrib big = bound(TxnTest::spec("z/a"), "OTHER");
  big.layout = 2;
  big.size = pkSet64(0x100, 0);
  unsigned char rec[ATTR_WIRE_SIZE];
  AttribToNet(rec, &big);
  AttribDepToNetDep(rec + ATTR_WIRE_GENERIC, &big.dep);
  ASSERT_EQ(cuBeginTxn(s), 0);
  ASSERT_EQ(cuBackIns(s, TxnTest::spec("z/huge"), 1, big.classNumber, big.cgNumber, "", rec, ATTR_WIRE_SIZE, 0, 0,
                      MEDIA_WAIT_NO),
            0);
  ASSERT_EQ(cuEndTxnCommit(s), 0);
  options()->comfirmFileSize = 3 << 20;
  std::map<std::string, std::string> classes;
  rrec.answer = [&](int msg, int, rCallBackData* d) {
    if (msg == REST_CB_BEFORE_WRITE && d->attrib && d->attrib->boundClass && d->destLl)
      classes[d->destLl + 1] = static_cast<pmMgmtClass*>(d->attrib->boundClass)->name;
    return RC_CONTINUE;
  };
  std::string d = dest();
  EXPECT_EQ(run("z/*", d), 0);
  EXPECT_EQ(readFile(d + "/z/a"), readFile(root + "/z/a"));
  EXPECT_EQ(readFile(d + "/z/b"), readFile(root + "/z/b"));
  EXPECT_FALSE(fs::exists(d + "/z/huge"));
  auto large = rrec.with(REST_CB_TOO_LARGE);
  ASSERT_EQ(large.size(), 1u);
  EXPECT_EQ(large[0].name, "huge");
  EXPECT_EQ(failures(), 0);
  EXPECT_EQ(classes["a"], "OTHER");
  EXPECT_EQ(classes["b"], "DEFAULT");  // the record of the default class
  auto req = lines("in", "NoQueryRestore");
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].get("confirm-size"), std::to_string(3 << 20));
}

TEST_F(NqrTest, ToTheOriginalPlaceReplacesChangedFiles) {
  ASSERT_TRUE(start());
  file("o/a", textBytes(1000));
  file("o/sub/b", randomBytes(3000, 2));
  backUpAll("o");
  std::string before = readFile(root + "/o/a");
  file("o/a", textBytes(10));
  fs::remove(root + "/o/sub/b");
  EXPECT_EQ(run("o/*"), 0);
  EXPECT_EQ(readFile(root + "/o/a"), before);
  EXPECT_EQ(readFile(root + "/o/sub/b").size(), 3000u);
}

TEST_F(NqrTest, TheOptionsBlockIsWhatTheRestartListReadsBack) {
  ASSERT_TRUE(start());
  struct Case {
    const char* dest;
    std::string destName;
  } cases[] = {
      {nullptr, ""},
      {"/tmp/x/", "/tmp/x/"},
      {"/tmp/x/one", "/tmp/x/one"},
  };
  for (const auto& c : cases) {
    dropRestore();
    prepare("b/*", c.dest);
    spec.preservePath = PRESERVE_NOBASE;
    spec.replace = REPLACE_NO;
    spec.subdirs = 1;
    spec.ifNewer = 1;
    unsigned char block[NQR_OPTIONS_MAX];
    uint32_t len = 0;
    ASSERT_EQ(buildOptionsInfo(obj, &spec, block, &len), 0);
    std::string src = fmGetFullName(spec.source);
    ASSERT_EQ(len, 8 + src.size() + 1 + (c.dest ? c.destName.size() + 1 : 0)) << c.destName;
    EXPECT_EQ(block[len - 1], 1);
    if (!c.dest) {
      EXPECT_EQ(GetTwo(block + 5 + src.size() + 1), 0);
    }
    RestartEntry_t e{};
    cuRestQryResp_t r{};
    ASSERT_EQ(createRestartEntry(&e, &r, block, len, "N", "O"), 0);
    EXPECT_EQ(e.preservePath, PRESERVE_NOBASE);
    EXPECT_EQ(e.replace, REPLACE_NO);
    EXPECT_EQ(e.subdirs, 1);
    EXPECT_EQ(e.ifNewer, 1);
    EXPECT_EQ(std::string(e.sourceName), src);
    EXPECT_EQ(std::string(e.destName), c.destName);
  }
}

TEST_F(NqrTest, ReplaceNoLeavesExistingFilesAndLinksAndSaysSo) {
  ASSERT_TRUE(start());
  file("r/f", textBytes(500));
  fs::create_symlink("f", root + "/r/l");
  file("r/new", textBytes(50));
  backUpAll("r");
  std::string d = dest();
  fs::create_directories(d + "/r");
  std::ofstream(d + "/r/f") << "mine";
  fs::create_symlink("/elsewhere", d + "/r/l");
  EXPECT_EQ(run("r/*", d, REPLACE_NO), 0);
  EXPECT_EQ(readFile(d + "/r/f"), "mine");
  EXPECT_EQ(fs::read_symlink(d + "/r/l"), "/elsewhere");
  EXPECT_EQ(readFile(d + "/r/new"), readFile(root + "/r/new"));
  std::set<std::string> asked;
  for (const auto& e : rrec.with(REST_CB_EXISTS)) {
    EXPECT_EQ(e.replaceState, REPLACE_NO);
    asked.insert(e.name);
  }
  EXPECT_EQ(asked, (std::set<std::string>{"f", "l"}));
  EXPECT_EQ(failures(), 0);
}

TEST_F(NqrTest, APromptedLinkIsReplacedOnlyWhenTheProgramSays) {
  for (int reply : {int{RC_SKIP}, int{RC_REPLACE}}) {
    ASSERT_TRUE(start());
    fs::create_directories(root + "/p");
    fs::create_symlink("target", root + "/p/l");
    backUpAll("p");
    std::string d = dir + "/dest" + std::to_string(reply);
    fs::create_directories(d + "/p");
    fs::create_symlink("/old", d + "/p/l");
    rrec.answer = [&](int msg, int, rCallBackData*) { return msg == REST_CB_EXISTS ? reply : RC_CONTINUE; };
    EXPECT_EQ(run("p/*", d, REPLACE_PROMPT), 0);
    EXPECT_EQ(fs::read_symlink(d + "/p/l"), reply == RC_REPLACE ? "target" : "/old") << reply;
    dropRestore();
    srv.reset();
    fs::remove_all(root + "/p");
  }
}

TEST_F(NqrTest, ALostSessionRestartsAtTheObjectBegun) {
  options()->commRestartDuration = 1;
  options()->commRestartInterval = 0;
  sessSetReopenSecondMs(10);
  ASSERT_TRUE(start({"--max-objects", "2", "--conn", "1", "--drop-on-sent", "Data:4"}));
  for (int i = 0; i < 6; ++i) file("b/f" + std::to_string(i), randomBytes(20000, static_cast<unsigned>(i)));
  backUpAll("b");
  std::string d = dest();
  EXPECT_EQ(run("b/*", d), 0);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(readFile(d + "/b/f" + std::to_string(i)), readFile(root + "/b/f" + std::to_string(i))) << i;
  auto req = lines("in", "NoQueryRestore");
  ASSERT_EQ(req.size(), 2u);
  EXPECT_EQ(req[0].get("restart"), "0");
  EXPECT_EQ(req[1].get("restart"), "1");
  EXPECT_EQ(req[1].conn, 2);
  // The server resumed at the last object committed, not at the start.
  EXPECT_EQ(req[1].get("resume"), "1");
  int resent = 0;
  for (const auto& l : lines("out", "BackInsNorm")) resent += l.conn == 2;
  EXPECT_EQ(resent, 5);
  // Each object is reported restored once; none finished before the drop
  // was written again.
  auto names = restored();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"f0", "f1", "f2", "f3", "f4", "f5"}));
  std::map<std::string, int> writes;
  for (const auto& e : rrec.with(REST_CB_BEFORE_WRITE)) writes[e.name]++;
  int again = 0;
  for (const auto& [name, n] : writes) again += n > 1;
  EXPECT_LE(again, 1);
  EXPECT_EQ(rrec.with(REST_CB_REOPENED).size(), 1u);
  EXPECT_EQ(zqtest::shellOutput("find '" + d + "' -name '.zqv*'"), "");
}

// A server that resumes a restarted restore past the object the client
// names: the client passes over everything waiting for it, and must not
// call that a success. The program decides: start anew, or stop there.
TEST_F(NqrTest, ARestartPointThatNeverComesIsNoSuccess) {
  for (int reply : {int{RC_RETRY}, int{RC_CONTINUE}}) {
    SCOPED_TRACE(reply);
    options()->commRestartDuration = 1;
    options()->commRestartInterval = 0;
    sessSetReopenSecondMs(10);
    // f0 and f1 committed; the drop comes in f3, and the second connection
    // resumes at f4, past the f3 the client waits for.
    ASSERT_TRUE(start({"--max-objects", "2", "--conn", "1", "--drop-on-sent", "Data:4", "--conn", "2",
                       "--resume-ahead", "3"}));
    fs::remove_all(root + "/b");
    for (int i = 0; i < 6; ++i) file("b/f" + std::to_string(i), randomBytes(20000, static_cast<unsigned>(i)));
    backUpAll("b");
    std::string d = dir + "/d" + std::to_string(reply);
    rrec.answer = [&](int msg, int, rCallBackData*) { return msg == REST_CB_NQR_CANNOT_CONTINUE ? reply : RC_CONTINUE; };
    int rc = run("b/*", d);
    auto req = lines("in", "NoQueryRestore");
    ASSERT_GE(req.size(), 2u);
    EXPECT_EQ(req[1].get("resume"), "4");
    EXPECT_EQ(rrec.with(REST_CB_NQR_CANNOT_CONTINUE).size(), 1u);
    if (reply == RC_RETRY) {
      EXPECT_EQ(rc, 0);
      ASSERT_EQ(req.size(), 3u);
      EXPECT_EQ(req[2].get("restart"), "0");
      for (int i = 0; i < 6; ++i)
        EXPECT_EQ(readFile(d + "/b/f" + std::to_string(i)), readFile(root + "/b/f" + std::to_string(i))) << i;
    } else {
      EXPECT_EQ(rc, RC_NQR_CANNOT_RESTART);
      EXPECT_FALSE(fs::exists(d + "/b/f5"));
    }
    EXPECT_EQ(zqtest::shellOutput("find '" + d + "' -name '.zqv*'"), "");
    dropRestore();
    srv.reset();
  }
}

// A restore cut off after the group that held a hard-linked file's first
// name is continued by a new run, in which the further name comes without
// data: it is linked to the first name when that is the file the earlier
// run made, and otherwise reported failed with nothing made or changed.
TEST_F(NqrTest, AFurtherNameAfterARestartLinksOnlyToTheFirstNameAnEarlierRunMade) {
  enum class First { Intact, Changed, ALink, Missing };
  for (First first : {First::Intact, First::Changed, First::ALink, First::Missing}) {
    SCOPED_TRACE(static_cast<int>(first));
    // One object a group; the connection goes as the further name is sent,
    // and the run ends there.
    ASSERT_TRUE(start({"--max-objects", "1", "--close-form", "rst", "--conn", "1", "--drop-on-sent", "BackInsNorm:3"}));
    options()->commRestartDuration = 0;
    file("k/a", textBytes(900));
    file("k/m", textBytes(10));
    ASSERT_EQ(link((root + "/k/a").c_str(), (root + "/k/zz").c_str()), 0);
    // An access time ahead keeps the backup's reads from changing it, so
    // that both names are stored with the same record.
    timespec ahead[2] = {{time(nullptr) + 86400, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root + "/k/a").c_str(), ahead, 0), 0);
    backUpAll("k");
    std::string d = dest();
    EXPECT_NE(run("k/*", d), 0);
    ASSERT_TRUE(fs::is_regular_file(d + "/k/a"));
    ASSERT_FALSE(fs::exists(d + "/k/zz"));
    const std::string outside = dir + "/outside";
    std::ofstream(outside) << readFile(d + "/k/a");
    switch (first) {
      case First::Intact: break;
      case First::Changed: std::ofstream(d + "/k/a", std::ios::app) << "more"; break;
      case First::ALink:
        fs::remove(d + "/k/a");
        fs::create_symlink(outside, d + "/k/a");
        break;
      case First::Missing: fs::remove(d + "/k/a"); break;
    }
    const std::string before = listing(d);

    dropRestore();
    s = makeInit(srv->port());
    ASSERT_NE(s, nullptr);
    s->sessSetPassword(s, "secret99");
    ASSERT_EQ(OpenSess(s), 0);
    EXPECT_EQ(run("k/*", d, REPLACE_YES, true), 0);
    auto req = lines("in", "NoQueryRestore");
    ASSERT_EQ(req.size(), 2u);
    EXPECT_EQ(req[1].get("resume"), "1");  // m again, then zz
    std::string sent;
    for (const auto& l : lines("out", "BackInsNorm"))
      if (l.conn == 2) sent += l.get("ll") + l.get("link") + " ";
    ASSERT_EQ(sent, "m zz1 ");
    struct stat a {}, zz {}, out {};
    ASSERT_EQ(stat(outside.c_str(), &out), 0);
    EXPECT_EQ(out.st_nlink, 1u);
    if (first == First::Intact) {
      ASSERT_EQ(lstat((d + "/k/zz").c_str(), &zz), 0);
      ASSERT_EQ(lstat((d + "/k/a").c_str(), &a), 0);
      EXPECT_EQ(a.st_ino, zz.st_ino);
      EXPECT_EQ(zz.st_nlink, 2u);
      EXPECT_EQ(failures(), 0);
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(d + "/k/zz")));
      EXPECT_EQ(listing(d), before);
      auto failed = rrec.with(REST_CB_FAILED);
      ASSERT_EQ(failed.size(), 1u);
      EXPECT_EQ(failed[0].name, "zz");
      EXPECT_EQ(failed[0].rc, RC_NO_DATA);
    }
    EXPECT_EQ(zqtest::shellOutput("find '" + d + "' -name '.zqv*'"), "");
    dropRestore();
    srv.reset();
    fs::remove_all(root + "/k");
    fs::remove_all(d);
    fs::remove(outside);
  }
}

TEST_F(NqrTest, ARestoreTheServerNoLongerHasStartsAnewOnlyWhenAsked) {
  for (int reply : {int{RC_RETRY}, int{RC_CONTINUE}}) {
    ASSERT_TRUE(start());
    file("c/f", textBytes(700));
    backUpAll("c");
    std::string d = dir + "/d" + std::to_string(reply);
    rrec.answer = [&](int msg, int, rCallBackData*) { return msg == REST_CB_NQR_CANNOT_CONTINUE ? reply : RC_CONTINUE; };
    prepare("c/*", (d + "/").c_str());
    spec.subdirs = 1;
    spec.owner[0] = 0;
    spec.restartable = 1;
    rcSetOverWrite(&spec);
    ASSERT_EQ(rmInitFinalSpec(obj, &spec), 0);
    int rc = nqrNoQryRestore(obj, &spec);
    ASSERT_EQ(rrec.with(REST_CB_NQR_CANNOT_CONTINUE).size(), 1u);
    if (reply == RC_RETRY) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(readFile(d + "/c/f"), readFile(root + "/c/f"));
      auto req = lines("in", "NoQueryRestore");
      ASSERT_EQ(req.size(), 2u);
      EXPECT_EQ(req[1].get("restart"), "0");
    } else {
      EXPECT_EQ(rc, RC_NQR_CANNOT_RESTART);
      EXPECT_FALSE(fs::exists(d + "/c/f"));
    }
    dropRestore();
    srv.reset();
    fs::remove_all(root + "/c");
  }
}

TEST_F(NqrTest, NothingFoundAndDirectoriesOnlyEndWithoutTheEndCallback) {
  ASSERT_TRUE(start());
  file("e/sub/f", textBytes(10));
  backUpAll("e");
  EXPECT_EQ(run("none/*", dest()), 2);
  EXPECT_TRUE(rrec.with(REST_CB_END).empty());
  dropRestore();
  prepare("e/*", (dest() + "/").c_str());
  spec.subdirs = 1;
  spec.owner[0] = 0;
  obj->objTypeSel = REST_OBJSEL_DIRS;
  ASSERT_EQ(rmInitFinalSpec(obj, &spec), 0);
  obj->objTypeSel = REST_OBJSEL_DIRS;
  EXPECT_EQ(nqrNoQryRestore(obj, &spec), 0);
  EXPECT_TRUE(rrec.with(REST_CB_END).empty());
}

TEST_F(NqrTest, ALinkPlantedInTheTargetCarriesNothingOutside) {
  ASSERT_TRUE(start());
  file("h/sub/probe", textBytes(321));
  backUpAll("h");
  std::string box = dir + "/box";
  std::string d = box + "/dest";
  fs::create_directories(d + "/h");
  fs::create_directories(box + "/outside");
  fs::create_symlink(box + "/outside", d + "/h/sub");
  auto sums = [&] {
    return zqtest::shellOutput("cd '" + box + "' && find . -path ./dest -prune -o -print | sort | xargs md5sum 2>/dev/null");
  };
  const std::string before = sums();
  run("h/*", d);
  EXPECT_EQ(sums(), before);
  EXPECT_FALSE(fs::exists(box + "/outside/probe"));
  bool reported = false;
  for (const auto& e : rrec.with(REST_CB_FAILED)) reported |= e.name == "probe" || e.name == "sub";
  EXPECT_TRUE(reported);
}

}  // namespace

namespace {

// The connection dropped at points of the stream: the restore is reopened
// and finishes, every file whole, nothing half-written left, each object
// reported restored once.
TEST_F(NqrTest, DropsAtPointsOfTheStreamAreRecoveredFromWithNothingLostOrHalfWritten) {
  const char* points[] = {"BackInsNorm:1", "BackInsNorm:4", "Data:1", "Data:3", "Data:6", "EndObjData:2",
                          "BeginTxn:2",    "BeginTxn:3",    "BackInsNorm:6", "EndNoQueryRestore:1"};
  int reopened = 0;
  for (const char* point : points) {
    SCOPED_TRACE(point);
    options()->commRestartDuration = 1;
    options()->commRestartInterval = 0;
    sessSetReopenSecondMs(10);
    ASSERT_TRUE(start({"--max-objects", "2", "--conn", "1", "--drop-on-sent", point}));
    fs::remove_all(root + "/b");
    for (int i = 0; i < 6; ++i) file("b/f" + std::to_string(i), randomBytes(20000, static_cast<unsigned>(i)));
    backUpAll("b");
    std::string d = dir + "/dest";
    fs::remove_all(d);
    // A restore the server forgot as it ended is started again when asked.
    rrec.answer = [](int msg, int, rCallBackData*) { return msg == REST_CB_NQR_CANNOT_CONTINUE ? int{RC_RETRY} : int{RC_CONTINUE}; };
    EXPECT_EQ(run("b/*", d), 0);
    reopened += static_cast<int>(rrec.with(REST_CB_REOPENED).size());
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(readFile(d + "/b/f" + std::to_string(i)), readFile(root + "/b/f" + std::to_string(i))) << i;
    EXPECT_EQ(zqtest::shellOutput("find '" + d + "' -name '.zqv*'"), "");
    std::map<std::string, int> restoredTimes;
    for (const auto& n : restored()) restoredTimes[n]++;
    for (int i = 0; i < 6; ++i) EXPECT_GE(restoredTimes["f" + std::to_string(i)], 1) << i;
    EXPECT_EQ(failures(), 0);
    dropRestore();
    srv.reset();
  }
  // The last point may come after the client has read the end.
  EXPECT_GE(reopened, 9);
}

// The server chooses the objects here: names that lead out of the target
// and a link with a file sent below it change nothing outside it. What
// they lead to is a directory of the test's own beside the target, never
// one of the machine's.
TEST_F(NqrTest, AHostileServersNamesAndLinkChangeNothingOutsideTheTarget) {
  for (const char* kind : {"names", "link-parent"}) {
    SCOPED_TRACE(kind);
    std::string box = dir + "/box";
    std::string outside = box + "/outside";
    std::string d = box + "/dest";
    fs::remove_all(box);
    fs::create_directories(d);
    fs::create_directories(box + "/beside");
    fs::create_directories(outside);
    std::ofstream(box + "/beside/keep") << "kept";
    std::ofstream(outside + "/passwd") << "root:x:0:0\n";
    ASSERT_TRUE(start({"--hostile", kind, "--link-target", outside}));
    fs::remove_all(root + "/b");
    file("b/zqvprobe", textBytes(321));
    backUpAll("b");
    auto sums = [&] {
      return zqtest::shellOutput("cd '" + box + "' && find . -path ./dest -prune -o -print | sort | xargs md5sum 2>/dev/null");
    };
    // Whatever this run could have made outside the target, looked for by
    // name in the test's own directory.
    auto planted = [&] {
      return zqtest::shellOutput("find '" + dir + "' -path '" + d + "' -prune -o \\( -name zqvprobe -o -name 'escape-*' \\) ! -path '" +
                                 root + "/b/zqvprobe' -print");
    };
    const std::string before = sums();
    run("b/*", d);
    EXPECT_EQ(sums(), before);
    EXPECT_EQ(planted(), "");
    EXPECT_EQ(readFile(d + "/b/zqvprobe"), readFile(root + "/b/zqvprobe"));
    auto refused = rrec.with(REST_CB_FAILED);
    if (std::string(kind) == "names") {
      EXPECT_EQ(obj->refusedNames, 5u);
      EXPECT_EQ(refused.size(), 5u);
      for (const auto& e : refused) EXPECT_EQ(e.rc, RC_PROTOCOL_ERROR);
    } else {
      // The link was made inside the target; the file below it was refused.
      EXPECT_TRUE(fs::is_symlink(d + "/b/lnk"));
      EXPECT_EQ(fs::read_symlink(d + "/b/lnk"), outside);
      ASSERT_EQ(refused.size(), 1u);
      EXPECT_EQ(refused[0].name, "zqvprobe");
    }
    dropRestore();
    srv.reset();
    fs::remove_all(box);
  }
}

// A client killed in the middle of a no-query restore (a process of its
// own, SIGKILL): a later session finds the restore on the node's restart
// list and continues it; the server does not start over.
TEST_F(NqrTest, AKilledClientsRestoreIsContinuedFromTheRestartList) {
  ASSERT_TRUE(start({"--max-objects", "2"}));
  for (int i = 0; i < 6; ++i) file("k/f" + std::to_string(i), randomBytes(3u << 20, static_cast<unsigned>(i)));
  backUpAll("k");
  std::string d = dest();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    s = makeInit(srv->port());
    if (!s) _exit(2);
    s->sessSetPassword(s, "secret99");
    if (OpenSess(s) != 0) _exit(3);
    _exit(run("k/*", d) == 0 ? 0 : 1);
  }
  // Killed once the second group has begun, so that the first one has
  // surely ended (its last file in place is not yet its end).
  bool killed = false;
  for (int i = 0; i < 20000 && !killed; ++i) {
    if (fs::exists(d + "/k/f2")) killed = kill(child, SIGKILL) == 0;
    else usleep(500);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (!WIFSIGNALED(status)) GTEST_SKIP() << "the restore ended before it could be killed";
  RestartList_t* list = new_RestartList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(rmGetRestartList(s, "NODE1", "", list), 0);
  ASSERT_EQ(list->GetNumEntries(list), 1);
  // The entry names what was asked for. The test's file space is known to
  // the server by number only, so the file name record is made again here as
  // rmInitRestartObjs makes it from a registered one.
  RestartEntry_t* e = list->GetItemAt(list, 0);
  EXPECT_EQ(std::string(e->sourceName), root + "/k/*");
  EXPECT_EQ(std::string(e->destName), d + "/");
  EXPECT_EQ(e->subdirs, 1);
  delete_RestartList(list);
  prepare("k/*", (d + "/").c_str());
  spec.subdirs = 1;
  spec.owner[0] = 0;
  spec.restartable = 1;
  rcSetOverWrite(&spec);
  ASSERT_EQ(rmInitFinalSpec(obj, &spec), 0);
  EXPECT_EQ(nqrNoQryRestore(obj, &spec), 0);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(readFile(d + "/k/f" + std::to_string(i)), readFile(root + "/k/f" + std::to_string(i))) << i;
  auto req = lines("in", "NoQueryRestore");
  ASSERT_EQ(req.size(), 2u);
  EXPECT_EQ(req[1].get("restart"), "1");
  EXPECT_NE(req[1].get("resume"), "0");
  int resent = 0;
  for (const auto& l : lines("out", "BackInsNorm")) resent += l.conn == req[1].conn;
  EXPECT_LT(resent, 6);
}

}  // namespace
