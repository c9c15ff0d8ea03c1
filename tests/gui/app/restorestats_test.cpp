// The restore progress callback: every code with crafted records, the
// replies it gives the engine, the counts and the masks the progress
// window receives, the prompts it opens and the failed list.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "activitycontroller.h"
#include "attrib.h"
#include "guiutil.h"
#include "linkedlist.h"
#include "restoreobj.h"
#include "rcmap.h"
#include "backupstats.h"
#include "restorestats.h"
#include "transerrno.h"
#include "windowfixture.h"
#include "windowmakers.h"

namespace {

// Stands for the progress window's controller: keeps every update and
// answers what the test says.
class RecordingActivity : public DcgActivityController {
 public:
  RecordingActivity() : DcgActivityController(nullptr) {}
  // The status is copied on each update, so a test can read what the window was told last even
  // after the stats object has moved on. The reply goes back to the callback under test, and a
  // test sets it to 0 or RC_ABORT_BY_USER to see how that answer reaches the engine.
  int cgUpdateStatus(const DcgRestoreStatus& s, unsigned mask) override {
    masks.push_back(mask);
    last = s;
    return reply;
  }
  int cgAdjustNLS(cliFuncState_t op) override {
    adjusted = op;
    return 0;
  }
  std::vector<unsigned> masks;
  DcgRestoreStatus last{};
  int reply = RC_CONTINUE;
  // Starts as an operation the fixture never uses, so finding cliRestore here proves that
  // cgAdjustNLS was called on attaching.
  cliFuncState_t adjusted = cliBackup;
};

// What the prompts were asked and answer.
struct Prompts {
  int fileExistsReply = RC_REPLACE;
  int mountReply = RC_MOUNT_WAIT;
  int fileExistsCalls = 0, mountCalls = 0;
  std::vector<std::string> texts;
  zqBool_t denied = 0;
  std::string mountObject, volume, device;
  zqBool_t mediaWait = 0;
} prompts;

// Keeps the seven texts in argument order, so texts[0] is t1 and texts[6] is t7. Each one becomes
// a std::string, so the caller must not pass null for any of them.
int fileExistsStandIn(const char* t1, const char* t2, const char* t3, const char* t4, const char* t5, const char* t6,
                      const char* t7, zqBool_t denied, MotifComponent*, MotifComponent*) {
  prompts.fileExistsCalls++;
  prompts.texts = {t1, t2, t3, t4, t5, t6, t7};
  prompts.denied = denied;
  return prompts.fileExistsReply;
}

int mountStandIn(const char* object, const char* volume, const char* device, int, int wait, MotifComponent*) {
  prompts.mountCalls++;
  prompts.mountObject = object;
  prompts.volume = volume;
  prompts.device = device;
  prompts.mediaWait = wait;
  return prompts.mountReply;
}

// Expected texts are looked up by message number, so the checks do not depend on the wording or
// language of the message catalogue.
std::string text(int msgNo) { return DGuiUtil::ciGetNLSMessage(msgNo); }

class RestoreStats : public wintest::WindowTest {
 protected:
  // The makers in force are saved first and the replacement starts as a copy of them, so just the
  // two prompts are swapped and other windows open as usual.
  void SetUp() override {
    WindowTest::SetUp();
    cgGetWindowMakers(&saved);
    cgWindowMakers_t m = saved;
    m.fileExists = fileExistsStandIn;
    m.mountPrompt = mountStandIn;
    cgSetWindowMakers(&m);
    prompts = Prompts{};
    stats = std::make_unique<DcgRestoreStats>(nullptr, nullptr, cliRestore, bTrue, nullptr);
    stats->cgInitRestoreStatus(15183);
    stats->cgSetActivityView(&activity);
    // Attaching a view sends it the whole status at once. That update is dropped here so that a
    // test's masks begin with its own first call.
    activity.masks.clear();
    attrib.size = pkMake64(100);
    attrib.typeFlags = ATTR_KIND_FILE | ATTR_SUB_PLAIN | ATTR_TYPE_KNOWN;
    // The record points into the fixture's own buffers, and the server names and target names
    // share them. A test changes an object's name by writing into fs, hl or ll, without touching
    // the pointers.
    data.hl = hl;
    data.ll = ll;
    data.destFs = fs;
    data.destHl = hl;
    data.destLl = ll;
    data.attrib = &attrib;
    data.replaceState = REPLACE_PROMPT;
  }
  // The stats object is released by hand because members are destroyed only after TearDown has
  // returned, which would be after the window environment of the base class is gone.
  void TearDown() override {
    stats.reset();
    cgSetWindowMakers(&saved);
    WindowTest::TearDown();
  }
  // Goes in through the static entry point with the stats object as its user pointer, the way a C
  // style callback is reached, so the forwarding to the object is tested as well.
  int call(int code, int rc = 0, uint64_t count = 0, double time = 0, int kind = 0) {
    return DcgRestoreStats::cgRestStatusCallbackInterface(code, &data, stats.get(), rc, pkMake64(count), time, kind);
  }
  const DcgRestoreStatus& st() const { return stats->cgGetStatus(); }
  // Gives 0 when no update has arrived. Tests that expect silence therefore check that masks is
  // empty.
  unsigned lastMask() const { return activity.masks.empty() ? 0 : activity.masks.back(); }
  // Walks the list from its first node, which getNextItem returns for a null position. A status
  // without a list counts as one without failures.
  std::vector<FailedObjInfo> failures() const {
    std::vector<FailedObjInfo> out;
    LinkedList_t* l = st().failedList;
    for (llNode_t* n = l ? l->getNextItem(l, nullptr) : nullptr; n; n = l->getNextItem(l, n))
      out.push_back(*static_cast<FailedObjInfo*>(l->getData(l, n)));
    return out;
  }

