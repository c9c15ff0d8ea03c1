// The transaction list against the stand-in: how groups split, what each
// vote and abort reason of the server makes of the objects, the program's
// answers, files that change while they are sent, confirms, the test
// flags, the sparse tree and the objects the list refuses.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "backupverbs.h"
#include "clientoptions.h"
#include "datasend.h"
#include "sendobj.h"
#include "txnfixture.h"
#include "txnverbs.h"

using namespace txntest;

namespace {

class TxnListTest : public TxnTest {
 protected:
  // The transaction each name was inserted in, counted from the first
  // transaction that inserted anything.
  std::vector<int> groups(const std::vector<std::string>& names) {
    std::vector<int> out;
    // Transaction numbers are those of the connection, and the policy query already took one, so
    // the tests count from the first insert instead of from 1.
    int first = -1;
    for (const auto& l : srv->log())
      if (l.is("in", "BackIns") || l.is("in", "ArchIns")) {
        first = static_cast<int>(l.num("txn"));
        break;
      }
    for (const auto& n : names) {
      auto t = insertTxns(n);
      // The last insert counts, so an object sent again is placed where it ended up. With a first
      // insert in transaction 2, an object last sent in 3 is in group 2; one that was not inserted
      // at all gives 0.
      out.push_back(t.empty() ? 0 : t.back() - first + 1);
    }
    return out;
  }
};

// One object to back up in a table row. Left out, mc is null and the object binds to the default
// class, and type is a plain file.
struct Obj {
  std::string name;
  size_t kb;
  const char* mc = nullptr;
  int type = BA_OBJ_FILE;
};

// Each row tells which group every object must land in. In the first, 200 KB and 150 KB make 350
// KB, more than the 300 KB limit, so b opens group 2; the groups come from the log, not from the
// list's own state.
TEST_F(TxnListTest, GroupsSplitOnTheByteTheObjectAndTheDestinationLimits) {
  struct Case {
    const char* what;
    // Kept in KB to match the sizes in objs, and turned into bytes when the list is made.
    uint32_t limitKB;
    std::vector<std::string> args;
    std::vector<Obj> objs;
    std::vector<int> groups;
  } cases[] = {
      {"200 KB and 150 KB pass 300 KB together", 300, {}, {{"a", 200}, {"b", 150}}, {1, 2}},
      {"one larger than the limit goes alone", 300, {}, {{"a", 10}, {"b", 400}, {"c", 10}}, {1, 2, 3}},
      {"the server's maximum of 3 objects", 300, {"--max-objects", "3"}, {{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}},
       {1, 1, 1, 2}},
      {"files bound to other destinations", 300, {}, {{"a", 1, "STANDARD"}, {"b", 1, "OTHER"}, {"c", 1, "OTHER"}},
       {1, 2, 2}},
      {"directories carry no data: one group", 300, {},
       {{"d1", 0, "STANDARD", BA_OBJ_DIR}, {"d2", 0, "OTHER", BA_OBJ_DIR}, {"a", 1, "STANDARD"}}, {1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(start(c.args));
    // The byte limit comes from the row, while the object limit comes from the session, which is
    // how --max-objects reaches the list in the third row.
    makeList(TL_TXN_INCREMENTAL, c.limitKB * 1024);
    std::vector<std::string> names;
    for (const auto& o : c.objs) {
      if (o.type == BA_OBJ_DIR)
        std::filesystem::create_directories(root + "/" + o.name);
      else
        file(o.name, textBytes(o.kb * 1024));
      ASSERT_EQ(backUp(o.name, o.mc, o.type), 0);
      names.push_back(o.name);
    }
    ASSERT_EQ(tlEnd(list), 0);
    EXPECT_EQ(groups(names), c.groups);
    // Splitting must not lose or repeat a report: there are as many commit reports as objects,
    // however many groups they took.
    EXPECT_EQ(rec.named(BACK_CB_COMMITTED).size(), names.size());
    reset();
  }
}

TEST_F(TxnListTest, WhatEachServerAbortMakesOfTheObjects) {
  // The first transaction of the connection is the policy query's: the
  // group's first is the second.
  struct Case {
    const char* what;
    std::string vote;
    std::vector<Obj> objs;
    // What tlEnd() must return. It stays 0 when just an object fails, as for reason 2 with one
    // sent, and carries the reason when the operation ends.
    int endRc;
    // Objects reported failed, with the state they failed with. An object can be missing both here
    // and in stored: when the operation ends on reason 1, a is neither failed nor stored.
    std::map<std::string, int> failed;
    std::vector<std::string> stored;
    // Passed to the list as its message mode. The QUIET row uses 0, and there the small object is
    // reported failed, where mode 4 reports no failure for the same size and reason.
    uint8_t msgMode = 4;
  } cases[] = {
      {"0: both again", "abort:0", {{"a", 1}, {"b", 1}}, 0, {}, {"a", "b"}},
      {"15: both again", "abort:15", {{"a", 1}, {"b", 1}}, 0, {}, {"a", "b"}},
      {"2 with two sent: each alone", "abort:2", {{"a", 1}, {"b", 1}}, 0, {}, {"a", "b"}},
      {"8 with two sent: each alone", "abort:8", {{"a", 1}, {"b", 1}}, 0, {}, {"a", "b"}},
      {"2 with one sent: it fails", "abort:2", {{"a", 1}}, 0, {{"a", 2}}, {}},
      {"4 with one sent: it fails", "abort:4", {{"a", 1}}, 0, {{"a", 4}}, {}},
      {"10 with one sent: it fails", "abort:10", {{"a", 1}}, 0, {{"a", 10}}, {}},
      {"11 with two sent: each alone", "abort:11", {{"a", 1}, {"b", 1}}, 0, {}, {"a", "b"}},
      {"11, one small object: the operation ends", "abort:11", {{"a", 10}}, 11, {}, {}},
      {"11, one large object: it fails", "abort:11", {{"a", 400}}, 11, {{"a", 11}}, {}},
      {"11 under QUIET: it fails", "abort:11", {{"a", 10}}, 11, {{"a", 11}}, {}, 0},
      {"12, one object: it fails", "abort:12", {{"a", 10}}, 0, {{"a", 12}}, {}},
      {"13: again with a larger estimate", "abort:13", {{"a", 10}}, 0, {}, {"a"}},
      {"1 ends the operation", "abort:1", {{"a", 1}}, 1, {}, {}},
      // Reason 3 reads as the client's own abort: what was sent goes again.
      {"3 from the server: again", "abort:3", {{"a", 1}}, 0, {}, {"a"}},
      {"6 ends it", "abort:6", {{"a", 1}}, 6, {}, {}},
      {"24 ends it", "abort:24", {{"a", 1}}, 24, {}, {}},
      {"25 ends it", "abort:25", {{"a", 1}}, 25, {}, {}},
      {"40 ends it", "abort:40", {{"a", 1}}, 40, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The switch names one transaction, so for reason 0 transaction 2 is aborted and the next
    // attempt can commit, which is why both objects end up stored.
    ASSERT_TRUE(start({"--vote-txn", "2=" + c.vote}));
    makeList(TL_TXN_INCREMENTAL, 25u << 20, c.msgMode);
    for (const auto& o : c.objs) {
      file(o.name, textBytes(o.kb * 1024));
      ASSERT_EQ(backUp(o.name), 0);
    }
    EXPECT_EQ(tlEnd(list), c.endRc);
    EXPECT_EQ(rec.failed(), c.failed);
    std::vector<std::string> stored = storedNames();
    // Objects sent again may be stored in another order than they were queued, so the names are
    // sorted before they are compared.
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, c.stored);
    // The first vote must be the one asked for; otherwise the rest of the row would prove nothing
    // about that reason. Votes after it belong to further attempts.
    EXPECT_EQ(votes().front(), c.vote);
    // Rows with one object can also check its first report after sending. Even where a later
    // attempt commits, as with reasons 3 and 13, that first report says aborted.
    if (c.objs.size() == 1) {
      // The only object of its group hears of the vote: 157 when aborted.
      auto it = std::find_if(rec.events.begin(), rec.events.end(),
                             [](const Event& e) { return e.code == BACK_CB_SENT; });
      ASSERT_NE(it, rec.events.end());
      EXPECT_EQ(it->state, RC_TXN_ABORTED);
    }
    // Reason 13 is answered by sending the same object with a larger size estimate. Comparing the
    // two inserts proves the raise itself, which the stored result alone would not show.
    if (c.vote == "abort:13") {
      auto ins = lines("in", "BackIns");
      ASSERT_EQ(ins.size(), 2u);
      EXPECT_EQ(ins[1].num("estimate"), ins[0].num("estimate") + SD_ESTIMATE_RAISE);
    }
    // When the operation ends with an error, the flush failure has to be the last thing the
    // program hears, after the reports on single objects.
    if (c.endRc != 0) {
      EXPECT_EQ(rec.events.back().code, BACK_CB_FLUSH_FAILED);
    }
    reset();
  }
}

TEST_F(TxnListTest, TheSizeTestTakesThreeServerAbortsAndEndsTheOperationAtTheFourth) {
  // One object to a transaction, so that each abort is about one object's
  // size; every commit in between forgives one abort.
  struct Case {
    const char* what;
    std::vector<std::string> votes;  // of transactions 2, 3, ...
    int endRc;
    std::map<std::string, int> failed;
    std::vector<std::string> stored;
  } cases[] = {
      {"four aborts in a row", {"abort:12", "abort:12", "abort:12", "abort:12"}, 12,
       {{"a", 12}, {"b", 12}, {"c", 12}}, {}},
      {"a commit before the fourth", {"abort:12", "abort:12", "abort:12", "commit", "abort:12"}, 0,
       {{"a", 12}, {"b", 12}, {"c", 12}, {"e", 12}}, {"d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One object to a transaction makes the transaction number follow from the object: a is in 2,
    // b in 3, and so on.
    std::vector<std::string> args = {"--max-objects", "1"};
    for (size_t i = 0; i < c.votes.size(); i++) {
      args.push_back("--vote-txn");
      // Two is added because transaction 1 was the policy query, so votes[0] becomes 2=abort:12
      // for object a.
      args.push_back(std::to_string(i + 2) + "=" + c.votes[i]);
    }
    ASSERT_TRUE(start(args));
    makeList();
    int rc = 0;
    // Queueing an object can flush the one before it, so an abort that ends the operation may come
    // back from backUp() as well as from tlEnd(). The loop stops at the first error and tlEnd() is
    // then left out, so that rc keeps that error.
    for (size_t i = 0; i < c.votes.size() && rc == 0; i++) {
      std::string n(1, static_cast<char>('a' + i));
      file(n, textBytes(10000));
      rc = backUp(n);
    }
    if (rc == 0) rc = tlEnd(list);
    EXPECT_EQ(rc, c.endRc);
    EXPECT_EQ(rec.failed(), c.failed);
    EXPECT_EQ(storedNames(), c.stored);
    reset();
  }
}

TEST_F(TxnListTest, TheMountDialogue) {
  struct Case {
    const char* what;
    bool tapePrompt;
    int ask, notice;  // answers to callback 70 with state 0 and state 1
    // The order matters too: {0, 1} means the question came first and then the notice that the
    // engine is waiting; {1} means the notice came with no question.
    std::vector<int> asked;  // the states callback 70 came with
    int endRc;
    std::map<std::string, int> failed;
    // Null when no second insert may follow, because the object was skipped or the operation
    // ended.
    const char* mediaWait;   // of the insert after the abort
  } cases[] = {
      {"908: wait, and the engine says so", true, RC_MOUNT_WAIT, RC_CONTINUE, {0, 1}, 0, {}, "2"},
      {"909: wait", true, RC_MOUNT_WAIT_ALWAYS, RC_CONTINUE, {0, 1}, 0, {}, "2"},
      {"another answer waits", true, RC_CONTINUE, RC_CONTINUE, {0}, 0, {}, "2"},
      {"912: skip", true, RC_MOUNT_SKIP_ALWAYS, RC_CONTINUE, {0}, 0, {{"a", RC_OBJ_SKIPPED}}, nullptr},
      {"910 is taken as the skip it names", true, RC_MOUNT_SKIP, RC_CONTINUE, {0}, 0, {{"a", RC_OBJ_SKIPPED}},
       nullptr},
      {"101: the operation ends", true, RC_ABORT_BY_USER, RC_CONTINUE, {0}, RC_ABORT_BY_USER, {}, nullptr},
      {"101 to the notice ends it", true, RC_MOUNT_WAIT, RC_ABORT_BY_USER, {0, 1}, RC_ABORT_BY_USER, {}, nullptr},
      {"without TAPEPROMPT only the notice", false, RC_MOUNT_SKIP, RC_CONTINUE, {1}, 0, {}, "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set in every case, since reset() clears the list, the reports and the test flags but leaves
    // the options as they are.
    options()->tapePrompt = c.tapePrompt;
    // Reason 9 on the group's first transaction is what starts the dialogue; the row's answers
    // then decide whether a second attempt is made.
    ASSERT_TRUE(start({"--vote-txn", "2=abort:9"}));
    makeList();
    std::vector<int> asked;
    rec.answer = [&](int code, TxnBlock* b) {
      // Other reports go on as usual. The cast keeps both returns at int, since a lambda without a
      // declared return type needs the same type from all its returns.
      if (code != BACK_CB_MOUNT_WAIT) return static_cast<int>(RC_CONTINUE);
      asked.push_back(b->state);
      return b->state == 0 ? c.ask : c.notice;
    };
    file("a", textBytes(1000));
    ASSERT_EQ(backUp("a"), 0);
    EXPECT_EQ(tlEnd(list), c.endRc);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(rec.failed(), c.failed);
    auto ins = lines("in", "BackIns");
    // The first attempt does not ask the server to wait for media, whatever TAPEPROMPT says; only
    // the insert made after the abort carries 2.
    EXPECT_EQ(ins.front().get("media-wait"), "1");
    if (c.mediaWait) {
      ASSERT_EQ(ins.size(), 2u);
      EXPECT_EQ(ins[1].get("media-wait"), c.mediaWait);
      EXPECT_EQ(storedNames(), std::vector<std::string>{"a"});
    } else {
      EXPECT_EQ(ins.size(), 1u);
      EXPECT_TRUE(storedNames().empty());
    }
    reset();
  }
}

TEST_F(TxnListTest, TheProgramsAnswerBeforeEachObject) {
  struct Case {
    const char* what;
    // The values other than 101 must all come out the same way, so an answer the engine does not
    // know is no reason to treat the object as sent.
    int answer;  // to callback 64 for b
    int endRc;
    std::vector<std::string> stored;
  } cases[] = {
      {"159 skips it", RC_OBJ_SKIPPED, 0, {"a", "c"}},
      // Any other answer leaves it unsent as well: never committed as if sent.
      {"another answer skips it too", 142, 0, {"a", "c"}},
      {"0 skips it too", 0, 0, {"a", "c"}},
      {"101 ends the operation, nothing committed", RC_ABORT_BY_USER, RC_ABORT_BY_USER, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(start());
    makeList();
    // The low-level name in the record still has its delimiter, hence the comparison with /b and
    // not b.
    rec.answer = [&](int code, TxnBlock* b) {
      return code == BACK_CB_START && std::string(b->fileSpec->ll) == "/b" ? c.answer : RC_CONTINUE;
    };
    for (const char* n : {"a", "b", "c"}) {
      file(n, textBytes(100));
      ASSERT_EQ(backUp(n), 0);
    }
    EXPECT_EQ(tlEnd(list), c.endRc);
    // With the answer 101 even a is missing, although it was queued and accepted before b: the
    // group is not committed in part.
    EXPECT_EQ(storedNames(), c.stored);
    EXPECT_TRUE(insertTxns("b").empty());
    EXPECT_EQ(rec.named(BACK_CB_COMMITTED), c.stored);
    if (c.endRc == 0) {
      // The failure state is the skip code in each of these rows, not the answer given, so a
      // program that answered 142 also finds 159 here.
      EXPECT_EQ(rec.failed(), (std::map<std::string, int>{{"b", RC_OBJ_SKIPPED}}));
      for (const auto& e : rec.events) EXPECT_FALSE(e.code == BACK_CB_SENT && e.name == "b");
    }
    reset();
  }
}

// The file is moved away and back from inside the callbacks, because the moment matters: it must
// be there when the send starts, gone before the second look, and back for the second attempt.
TEST_F(TxnListTest, AnObjectThatVanishesWhileSentAbortsItsTransactionAndGoesFirstInTheNext) {
  ASSERT_TRUE(start());
  makeList();
  for (const char* n : {"a", "b", "c"}) file(n, textBytes(100));
  std::string b = root + "/b", away = root + "/away";
  // Counts the attempts at b. The first is the one in which the file disappears, the second the
  // one for which it returns.
  int startsOfB = 0;
  bool sendingB = false;
  rec.answer = [&](int code, TxnBlock* blk) {
    if (code != BACK_CB_START) return RC_CONTINUE;
    sendingB = std::string(blk->fileSpec->ll) == "/b";
    // Back for its second attempt.
    if (sendingB && ++startsOfB == 2) std::filesystem::rename(away, b);
    return RC_CONTINUE;
  };
  // Gone once its data went out, before the second look at it.
  rec.onStats = [&](const TimerBlock& t) {
    // A data verb's record arrives after its data has gone out. The check on startsOfB limits the
    // move to the first attempt; a second move would make b vanish again.
    if (t.code == TIMER_DATA_VERB && sendingB && startsOfB == 1) std::filesystem::rename(b, away);
    return RC_CONTINUE;
  };
  for (const char* n : {"a", "b", "c"}) ASSERT_EQ(backUp(n), 0);
  ASSERT_EQ(tlEnd(list), 0);
  // The first vote is 3 because the client itself gives up the transaction once b is missing. The
  // two commits are a alone, then b with c.
  EXPECT_EQ(votes(), (std::vector<std::string>{"abort:3", "commit", "commit"}));
  // a again in a transaction of its own; b first in the next, c after it.
  EXPECT_EQ(groups({"a", "b", "c"}), (std::vector<int>{2, 3, 3}));
  // Once in the aborted transaction and once in its own: a was sound but shared the transaction
  // with b, so it had to be sent again.
  EXPECT_EQ(insertTxns("a").size(), 2u);
  const auto& sent = rec.events;
  EXPECT_EQ(storedNames(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(rec.failed().empty());
  bool reported152 = std::any_of(sent.begin(), sent.end(), [](const Event& e) {
    return e.code == BACK_CB_SENT && e.name == "b" && e.state == RC_OBJECT_VANISHED;
  });
  EXPECT_TRUE(reported152);
}

// The modification time of path, moved on by a second each call.
void touch(const std::string& path) {
  struct stat st;
  // A failed assertion here leaves just this helper, not the test that called it; the test goes on
  // with the failure recorded.
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The access time is written back as it was, so the modification time is the one deliberate
  // change. A step of a whole second shows even where file times are kept in seconds.
  timespec times[2] = {st.st_atim, st.st_mtim};
  times[1].tv_sec += 1;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(TxnListTest, AFileThatChangesWhileItIsSentIsTreatedByItsSerialization) {
  struct Case {
    const char* what;
    const char* mc;
    // With 99 the file changes in every send, as no row sends it that often. With 1 it changes in
    // the first send and holds still in the second.
    int changes;       // sends during which x changes
    int sends;         // how often x is sent
    bool committed;
    // Two when x's first transaction was aborted and y had to go again, one when it was committed
    // as it stood.
    int ySends;        // how often y, in x's first transaction, is sent
  } cases[] = {
      {"static: fails at once, the rest goes again", "STATIC", 99, 1, false, 2},
      {"shared static: CHANGINGRETRIES more times, then fails", "STANDARD", 99, 3, false, 2},
      {"shared static: committed once it holds still", "STANDARD", 1, 2, true, 2},
      {"shared dynamic: CHANGINGRETRIES more times, then as sent", "SHRDYNAMIC", 99, 3, true, 2},
      {"dynamic: as sent, at once", "DYNAMIC", 99, 1, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Two retries after the first send make the 3 sends expected of the shared classes. The static
    // and dynamic rows show that those classes do not use the retries.
    options()->maxRetries = 2;
    ASSERT_TRUE(start());
    makeList();
    // x is large enough for several data verbs, so a change after the first one falls in the
    // middle of the send.
    std::string x = file("x", textBytes(70000)), y = file("y", textBytes(100));
    std::string current;
    int changesLeft = c.changes;
    rec.answer = [&](int code, TxnBlock* b) {
      if (code == BACK_CB_START) current = std::string(b->fileSpec->ll).substr(1);
      return RC_CONTINUE;
    };
    // From inside the send: after x's first data verb has gone.
    bool changedThisSend = false;
    rec.onStats = [&](const TimerBlock& t) {
      // The flag allows one change per send. Without it each data verb of x could use up one, and
      // changes would count verbs instead of sends.
      if (t.code == TIMER_DATA_VERB && current == "x" && changesLeft > 0 && !changedThisSend) {
        touch(x);
        changesLeft--;
        changedThisSend = true;
      }
      return RC_CONTINUE;
    };
    // The first answer is copied and then wrapped, so that each start report both clears the flag
    // for the new send and still records which object is current.
    auto inner = rec.answer;
    rec.answer = [&](int code, TxnBlock* b) {
      if (code == BACK_CB_START) changedThisSend = false;
      return inner(code, b);
    };
    // y is queued first so that it shares x's first transaction, and its dynamic class keeps y
    // itself from being the cause of a retry.
    ASSERT_EQ(backUp("y", "DYNAMIC"), 0);
    ASSERT_EQ(backUp("x", c.mc), 0);
    ASSERT_EQ(tlEnd(list), 0);
    EXPECT_EQ(insertTxns("x").size(), static_cast<size_t>(c.sends));
    EXPECT_EQ(insertTxns("y").size(), static_cast<size_t>(c.ySends));
    std::vector<std::string> stored = storedNames();
    std::set<std::string> storedSet(stored.begin(), stored.end());
    // An object that was sent several times must be stored once: a second copy would make the list
    // longer than the set.
    EXPECT_EQ(stored.size(), storedSet.size());
    EXPECT_EQ(storedSet.count("x"), c.committed ? 1u : 0u);
    EXPECT_EQ(storedSet.count("y"), 1u);
    if (!c.committed) {
      EXPECT_EQ(rec.failed(), (std::map<std::string, int>{{"x", RC_OBJECT_CHANGED}}));
    } else {
      EXPECT_TRUE(rec.failed().empty());
    }
    reset();
  }
}

// Moved on by the statistics callback and not set back between cases; the confirm timer is tested
// by the time that passes, so the starting value carries no meaning.
time_t fakeNow = 1000;
time_t fakeClock() { return fakeNow; }

TEST_F(TxnListTest, ConfirmsWhenTheTimerPopsAndARefusedOneCommitsNothingHalfSent) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> votes;
    // Zero stands for at least one, for the compressed row, whose count is not fixed. In the last
    // row, the first attempt stops at its refused second confirm and the full attempt after it
    // makes 5 more.
    size_t confirms;
  } cases[] = {
      // One after each data verb: 140000 bytes are 5 verbs.
      {"confirmed", {}, {"commit"}, 5},
      {"compressed, confirmed after reads", {"--compression", "yes", "--confirm", "yes"}, {"commit"}, 0},
      {"the server refuses the second", {"--confirm-at", "2=no"}, {"abort:3", "commit"}, 2 + 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Installed before the session exists, so that the session does not start on real time.
    // TearDown() puts the real clock back.
    zqSetConfirmClock(fakeClock);
    ASSERT_TRUE(start(c.args));
    makeList();
    // Every chunk read or sent takes the clock past the confirm interval.
    rec.onStats = [](const TimerBlock& t) {
      // The end of a transaction is left out, so time passes just for the pieces of data read or
      // sent.
      if (t.code != TIMER_TXN_END) fakeNow += 50;
      return RC_CONTINUE;
    };
    // Text shrinks a lot when compressed, so 4 MB of it needs many reads for little sent data, and
    // the confirms have to come from the reads. The other rows use random bytes of a size whose
    // verb count is known.
    Bytes data = c.args.empty() || c.args[0] != "--compression" ? randomBytes(140000, 3) : textBytes(4u << 20);
    file("big", data);
    ASSERT_EQ(backUp("big"), 0);
    ASSERT_EQ(tlEnd(list), 0);
    EXPECT_EQ(votes(), c.votes);
    if (c.confirms) {
      EXPECT_EQ(lines("in", "Confirm").size(), c.confirms);
    } else {
      EXPECT_GT(lines("in", "Confirm").size(), 0u);
    }
    EXPECT_EQ(storedNames(), std::vector<std::string>{"big"});
    Bytes stored = storedData("big");
    // A leading 0 marks data stored uncompressed. After that byte the store must hold exactly the
    // object stream of the file, which also shows that nothing of a refused first attempt was left
    // in it.
    if (stored[0] == 0) {
      EXPECT_TRUE(Bytes(stored.begin() + 1, stored.end()) == stream(data));
    }
    reset();
  }
}

TEST_F(TxnListTest, TheEndtxnTestFlagVotesForTheServer) {
  // Unset: the server's vote stands and nothing is asked.
  ASSERT_TRUE(start());
  makeList();
  file("a", textBytes(100));
  ASSERT_EQ(backUp("a"), 0);
  // Captured to show that without the flag the flush prints no question.
  testing::internal::CaptureStdout();
  EXPECT_EQ(tlEnd(list), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(rec.named(BACK_CB_COMMITTED), std::vector<std::string>{"a"});
  reset();

  // With a value: every vote becomes an abort with that reason.
  ASSERT_EQ(trProcTestFlags("ENDTXN:2"), 0);
  ASSERT_TRUE(start());
  makeList();
  file("a", textBytes(100));
  ASSERT_EQ(backUp("a"), 0);
  EXPECT_EQ(tlEnd(list), 0);
  EXPECT_EQ(rec.failed(), (std::map<std::string, int>{{"a", 2}}));
  EXPECT_EQ(rec.count(BACK_CB_COMMITTED), 0);
  reset();

  // Without one, standard input decides: abort 13 the first time, then not.
  ASSERT_EQ(trProcTestFlags("ENDTXN"), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Standard input belongs to the whole test process, so it is kept here and put back after the
  // flush.
  int savedIn = dup(STDIN_FILENO);
  // Seven bytes hold the three answers: y to abort, 13 as the reason, and n for the second
  // attempt. They fit in the pipe, so the write does not wait for a reader.
  ASSERT_EQ(write(fds[1], "y\n13\nn\n", 7), 7);
  // With the writing end closed, a read beyond the three answers meets the end of the input
  // instead of waiting forever.
  close(fds[1]);
  dup2(fds[0], STDIN_FILENO);
  close(fds[0]);
  ASSERT_TRUE(start());
  makeList();
  file("b", textBytes(100));
  ASSERT_EQ(backUp("b"), 0);
  testing::internal::CaptureStdout();
  int rc = tlEnd(list);
  std::string out = testing::internal::GetCapturedStdout();
  // Put back before the checks, because a failing ASSERT leaves the test at once and later tests
  // would read from the pipe.
  dup2(savedIn, STDIN_FILENO);
  close(savedIn);
  EXPECT_EQ(rc, 0);
  // Two questions for two votes; the reason is asked for after the y and not after the n.
  EXPECT_EQ(out, "\nAbort txn? (y/n):\n   abortReasonCode:\nAbort txn? (y/n):");
  auto ins = lines("in", "BackIns");
  ASSERT_EQ(ins.size(), 2u);
  EXPECT_EQ(ins[1].num("estimate"), ins[0].num("estimate") + SD_ESTIMATE_RAISE);
  EXPECT_EQ(rec.named(BACK_CB_COMMITTED), std::vector<std::string>{"b"});
}

TEST_F(TxnListTest, TheSparseTreeSendsMissingParentsFirstAndOnlyOnce) {
  ASSERT_TRUE(start({"--clock-step", "1"}));
  makeList();
  // The server holds /a from an earlier backup.
  std::filesystem::create_directories(root + "/a/b/c");
  ASSERT_EQ(backUp("a", nullptr, BA_OBJ_DIR), 0);
  // The directory must be committed before the sparse tree is switched on, so that the lookup of
  // /a finds it on the server and does not send it again.
  ASSERT_EQ(tlFlush(list), 0);
  tlSetSparseTree(list, 1);
  file("a/b/c/f", textBytes(100));
  file("a/b/c/g", textBytes(100));
  file("a/h", textBytes(100));
  ASSERT_EQ(backUp("a/b/c/f"), 0);
  ASSERT_EQ(backUp("a/b/c/g"), 0);
  ASSERT_EQ(backUp("a/h"), 0);
  ASSERT_EQ(tlEnd(list), 0);
  std::vector<std::string> inserted;
  for (const auto& l : lines("in", "BackIns")) inserted.push_back(l.get("hl") + l.get("ll") + ":" + l.get("type"));
  // The first entry is the backup made before the switch. After it, b and c go ahead of the first
  // file that needs them, while g and h bring no parent along because those are already known.
  EXPECT_EQ(inserted, (std::vector<std::string>{"/a:2", "/a/b:2", "/a/b/c:2", "/a/b/c/f:1", "/a/b/c/g:1", "/a/h:1"}));
  // Each parent is asked about once.
  std::vector<std::string> asked;
  for (const auto& l : lines("in", "BackQry")) asked.push_back(l.get("hl") + l.get("ll"));
  // The lookups run from the top down, and the one for /a is answered from the earlier backup.
  // Files g and h cause no further ones.
  EXPECT_EQ(asked, (std::vector<std::string>{"/a", "/a/b", "/a/b/c"}));
  std::set<std::string> examined;
  for (const auto& n : rec.named(BACK_CB_EXAMINED)) examined.insert(n);
  // Only the parents that were missing are reported as examined; /a was looked up but needed
  // nothing.
  EXPECT_EQ(examined, (std::set<std::string>{"b", "c"}));
}

TEST_F(TxnListTest, ArchiveDirectoriesGoThroughTheSparseTree) {
  // Both runs must insert the same objects. They differ in whether the server is asked first.
  for (bool bit9 : {false, true}) {
    SCOPED_TRACE(bit9 ? "the server answers archive lookups" : "no lookup");
    ASSERT_TRUE(start(bit9 ? std::vector<std::string>{"--func-bits", "5,6,9"} : std::vector<std::string>{}));
    makeList(TL_TXN_ARCHIVE);
    tlSetSparseTree(list, 1);
    std::filesystem::create_directories(root + "/p/q");
    file("p/q/f", textBytes(100));
    fileSpec_t* d = spec("p/q");
    Attrib da = bound(d, nullptr, true);
    // Bound with the archive switch, so the copy group number is that of the archive group.
    ASSERT_EQ(tlArchFile(list, BA_OBJ_ARCH_DIR, d, &da, "year end"), 0);
    fileSpec_t* f = spec("p/q/f");
    Attrib fa = bound(f, nullptr, true);
    ASSERT_EQ(tlArchFile(list, BA_OBJ_ARCH_FILE, f, &fa, "year end"), 0);
    ASSERT_EQ(tlEnd(list), 0);
    std::vector<std::string> inserted;
    for (const auto& l : lines("in", "ArchIns"))
      inserted.push_back(l.get("hl") + l.get("ll") + ":" + l.get("type") + ":" + l.get("description"));
    // The parent /p was not queued by the test; it is added ahead of /p/q and takes over its
    // description. /p/q appears once although it is also the parent of f.
    EXPECT_EQ(inserted,
              (std::vector<std::string>{"/p:2:year end", "/p/q:2:year end", "/p/q/f:1:year end"}));
    EXPECT_EQ(lines("in", "ArchQry").size(), bit9 ? 2u : 0u);
    EXPECT_EQ(lines("in", "ArchIns").front().get("owner"), "root");
    reset();
  }
}

TEST_F(TxnListTest, ObjectsTheListRefusesAreReportedAndNotSent) {
  struct Case {
    const char* what;
    uint32_t txnType;
    // Chosen by what the policy text lacks: ARCHONLY has no backup line and STATIC no archive
    // line, so the copy group needed by the row is missing.
    const char* mc;
    int bind;
    bool foreignOwner;
    int type;
    int state;
  } cases[] = {
      {"selective: another owner's file", TL_TXN_SELECTIVE, nullptr, BIND_DEFAULT, true, BA_OBJ_FILE,
       RC_NOT_AUTHORISED},
      {"selective: excluded", TL_TXN_SELECTIVE, nullptr, BIND_EXCLUDED, false, BA_OBJ_FILE, RC_EXCLUDED},
      {"selective: no backup copy group", TL_TXN_SELECTIVE, "ARCHONLY", BIND_DEFAULT, false, BA_OBJ_FILE,
       RC_NO_BACKUP_CG},
      {"selective: excluded directory", TL_TXN_SELECTIVE, nullptr, BIND_EXCLUDED, false, BA_OBJ_DIR, RC_EXCLUDED},
      {"incremental: no backup copy group", TL_TXN_INCREMENTAL, "ARCHONLY", BIND_DEFAULT, false, BA_OBJ_FILE,
       RC_NO_BACKUP_CG},
      {"archive: no archive copy group", TL_TXN_ARCHIVE, "STATIC", BIND_DEFAULT, false, BA_OBJ_ARCH_FILE,
       RC_NO_ARCHIVE_CG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The session's owner is the user running the test; a file of another
    // user needs root to make.
    if (c.foreignOwner && getuid() != 0) continue;
    ASSERT_TRUE(start());
    makeList(c.txnType);
    bool archive = c.txnType == TL_TXN_ARCHIVE;
    // r may be a file in one case and a directory in the next, and may belong to another user.
    // Clearing the file space removes it; file() and create_directories() make the path again.
    std::filesystem::remove_all(root);
    if (c.type == BA_OBJ_DIR)
      std::filesystem::create_directories(root + "/r");
    else
      file("r", textBytes(100));
    if (c.foreignOwner) {
      ASSERT_EQ(chown((root + "/r").c_str(), 54321, 54321), 0);
    }
    file("ok", textBytes(100));
    fileSpec_t* f = spec("r");
    Attrib a = bound(f, c.mc, archive);
    // Replaces the default result that bound() put there, so a row can have an excluded object
    // without any include or exclude statement.
    attrSetBindResult(&a, c.bind);
    int rc = archive ? tlArchFile(list, c.type, f, &a, "d") : tlBackObj(list, c.type, f, &a);
    // A refusal is not an error of the call: the callback answered 140, so queueing returns 0 and
    // the operation goes on.
    EXPECT_EQ(rc, 0);
    // An ordinary object after the refused one, which must still be stored.
    fileSpec_t* g = spec("ok");
    Attrib ga = bound(g, nullptr, archive);
    rc = archive ? tlArchFile(list, BA_OBJ_ARCH_FILE, g, &ga, "d") : tlBackObj(list, BA_OBJ_FILE, g, &ga);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(tlEnd(list), 0);
    EXPECT_EQ(rec.failed(), (std::map<std::string, int>{{"r", c.state}}));
    EXPECT_EQ(storedNames(), std::vector<std::string>{"ok"});
    reset();
  }
  // An answer other than 140 to the refusal ends the operation with it.
  ASSERT_TRUE(start());
  makeList(TL_TXN_INCREMENTAL);
  // Only the failure report gets the other answer, so the error that backUp() returns can come
  // from nothing but the refusal.
  rec.answer = [](int code, TxnBlock*) { return code == BACK_CB_FAILED ? RC_ABORT_BY_USER : RC_CONTINUE; };
  file("r", textBytes(100));
  EXPECT_EQ(backUp("r", "ARCHONLY"), RC_ABORT_BY_USER);
}

// Three flushes: the backups, the archive, and then one transaction that expires g, rebinds h,
// renames and updates f, and deletes the archive.
TEST_F(TxnListTest, EveryKindOfChangeReachesItsVerb) {
  ASSERT_TRUE(start({"--clock-step", "1"}));
  makeList(TL_TXN_INCREMENTAL);
  for (const char* n : {"f", "g", "h"}) {
    file(n, textBytes(100));
    ASSERT_EQ(backUp(n), 0);
  }
  // The backups have to be committed before they can be changed below; the type is switched to
  // archive only after that.
  ASSERT_EQ(tlFlush(list), 0);
  tlSetTxnType(list, TL_TXN_ARCHIVE);
  file("arc", textBytes(100));
  fileSpec_t* af = spec("arc");
  Attrib aa = bound(af, nullptr, true);
  ASSERT_EQ(tlArchFile(list, BA_OBJ_ARCH_FILE, af, &aa, "kept"), 0);
  ASSERT_EQ(tlFlush(list), 0);
  // The deletion names the archived object by the server's number for it, so that number is read
  // back from the store.
  auto id = store("SELECT id FROM objects WHERE kind = 'archive'");
  ASSERT_EQ(id.size(), 1u);

  tlSetTxnType(list, TL_TXN_INCREMENTAL);
  fileSpec_t* g = spec("g");
  Attrib ga = bound(g);
  ASSERT_EQ(tlBackObj(list, BA_OBJ_EXPIRE, g, &ga), 0);
  fileSpec_t* h = spec("h");
  Attrib ha = bound(h);
  ASSERT_EQ(tlBackRebind(list, h, &ha, 2), 0);
  // Read before the mode is changed, to have something to compare the update with.
  std::string before = store("SELECT hex(attrs) FROM objects WHERE CAST(ll AS TEXT) = 'f'")[0][0];
  fileSpec_t* f = spec("f");
  // Has to come before bound(), which reads the file's attributes; otherwise the update would
  // carry the old mode.
  chmod((root + "/f").c_str(), 0600);
  Attrib fa = bound(f);
  fmSetDoRename(f, 1);
  // An empty path with the name /f2 keeps the file at the top of the file space, so only its name
  // changes.
  fmSetNewPathName(f, "");
  fmSetNewFileName(f, "/f2");
  ASSERT_EQ(tlBackObj(list, BA_OBJ_UPDATE, f, &fa), 0);
  // No flush comes before this switch, so the deletion joins the three changes already queued.
  // That is why there are three votes and not four.
  tlSetTxnType(list, TL_TXN_ARCHIVE_DELETE);
  ASSERT_EQ(tlArchDel(list, af, &aa, 0, static_cast<uint32_t>(std::stoul(id[0][0]))), 0);
  ASSERT_EQ(tlEnd(list), 0);
  EXPECT_EQ(votes(), (std::vector<std::string>{"commit", "commit", "commit"}));
  EXPECT_EQ(store("SELECT CAST(ll AS TEXT), state, class FROM objects WHERE kind = 'backup' ORDER BY id"),
            (zqtest::Rows{{"f2", "1", "1"}, {"g", "2", "1"}, {"h", "1", "2"}}));
  // The update carried the record of the file as it is now.
  auto after = store("SELECT hex(attrs) FROM objects WHERE CAST(ll AS TEXT) = 'f2'");
  EXPECT_NE(after[0][0], before);
  auto upd = lines("in", "BackUpd");
  // One update verb, for f. The new class of h reached the server another way, as the rows above
  // show it bound to class 2.
  ASSERT_EQ(upd.size(), 1u);
  EXPECT_EQ(upd[0].get("selector"), "2");
  EXPECT_TRUE(store("SELECT id FROM objects WHERE kind = 'archive'").empty());
  EXPECT_EQ(lines("in", "ArchIns").front().get("description"), "kept");
}

// Classes for space management: MIGR migrates, NOMIGR does not (3).
const char* kMigrPolicy =
    "set node=NODE1 default=MIGR\n"
    "  class name=MIGR number=1 technique=1\n"
    "    backup number=11 destination=BACKUPPOOL\n"
    "  class name=NOMIGR number=2 technique=3\n"
    "    backup number=21 destination=BACKUPPOOL\n";

// A file to migrate is sent at once, alone, between what was queued before
// and what comes after, and its state comes back; the class and the
// binding result refuse it first, in that order.
TEST_F(TxnListTest, AFileToMigrateGoesAloneUnlessItsClassOrBindingRefusesIt) {
  struct Case {
    const char* what;
    const char* mc;
    int bind;
    bool vanishes;  // removed before the send: read again, it is gone
    int state;
    // Not the same as success: in the last row the insert goes out, but the object is not stored.
    bool sent;      // an insert went to the server
  } cases[] = {
      {"bound by an include statement", "MIGR", BIND_INCLUDED, false, 0, true},
      {"attributes from a query response: nothing to send", "MIGR", 3, false, 0, false},
      {"a class without space management", "NOMIGR", BIND_INCLUDED, false, RC_MIGR_TECHNIQUE_NONE, false},
      {"the class is tested before the binding", "NOMIGR", BIND_EXCLUDED, false, RC_MIGR_TECHNIQUE_NONE, false},
      {"the default class, by no statement", "MIGR", BIND_DEFAULT, false, RC_MIGR_NOT_CHOSEN, false},
      {"excluded", "MIGR", BIND_EXCLUDED, false, RC_EXCLUDED, false},
      {"excluded implicitly", "MIGR", BIND_HSM_IMPLICIT, false, RC_MIGR_EXCLUDED, false},
      {"gone while it was sent", "MIGR", BIND_INCLUDED, true, RC_OBJECT_VANISHED, true},
  };
  Bytes data = textBytes(3000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(start({}, kMigrPolicy));
    makeList(TL_TXN_SPACEMGMT);
    file("a", textBytes(100));
    file("b", textBytes(100));
    std::string path = file("m", data);
    ASSERT_EQ(backUp("a"), 0);
    fileSpec_t* f = spec("m");
    Attrib a = bound(f, c.mc);
    // Set after bound(), which leaves the default result; that result would be refused for
    // migration.
    attrSetBindResult(&a, c.bind);
    // The migrated data is read through the descriptor the program opened.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    options()->mfsDevFd = fd;
    // The attributes were read and the descriptor opened before this, so the data can still be
    // read after the name is gone, and the loss shows only when the file is looked at again by
    // name.
    if (c.vanishes) unlink(path.c_str());
    // Starts at a value no row expects, so a state of 0 proves that the call wrote it.
    int state = -1;
    // The call returns 0 even for a refused or vanished file; what became of the object is told by
    // state alone.
    EXPECT_EQ(tlMigrObj(list, BA_OBJ_MIGRATE, f, &a, 0, &state), 0);
    EXPECT_EQ(state, c.state);
    ASSERT_EQ(backUp("b"), 0);
    ASSERT_EQ(tlEnd(list), 0);
    // Taken out of the options before the descriptor is closed, so nothing later reads through a
    // number that may by then belong to another file.
    options()->mfsDevFd = -1;
    close(fd);

    auto ta = insertTxns("a"), tm = insertTxns("m"), tb = insertTxns("b");
    ASSERT_EQ(ta.size(), 1u);
    ASSERT_EQ(tb.size(), 1u);
    EXPECT_EQ(tm.empty(), !c.sent);
    // Strictly between the two means that m shared a transaction with neither a nor b. For a row
    // without an insert the loop has nothing to check.
    for (int t : tm) {
      EXPECT_LT(ta[0], t);
      EXPECT_LT(t, tb[0]);
    }
    bool stored = c.sent && c.state == 0;
    EXPECT_EQ(storedNames(), stored ? (std::vector<std::string>{"a", "m", "b"}) : (std::vector<std::string>{"a", "b"}));
    if (stored) {
      // Not compressed (a leading 0): its estimated size in the list is 0.
      Bytes want = stream(data);
      want.insert(want.begin(), 0);
      EXPECT_EQ(storedData("m"), want);
    }
    auto committed = rec.named(BACK_CB_COMMITTED);
    // The row with nothing to send also reports m committed, since its state is 0, although no
    // insert reached the server.
    EXPECT_EQ(std::count(committed.begin(), committed.end(), "m"), c.state == 0 ? 1 : 0);
    reset();
  }
}

// Type 26 and the deletion are queued with the group; neither can be sent
// by this client, and the flush says so instead of committing them.
TEST_F(TxnListTest, OtherSpaceManagementObjectsAreQueuedNotSent) {
  // One server and session serve both rounds; each round makes its own list, and the store must
  // stay empty through both.
  ASSERT_TRUE(start({}, kMigrPolicy));
  for (bool tapePrompt : {true, false}) {
    SCOPED_TRACE(tapePrompt);
    options()->tapePrompt = tapePrompt;
    makeList(TL_TXN_SPACEMGMT);
    file("p", textBytes(5000));
    file("q", textBytes(5000));
    fileSpec_t* p = spec("p");
    Attrib pa = bound(p);
    int state = -1;
    ASSERT_EQ(tlMigrObj(list, BA_OBJ_MIGR_26, p, &pa, 7, &state), 0);
    EXPECT_EQ(state, 0);
    fileSpec_t* q = spec("q");
    Attrib qa = bound(q);
    ASSERT_EQ(tlMigrDel(list, q, &qa), 0);
    // A plain file is not a type this call takes. It is refused without being queued, as the count
    // of 2 after it shows.
    EXPECT_EQ(tlMigrObj(list, BA_OBJ_FILE, q, &qa, 0, nullptr), RC_BAD_ARG);
    // An ASSERT, because the two items are read directly after it.
    ASSERT_EQ(list->count, 2);
    const TxnBlock& m = list->items[0];
    const TxnBlock& d = list->items[1];
    EXPECT_EQ(m.type, BA_OBJ_MIGR_26);
    EXPECT_EQ(m.param, 7);
    // For type 26 the wait for media depends on TAPEPROMPT at the time of queueing; the deletion
    // waits in both rounds.
    EXPECT_EQ(m.mountWait, tapePrompt ? MEDIA_WAIT_NO : MEDIA_WAIT_YES);
    EXPECT_EQ(d.type, BA_OBJ_MIGR_DELETE);
    EXPECT_EQ(d.mountWait, MEDIA_WAIT_YES);
    EXPECT_EQ(d.compress, 0);
    EXPECT_EQ(tlEnd(list), RC_UNEXPECTED);
    EXPECT_EQ(rec.count(BACK_CB_COMMITTED), 0);
    EXPECT_TRUE(storedNames().empty());
    reset();
  }
}

// The two outcome tables at the codes the stand-in cases do not reach.
TEST(TxnOutcomeTables, AnObjectsOwnErrorAndTheServersAbortReason) {
  struct Next {
    int state;
    int flags;  // TL_OUTCOME_END: the flush ends with the state
  } next[] = {
      {-52, TL_OUTCOME_END}, {RC_ABORT_BY_USER, TL_OUTCOME_END}, {113, TL_OUTCOME_END}, {114, TL_OUTCOME_END},
      {115, TL_OUTCOME_END}, {131, TL_OUTCOME_END}, {136, TL_OUTCOME_END}, {154, TL_OUTCOME_END},
      {156, TL_OUTCOME_END}, {500, TL_OUTCOME_END},
      {104, TL_FAIL}, {106, TL_FAIL}, {118, TL_FAIL}, {RC_OBJ_SKIPPED, TL_FAIL}, {192, TL_FAIL}, {800, TL_FAIL},
      {802, TL_FAIL}, {803, TL_FAIL},
      {RC_TXN_ABORTED, TL_AGAIN}, {RC_OBJECT_VANISHED, TL_AGAIN_FIRST}, {RC_OBJECT_CHANGED, TL_AGAIN_FIRST},
      {164, TL_AGAIN_FIRST},
  };
  for (const auto& c : next) {
    SCOPED_TRACE(c.state);
    TxnBlock b{};
    b.state = c.state;
    // Set so that a change would show: the states in this table must leave the compression alone.
    b.compress = TL_COMPRESS_LZW;
    int end = 0;
    EXPECT_EQ(tlFindNextState(&b, &end), c.flags);
    // The end code is written just when the flush ends, and then equals the state; otherwise it
    // keeps the 0 it started with.
    EXPECT_EQ(end, c.flags == TL_OUTCOME_END ? c.state : 0);
    EXPECT_EQ(b.compress, TL_COMPRESS_LZW);
  }
  // Data that grew when compressed goes first in a transaction, as it is.
  TxnBlock grew{};
  grew.state = RC_COMPRESS_GREW;
  grew.compress = TL_COMPRESS_LZW;
  int end = 0;
  EXPECT_EQ(tlFindNextState(&grew, &end), TL_AGAIN_FIRST);
  // Compression is switched off for the second attempt, or the data would grow again and the
  // object would keep coming back.
  EXPECT_EQ(grew.compress, 0);

  TxnList list{};
  for (int reason : {1, 3, 5, 6, 7, 14, 16, 17, 18, 19, 23, 26, 28, 29, 30, 31, 37, 38, 39, 255}) {
    SCOPED_TRACE(reason);
    TxnBlock b{};
    int code = 0;
    // Called with one object sent and an empty list. The answer is the end of the operation, and
    // the server's reason is handed on unchanged as the end code.
    EXPECT_EQ(tlFindAbortState(&list, &b, reason, 1, &code), TL_OUTCOME_END);
    EXPECT_EQ(code, reason);
  }
  // A link to a directory that the server refused (4) is presented as a
  // plain directory the next time; with others sent it goes alone instead.
  for (int sent : {1, 2}) {
    TxnBlock b{};
    b.attrib.typeFlags = ATTR_KIND_DIR | ATTR_SUB_SYMLINK;
    int code = 0;
    EXPECT_EQ(tlFindAbortState(&list, &b, 4, sent, &code), sent == 1 ? TL_FAIL : TL_AGAIN_NEW_TXN);
    // With one sent, 4 fails the object and turns its link mark into the plain one. With two, the
    // object may not be the culprit, so its flags stay as they are and it gets a transaction of
    // its own.
    EXPECT_EQ(b.attrib.typeFlags, sent == 1 ? ATTR_KIND_DIR | ATTR_SUB_PLAIN : ATTR_KIND_DIR | ATTR_SUB_SYMLINK);
  }
}

}  // namespace
