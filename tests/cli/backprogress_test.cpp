// The backup progress display from crafted callback records: what each
// code prints and counts, quiet and verbose, with output to a terminal or
// a file; the inspected-count notices; the percentage indicator; and the
// deletion of archived files, which keeps a file whose stored copy may
// differ from it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "attrib.h"
#include "backprogress.h"
#include "clcfixture.h"
#include "filesubsys.h"
#include "objectname.h"
#include "sendobj.h"

namespace {

using clctest::Capture;

// Feeds hand-built records to BackNotifyFunc and checks its return code, the text it prints and
// the counters it updates. The fixture ties one status block to one set of counters; item builds
// an object record, and call runs the callback with both output streams captured. Status and
// counters outlive a call, so the loops set or clear what their next case depends on. Order
// matters for the percentage indicator: BACK_CB_START brings the object's size, and the
// BACK_CB_STATS calls after it bring the bytes.
bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

class Progress : public clctest::RepoTest {
 protected:
  void SetUp() override {
    RepoTest::SetUp();
    FileSubsystemInit();
    cgInitBackupStatus(&status);
    // The status keeps the address of stats, so a test clears the counters by assigning a fresh
    // zqvcStat_t, with no need to set this pointer again.
    status.stats = &stats;
    status.screenColumns = 79;
    spec = fmNewFileSpec("/data", "/dir", "/file.txt");
  }
  void TearDown() override {
    fmDeleteFileSpec(spec);
    cgCleanupBackupStatus(&status);
    FileSubsystemTerm();
    RepoTest::TearDown();
  }
  // Records share the fixture's spec, which TearDown frees once; a test that puts in its own spec
  // frees that itself. bytesSent is half the size so that counts before and after compression can
  // be told apart: size 1000 gives 1000 read and 500 sent.
  TxnBlock item(int type, int state = 0, uint64_t size = 1234) {
    TxnBlock b{};
    b.type = type;
    b.state = state;
    b.fileSpec = spec;
    b.attrib.size = U64toI64(size);
    b.attrib.typeFlags = ATTR_KIND_FILE | ATTR_SUB_PLAIN;
    b.bytesRead = U64toI64(size);
    b.bytesSent = U64toI64(size / 2);
    return b;
  }
  struct Seen {
    int result;
    std::string out, err;
  };
  // Both streams are captured before the callback runs, so the text returned belongs to this one
  // call.
  Seen call(int code, TxnBlock* record) {
    Capture err(stderr);
    Capture out(stdout);
    int rc = BackNotifyFunc(code, record, &status);
    std::string o = out.text();
    return {rc, o, err.text()};
  }
  CgBackupStatus status{};
  zqvcStat_t stats{};
  fileSpec_t* spec = nullptr;
  // Set to 1 before a case; the callback writes 0 here through status.noFailure when it counts a
  // failed object.
  int noFailure = 1;
};

TEST_F(Progress, EachCodeQuietAndVerbose) {
  struct Counts {
    uint32_t inspected, sent, failed, kind5, kind8, kind9;
  };
  struct Case {
    const char* what;
    int code, type, state;
    bool verbose;
    int result;
    const char* out;  // "" for nothing at all
    // A text here must occur somewhere in stderr; an empty one makes no check, unlike an empty
    // out, which demands silence.
    const char* err;
    Counts counts;
  } cases[] = {
      {"start, quiet", BACK_CB_START, BA_OBJ_FILE, 0, false, RC_CONTINUE, "", "", {}},
      {"start", BACK_CB_START, BA_OBJ_FILE, 0, true, RC_CONTINUE, "Normal File-->         1,234 /data/dir/file.txt", "", {}},
      {"start, directory", BACK_CB_START, BA_OBJ_DIR, 0, true, RC_CONTINUE, "Directory-->", "", {}},
      {"start, expire", BACK_CB_START, BA_OBJ_EXPIRE, 0, true, RC_CONTINUE, "Expiring-->", "", {}},
      {"start, update", BACK_CB_START, BA_OBJ_UPDATE, 0, true, RC_CONTINUE, "Updating-->", "", {}},
      {"start, link", BACK_CB_START, BA_OBJ_ARCH_SYMLINK, 0, true, RC_CONTINUE, "Symbolic Link-->", "", {}},
      {"committed, quiet", BACK_CB_COMMITTED, BA_OBJ_FILE, 0, false, RC_CONTINUE, "", "", {0, 1, 0, 0, 0, 0}},
      {"committed expire", BACK_CB_COMMITTED, BA_OBJ_EXPIRE, 0, true, RC_CONTINUE, "", "", {0, 0, 0, 1, 0, 0}},
      {"committed rebind", BACK_CB_COMMITTED, BA_OBJ_REBIND, 0, true, RC_CONTINUE, "", "", {0, 0, 0, 0, 1, 0}},
      {"committed update", BACK_CB_COMMITTED, BA_OBJ_UPDATE, 0, true, RC_CONTINUE, "", "", {0, 0, 0, 0, 0, 1}},
      {"failed, quiet", BACK_CB_FAILED, BA_OBJ_FILE, RC_OBJECT_CHANGED, false, RC_CONTINUE,
       "QRV1228E Sending of object /data/dir/file.txt failed.", "QRV4037E /data/dir/file.txt changed while it",
       {0, 0, 1, 0, 0, 0}},
      {"failed, 185", BACK_CB_FAILED, BA_OBJ_FILE, 185, true, RC_CONTINUE, "QRV1115E", "", {}},
      {"failed, 185 quiet", BACK_CB_FAILED, BA_OBJ_FILE, 185, false, RC_CONTINUE, "", "", {}},
      {"failed, 12", BACK_CB_FAILED, BA_OBJ_FILE, 12, true, RC_CONTINUE, "QRV1228E", "QRV1312E", {0, 0, 1, 0, 0, 0}},
      {"examined", BACK_CB_EXAMINED, BA_OBJ_FILE, 0, true, RC_CONTINUE, "", "", {1, 0, 0, 0, 0, 0}},
      {"sent", BACK_CB_SENT, BA_OBJ_FILE, 0, true, RC_CONTINUE, " [Sent]\n", "", {}},
      {"sent, quiet", BACK_CB_SENT, BA_OBJ_FILE, 0, false, RC_CONTINUE, "", "", {}},
      {"sent, changed", BACK_CB_SENT, BA_OBJ_FILE, RC_OBJECT_CHANGED, true, RC_CONTINUE, "changed while", "", {}},
      {"sent, other", BACK_CB_SENT, BA_OBJ_FILE, 157, true, RC_CONTINUE, "** Unsuccessful ** (code 157)", "", {}},
      {"mount, refused", BACK_CB_MOUNT_WAIT, BA_OBJ_FILE, 1, true, RC_CONTINUE, "QRV1114E", "", {}},
      {"flush failed", BACK_CB_FLUSH_FAILED, BA_OBJ_FILE, 0, true, RC_CONTINUE, "", "", {}},
      {"not handled", 75, BA_OBJ_FILE, 0, true, 131, "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so the counts below are those of a single call.
    stats = zqvcStat_t{};
    status.verbosity = c.verbose ? 4 : 0;
    status.outputRedirected = 1;
    status.noFailure = &noFailure;
    noFailure = 1;
    TxnBlock b = item(c.type, c.state);
    Seen s = call(c.code, &b);
    EXPECT_EQ(s.result, c.result);
    if (*c.out) {
      EXPECT_TRUE(has(s.out, c.out)) << s.out;
    } else {
      EXPECT_EQ(s.out, "");
    }
    if (*c.err) {
      EXPECT_TRUE(has(s.err, c.err)) << s.err;
    }
    EXPECT_EQ(stats.inspected, c.counts.inspected);
    EXPECT_EQ(stats.sent, c.counts.sent);
    EXPECT_EQ(stats.failed, c.counts.failed);
    EXPECT_EQ(stats.kind5, c.counts.kind5);
    EXPECT_EQ(stats.kind8, c.counts.kind8);
    EXPECT_EQ(stats.kind9, c.counts.kind9);
    // The failed count decides the expected value: state 12 is counted and leaves 0, while state
    // 185 is not counted as a failure and leaves 1.
    EXPECT_EQ(noFailure, c.counts.failed ? 0 : 1) << "a failure clears the no-failure word";
  }
  // Committed bytes and the transfer time add up.
  stats = zqvcStat_t{};
  TxnBlock b = item(BA_OBJ_FILE, 0, 1000);
  call(BACK_CB_COMMITTED, &b);
  TimerBlock t{TIMER_DATA_VERB, 0, pkMake64(300), 2500.0, TIMER_STAGE_PLAIN};
  // The callback takes a TxnBlock pointer for every code, so a TimerBlock goes through
  // baAsTxnBlock; code and record type must match. Only this call brings the 300 bytes
  // transferred, while the 1000 and 500 come from the committed record.
  call(BACK_CB_STATS, baAsTxnBlock(&t));
  EXPECT_EQ(stats.bytesBeforeCompression, pkMake64(1000));
  EXPECT_EQ(stats.bytesAfterCompression, pkMake64(500));
  EXPECT_EQ(stats.bytesTransferred, pkMake64(300));
  EXPECT_DOUBLE_EQ(stats.transferTime, 2500.0);
}

TEST_F(Progress, ReconnectionAndPreparationNotices) {
  // Quiet on purpose: these notices must appear even so.
  status.verbosity = 0;
  struct Case {
    int code;
    const char* shown;
  } cases[] = {
      {BACK_CB_REOPEN_START, "QRV1809W"},
      {BACK_CB_REOPEN_WAIT, "Waiting to reconnect: 00:00:05 left."},
      {BACK_CB_REOPENED, "QRV1551I"},
      {BACK_CB_REOPEN_GAVE_UP, "QRV1552W"},
  };
  for (const Case& c : cases) {
    TxnReopenRecord r{};
    r.text = "00:00:05";
    Seen s = call(c.code, baAsTxnBlock(&r));
    EXPECT_EQ(s.result, RC_CONTINUE);
    EXPECT_TRUE(has(s.out, c.shown)) << c.code << ": " << s.out;
  }
  // The 7 in the notice comes from these counters, as the preparation record carries no such
  // count.
  stats.inspected = 7;
  TxnPrepRecord p{1, 0, PREP_STAGE_DONE};
  EXPECT_TRUE(has(call(BACK_CB_SYSTEM_DRIVE, baAsTxnBlock(&p)).out, "7 objects inspected")) << "";
}

// The inspected count shows at every 500th object, verbose only.
TEST_F(Progress, InspectedNotices) {
  for (int verbose : {4, 0}) {
    stats = zqvcStat_t{};
    status.verbosity = static_cast<uint8_t>(verbose);
    std::string shown;
    TxnBlock b = item(BA_OBJ_FILE);
    for (int i = 1; i <= 1000; ++i) {
      Seen s = call(BACK_CB_EXAMINED, &b);
      // Each text is prefixed with the number of its call, so a notice that comes one object early
      // or late fails the comparison.
      if (!s.out.empty()) shown += std::to_string(i) + ":" + s.out;
    }
    // Quiet mode drops the notices but still counts.
    EXPECT_EQ(stats.inspected, 1000u);
    std::string want = "500:QRV1898I ***** Processed 500 files *****\n1000:QRV1898I ***** Processed 1,000 files *****\n";
    EXPECT_EQ(shown, verbose ? want : "");
  }
}

// The indicator: drawn on a terminal for an object with a size, capped at
// 99, in the four pictures in turn; never into a file, nor for size 0.
TEST_F(Progress, PercentageIndicator) {
  struct Case {
    const char* what;
    uint64_t size;
    int redirected;
    const char* shown;
  } cases[] = {
      {"terminal", 1000, 0, "<50%> [-  ]\b\b\b\b\b\b\b\b\b\b\b<99%> [ - ]\b\b\b\b\b\b\b\b\b\b\b"},
      {"empty file", 0, 0, ""},
      {"to a file", 1000, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    status.verbosity = 4;
    status.outputRedirected = c.redirected;
    TxnBlock b = item(BA_OBJ_FILE, 0, c.size);
    call(BACK_CB_START, &b);
    std::string shown;
    // The parts add up: 500 of 1000 shows 50%, then 1200 of 1000 would be 120% and shows as 99%.
    // Each picture is eleven characters followed by eleven backspaces, so that the next one
    // overwrites it.
    for (uint64_t part : {500, 700}) {
      // Moving the start back lets every call redraw without the test having to sleep.
      status.indicatorTimer->start -= 4;  // the three seconds have passed
      TimerBlock t{TIMER_DATA_VERB, 0, pkMake64(static_cast<uint32_t>(part)), 1.0, TIMER_STAGE_PLAIN};
      shown += call(BACK_CB_STATS, baAsTxnBlock(&t)).out;
    }
    EXPECT_EQ(shown, c.shown);
  }
}

// An archived file is deleted once its copy is committed, unless it may
// differ from that copy: found changed while it was read, or changed since.
TEST_F(Progress, DeleteFilesKeepsWhatMayDiffer) {
  std::filesystem::path f = dir / "archived.txt";
  struct Case {
    const char* what;
    int changeRetries;
    bool touchAfter;
    bool deleted;
  } cases[] = {
      {"as stored", 0, false, true},
      {"changed while read", 1, false, false},
      {"changed after", 0, true, false},
  };
  fileSpec_t* local = fmNewFileSpec(dir.c_str(), "", "/archived.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew for each case, because a case before it may have deleted the file.
    std::ofstream(f) << "content";
    TxnBlock b = item(BA_OBJ_ARCH_FILE_DEL);
    b.fileSpec = local;
    // The attributes are taken after the write and before any append, so they describe the file as
    // stored.
    ASSERT_EQ(fioGetAttrib(local, &b.attrib, 0), 0);
    // A nonzero count alone must keep the file, even though its attributes still match.
    b.changeRetries = c.changeRetries;
    // Grows the file from 7 to 16 bytes, so it differs from the recorded attributes in size as
    // well as in content.
    if (c.touchAfter) std::ofstream(f, std::ios::app) << " and more";
    stats = zqvcStat_t{};
    Seen s = call(BACK_CB_COMMITTED, &b);
    EXPECT_EQ(std::filesystem::exists(f), !c.deleted);
    // The capital S tells the two apart: "Unsuccessful deletion of " does not contain "Successful
    // deletion of ".
    EXPECT_TRUE(has(s.out, c.deleted ? "Successful deletion of " : "Unsuccessful deletion of ")) << s.out;
    if (!c.deleted) {
      EXPECT_TRUE(has(s.err, "QRV1229W")) << s.err;
    }
    EXPECT_EQ(stats.sent, 1u) << "the copy is committed either way";
  }
  fmDeleteFileSpec(local);
}

// The mount prompt's answer is the callback's; choice 6 stops.
TEST_F(Progress, MountPromptAnswers) {
  for (auto [input, answer] : {std::pair{"1\n", 908}, {"6\n", RC_ABORT_BY_USER}}) {
    // Standard input must be replaced before the call, since the prompt reads its answer there.
    Capture in(stdin, input);
    // State 0 leads to the prompt; the table's mount case with state 1 prints a message and
    // continues without asking.
    TxnBlock b = item(BA_OBJ_FILE);
    Seen s = call(BACK_CB_MOUNT_WAIT, &b);
    EXPECT_EQ(s.result, answer);
    // The answer is also kept in the status, not just returned.
    EXPECT_EQ(status.lastMountAnswer, answer);
    EXPECT_TRUE(has(s.out, "/data/dir/file.txt")) << s.out;
  }
}

}  // namespace
