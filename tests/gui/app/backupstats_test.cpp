// The backup statistics under crafted callback records: every code's
// answer, what each code counts and asks the window to show again, the
// failed list, skip and the mount prompt, and the coalescing of updates.
#include "windowfixture.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "activitycontroller.h"
#include "attrib.h"
#include "backupstats.h"
#include "guiutil.h"
#include "linkedlist.h"
#include "objectname.h"
#include "rcmap.h"
#include "tempfiles.h"
#include "windowmakers.h"

namespace {

// The progress window's side: every update it is sent, and its answer.
struct Window : DcgActivityController {
  Window() : DcgActivityController(nullptr) {}
  // Records the mask together with a copy of the status, so a test can look back at an earlier
  // update, then returns whatever answer the test has set. The statistics hand that answer on from
  // the codes that ask the window.
  int cgUpdateStatus(DcgBackupStatus s, unsigned mask) override {
    seen.emplace_back(mask, s);
    return answer;
  }
  // Gives 0 when nothing has arrived since the last clear, so a mask check then fails instead of
  // reading an empty list.
  unsigned lastMask() const { return seen.empty() ? 0 : seen.back().first; }
  // Needs at least one recorded update. The reference holds only until the next update or clear,
  // because the vector may move its elements.
  const DcgBackupStatus& last() const { return seen.back().second; }
  std::vector<std::pair<unsigned, DcgBackupStatus>> seen;
  int answer = RC_CONTINUE;
};

// A record of the engine with its own names.
struct Block {
  // Value-initialised, so state, sizes and byte counts are zero unless a test sets them.
  TxnBlock b{};
  explicit Block(const char* ll = "/name", const char* hl = "/dir", const char* fs = "/fs") {
    // The file spec takes file space, directory and name, the reverse of the constructor's
    // parameters. That order lets a test vary the last part alone; with the defaults the full name
    // is "/fs/dir/name".
    b.fileSpec = fmNewFileSpec(fs, hl, ll);
    b.type = BA_OBJ_FILE;
    b.attrib.typeFlags = ATTR_KIND_FILE;
  }
  ~Block() { fmDeleteFileSpec(b.fileSpec); }
  // Two copies would free the same file spec in their destructors.
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  // Lets a test write &b and pass the inner record straight to call(), which takes a TxnBlock*.
  TxnBlock* operator&() { return &b; }
};

class Stats : public wintest::WindowTest {
 protected:
  void SetUp() override {
    wintest::WindowTest::SetUp();
    savedInterval = DcgBackupStats::updateIntervalMicroseconds;
    // With no interval each update reaches the window, so tests can count them and read each mask.
    // The setting is static and outlives the test, hence the saved value.
    DcgBackupStats::updateIntervalMicroseconds = 0;
    stats.cgInitBackupStatus();
    stats.cgSetActivityView(&window);
    // Attaching a window sends it the whole status at once; dropping that leaves only what the
    // test itself causes.
    window.seen.clear();
  }
  void TearDown() override {
    DcgBackupStats::updateIntervalMicroseconds = savedInterval;
    wintest::WindowTest::TearDown();
  }
  // Goes through the static callback with the statistics object as its user pointer, so the tests
  // also cover the dispatch on the code.
  int call(int code, TxnBlock* item) { return DcgBackupStats::cgBackStatusCallbackInterface(code, item, &stats); }
  // Takes the records that are not a TxnBlock, such as timer, reopen and prepare records. For a
  // TxnBlock* the plain overload wins.
  template <class R>
  int call(int code, R* record) {
    return call(code, baAsTxnBlock(record));
  }
  // Sends one statistics record and returns the callback's answer. Kind and stage together decide
  // whether the bytes count towards the total, move the bar, or both.
  int timer(int kind, uint64_t bytes, int stage = TIMER_STAGE_PLAIN) {
    TimerBlock t{};
    t.code = kind;
    t.bytes = U64toI64(bytes);
    t.elapsed = 10;
    t.stage = static_cast<uint8_t>(stage);
    return call(BACK_CB_STATS, &t);
  }
  // Expected texts come from the message catalogue by number, so the tests do not depend on the
  // wording.
  static std::string text(int msgNo) { return DGuiUtil::ciGetNLSMessage(msgNo); }