  cgWindowMakers_t saved{};
  RecordingActivity activity;
  std::unique_ptr<DcgRestoreStats> stats;
  // Tests overwrite these in place with strcpy, so a new name has to fit with its terminating
  // zero: 15 characters for fs, 63 for hl and ll.
  char fs[16] = "/data", hl[64] = "/dir", ll[64] = "/file.txt";
  Attrib attrib{};
  rCallBackData data{};
};

TEST_F(RestoreStats, AttachingShowsEverythingAndStartingSetsTheStatus) {
  RecordingActivity other;
  stats->cgSetActivityView(&other);
  EXPECT_EQ(other.adjusted, cliRestore);
  ASSERT_EQ(other.masks.size(), 1u);
  EXPECT_EQ(other.masks[0], static_cast<unsigned>(REST_MASK_ALL));
  EXPECT_EQ(std::string(other.last.status), text(15183));
  // The fixture's own view is attached again, since lastMask reads that one and the start code has
  // to report to it.
  stats->cgSetActivityView(&activity);
  EXPECT_EQ(call(REST_CB_START), RC_CONTINUE);
  EXPECT_EQ(lastMask(), static_cast<unsigned>(REST_MASK_STATUS));
}

TEST_F(RestoreStats, EachObjectIsNamedCountedAndItsStatusShown) {
  EXPECT_EQ(call(REST_CB_BEFORE_WRITE), RC_CONTINUE);
  EXPECT_EQ(lastMask(), 5088u | REST_MASK_STATUS) << "the first object changes the status";
  EXPECT_STREQ(activity.last.fileSpace, "/data");
  EXPECT_STREQ(activity.last.path, "/dir");
  EXPECT_STREQ(activity.last.name, "/file.txt");
  EXPECT_EQ(activity.last.objectSize, pkMake64(100));
  EXPECT_EQ(std::string(activity.last.status), text(15180));
  // The status text is already 15180 from the first object, so the second call sends the same mask
  // without the status bit.
  EXPECT_EQ(call(REST_CB_BEFORE_WRITE), RC_CONTINUE);
  EXPECT_EQ(lastMask(), 5088u) << "the status stays";
  EXPECT_EQ(call(REST_CB_RESTORED), RC_CONTINUE);
  EXPECT_EQ(lastMask(), 5u);
  EXPECT_EQ(st().restored, 1u);
  EXPECT_EQ(st().processed, 1u);
  EXPECT_EQ(st().failed, 0u);

  // A file space of "/" is not repeated before its path.
  std::strcpy(fs, "/");
  EXPECT_EQ(call(REST_CB_BEFORE_WRITE), RC_CONTINUE);
  EXPECT_STREQ(activity.last.fileSpace, "");
  // Without a target the server's names are shown.
  data.destFs = data.destHl = data.destLl = nullptr;
  EXPECT_EQ(call(REST_CB_BEFORE_WRITE), RC_CONTINUE);
  // The target pointers are null now, but hl and ll still hold the server's names in the same
  // buffers, so the same strings are expected by the other route.
  EXPECT_STREQ(activity.last.path, "/dir");
  EXPECT_STREQ(activity.last.name, "/file.txt");
}

// The fault mended: an activity controller without a restore window
// answers 0, and the engine ends a restore on anything but 140.
TEST_F(RestoreStats, AnUpdateAnsweredWithZeroGoesOnAndStopIsPassedOn) {
  activity.reply = 0;
  for (int code : std::initializer_list<int>{REST_CB_START, REST_CB_BEFORE_WRITE, REST_CB_RESTORED, REST_CB_PROGRESS, REST_CB_NQR_ACCEPTED,
                   REST_CB_REOPEN_START})
    EXPECT_EQ(call(code, 0, 10, 0, 1), RC_CONTINUE) << code;
  EXPECT_EQ(call(REST_CB_FAILED, RC_ACCESS_DENIED), RC_CONTINUE);
  // No view was ever attached to this one, so there is nobody to answer the update. The routine
  // must still tell the engine to continue.
  DcgRestoreStats detached(nullptr, nullptr, cliRestore, bTrue, nullptr);
  EXPECT_EQ(detached.cgRestStatusCallbackRoutine(REST_CB_BEFORE_WRITE, &data, 0, pkMake64(0), 0, 0), RC_CONTINUE);

  activity.reply = RC_ABORT_BY_USER;
  EXPECT_EQ(call(REST_CB_RESTORED), RC_ABORT_BY_USER);
  // The view agrees to everything again before the final statistics, so the text 15186 can only
  // come from the stop having been remembered in the stats object.
  activity.reply = RC_CONTINUE;
  stats->cgFinalStats();
  EXPECT_EQ(std::string(activity.last.status), text(15186)) << "a stopped run says so";
  EXPECT_EQ(lastMask(), 16865u);
}

TEST_F(RestoreStats, FailuresAreCountedListedAndAnsweredByCode) {
  // Processed and failed are counted independently. A skipped object is processed but has not
  // failed, and unavailable data has failed but is not processed. The mask follows: it is 11 where
  // processed goes up and 10 where it does not, so the lowest bit belongs to that count.
  struct Case {
    int code, rc;
    int reply;
    unsigned processed, failed;
    int listedRc;  // 0: not listed
    unsigned mask;
  } cases[] = {
      {REST_CB_FAILED, RC_OBJ_SKIPPED, RC_CONTINUE, 1, 0, 0, 11},
      {REST_CB_FAILED, RC_ACCESS_DENIED, RC_CONTINUE, 1, 1, RC_ACCESS_DENIED, 11},
      {REST_CB_DISK_FULL, RC_FIO_NO_SPACE, RC_FIO_NO_SPACE, 1, 1, RC_FIO_NO_SPACE, 11},
      {REST_CB_UNAVAILABLE, RC_DATA_UNAVAILABLE, RC_CONTINUE, 0, 1, RC_DATA_UNAVAILABLE, 10},
      {REST_CB_READONLY, RC_ACCESS_DENIED, RC_SKIP, 1, 1, RC_ACCESS_DENIED, 11},
      {REST_CB_TOO_LARGE, RC_FIO_TOO_LARGE, RC_CONTINUE, 1, 1, RC_FIO_TOO_LARGE, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + "/" + std::to_string(c.rc));
    // Starting over empties the counts and the failed list, so each case can expect exactly one
    // entry at most.
    stats->cgInitRestoreStatus(15183);
    activity.masks.clear();
    EXPECT_EQ(call(c.code, c.rc), c.reply);
    EXPECT_EQ(st().processed, c.processed);
    EXPECT_EQ(st().failed, c.failed);
    EXPECT_EQ(lastMask(), c.mask);
    std::vector<FailedObjInfo> list = failures();
    if (!c.listedRc) {
      EXPECT_TRUE(list.empty());
      continue;
    }
    ASSERT_EQ(list.size(), 1u);
    // The list holds the message number that the return code maps to, not the return code itself.
    EXPECT_EQ(list[0].msgNo, DpsRCMap::ciMap(c.listedRc));
    EXPECT_EQ(std::string(list[0].text), text(DpsRCMap::ciMap(c.listedRc)));
    EXPECT_STREQ(list[0].name, "/data/dir/file.txt");
    EXPECT_EQ(std::string(st().lastMessage), text(DpsRCMap::ciMap(c.rc)));
  }
  // A stop during the update wins over the code's own reply.
  stats->cgInitRestoreStatus(15183);
  activity.reply = RC_ABORT_BY_USER;
  // Left alone, these codes answer with the no-space code, skip and continue. Disk full already
  // ran in the table above and is silent when repeated, so without the fresh status it would send
  // no update and could not pick up the stop.
  for (int code : std::initializer_list<int>{REST_CB_DISK_FULL, REST_CB_READONLY, REST_CB_TOO_LARGE}) EXPECT_EQ(call(code, 1), RC_ABORT_BY_USER);
}

TEST_F(RestoreStats, DiskFullIsReportedOnce) {
  EXPECT_EQ(call(REST_CB_DISK_FULL, RC_FIO_NO_SPACE), RC_FIO_NO_SPACE);
  // Cleared between the two calls so that an empty vector proves the second one sent no update,
  // although it gives the engine the same reply.
  activity.masks.clear();
  EXPECT_EQ(call(REST_CB_DISK_FULL, RC_FIO_NO_SPACE), RC_FIO_NO_SPACE);
  EXPECT_TRUE(activity.masks.empty());
  EXPECT_EQ(st().failed, 1u);
  EXPECT_EQ(failures().size(), 1u);
}

TEST_F(RestoreStats, ExistingObjectsByReplaceStateAndPrompt) {
  // The prompt opens for REPLACE_PROMPT alone; the other states decide by themselves. Skips and a
  // stop count the object as processed at once. A replaced object is not counted here because
  // REST_CB_RESTORED counts it once it is written, and counting in both places would give two.
  struct Case {
    uint8_t state;
    int promptReply;
    int reply;
    bool asked, counted;
  } cases[] = {
      {REPLACE_YES, 0, RC_REPLACE, false, false},
      {REPLACE_ALL, 0, RC_REPLACE, false, false},
      {REPLACE_NO, 0, RC_SKIP, false, true},
      {0, 0, RC_SKIP, false, true},  // after a skip-all reply
      {REPLACE_PROMPT, RC_REPLACE, RC_REPLACE, true, false},
      {REPLACE_PROMPT, RC_REPLACE_ALL, RC_REPLACE_ALL, true, false},
      {REPLACE_PROMPT, RC_SKIP, RC_SKIP, true, true},
      {REPLACE_PROMPT, RC_SKIP_ALL, RC_SKIP_ALL, true, true},
      {REPLACE_PROMPT, RC_ABORT_BY_USER, RC_ABORT_BY_USER, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + "/" + std::to_string(c.promptReply));
    stats->cgInitRestoreStatus(15183);
    prompts = Prompts{};
    prompts.fileExistsReply = c.promptReply;
    data.replaceState = c.state;
    EXPECT_EQ(call(REST_CB_EXISTS, 108), c.reply);
    EXPECT_EQ(prompts.fileExistsCalls, c.asked ? 1 : 0);
    EXPECT_EQ(st().processed, c.counted ? 1u : 0u);
    EXPECT_EQ(st().failed, 0u);
  }
}

TEST_F(RestoreStats, ThePromptShowsBothObjects) {
  // mkdtemp overwrites the six X in place, so this must be a writable array and not a string
  // literal.
  char dir[] = "/tmp/zqvrestXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string file = std::string(dir) + "/old.txt";
  // The stream is a temporary that closes at the end of the statement, so all 2048 bytes are on
  // disk before the callback looks at the file.
  std::ofstream(file) << std::string(2048, 'x');
  std::strcpy(fs, "/tmp");
  // Skipping four characters drops "/tmp", which fs already holds. For "/tmp/zqvrestAbCdEf" hl
  // becomes "/zqvrestAbCdEf", and fs, hl and ll joined name the real file.
  std::snprintf(hl, sizeof hl, "%s", dir + 4);
  std::strcpy(ll, "/old.txt");
  // 5000 / 1024 is about 4.88, and 5000 itself has no digit 4, so the later search for "4" fails
  // if the size is shown unscaled.
  attrib.size = pkMake64(5000);
  data.replaceState = REPLACE_PROMPT;
  EXPECT_EQ(call(REST_CB_EXISTS, 108), RC_REPLACE);
  ASSERT_EQ(prompts.texts.size(), 7u);
  EXPECT_EQ(prompts.texts[0], "old.txt");
  EXPECT_EQ(prompts.texts[1], std::string(dir));
  EXPECT_NE(prompts.texts[2], text(15662));
  EXPECT_NE(prompts.texts[3].find("2"), std::string::npos) << prompts.texts[3];
  EXPECT_EQ(prompts.texts[4], std::string(dir + 4)) << "no table: the server's path alone";
  EXPECT_NE(prompts.texts[6].find("4"), std::string::npos) << prompts.texts[6];
  EXPECT_EQ(prompts.denied, 0);
  // An object that cannot be read shows the message for it twice.
  std::strcpy(ll, "/gone.txt");
  EXPECT_EQ(call(REST_CB_EXISTS, 108), RC_REPLACE);
  EXPECT_EQ(prompts.texts[2], text(15662));
  EXPECT_EQ(prompts.texts[3], text(15662));
  // The file goes first, since rmdir removes only an empty directory.
  unlink(file.c_str());
  rmdir(dir);
}

TEST_F(RestoreStats, ObjectsThatCannotBeWritten) {
  // With skipAllDenied set the answer comes without a prompt. Otherwise two prompt replies are
  // translated, RC_REPLACE to RC_RETRY and RC_SKIP to RC_SKIP_DENIED, while the "all" replies and
  // the stop pass through unchanged. Replies that leave the object unwritten put it on the failed
  // list.
  struct Case {
    int32_t skipAllDenied;
    int promptReply;
    int reply;
    bool asked, failed;
  } cases[] = {
      {1, 0, RC_SKIP_DENIED, false, true},
      {0, RC_REPLACE, RC_RETRY, true, false},
      {0, RC_SKIP, RC_SKIP_DENIED, true, true},
      {0, RC_REPLACE_ALL, RC_REPLACE_ALL, true, false},
      {0, RC_SKIP_ALL, RC_SKIP_ALL, true, true},
      {0, RC_ABORT_BY_USER, RC_ABORT_BY_USER, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.skipAllDenied) + "/" + std::to_string(c.promptReply));
    stats->cgInitRestoreStatus(15183);
    prompts = Prompts{};
    prompts.fileExistsReply = c.promptReply;
    data.skipAllDenied = c.skipAllDenied;
    EXPECT_EQ(call(REST_CB_ACCESS, RC_ACCESS_DENIED), c.reply);
    EXPECT_EQ(prompts.fileExistsCalls, c.asked ? 1 : 0);
    if (c.asked) {
      EXPECT_EQ(prompts.denied, 1);
    }
    EXPECT_EQ(st().failed, c.failed ? 1u : 0u);
    EXPECT_EQ(failures().size(), c.failed ? 1u : 0u);
    EXPECT_EQ(lastMask(), 11u);
  }
}

