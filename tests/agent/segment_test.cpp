// The agent's checks of what the user hands it, in-process: where the
// pieces of the segment may lie (down to the last byte), whose segment and
// semaphores they may be, the texts behind references and the numbers of
// the start arguments.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tcaargs.h"
#include "tcasegment.h"
#include "verbframe.h"

namespace {

// Runs the checks in memory, on a byte vector and hand-filled descriptors, so no shared memory or
// semaphore is created. Pool builds a segment that passes; a table row then changes one thing and
// gives the return code it must lead to. The constants below place the control block, the agent
// block, the verb buffer and 64 spare bytes in that order. Results written through the out
// parameters are compared only where success is expected.
constexpr size_t kScbAt = 16;
// Rounds up to the next multiple of 16: an end at 100 gives (100 + 15) / 16 * 16 = 112, and an end
// at 112 stays 112.
constexpr size_t kTcaAt = (kScbAt + sizeof(SCB_t) + 15) / 16 * 16;
constexpr size_t kVerbAt = (kTcaAt + sizeof(TcaObj) + 15) / 16 * 16;
constexpr size_t kTextAt = kVerbAt + VERB_BUFFER_SIZE;
constexpr size_t kSize = kTextAt + 64;

// A pool laid out as the client lays it out.
struct Pool {
  // Zero-filled, so fields the constructor does not set start as 0 and texts start empty.
  std::vector<unsigned char> bytes = std::vector<unsigned char>(kSize, 0);
  Pool() {
    // Must be set before the first call of tca(), which finds the agent block through this offset.
    scb().tcaObj = kTcaAt;
    scb().verbBuffer = kVerbAt;
    scb().verbBufferSize = VERB_BUFFER_SIZE;
    // The test process plays the agent, so its parent stands for the client; check passes the same
    // pid as the expected one.
    tca().clientPid = getppid();
    tca().sem.semId = 7;
    std::strcpy(tca().language, "/usr/tavo/zqcameng.txt");
  }
  SCB_t& scb() { return *reinterpret_cast<SCB_t*>(bytes.data() + kScbAt); }
  TcaObj& tca() { return *reinterpret_cast<TcaObj*>(bytes.data() + scb().tcaObj); }
  // The verb buffer moved to at, the agent block behind it.
  void verbBufferAt(size_t at) {
    // Stays inside the vector for the positions used here: the pieces only swap places, and the 64
    // spare bytes take up the rounding.
    size_t tcaAt = (at + VERB_BUFFER_SIZE + 15) / 16 * 16;
    // Copied out first, because the fill below wipes the old agent block. It reads from kTcaAt, so
    // the block must still be at its first place.
    std::vector<unsigned char> block(bytes.begin() + kTcaAt, bytes.begin() + kTcaAt + sizeof(TcaObj));
    // Starts behind the control block, whose fields are still needed and get their new offsets
    // below.
    std::fill(bytes.begin() + kScbAt + sizeof(SCB_t), bytes.end(), 0);
    std::copy(block.begin(), block.end(), bytes.begin() + tcaAt);
    scb().tcaObj = static_cast<sessRef_t>(tcaAt);
    scb().verbBuffer = static_cast<sessRef_t>(at);
  }
  int check(size_t size, uint64_t scbAt, tcaLayout_t* out) {
    return tcaCheckLayout(bytes.data(), size, scbAt, getppid(), out);
  }
};

TEST(TcaSegment, EveryPieceLiesInsideTheSegmentAndApart) {
  struct Case {
    const char* name;
    void (*change)(Pool&);
    // The size told to the check; the vector always has kSize bytes. The verb buffer's last byte
    // is at kTextAt - 1, so a size of kTextAt just holds it and kTextAt - 1 does not.
    size_t size;
    // An offset of kSize - sizeof(SCB_t) + 1 makes the control block end one byte past the
    // segment.
    uint64_t scbAt;
    int rc;
  } cases[] = {
      {"as the client lays it out", [](Pool&) {}, kTextAt, kScbAt, 0},
      {"the verb buffer's last byte outside", [](Pool&) {}, kTextAt - 1, kScbAt, TCA_EXIT_NO_POOL},
      {"no control block", [](Pool&) {}, kSize, 0, TCA_EXIT_NO_POOL},
      {"control block past the end", [](Pool&) {}, kSize, kSize - sizeof(SCB_t) + 1, TCA_EXIT_NO_POOL},
      {"agent block at 0", [](Pool& p) { p.scb().tcaObj = 0; }, kSize, kScbAt, TCA_EXIT_NO_POOL},
      {"agent block negative", [](Pool& p) { p.scb().tcaObj = -8; }, kSize, kScbAt, TCA_EXIT_NO_POOL},
      {"agent block one byte past",
       [](Pool& p) { p.scb().tcaObj = static_cast<sessRef_t>(kSize - sizeof(TcaObj) + 1); }, kSize, kScbAt,
       TCA_EXIT_NO_POOL},
      {"agent block over the control block",
       [](Pool& p) { p.scb().tcaObj = static_cast<sessRef_t>(kScbAt + sizeof(SCB_t) - 8); }, kSize, kScbAt,
       TCA_EXIT_NO_POOL},
      {"verb buffer over the agent block",
       [](Pool& p) { p.scb().verbBuffer = static_cast<sessRef_t>(kTcaAt + 64); }, kSize, kScbAt, TCA_EXIT_NO_POOL},
      {"verb buffer over the control block's last bytes, the agent block behind it",
       [](Pool& p) { p.verbBufferAt(kScbAt + sizeof(SCB_t) - 8); }, kSize, kScbAt, TCA_EXIT_NO_POOL},
      {"verb buffer right behind the control block, the agent block behind it",
       [](Pool& p) { p.verbBufferAt(kScbAt + sizeof(SCB_t)); }, kSize, kScbAt, 0},
      {"verb buffer of a size of its own", [](Pool& p) { p.scb().verbBufferSize = 4096; }, kSize, kScbAt,
       TCA_EXIT_NO_POOL},
      {"another client", [](Pool& p) { p.tca().clientPid = getpid(); }, kSize, kScbAt, TCA_EXIT_NO_POOL},
      {"an unknown client type", [](Pool& p) { p.tca().optPrivate.clitype = 9; }, kSize, kScbAt, TCA_EXIT_NO_POOL},
      {"a server name without an end",
       [](Pool& p) { std::memset(p.tca().options.serverName, 'A', sizeof p.tca().options.serverName); }, kSize,
       kScbAt, TCA_EXIT_NO_POOL},
      {"a server name with a separator", [](Pool& p) { std::strcpy(p.tca().options.serverName, "a/b"); }, kSize,
       kScbAt, TCA_EXIT_NO_POOL},
      {"an error log name without an end",
       [](Pool& p) { std::memset(p.tca().errorLogName, 'x', sizeof p.tca().errorLogName); }, kSize, kScbAt,
       TCA_EXIT_NO_POOL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh pool for each case, so one row's change cannot reach the next.
    Pool p;
    c.change(p);
    tcaLayout_t l{};
    EXPECT_EQ(c.rc, p.check(c.size, c.scbAt, &l));
    if (c.rc == 0) {
      // Compared with the pool after the change, so the row that moves both pieces expects the
      // moved offsets.
      EXPECT_EQ(static_cast<size_t>(p.scb().tcaObj), l.tcaAt);
      EXPECT_EQ(static_cast<size_t>(p.scb().verbBuffer), l.verbAt);
      EXPECT_EQ(7, l.semId);
    }
  }
}

// Of the repository path only the file's name is kept; the agent opens it
// in its own installation.
TEST(TcaSegment, TheRepositoryIsANameAlone) {
  struct Case {
    const char* language;
    const char* name;
  } cases[] = {{"/usr/tavo/zqcameng.txt", "zqcameng.txt"},
               {"/home/u/../../etc/zqcamdeu.txt", "zqcamdeu.txt"},
               {"plain.txt", "plain.txt"},
               {"/somewhere/", ""},
               {"/x/..", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    Pool p;
    std::strcpy(p.tca().language, c.language);
    tcaLayout_t l{};
    // An empty name is no error here: "/somewhere/" and "/x/.." still return 0 and leave
    // repository empty.
    ASSERT_EQ(0, p.check(kSize, kScbAt, &l));
    EXPECT_STREQ(c.name, l.repository);
  }
}

// The user and the parent are arguments of the checks, so made-up ids will do and the test needs
// no second account. Each row after the first departs from it in one field.
TEST(TcaSegment, OnlyTheRealUsersOwnFromTheParent) {
  const uid_t me = 1234, them = 4321;
  const pid_t parent = 77;
  struct Case {
    const char* name;
    uid_t uid, cuid;
    pid_t cpid;
    unsigned mode;
    int rc;
  } cases[] = {
      {"the user's own", me, me, parent, 0600, 0},
      {"another owner", them, me, parent, 0600, TCA_EXIT_NO_POOL},
      {"made by another", me, them, parent, 0600, TCA_EXIT_NO_POOL},
      {"made by another process", me, me, parent + 1, 0600, TCA_EXIT_NO_POOL},
      {"readable by the group", me, me, parent, 0640, TCA_EXIT_NO_POOL},
      {"not even the owner's to write", me, me, parent, 0400, TCA_EXIT_NO_POOL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct shmid_ds ds {};
    ds.shm_perm.uid = c.uid;
    ds.shm_perm.cuid = c.cuid;
    ds.shm_perm.mode = c.mode;
    ds.shm_cpid = c.cpid;
    EXPECT_EQ(c.rc, tcaCheckSegmentOwner(&ds, me, parent));
    // Filled from the same row as the segment, with the two semaphores the check accepts.
    struct semid_ds sd {};
    sd.sem_perm.uid = c.uid;
    sd.sem_perm.cuid = c.cuid;
    sd.sem_perm.mode = c.mode;
    sd.sem_nsems = 2;
    // The semaphore check is given no creator pid, so the row with parent + 1 is refused for the
    // segment but expects 0 here.
    int semRc = c.uid == me && c.cuid == me && c.mode == 0600 ? 0 : static_cast<int>(RC_TCA_SEM_INIT);
    EXPECT_EQ(semRc, tcaCheckSemOwner(&sd, me));
  }
  // Owner, creator and mode are right, so only the count of three can cause the refusal.
  struct semid_ds three {};
  three.sem_perm.uid = three.sem_perm.cuid = me;
  three.sem_perm.mode = 0600;
  three.sem_nsems = 3;
  EXPECT_EQ(RC_TCA_SEM_INIT, tcaCheckSemOwner(&three, me));
}

TEST(TcaSegment, TextsEndInsideTheSegment) {
  std::vector<unsigned char> seg(64, 'a');
  // Six bytes: the five letters and their terminator, the only zero in the segment. A text read
  // from 40 therefore meets the end of the segment without a terminator and is refused.
  std::memcpy(seg.data() + 8, "NODE1", 6);
  struct Case {
    sessRef_t ref;
    // Counts characters without the terminator: "NODE1" passes with 5 and fails with 4.
    size_t max;
    int rc;
    const char* text;
  } cases[] = {{8, 64, 0, "NODE1"},      {8, 5, 0, "NODE1"},  {8, 4, -1, ""}, {0, 64, -1, ""},
               {-1, 64, -1, ""},          {64, 64, -1, ""},    {40, 64, -1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref);
    std::string out = "unchanged";
    EXPECT_EQ(c.rc, tcaReadText(seg.data(), seg.size(), c.ref, c.max, &out));
    if (c.rc == 0) {
      EXPECT_EQ(c.text, out);
    }
  }
}

// The maximum itself is allowed, 2147483647 passing and 2147483648 failing against 2147483647.
// Leading zeros are accepted, but a sign, a space, a trailing letter or an empty text is not. The
// run of nines does not fit 64 bits, so it must be refused even though the maximum is the largest
// uint64_t.
TEST(TcaSegment, StartNumbersAreDecimalsInRange) {
  struct Case {
    const char* text;
    uint64_t max;
    int rc;
    uint64_t value;
  } cases[] = {{"0", 10, 0, 0},          {"007", 10, 0, 7},    {"2147483647", 2147483647, 0, 2147483647},
               {"2147483648", 2147483647, -1, 0}, {"", 10, -1, 0}, {"12x", 100, -1, 0},
               {"-1", 100, -1, 0},      {" 1", 100, -1, 0},   {"99999999999999999999999", ~0ull, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Differs from every expected value, so a success that stores nothing is caught, even for "0".
    uint64_t v = 12345;
    EXPECT_EQ(c.rc, tcaParseNumber(c.text, c.max, &v));
    if (c.rc == 0) {
      EXPECT_EQ(c.value, v);
    }
  }
}

}  // namespace