  double savedInterval = 0;
  Window window;
  // Declared after the window and so destroyed before it; the window pointer it holds stays valid
  // for its whole life.
  DcgBackupStats stats{nullptr, nullptr, cliSelective};
};

TEST_F(Stats, EveryCodeGetsItsAnswer) {
  // The window answers Stop: the codes that ask it pass that on, the others
  // answer for themselves.
  window.answer = RC_ABORT_BY_USER;
  // RC_ABORT_BY_USER is 101, so 101 marks a code that passes the window's answer on. 140 is
  // RC_CONTINUE, given without asking the window, and 131 answers the codes 74, 79, 63 and 84.
  struct Case {
    int code;
    int state;  // of the record
    int want;
    bool sent;
  } cases[] = {
      {BACK_CB_START, 0, 101, true},      {BACK_CB_COMMITTED, 0, 101, true},  {BACK_CB_FAILED, 104, 101, true},
      {BACK_CB_EXAMINED, 0, 101, true},   {BACK_CB_SENT, 0, 140, false},      {BACK_CB_MOUNT_WAIT, 1, 140, false},
      {BACK_CB_FLUSH_FAILED, 0, 140, false}, {BACK_CB_REOPEN_START, 0, 101, true}, {BACK_CB_REOPEN_WAIT, 0, 101, true},
      {BACK_CB_REOPEN_STOP, 0, 101, true}, {BACK_CB_REOPENED, 0, 101, true},  {BACK_CB_REOPEN_GAVE_UP, 0, 101, true},
      {74, 0, 131, false},                {79, 0, 131, false},                {63, 0, 131, false},
      {84, 0, 131, false},
  };
  for (const Case& c : cases) {
    window.seen.clear();
    Block b;
    b.b.state = c.state;
    TxnReopenRecord reopen{0, {0, 0}, "00:01:00"};
    // The reopen codes get a reopen record and the others a file record, because the callback
    // reads the pointer according to the code. The range test relies on the reopen codes lying
    // together between START and GAVE_UP.
    TxnBlock* item = c.code >= BACK_CB_REOPEN_START && c.code <= BACK_CB_REOPEN_GAVE_UP ? baAsTxnBlock(&reopen) : &b;
    EXPECT_EQ(call(c.code, item), c.want) << c.code;
    EXPECT_EQ(!window.seen.empty(), c.sent) << c.code;
  }
  EXPECT_EQ(timer(TIMER_DATA_VERB, 10), RC_ABORT_BY_USER);
  for (int stage : {PREP_STAGE_START, PREP_STAGE_DONE, PREP_STAGE_FAILED}) {
    window.seen.clear();
    TxnPrepRecord prep{1, 0, stage};
    // A failed preparation answers 140 and sends no update, so the Stop is not passed on there;
    // the start and done stages do ask the window.
    EXPECT_EQ(call(BACK_CB_SYSTEM_DRIVE, &prep), stage == PREP_STAGE_FAILED ? 140 : 101) << stage;
    EXPECT_EQ(window.seen.empty(), stage == PREP_STAGE_FAILED);
  }
  // A Stop once seen ends the run as stopped.
  stats.cgFinalStats();
  // 15186 is the text after a Stop. A run that never saw one ends with 15185, as the last test of
  // this suite checks.
  EXPECT_EQ(std::string(window.last().statusText), text(15186));
}

TEST_F(Stats, InspectedNamesRefreshForTheFirstFiftyThenEveryFiftieth) {
  for (int i = 1; i <= 120; ++i) {
    std::string name = "/f" + std::to_string(i);
    Block b(name.c_str());
    ASSERT_EQ(call(BACK_CB_EXAMINED, &b), RC_CONTINUE);
  }
  // Each call sends an update; what changes after the fiftieth is only how much the update asks
  // the window to redraw.
  ASSERT_EQ(window.seen.size(), 120u);
  constexpr unsigned kRefresh = BST_INSPECTED | BST_ELAPSED | BST_FILESPACE | BST_DIRECTORY | BST_NAME;
  EXPECT_EQ(window.seen[0].first, kRefresh | BST_STATUS);  // the phase starts
  EXPECT_EQ(std::string(window.seen[0].second.statusText), text(15182));
  for (int i = 1; i <= 120; ++i) {
    // Up to 120, the only multiple of fifty beyond the first fifty is 100.
    bool refreshed = i <= 50 || i == 100;
    // All refresh bits must be present. Comparing with the full mask keeps an update that carries
    // only some of them from passing as a refresh.
    EXPECT_EQ((window.seen[i - 1].first & kRefresh) == kRefresh, refreshed) << i;
  }
  // Index 70 is the 71st call, yet the name is still the one from the fiftieth: the text is
  // replaced only on a refresh. Index 99 is the 100th call, which brings a new one.
  EXPECT_EQ(std::string(window.seen[70].second.currentName), "/f50");
  EXPECT_EQ(std::string(window.seen[99].second.currentName), "/f100");
  EXPECT_EQ(std::string(window.seen[99].second.currentFilespace), "/fs");
  // The counter goes on for names that are not shown.
  EXPECT_EQ(window.seen[119].second.objectsInspected, 120u);
}

TEST_F(Stats, OnlyLargeFilesMoveTheBar) {
  struct Case {
    uint64_t size;
    uint16_t kind;
    // The limit lies between 32766 and 32767 bytes, and a directory does not move the bar even at
    // 100000.
    bool moves;
  } cases[] = {{1000, ATTR_KIND_FILE, false}, {32766, ATTR_KIND_FILE, false}, {32767, ATTR_KIND_FILE, true},
               {100000, ATTR_KIND_DIR, false}};
  for (const Case& c : cases) {
    Block b;
    b.b.attrib.size = U64toI64(c.size);
    b.b.attrib.typeFlags = c.kind;
    call(BACK_CB_START, &b);
    // The bar is reset at the start of each object, including those too small to move it, so
    // nothing is left over from the one before.
    EXPECT_TRUE(window.lastMask() & BST_BAR_RESET);
    EXPECT_EQ(window.last().currentObjectSize, U64toI64(c.size));
    timer(TIMER_DATA_VERB, c.size / 2);
    EXPECT_EQ((window.lastMask() & BST_BAR) != 0, c.moves) << c.size;
    if (c.moves) {
      // Half of 32767 is 16383 in integer division, and 16383 * 100 / 32767 is 49.99, cut to 49.
      EXPECT_EQ(window.last().currentObjectPercent, 49) << c.size;
    }
  }
  // Compressed verbs carry no share of the file; the bytes read do.
  Block big;
  big.b.attrib.size = U64toI64(100000);
  call(BACK_CB_START, &big);
  timer(TIMER_DATA_VERB, 50000, TIMER_STAGE_COMPRESSED);
  EXPECT_FALSE(window.lastMask() & BST_BAR);
  timer(TIMER_PROGRESS, 25000, TIMER_STAGE_READ);
  // 25000 of 100000 bytes read gives 25. Had the 50000 compressed bytes counted as well, the
  // figure would be 75.
  EXPECT_EQ(window.last().currentObjectPercent, 25);
  // The total takes the bytes of every data verb, compressed ones included: 500 + 16383 + 16383 +
  // 50000 + 50000 = 133266. The 25000 of the progress record move the bar but are not added here.
  EXPECT_EQ(I64toU64(window.last().bytesTransferred), 32766 / 2 + 32767 / 2 + 50000 + 50000 + 500u);
}

TEST_F(Stats, CommittedKindsCountWhereTheyBelong) {
  struct Case {
    int type;
    unsigned bit;
    // Pointer to the counter that must go up by one; null for the kind that is expected to set no
    // bit of its own.
    uint32_t DcgBackupStatus::*field;
  } cases[] = {
      {BA_OBJ_FILE, BST_SENT, &DcgBackupStatus::objectsSent},
      {BA_OBJ_DIR, BST_SENT, &DcgBackupStatus::objectsSent},
      {BA_OBJ_ARCH_SYMLINK, BST_SENT, &DcgBackupStatus::objectsSent},
      {BA_OBJ_EXPIRE, BST_EXPIRED, &DcgBackupStatus::objectsExpired},
      {BA_OBJ_ARCH_DELETE, BST_DELETED, &DcgBackupStatus::objectsDeleted},
      {BA_OBJ_REBIND, BST_REBOUND, &DcgBackupStatus::objectsRebound},
      {BA_OBJ_UPDATE, BST_UPDATED, &DcgBackupStatus::objectsUpdated},
      {BA_OBJ_MIGR_27, BST_UPDATED, &DcgBackupStatus::objectsUpdated},
      {BA_OBJ_MIGR_DELETE, 0, nullptr},
  };
  for (const Case& c : cases) {
    // A copy, because the counters are compared across the call.
    DcgBackupStatus before = stats.cgGetStatus();
    Block b;
    b.b.type = c.type;
    EXPECT_EQ(call(BACK_CB_COMMITTED, &b), RC_CONTINUE);
    // Each commit also carries BST_INSPECTED, so it is masked out and the remaining bits must
    // match exactly.
    EXPECT_EQ(window.lastMask() & ~static_cast<unsigned>(BST_INSPECTED), c.bit) << c.type;
    if (c.field) {
      EXPECT_EQ(stats.cgGetStatus().*c.field, before.*c.field + 1) << c.type;
    }
  }
  // Nothing sent yet: no compression figure.
  EXPECT_EQ(stats.cgGetStatus().compressionPercent, 0);
  Block packed;
  packed.b.bytesRead = U64toI64(1000);
  packed.b.bytesSent = U64toI64(250);
  call(BACK_CB_COMMITTED, &packed);
  // The compression bit comes in once bytes are known; the commits in the table had none and did
  // not set it.
  EXPECT_EQ(window.lastMask(), BST_INSPECTED | BST_SENT | BST_COMPRESSION);
  // 1000 bytes read and 250 sent save 750, which is 75 percent.
  EXPECT_EQ(stats.cgGetStatus().compressionPercent, 75);
  Block grown;
  grown.b.bytesRead = U64toI64(1000);
  grown.b.bytesSent = U64toI64(2250);
  call(BACK_CB_COMMITTED, &grown);
  // The figure is taken over the running totals, not per object: 2000 read and 2500 sent give -25,
  // while the second object alone would give -125. A negative value is kept, not raised to zero.
  EXPECT_EQ(stats.cgGetStatus().compressionPercent, -25);
}

TEST_F(Stats, AnArchivedLocalFileGoesOnlyWhenItIsStillTheOneStored) {
  apptest::TempDir dir;
  // Writes a real file and takes its attributes at that moment, as the state that was stored. The
  // later changes to the files are made behind the record's back.
  auto make = [&](const std::string& name, Block& b) {
    apptest::writeFile(dir.file(name), "data");
    // The temporary directory serves as file space and the middle part stays empty, so the joined
    // name is the real path on disk.
    fmSetFileSpace(b.b.fileSpec, dir.path.c_str());
    fmSetPathName(b.b.fileSpec, "");
    fmSetFileName(b.b.fileSpec, ("/" + name).c_str());
    b.b.type = BA_OBJ_ARCH_FILE_DEL;
    // ASSERT inside a lambda leaves only the lambda, not the test.
    ASSERT_EQ(fioGetAttrib(b.b.fileSpec, &b.b.attrib, 0), 0);
  };
  Block same, changed, gone;
  make("same", same);
  make("changed", changed);
  make("gone", gone);
  // Ten bytes instead of four: the size differs even if both writes get the same time stamp.
  apptest::writeFile(dir.file("changed"), "other data");
  std::filesystem::remove(dir.file("gone"));

  call(BACK_CB_COMMITTED, &same);
  EXPECT_FALSE(std::filesystem::exists(dir.file("same")));
  EXPECT_EQ(stats.cgGetStatus().objectsDeleted, 1u);
  // One commit sets both bits, since the object was sent and its local file was then deleted.
  EXPECT_EQ(window.lastMask(), BST_INSPECTED | BST_SENT | BST_DELETED);

  call(BACK_CB_COMMITTED, &changed);
  call(BACK_CB_COMMITTED, &gone);
  EXPECT_TRUE(std::filesystem::exists(dir.file("changed")));
  const DcgBackupStatus& s = stats.cgGetStatus();
  EXPECT_EQ(s.objectsDeleted, 1u);
  // All three count as sent because their data was stored; the two that could not be deleted count
  // as failed on top of that.
  EXPECT_EQ(s.objectsSent, 3u);
  EXPECT_EQ(s.objectsFailed, 2u);
  EXPECT_TRUE(window.lastMask() & BST_FAILED);
  ASSERT_EQ(llGetNumItems(s.failedList), 2);
  // A null item asks for the first entry. Failures stand in the order they came, so this is
  // "changed" and not "gone".
  auto* first = static_cast<FailedObjInfo*>(llGetData(s.failedList, llGetNextItem(s.failedList, nullptr)));
  EXPECT_EQ(std::string(first->name), dir.file("changed"));
  // The list keeps the message number mapped from return code 153, not the code itself.
  EXPECT_EQ(first->msgNo, DpsRCMap::ciMap(153));
  EXPECT_NE(errorLog().find(text(DpsRCMap::ciMap(153))), std::string::npos) << errorLog();
}

TEST_F(Stats, FailuresAreListedAndExcludedObjectsOnlyReported) {
  Block excluded("/skip.o");
  excluded.b.state = 185;
  call(BACK_CB_FAILED, &excluded);
  EXPECT_EQ(stats.cgGetStatus().objectsFailed, 0u);
  // There is no list at all at this point, not an empty one, so a caller has to allow for null.
  EXPECT_EQ(stats.cgGetFailedList(), nullptr);
  // The exclusion still reaches the user through the last error text.
  EXPECT_STRNE(stats.cgGetStatus().lastErrorText, "");

  Block denied("/secret");
  denied.b.state = 104;
  call(BACK_CB_FAILED, &denied);
  EXPECT_EQ(window.lastMask(), BST_INSPECTED | BST_FAILED | BST_LAST_ERROR);
  const DcgBackupStatus& s = stats.cgGetStatus();
  EXPECT_EQ(s.objectsFailed, 1u);
  // Asserted, since the next line reads the first entry.
  ASSERT_EQ(llGetNumItems(s.failedList), 1);
  auto* info = static_cast<FailedObjInfo*>(llGetData(s.failedList, llGetNextItem(s.failedList, nullptr)));
  EXPECT_EQ(info->msgNo, DpsRCMap::ciMap(104));
  // File space, directory and name are joined without separators, as each part brings its own
  // slash.
  EXPECT_EQ(std::string(info->name), "/fs/dir/secret");
  EXPECT_EQ(std::string(info->text), s.lastErrorText);
  EXPECT_NE(errorLog().find("/fs/dir/secret"), std::string::npos) << errorLog();
}

TEST_F(Stats, SkipIsAskedOnlyWhileDataIsSentAndAnswersOnce) {
  char name[] = "/fs/dir/big";
  wintest::BoxSeen none;
  none.press = 0;
  // Watches for a box without pressing anything, to show that neither of the next two calls opens
  // one: the first comes before any data, the second after progress alone.
  wintest::pressNextBox(none);
  EXPECT_EQ(stats.cgHandleSkipButton(name), 0);
  timer(TIMER_PROGRESS, 10);
  EXPECT_EQ(stats.cgHandleSkipButton(name), 0);
  // Gives a box that opens late the time to appear before the watch ends.
  zqgui::pumpFor(100);
  wintest::stopPressing(none);
  EXPECT_FALSE(none.shown);

  for (int press : {1, 2}) {
    // A data verb brings back the state in which the question may be asked, which each round needs
    // anew.
    timer(TIMER_DATA_VERB, 10);
    wintest::BoxSeen seen;
    seen.press = press;  // yes, no
    wintest::pressNextBox(seen);
    int answer = stats.cgHandleSkipButton(name);
    wintest::stopPressing(seen);
    ASSERT_TRUE(seen.shown);
    EXPECT_NE(seen.text.find("/fs/dir/big"), std::string::npos) << seen.text;
    EXPECT_EQ(seen.title, text(15153));
    // Yes gives 159 and No gives 0. The next data verb hands the engine the 159 once, and the one
    // after it is answered as usual, so a single Yes skips a single object.
    EXPECT_EQ(answer, press == 1 ? 159 : 0);
    EXPECT_EQ(timer(TIMER_DATA_VERB, 10), press == 1 ? 159 : 140);
    EXPECT_EQ(timer(TIMER_DATA_VERB, 10), RC_CONTINUE);
  }
}

TEST_F(Stats, AMediaWaitAsksTheMountPromptOrWaits) {
  // No prompt in the program: the prompt counts as cancelled.
  cgWindowMakers_t saved, makers;
  cgGetWindowMakers(&saved);
  makers = saved;
  // Starts from a copy of the current makers, so only the mount prompt differs.
  makers.mountPrompt = nullptr;
  cgSetWindowMakers(&makers);
  Block b;
  EXPECT_EQ(call(BACK_CB_MOUNT_WAIT, &b), RC_ABORT_BY_USER);

  // Static because a lambda used as a plain function pointer cannot capture a local variable.
  static std::string asked;
  makers.mountPrompt = [](const char* line1, const char*, const char*, int, int, MotifComponent*) {
    asked = line1;
    return 908;
  };
  cgSetWindowMakers(&makers);
  // The prompt's own return value goes back to the engine unchanged.
  EXPECT_EQ(call(BACK_CB_MOUNT_WAIT, &b), 908);
  // The makers are shared by the whole program. The checks before this use EXPECT, which does not
  // leave the test, so the restore is reached even when one fails.
  cgSetWindowMakers(&saved);
  EXPECT_EQ(asked, "/fs/dir/name");

  // The engine waits: the next object starts in its own phase.
  b.b.state = 1;
  EXPECT_EQ(call(BACK_CB_MOUNT_WAIT, &b), RC_CONTINUE);
  call(BACK_CB_START, &b);
  // The wait changes the phase text to 15181 for the next object only; after its commit, a new
  // start shows 15180 again.
  EXPECT_EQ(std::string(window.last().statusText), text(15181));
  call(BACK_CB_COMMITTED, &b);
  call(BACK_CB_START, &b);
  EXPECT_EQ(std::string(window.last().statusText), text(15180));
}

TEST_F(Stats, ReconnectionShowsItsStates) {
  TxnReopenRecord r{0, {0, 0}, "00:04:59"};
  call(BACK_CB_REOPEN_START, &r);
  EXPECT_EQ(std::string(window.last().statusText), text(15187));
  EXPECT_EQ(std::string(window.last().lastErrorText), text(15188));
  call(BACK_CB_REOPEN_WAIT, &r);
  EXPECT_NE(std::string(window.last().statusText).find("00:04:59"), std::string::npos);
  EXPECT_TRUE(window.lastMask() & BST_ELAPSED);
  call(BACK_CB_REOPENED, &r);
  // A single space, not an empty text, replaces the error once the connection is back.
  EXPECT_EQ(std::string(window.last().lastErrorText), " ");
  call(BACK_CB_REOPEN_STOP, &r);
  EXPECT_EQ(std::string(window.last().statusText), text(15190));
  // The exact mask: unlike the wait, a stop does not ask for the elapsed time.
  EXPECT_EQ(window.lastMask(), BST_STATUS | BST_LAST_ERROR);
}

TEST_F(Stats, UpdatesWithinTheIntervalAreCoalesced) {
  // One minute, far longer than the test runs, so no update goes out because of the time; only a
  // phase change or a failure can send one.
  DcgBackupStats::updateIntervalMicroseconds = 60e6;
  Block b;
  call(BACK_CB_EXAMINED, &b);  // the phase changes: sent at once
  ASSERT_EQ(window.seen.size(), 1u);
  for (int i = 0; i < 10; ++i) call(BACK_CB_EXAMINED, &b);
  Block small;
  small.b.attrib.size = U64toI64(10);
  call(BACK_CB_START, &small);  // a phase change again
  ASSERT_EQ(window.seen.size(), 2u);
  // One sent and ten held back make 11: counting goes on while the updates are held.
  EXPECT_EQ(window.last().objectsInspected, 11u);
  // The bits of what was held back go with the next update.
  EXPECT_TRUE(window.lastMask() & BST_INSPECTED);
  call(BACK_CB_COMMITTED, &small);
  EXPECT_EQ(window.seen.size(), 2u);
  window.answer = RC_ABORT_BY_USER;
  Block failed;
  failed.b.state = 104;
  EXPECT_EQ(call(BACK_CB_FAILED, &failed), RC_ABORT_BY_USER);
  // A failure is sent at once despite the interval, and carries the BST_SENT bit of the commit
  // held back before it.
  ASSERT_EQ(window.seen.size(), 3u);
  EXPECT_TRUE(window.lastMask() & BST_SENT);
  // The Stop stays the answer until the next update goes out.
  EXPECT_EQ(call(BACK_CB_EXAMINED, &b), RC_ABORT_BY_USER);
}

TEST_F(Stats, TheFinalStatusSaysHowTheRunEnded) {
  stats.cgFinalStats();
  EXPECT_EQ(std::string(window.last().statusText), text(15185));
  // The whole mask is compared, so a change to what the final update refreshes has to be made here
  // too.
  EXPECT_EQ(window.lastMask(), 0x109e1u);
  // A new window gets everything at once.
  Window other;
  stats.cgSetActivityView(&other);
  ASSERT_EQ(other.seen.size(), 1u);
  EXPECT_EQ(other.lastMask(), static_cast<unsigned>(BST_ALL));
  // The second window ends with this scope, before the fixture's statistics do, so the pointer
  // must go back to the member window.
  stats.cgSetActivityView(&window);
}

}  // namespace