TEST_F(RestoreStats, DataProgressPercentAndSkip) {
  // Kind 1 updates percentage and bytes, kind 2 the percentage alone, kind 3 the bytes alone and
  // kind 0 neither. In the mask 8192 goes with the percentage and 3072 with the bytes. 16384 * 100
  // / 32767 gives 50 in whole numbers, while a size one byte smaller gets no percentage; 10000 of
  // 40000 gives 25.
  struct Case {
    uint64_t size;
    int kind;
    uint64_t count;
    int percent;
    unsigned mask;
    bool bytesCounted;
  } cases[] = {
      {32767, 1, 16384, 50, 32 | 3072 | 8192, true},
      {32766, 1, 16384, 0, 32 | 3072, true},  // too small for a percentage
      {40000, 2, 10000, 25, 32 | 8192, false},
      {40000, 3, 10000, 0, 32 | 3072, true},
      {40000, 0, 10000, 0, 32, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + "/" + std::to_string(c.kind));
    stats->cgInitRestoreStatus(15183);
    attrib.size = pkMake64(c.size);
    // This call takes the object's size into the status, and the percentage is worked out against
    // that size, so it has to come before the progress call.
    call(REST_CB_BEFORE_WRITE);
    EXPECT_EQ(call(REST_CB_PROGRESS, 0, c.count, 2.5, c.kind), RC_CONTINUE);
    EXPECT_EQ(lastMask(), c.mask);
    EXPECT_EQ(st().percent, c.percent);
    EXPECT_EQ(st().bytes, pkMake64(c.bytesCounted ? c.count : 0));
    EXPECT_EQ(st().transferTime, c.bytesCounted ? 2.5 : 0.0);
  }
  // Before the first object the size is 0: no division, 0 percent.
  stats->cgInitRestoreStatus(15183);
  EXPECT_EQ(call(REST_CB_PROGRESS, 0, 100, 0, 1), RC_CONTINUE);
  EXPECT_EQ(st().percent, 0);

  // Skip asks only while data moves; a yes makes the next progress call 159.
  stats->cgInitRestoreStatus(15183);
  call(REST_CB_BEFORE_WRITE);
  char name[] = "/data/dir/file.txt";
  EXPECT_EQ(stats->cgHandleSkipButton(name, 1), 0) << "no data moving: nothing asked";
  call(REST_CB_PROGRESS, 0, 10, 0, 1);
  wintest::BoxSeen yes;
  // The press is armed before the call because cgHandleSkipButton returns only when its box has
  // been answered.
  wintest::pressNextBox(yes);
  EXPECT_EQ(stats->cgHandleSkipButton(name, 1), RC_OBJ_SKIPPED);
  wintest::stopPressing(yes);
  EXPECT_TRUE(yes.shown);
  EXPECT_NE(yes.text.find("/data/dir/file.txt"), std::string::npos) << yes.text;
  // The yes is kept until the next progress call, which hands it to the engine and clears it, so
  // the call after that continues with the data as before.
  EXPECT_EQ(call(REST_CB_PROGRESS, 0, 10, 0, 1), RC_OBJ_SKIPPED);
  EXPECT_EQ(call(REST_CB_PROGRESS, 0, 10, 0, 1), RC_CONTINUE) << "once";
  wintest::BoxSeen no;
  no.press = 2;
  wintest::pressNextBox(no);
  EXPECT_EQ(stats->cgHandleSkipButton(name, 0), 0);
  wintest::stopPressing(no);
  EXPECT_TRUE(no.shown);
  EXPECT_EQ(call(REST_CB_PROGRESS, 0, 10, 0, 1), RC_CONTINUE);
}

