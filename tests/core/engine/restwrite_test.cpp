// Writing restored files from the stand-in's stream: a backed-up tree
// comes back equal by content and by its stat listing; the replies to an
// existing, read-only or full target; and a hostile server or a planted
// link cannot make a restore running as root write outside its target.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "enginetest.h"
#include "lzw.h"
#include "restfixture.h"
#include "restrelink.h"
#include "trace.h"

using namespace resttest;
using txntest::randomBytes;
using txntest::textBytes;
using txntest::Bytes;

namespace {

class RestWriteTest : public RestTest {
 protected:
  std::string dest() {
    std::string d = dir + "/dest";
    std::filesystem::create_directories(d);
    return d;
  }
};

TEST_F(RestWriteTest, ATreeComesBackEqualByContentAndStat) {
  ASSERT_TRUE(start({"--compression", "yes"}));
  file("a/b/text", textBytes(70000));       // compressed
  file("a/b/random", randomBytes(40000, 7)); // grows: sent plain
  file("a/b/c/small", textBytes(10));
  file("a/b/c/empty", {});
  std::filesystem::create_directories(root + "/a/b/c/d");
  chmod((root + "/a/b/random").c_str(), 0640);
  chown((root + "/a/b/c/small").c_str(), 1234, 2345);
  chmod((root + "/a/b/c/small").c_str(), 04755);
  chmod((root + "/a/b/c").c_str(), 0750);
  struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  for (const char* p : {"a/b/text", "a/b/c/d", "a/b/c", "a/b"}) utimensat(AT_FDCWD, (root + "/" + p).c_str(), old, 0);
  backUpTree({"a/", "a/b/", "a/b/c/", "a/b/c/d/", "a/b/text", "a/b/random", "a/b/c/small", "a/b/c/empty"});

  std::string d = dest();
  prepare("a/b/*", (d + "/").c_str());
  spec.subdirs = 1;
  spec.owner[0] = 0;  // every owner's files
  ASSERT_EQ(build(), 0);
  EXPECT_EQ(restoreAll(), 0);
  EXPECT_TRUE(rrec.with(REST_CB_FAILED).empty());
  EXPECT_EQ(statListing(root + "/a"), statListing(d));
  for (const char* p : {"b/text", "b/random", "b/c/small", "b/c/empty"})
    EXPECT_EQ(readFile(root + "/a/" + p), readFile(d + "/" + p)) << p;
  // No private file is left beside any target.
  EXPECT_EQ(zqtest::shellOutput("find '" + d + "' -name '.zqvrest*'"), "");
}

TEST_F(RestWriteTest, AnExistingTargetFollowsTheReplaceSettingAndTheReplies) {
  struct Case {
    const char* what;
    int replace;
    int reply;        // to callback 5 (prompt) or 7 (read-only)
    mode_t mode;      // of the existing target
    bool replaced;
    int askedMsg;     // the callback that asked, 0 none
  } cases[] = {
      {"prompt, replace this one", REPLACE_PROMPT, RC_REPLACE, 0644, true, REST_CB_EXISTS},
      {"prompt, skip", REPLACE_PROMPT, RC_SKIP, 0644, false, REST_CB_EXISTS},
      {"prompt, skip all", REPLACE_PROMPT, RC_SKIP_ALL, 0644, false, REST_CB_EXISTS},
      {"yes writes over", REPLACE_YES, RC_CONTINUE, 0644, true, 0},
      {"no: appeared after the list was built", REPLACE_NO, RC_CONTINUE, 0644, false, 0},
      {"yes, read-only, retry", REPLACE_YES, RC_RETRY, 0444, true, REST_CB_ACCESS},
      {"yes, read-only, skip", REPLACE_YES, RC_SKIP_DENIED, 0444, false, REST_CB_ACCESS},
      {"all replaces a read-only file", REPLACE_ALL, RC_CONTINUE, 0444, true, 0},
  };
  ASSERT_TRUE(start());
  file("f", textBytes(3000));
  backUpTree({"f"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string d = dir + "/dest-" + std::to_string(&c - cases);
    std::filesystem::create_directories(d);
    prepare("f", (d + "/").c_str());
    spec.replace = REPLACE_YES;  // the list is built before the target appears
    ASSERT_EQ(build(), 0);
    ASSERT_EQ(obj->count, 1u);
    std::ofstream(d + "/f") << "old";
    chmod((d + "/f").c_str(), c.mode);
    link((d + "/f").c_str(), (d + "/other-name").c_str());
    spec.replace = static_cast<uint8_t>(c.replace);
    rcSetOverWrite(&spec);
    rrec.answer = [&](int msg, int, rCallBackData*) { return msg == c.askedMsg ? c.reply : RC_CONTINUE; };
    restoreAll();
    rlEndRun(obj);  // the run's end, where names left on the old content are counted
    EXPECT_EQ(readFile(d + "/f") != "old", c.replaced);
    // The other name keeps the old content: the target is replaced, never written through.
    EXPECT_EQ(readFile(d + "/other-name"), "old");
    EXPECT_EQ(obj->replacedLinked, c.replaced ? 1u : 0u);
    if (c.askedMsg) {
      EXPECT_EQ(rrec.with(c.askedMsg).size(), 1u);
    }
    if (c.replace == REPLACE_NO) {
      ASSERT_EQ(rrec.with(REST_CB_FAILED).size(), 1u);
      EXPECT_EQ(rrec.with(REST_CB_FAILED)[0].rc, RC_FIO_EXISTS);
    }
    // One-object replies do not carry over to the next file.
    EXPECT_EQ(spec.openMode, c.reply == RC_SKIP_ALL ? OPEN_CREATE : spec.replace == REPLACE_ALL ? OPEN_REPLACE_READONLY
                                                                   : spec.replace == REPLACE_YES ? OPEN_REPLACE
                                                                                                 : OPEN_CREATE);
    EXPECT_EQ(zqtest::shellOutput("find '" + d + "' -name '.zqvrest*'"), "");
    dropRestore();
  }
}

TEST_F(RestWriteTest, AFullDiskAsksAndLeavesNoHalfWrittenFile) {
  ASSERT_TRUE(start());
  file("small", textBytes(1000));
  file("big", randomBytes(600 * 1024, 3));
  file("after", textBytes(2000));
  backUpTree({"small", "big", "after"});
  std::string d = dest();
  prepare("*", (d + "/").c_str());
  ASSERT_EQ(build(), 0);
  ASSERT_EQ(obj->count, 3u);
  std::string said;
  int rc = zqtest::inMountNamespace(said, [&](std::string& out) {
    if (mount("tmpfs", d.c_str(), "tmpfs", 0, "size=256k") != 0) return zqtest::kNoMount;
    rrec.answer = [](int msg, int, rCallBackData*) { return msg == REST_CB_DISK_FULL ? int{RC_SKIP_DENIED} : int{RC_CONTINUE}; };
    restoreAll();
    for (const auto& e : rrec.events)
      if (e.msg == REST_CB_DISK_FULL || e.msg == REST_CB_RESTORED) out += std::to_string(e.msg) + ":" + e.name + " ";
    out += "|" + zqtest::shellOutput("cd '" + d + "' && ls -A | sort | tr '\\n' ' '");
    out += "|" + std::to_string(readFile(d + "/small") == readFile(root + "/small"));
    return 0;
  });
  if (rc == zqtest::kNoNamespace || rc == zqtest::kNoMount) GTEST_SKIP() << "no private tmpfs here";
  ASSERT_EQ(rc, 0);
  // The big file met the full disk, was skipped and deleted; the others came whole.
  EXPECT_EQ(said, "3:after 6:big 3:small |after small |1");
}

TEST_F(RestWriteTest, AReadOnlyDirectoryRefusesAnUnprivilegedUser) {
  ASSERT_TRUE(start());
  file("f", textBytes(500));
  file("g", textBytes(600));
  backUpTree({"f", "g"});
  std::string d = dest();
  chmod(d.c_str(), 0755);  // root's; not writable for the user below
  prepare("*", (d + "/").c_str());
  ASSERT_EQ(build(), 0);
  std::string said;
  int rc = zqtest::inMountNamespace(said, [&](std::string& out) {
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) return zqtest::kNoMount;
    int answers = 0;
    rrec.answer = [&](int msg, int, rCallBackData*) -> int {
      if (msg != REST_CB_ACCESS) return RC_CONTINUE;
      return ++answers == 1 ? int{RC_RETRY} : int{RC_SKIP_DENIED};  // a retry meets the same refusal
    };
    restoreAll();
    for (const auto& e : rrec.events)
      if (e.msg == REST_CB_ACCESS || e.msg == REST_CB_RESTORED) out += std::to_string(e.msg) + ":" + e.name + " ";
    return 0;
  });
  if (rc == zqtest::kNoMount) GTEST_SKIP() << "cannot become an unprivileged user";
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(said, "7:f 7:f 7:g ");
  EXPECT_EQ(zqtest::shellOutput("ls -A '" + d + "'"), "");
}

TEST_F(RestWriteTest, RetrievedCopiesAndAnEmptyOneLeaveTheirDirectorysTimeAlone) {
  ASSERT_TRUE(start());
  file("x/empty", {});
  file("x/full", textBytes(5000));
  makeList(TL_TXN_ARCHIVE);
  for (const char* n : {"x/empty", "x/full"}) {
    fileSpec_t* f = TxnTest::spec(n);
    Attrib a = bound(f, nullptr, true);
    ASSERT_EQ(tlArchFile(list, BA_OBJ_ARCH_FILE, f, &a, "year end"), 0);
  }
  ASSERT_EQ(tlEnd(list), 0);
  std::string d = dest();
  struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, d.c_str(), old, 0);
  prepare("x/*", (d + "/").c_str(), REST_FUNC_RETRIEVE);
  spec.preservePath = PRESERVE_NOBASE;
  ASSERT_EQ(build(), 0);
  ASSERT_EQ(obj->count, 2u);
  EXPECT_EQ(restoreAll(), 0);
  EXPECT_EQ(readFile(d + "/full"), readFile(root + "/x/full"));
  EXPECT_TRUE(std::filesystem::exists(d + "/empty"));
  EXPECT_EQ(std::filesystem::file_size(d + "/empty"), 0u);
  struct stat st;
  ASSERT_EQ(stat(d.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000000);
}

// A checksum listing of every file below base except those below skip.
std::string sums(const std::string& base, const std::string& skip) {
  return zqtest::shellOutput("cd '" + base + "' && find . -path './" + skip +
                             "' -prune -o -print | sort | while read -r f; do if [ -f \"$f\" ] && [ ! -L \"$f\" ]; "
                             "then md5sum \"$f\"; else stat -c '%n %F %Y' \"$f\"; fi; done");
}

TEST_F(RestWriteTest, AHostileServerAndAPlantedLinkCannotWriteOutsideTheTarget) {
  // The sandbox: the target inside it, a stand-in for /etc beside it,
  // where the server's name outside the query leads.
  std::string box = dir + "/box";
  std::filesystem::create_directories(box + "/etc");
  std::ofstream(box + "/etc/passwd") << "root:x:0:0\n";
  ASSERT_TRUE(start({"--hostile", "names", "--link-target", box + "/etc"}));
  file("a/b/f", textBytes(800));
  file("a/b/lnk/passwd", textBytes(900));
  backUpTree({"a/b/f", "a/b/lnk/passwd"});
  std::string d = box + "/dest";
  std::filesystem::create_directories(d + "/b");
  // A local user planted a link where a restored directory goes.
  std::filesystem::create_directory_symlink(box + "/etc", d + "/b/lnk");
  std::string before = sums(box, "dest");

  prepare("a/b/*", (d + "/").c_str());
  spec.subdirs = 1;
  ASSERT_EQ(build(), 0);
  // Each of the five bad names was reported and left out.
  int refused = 0;
  for (const auto& e : rrec.with(REST_CB_FAILED)) refused += e.rc == RC_PROTOCOL_ERROR;
  EXPECT_EQ(refused, 5);
  EXPECT_EQ(obj->refusedNames, 5u);
  for (const auto& t : targets()) EXPECT_EQ(t.find("escape"), std::string::npos) << t;
  restoreAll();
  EXPECT_EQ(sums(box, "dest"), before);
  EXPECT_EQ(readFile(box + "/etc/passwd"), "root:x:0:0\n");
  EXPECT_EQ(readFile(d + "/b/f"), readFile(root + "/a/b/f"));
  // The file below the planted link was refused, not written through it.
  bool linkRefused = false;
  for (const auto& e : rrec.with(REST_CB_FAILED)) linkRefused |= e.name == "passwd";
  EXPECT_TRUE(linkRefused);
  EXPECT_TRUE(std::filesystem::is_symlink(d + "/b/lnk"));
}

}  // namespace

