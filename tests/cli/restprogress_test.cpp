// The restore progress display from crafted callback records: the object
// lines in place and relocated, quiet and verbose; the restored-count
// notices; each answer of the replace, disk-full and access-denied menus
// turned into the engine's reply; and the other reports.
#include <gtest/gtest.h>

#include <string>

#include "attrib.h"
#include "clcfixture.h"
#include "restprogress.h"
#include "zqvccb.h"

namespace {

using clctest::Capture;

// Feeds hand-filled callback records to RestNotifyFunc and checks three things: the reply it
// returns, the text it prints and the counters it leaves in zqvcStatVar. The fixture builds one
// record, status and attribute block for each test, and the tests alter single fields between
// calls to steer the next one. Menu answers arrive through a replaced stdin, so no terminal is
// needed. Status and the global counters carry over from call to call within a test, so the order
// of calls matters.
bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

class RestProgress : public clctest::RepoTest {
 protected:
  void SetUp() override {
    RepoTest::SetUp();
    zqvcStatVar = zqvcStat_t{};
    zqvcCB.command = ZQC_CMD_RESTORE;
    zqvcCB.outputRedirected = 1;
    cgInitRestoreStatus(&status);
    // Set after cgInitRestoreStatus, so that the level chosen here is the one that stands.
    status.verbosity = 4;
    attrib.size = U64toI64(1234);
    attrib.typeFlags = ATTR_KIND_FILE | ATTR_SUB_PLAIN;
    // The record only points at the fixture's own arrays and attrib, so a test can change attrib
    // or a name and the next call sees it.
    record.hl = hl;
    record.ll = ll;
    record.destFs = destFs;
    record.destHl = destHl;
    // Source and target share the file name, so a relocated object differs in its directory alone:
    // /dir/file.txt becomes /else/file.txt.
    record.destLl = ll;
    record.attrib = &attrib;
    record.replaceState = REPLACE_PROMPT;
  }
  void TearDown() override {
    cgCleanupRestoreStatus(&status);
    RepoTest::TearDown();
  }
  struct Seen {
    int result;
    std::string out;
  };
  // Runs one callback with input as its stdin and returns the reply with what that call alone
  // printed. The default empty input leaves a menu nothing to read.
  Seen call(int code, const std::string& input = "", int rc = 0) {
    Capture in(stdin, input);
    Capture out(stdout);
    int r = RestNotifyFunc(code, &record, &status, rc, pkMake64(0), 0.0, 1);
    return {r, out.text()};
  }
  CgRestoreStatus status{};
  rCallBackData record{};
  Attrib attrib{};
  char hl[16] = "/dir", ll[16] = "/file.txt", destFs[16] = "/", destHl[16] = "/else";
};

TEST_F(RestProgress, ObjectLinesInPlaceRelocatedAndQuiet) {
  call(REST_CB_START);
  record.destHl = record.hl;  // the writer names the target alone
  std::string line = call(REST_CB_BEFORE_WRITE).out;
  EXPECT_TRUE(has(line, "QRV1171I Restoring")) << line;
  EXPECT_TRUE(has(line, "1,234 /dir/file.txt")) << line;
  record.destHl = destHl;
  record.destGiven = 1;
  line = call(REST_CB_BEFORE_WRITE).out;
  EXPECT_TRUE(has(line, "QRV1172I")) << line;
  EXPECT_TRUE(has(line, "--> /else/file.txt")) << line;
  status.verbosity = 0;
  EXPECT_EQ(call(REST_CB_BEFORE_WRITE).out, "");
}

TEST_F(RestProgress, RestoredCountEveryFiftiethAlsoWhenQuiet) {
  status.verbosity = 0;
  std::string all;
  // The output of all calls is joined, because the notices come at the 50th and 100th call and the
  // calls between them are not looked at singly.
  for (int i = 0; i < 100; ++i) all += call(REST_CB_RESTORED).out;
  EXPECT_EQ(zqvcStatVar.restored, 100u);
  EXPECT_TRUE(has(all, "QRV1896I Restore processing: 50 objects")) << all;
  EXPECT_TRUE(has(all, "QRV1896I Restore processing: 100 objects")) << all;
  EXPECT_FALSE(has(all, "[Done]")) << all;
  status.command = ZQC_CMD_RETRIEVE;
  // Plain assignment keeps only the last call's output, so the notice has to come exactly when the
  // count, going on from 100, reaches 150.
  for (int i = 0; i < 50; ++i) all = call(REST_CB_RESTORED).out;
  EXPECT_TRUE(has(all, "QRV1897I")) << all;
}

TEST_F(RestProgress, MenuAnswersBecomeReplies) {
  struct Case {
    int code;
    const char* answer;
    int reply;
    // A full disk counts as a failure whatever the answer; a denied access counts only when the
    // object is given up, so answers 1 and 2 leave 0.
    uint32_t failed;  // failed count afterwards
  } cases[] = {
      {REST_CB_EXISTS, "1\n", RC_REPLACE, 0},        {REST_CB_EXISTS, "2\n", RC_REPLACE_ALL, 0},
      {REST_CB_EXISTS, "3\n", RC_SKIP, 0},           {REST_CB_EXISTS, "4\n", RC_SKIP_ALL, 0},
      {REST_CB_EXISTS, "5\n", RC_ABORT_BY_USER, 0},  {REST_CB_EXISTS, "", RC_ABORT_BY_USER, 0},
      {REST_CB_DISK_FULL, "1\n", RC_RETRY, 1},       {REST_CB_DISK_FULL, "2\n", RC_SKIP_DENIED, 1},
      {REST_CB_DISK_FULL, "3\n", RC_ABORT_BY_USER, 1},
      {REST_CB_ACCESS, "1\n", RC_RETRY, 0},          {REST_CB_ACCESS, "2\n", RC_REPLACE_ALL, 0},
      {REST_CB_ACCESS, "3\n", RC_SKIP_DENIED, 1},    {REST_CB_ACCESS, "4\n", RC_SKIP_ALL, 1},
      {REST_CB_ACCESS, "5\n", RC_ABORT_BY_USER, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + c.answer);
    // The counter is global and would otherwise add up over the cases.
    zqvcStatVar.failed = 0;
    Seen s = call(c.code, c.answer);
    EXPECT_EQ(s.result, c.reply) << s.out;
    EXPECT_EQ(zqvcStatVar.failed, c.failed);
    EXPECT_TRUE(has(s.out, "User action is required")) << s.out;
    EXPECT_TRUE(has(s.out, c.code == REST_CB_DISK_FULL ? "from 1 to 3: " : "from 1 to 5: ")) << "the question asked";
  }
  // Not to be asked: the object is skipped, or the refusal noted.
  record.replaceState = REPLACE_NO;
  Seen s = call(REST_CB_EXISTS);
  EXPECT_EQ(s.result, RC_SKIP);
  EXPECT_TRUE(has(s.out, "QRV1134I")) << s.out;
  attrib.typeFlags = ATTR_KIND_DIR;
  EXPECT_TRUE(has(call(REST_CB_EXISTS).out, "QRV1136I"));
  record.skipAllDenied = 1;
  zqvcStatVar.failed = 0;
  EXPECT_EQ(call(REST_CB_ACCESS).result, RC_SKIP_DENIED);
  EXPECT_EQ(zqvcStatVar.failed, 1u);
}

TEST_F(RestProgress, OtherReports) {
  struct Case {
    int code, rc;
    const char* input;
    int reply;
    const char* shown;
  } cases[] = {
      {REST_CB_FAILED, RC_OBJ_SKIPPED, "", RC_CONTINUE, "QRV1550I Skipped: /dir/file.txt"},
      {REST_CB_NQR_ACCEPTED, 0, "", RC_CONTINUE, "QRV1247I"},
      {REST_CB_NQR_CANNOT_CONTINUE, 0, "1\n", RC_RETRY, "QRV1250I"},
      {REST_CB_NQR_CANNOT_CONTINUE, 0, "2\n", RC_ABORT_BY_USER, "cannot continue the interrupted restore"},
      {REST_CB_ENDED_180, 0, "", RC_CONTINUE, "QRV1805W The symbolic link /dir/file.txt"},
      {REST_CB_REOPEN_START, 0, "", RC_CONTINUE, "QRV1809W"},
      {REST_CB_REOPENED, 0, "", RC_CONTINUE, "QRV1551I"},
      {REST_CB_REOPEN_GAVE_UP, 0, "", RC_CONTINUE, "QRV1552W"},
      {REST_CB_END, 0, "", RC_CONTINUE, "QRV1160I Restore processing finished."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The start report's output goes to its own capture and is dropped, so s.out holds only the
    // report under test.
    call(REST_CB_START);
    Seen s = call(c.code, c.input, c.rc);
    EXPECT_EQ(s.result, c.reply) << s.out;
    EXPECT_TRUE(has(s.out, c.shown)) << s.out;
  }
  EXPECT_EQ(zqvcStatVar.failed, 0u);  // 159 is a skip, not a failure
}

TEST_F(RestProgress, UnknownReportEndsTheProgram) {
  // Called directly, since the process is expected to exit inside it and nothing would be left to
  // return; the empty pattern accepts any stderr text.
  EXPECT_EXIT(RestNotifyFunc(99, &record, &status, 0, pkMake64(0), 0.0, 0), ::testing::ExitedWithCode(255),
              "");
}

}  // namespace