TEST_F(RestoreStats, StatusMessagesOfWaitsAndReconnections) {
  // A wait message: the next object shows 15181, the next other code 15180.
  EXPECT_EQ(call(REST_CB_MOUNT_WAIT), RC_CONTINUE);
  EXPECT_EQ(call(REST_CB_BEFORE_WRITE), RC_CONTINUE);
  EXPECT_EQ(std::string(activity.last.status), text(15181));
  EXPECT_EQ(call(REST_CB_RESTORED), RC_CONTINUE);
  EXPECT_EQ(std::string(st().status), text(15180));

  EXPECT_EQ(call(REST_CB_NQR_ACCEPTED), RC_CONTINUE);
  EXPECT_EQ(std::string(st().status), text(15184));
  EXPECT_EQ(call(REST_CB_BEFORE_WRITE), RC_CONTINUE);
  EXPECT_EQ(std::string(st().status), text(15180)) << "back from waiting for files";

  char reopen[] = "00:00:25";
  data.reopenText = reopen;
  // The cases build on each other and the status is not reset between them. REST_CB_REOPEN_GAVE_UP
  // sends 16384 without the 2 and expects 15190 still standing from the case before. An empty
  // status means that the text is not checked.
  struct Case {
    int code;
    std::string status, last;
    unsigned mask;
  } cases[] = {
      {REST_CB_REOPEN_START, text(15187), text(15188), 2 | 16384},
      {REST_CB_REOPEN_WAITING, "", text(15188), 32 | 16384},
      {REST_CB_REOPEN_STOP, text(15190), text(15191), 2 | 16384},
      {REST_CB_REOPENED, text(15190), " ", 2 | 16384},
      {REST_CB_REOPEN_GAVE_UP, text(15190), " ", 16384},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.code), RC_CONTINUE) << c.code;
    if (!c.status.empty()) {
      EXPECT_EQ(std::string(st().status), c.status) << c.code;
    }
    EXPECT_EQ(std::string(st().lastMessage), c.last) << c.code;
    EXPECT_EQ(lastMask(), c.mask) << c.code;
  }
  // The next object after a reconnection shows 15180 again.
  EXPECT_EQ(call(REST_CB_BEFORE_WRITE), RC_CONTINUE);
  EXPECT_EQ(std::string(st().status), text(15180));
}