namespace {

// The writer fed verbs made here, without a server: what becomes of an
// object whose stream breaks, whose writes fail, or that the program skips.
class RestStreamTest : public EngineTest {
 protected:
  void TearDown() override {
    for (auto& t : trTestVec) t = trTestEntry{};
    EngineTest::TearDown();
  }
  // A plain data verb of payload.
  static Bytes verb(const Bytes& payload) {
    Bytes v(4);
    SetTwo(v.data(), static_cast<uint16_t>(payload.size() + 4));
    v[2] = VB_Data;
    v[3] = 0xA5;
    v.insert(v.end(), payload.begin(), payload.end());
    return v;
  }
  // The leading byte and the object data stream of data, whose block
  // header announces announced bytes.
  static Bytes payload(uint8_t leading, const Bytes& data, uint64_t announced) {
    Bytes p = {leading, 4, 2};
    for (int i = 7; i >= 0; i--) p.push_back(static_cast<unsigned char>(announced >> (8 * i)));
    p.insert(p.end(), data.begin(), data.end());
    return p;
  }
};

TEST_F(RestStreamTest, ABrokenOrRefusedObjectLeavesNothingBehind) {
  struct Case {
    const char* what;
    Bytes payload;
    int progressReply;  // to callback 10 after the first
    int accessReply;    // to callback 7
    uint32_t testRc;    // TT_RETURNRC for the file layer's writes, 0 none
    int rc;             // of the verb's write, or of the close
    int failedRc;       // reported with callback 4, 0 none
  } cases[] = {
      {"a whole plain object is kept", payload(0, textBytes(100), 100), RC_CONTINUE, 0, 0, 0, 0},
      {"a stream cut short", payload(0, textBytes(50), 100), RC_CONTINUE, 0, 0, RC_FIO_WRITE_IO, 0},
      {"compressed data that is no LZW stream", payload(2, textBytes(100), 100), RC_CONTINUE, 0, 0,
       CM_BAD_MAGIC, CM_BAD_MAGIC},
      {"the program skips it", payload(0, textBytes(100), 100), RC_OBJ_SKIPPED, 0, 0, RC_OBJ_SKIPPED, 0},
      // A retry cannot go on in the middle of a stream: the object must come again.
      {"write refused, retried", payload(0, textBytes(100), 100), RC_CONTINUE, RC_RETRY, RC_ACCESS_DENIED, RC_RETRY,
       0},
      {"write refused, skipped", payload(0, textBytes(100), 100), RC_CONTINUE, RC_SKIP_DENIED, RC_ACCESS_DENIED,
       RC_OBJ_SKIPPED, 0},
      {"an input/output error", payload(0, textBytes(100), 100), RC_CONTINUE, 0, RC_FIO_IO_ERROR, RC_FIO_IO_ERROR,
       RC_FIO_IO_ERROR},
  };
  std::string target = dir + "/out";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(target);
    std::filesystem::create_directories(target);
    RestRecorder rec;
    int progress = 0;
    rec.answer = [&](int msg, int, rCallBackData*) -> int {
      if (msg == REST_CB_PROGRESS && ++progress > 1) return c.progressReply;
      if (msg == REST_CB_ACCESS) return c.accessReply;
      return RC_CONTINUE;
    };
    RestoreObj_t* obj = new_RestoreObj(nullptr, REST_TYPE_BACKUP, RestRecorder::callback, &rec);
    RestSpec spec{};
    fileSpec_t* dest = fmNewFileSpec("/", target.c_str(), "/");
    ASSERT_EQ(rmInitDefaultSpec(obj, &spec, dest, dest, REST_FUNC_RESTORE), 0);
    spec.replace = REPLACE_YES;
    rcSetOverWrite(&spec);
    RestData rd;
    rcSetupRestData(obj, &spec, &rd);
    rd.dest = fmNewFileSpec("/", target.c_str(), "/f");
    rd.attrib.typeFlags = ATTR_KIND_FILE;
    rd.attrib.dep.mode = S_IFREG | 0644;
    rd.firstData = 1;
    Bytes v = verb(c.payload);
    rd.verb = v.data();
    ASSERT_EQ(rcTakeVerb(&rd), 0);
    if (c.testRc) trTestVec[TT_RETURNRC] = {1, static_cast<uint32_t>(c.testRc)};
    int rc = rcWriteFile(obj, &spec, &rd);
    trTestVec[TT_RETURNRC] = trTestEntry{};
    if (rc == 0 && rd.compressed) {
      rd.flushExpander = 1;
      rc = rcWriteFile(obj, &spec, &rd);
    }
    if (rc == 0) rc = rcCloseFileHandle(&rd);
    EXPECT_EQ(rc, c.rc);
    auto failed = rec.with(REST_CB_FAILED);
    if (c.failedRc) {
      ASSERT_EQ(failed.size(), 1u);
      EXPECT_EQ(failed[0].rc, c.failedRc);
    } else {
      EXPECT_TRUE(failed.empty());
    }
    EXPECT_EQ(zqtest::shellOutput("ls -A '" + target + "'"), c.rc == 0 ? "f\n" : "");
    fmDeleteFileSpec(rd.dest);
    rd.dest = nullptr;
    rcFreeRestData(&rd);
    fmDeleteFileSpec(dest);
    rmDestroyRestSpec(&spec);
    delete_RestoreObj(obj);
  }
}

}  // namespace
