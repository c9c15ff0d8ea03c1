// The backup object's pieces that talk to the server, against the stand-in:
// the ping during a long examination, and confirms that keep a long
// transaction alive past the server's communication time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "backupobj.h"
#include "confirm.h"
#include "enginestandin.h"
#include "verbframe.h"

using namespace enginetest;

namespace {

class BackupStandIn : public EngineStandInTest {};

struct Seen {
  std::vector<int> codes;
  std::vector<const TxnBlock*> records;
  int stopAt = -1;  // the call (counted from 1) that answers 101
};

int recorder(int code, TxnBlock* record, void* user) {
  auto* seen = static_cast<Seen*>(user);
  seen->codes.push_back(code);
  seen->records.push_back(record);
  return static_cast<int>(seen->codes.size()) == seen->stopAt ? RC_ABORT_BY_USER : RC_CONTINUE;
}

TEST_F(BackupStandIn, ALongExaminationPingsTheServerEvery501Objects) {
  Sess_o* s = startSignedOn();
  Seen seen;
  seen.stopAt = 700;
  BAObj obj{};
  obj.session = s;
  obj.callback = recorder;
  obj.userData = &seen;
  TxnBlock block{};
  block.type = 1;
  std::vector<int> pingsAfter;
  for (int i = 1; i <= 1503; ++i) {
    size_t before = zqtest::count(srv->log(), "in", "Ping");
    int rc = baReportExamined(&obj, &block);
    EXPECT_EQ(rc, i == 700 ? RC_ABORT_BY_USER : RC_CONTINUE) << i;
    if (zqtest::count(srv->log(), "in", "Ping") > before) pingsAfter.push_back(i);
  }
  EXPECT_EQ(pingsAfter, (std::vector<int>{501, 1002, 1503}));
  ASSERT_EQ(seen.codes.size(), 1503u);
  EXPECT_EQ(seen.codes.front(), BACK_CB_EXAMINED);
  EXPECT_EQ(seen.records.back(), &block);

  // Without a callback the answer is to go on; a ping that fails ends it.
  obj.callback = nullptr;
  obj.examined = BA_PING_AFTER;
  s->sessClose(s);
  int rc = baReportExamined(&obj, &block);
  EXPECT_NE(rc, RC_CONTINUE);
  EXPECT_NE(rc, 0);
  EXPECT_EQ(obj.examined, 0);
}

TEST_F(BackupStandIn, TheConfirmTimeOutIsTheServersOnlyWhenItAnnouncesIt) {
  struct Case {
    std::vector<std::string> args;
    uint32_t timeout;
  };
  for (const Case& c : {Case{{"--comm-timeout", "30"}, 30}, Case{{"--comm-timeout", "30", "--func-bits", "5"}, 0}}) {
    Sess_o* s = startSignedOn(c.args);
    EXPECT_EQ(zqSessionCommTimeout(s), c.timeout);
  }
}

// One data verb of the object being sent, in the session's buffer.
int sendData(Sess_o* s, size_t payload) {
  unsigned char* v = s->sessGetBufferP(s);
  SetTwo(v, static_cast<unsigned>(VERB_HDR_LEN + payload));
  v[2] = VB_Data;
  v[3] = VERB_MAGIC;
  for (size_t i = 0; i < payload; ++i) v[VERB_HDR_LEN + i] = static_cast<unsigned char>(i);
  return s->sessSendVerb(s, v);
}

TEST_F(BackupStandIn, ConfirmsKeepALongTransactionAlivePastTheServersTimeOut) {
  // A time-out of 12 seconds: a confirm every 2 seconds, the first after 1.
  // The timers' seconds last 10 ms here, so that the transaction outlasts
  // the time-out without the test waiting for it.
  struct FastSeconds {
    FastSeconds() { zqSetConfirmSecondMs(10); }
    ~FastSeconds() { zqSetConfirmSecondMs(0); }
  } fast;
  Sess_o* s = startSignedOn({"--comm-timeout", "12"});
  trTestVec[TT_CONFIRMINIT] = trTestEntry{1, 1};
  ConfirmSettings* cs = zqCreateConfirmSettings(0, zqSessionCommTimeout(s), 0);
  ASSERT_NE(cs, nullptr);
  zqSetupConfirmThresholds(cs);
  ASSERT_EQ(cs->regularInterval, 2u);

  auto rec = wireRecord(objAttrib(false, 1));
  ASSERT_EQ(cuBeginTxn(s), 0);
  ASSERT_EQ(cuBackIns(s, spec("/u", "/big"), 1, 2, 3, "root", rec.data(), ATTR_WIRE_SIZE, 0, 1 << 20, MEDIA_WAIT_NO),
            0);
  // The sender's loop: data, and a confirm whenever the timer has popped,
  // until seven confirms have carried the transaction past the time-out
  // (bounded, should the timer never pop).
  constexpr size_t kConfirms = 7;
  zqConfirmClock_t clock = zqSetConfirmClock(nullptr);
  zqInitNumberOfConfirmsDone(cs);
  zqStartTxnConfirmTimer(cs);
  const time_t begun = clock();
  std::vector<time_t> confirmsAt;  // on the timers' clock, from the start
  int verbs = 0;
  while (confirmsAt.size() < kConfirms && verbs < 20000) {
    ASSERT_EQ(sendData(s, 1000), 0);
    ++verbs;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (zqHasTxnConfirmTimerPopped(cs)) {
      zqIncrNumberOfConfirmsDone(cs);
      ASSERT_EQ(cuConfirm(s), 0);
      confirmsAt.push_back(clock() - begun);
      zqStartTxnConfirmTimer(cs);
    }
  }
  ASSERT_EQ(confirmsAt.size(), kConfirms);
  ASSERT_EQ(cuEndTxnCommit(s), 0);
  EXPECT_EQ(zqGetNumberOfConfirmsDone(cs), kConfirms);
  // A timer never pops early: the first after the initial interval, each
  // next after the regular one, so the last came past the time-out.
  EXPECT_GE(confirmsAt.front(), 1);
  for (size_t i = 1; i < confirmsAt.size(); ++i) EXPECT_GE(confirmsAt[i] - confirmsAt[i - 1], 2) << i;
  EXPECT_GT(confirmsAt.back(), 12);

  // The server saw each confirm inside the transaction, between data verbs,
  // and answered it before the client sent on; it committed the object with
  // all its data.
  srv->waitFor([&](const auto& log) { return zqtest::count(log, "out", "EndTxn") > 0; });
  auto log = srv->log();
  auto end = zqtest::find(log, "in", "EndTxn");
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->get("vote"), "1");
  std::vector<std::string> seen;  // the transaction's verbs in order, data runs as one "Data"
  bool inTxn = false;
  for (const auto& l : log) {
    if (l.conn != end->conn || (l.dir != "in" && l.dir != "out")) continue;
    if (l.is("in", "BeginTxn") || l.is("in", "BeginTxnEnhanced")) inTxn = true;
    if (!inTxn) continue;
    std::string v = l.dir + " " + l.name;
    if (v != "in Data" || seen.empty() || seen.back() != v) seen.push_back(v);
    if (l.is("in", "EndTxn")) break;
  }
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[1].rfind("in BackIns", 0), 0u) << seen[1];
  std::vector<std::string> expected(seen.begin(), seen.begin() + 2);
  for (size_t i = 0; i < kConfirms; ++i) expected.insert(expected.end(), {"in Data", "in Confirm", "out ConfirmResp"});
  expected.push_back("in EndTxn");
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(zqtest::count(log, "in", "Confirm"), kConfirms);
  EXPECT_EQ(zqtest::count(log, "in", "Data"), static_cast<size_t>(verbs));
  zqDestroyConfirmSettings(cs);
}

}  // namespace