TEST_F(RestoreStats, MountPromptAndQuestionsAnswerTheEngine) {
  char volume[] = "VOL001", device[] = "N/A";
  data.volumeName = volume;
  data.deviceName = device;
  data.volumeSkipAllowed = 1;
  prompts.mountReply = RC_MOUNT_SKIP;
  EXPECT_EQ(call(REST_CB_MOUNT), RC_MOUNT_SKIP);
  EXPECT_EQ(prompts.mountObject, "/data/dir/file.txt");
  EXPECT_EQ(prompts.volume, "VOL001");
  EXPECT_EQ(prompts.device, "N/A");
  EXPECT_EQ(prompts.mediaWait, 1);
  // The casts give both pairs the same type, without which the braced list could not be deduced.
  // Button 1 of the question makes the engine retry and button 2 ends the run.
  for (auto [button, reply] : {std::pair{1, static_cast<int>(RC_RETRY)}, std::pair{2, static_cast<int>(RC_ABORT_BY_USER)}}) {
    wintest::BoxSeen box;
    box.press = button;
    wintest::pressNextBox(box);
    EXPECT_EQ(call(REST_CB_NQR_CANNOT_CONTINUE), reply);
    wintest::stopPressing(box);
    EXPECT_TRUE(box.shown);
  }
}

TEST_F(RestoreStats, CodesWithoutAHandlerChangeNothing) {
  call(REST_CB_BEFORE_WRITE);
  call(REST_CB_RESTORED);
  // Taken after one object has been restored, so the counts are not zero and a stray code that
  // reset them would show up in the comparison.
  DcgRestoreStatus before = st();
  activity.masks.clear();
  for (int code : std::initializer_list<int>{REST_CB_END, REST_CB_DIR_RESTORED, REST_CB_QUERY_COUNT, REST_CB_ENDED_180, 0, 25, -3})
    EXPECT_EQ(call(code, 7), RC_CONTINUE) << code;
  EXPECT_TRUE(activity.masks.empty());
  EXPECT_EQ(std::memcmp(&before, &st(), sizeof before), 0);
  // The skip question follows the last code: a stray code ends "data moving".
  call(REST_CB_PROGRESS, 0, 1, 0, 1);
  call(REST_CB_QUERY_COUNT);
  char name[] = "x";
  // No box press is armed here, so the call has to return 0 without opening a question.
  EXPECT_EQ(stats->cgHandleSkipButton(name, 1), 0);
}

TEST_F(RestoreStats, NothingRestoredAndNothingFailedLogsNothing) {
  // The log may already hold lines from setting up, so its growth is checked and not its
  // emptiness. The status expected is 15185, the text of a run that was not stopped, where a
  // stopped one shows 15186.
  std::size_t before = errorLog().size();
  stats->cgFinalStats();
  EXPECT_EQ(std::string(activity.last.status), text(15185));
  EXPECT_EQ(errorLog().size(), before);
}

}  // namespace
